/*
 * Estimates each channel's noise floor from the lowest 10th percentile seen at any live point,
 * drops estimates too high to be noise, and marks each channel of each point as heard or not
 * against its floor. ApplyNoiseFloors runs the estimate and then writes the floor and the heard
 * flag into every point.
 */
#include "analysis/noise_floor.h"

#include <algorithm>

#include "analysis/number_format.h"
#include "board/board.h"

namespace vc::analysis {

std::map<uint32_t, double> EstimateNoiseFloors(const std::vector<const SurveyPoint*>& points) {
    std::map<uint32_t, double> lowest;
    for (const SurveyPoint* p : points)
        for (const ChannelFigures& c : p->channels) {
            // Channels with no reports at a point have no percentile to offer.
            if (c.count == 0)
                continue;
            // The first report seeds the entry; later ones only lower it.
            auto [it, fresh] = lowest.try_emplace(c.code, c.p10Dbm);
            if (!fresh)
                it->second = std::min(it->second, c.p10Dbm);
        }
    // A lowest p10 of -80 dBm is above -85, so that channel gets no floor and is heard wherever it
    // has readings.
    std::erase_if(lowest, [](const auto& f) { return f.second > kHighestNoiseFloorDbm; });
    return lowest;
}

bool HeardOver(double medianDbm, std::optional<double> floorDbm) {
    // Strictly greater: median -92 over floor -95 is 3 dB, not heard; -91.9 would be.
    return !floorDbm || medianDbm - *floorDbm > kHeardMarginDb;
}

void ApplyNoiseFloors(std::vector<SurveyPoint>& points) {
    std::vector<const SurveyPoint*> live;
    for (const SurveyPoint& p : points)
        if (!p.deleted)
            live.push_back(&p);
    // Floors come from live points only but are written into every point, deleted ones too.
    const std::map<uint32_t, double> floors = EstimateNoiseFloors(live);
    for (SurveyPoint& p : points)
        for (ChannelFigures& c : p.channels) {
            const auto it = floors.find(c.code);
            c.noiseFloorDbm = it == floors.end() ? std::nullopt : std::optional(it->second);
            c.heard = HeardOver(c.medianDbm, c.noiseFloorDbm);
        }
}

std::vector<std::string> NoiseFloorLines(const std::map<uint32_t, double>& floors) {
    std::vector<std::string> lines;
    for (const auto& [code, dbm] : floors) {
        // When ChannelFromCode gives 0 the line names the raw code instead.
        const unsigned ch = CBoard::ChannelFromCode(code);
        lines.push_back("Channel " + (ch ? std::to_string(ch) : "code " + std::to_string(code)) +
                        ": noise floor about " + FormatFixed(dbm, 1) +
                        " dBm (estimated from the survey's lowest reports)");
    }
    return lines;
}

} // namespace vc::analysis
