// A survey with the simulated board, as the collector runs it but without a serial link
// or threads: CBoard sends its scan list, the board engine answers, and its bytes go
// through the framer into the dispatch, so a reading is what the site view would log.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "link/parser.h"
#include "sim/sim.h"
#include "support/fake_platform.h"
#include "survey/site_data.h"

namespace vc::test {

class SimulatedSurvey : public IFrameSink {
public:
    explicit SimulatedSurvey(const sim::SimOptions& options = {}) : engine(options) {
        board.SetFrameSink(this);
    }

    // Selects channels by their position in the channel plan, as the scan-list dialog does.
    void SelectChannels(std::initializer_list<int> positions) {
        for (int i = 0; i < kPlanChannels; ++i)
            SetChannelSelected(i, false);
        for (int p : positions)
            SetChannelSelected(p, true);
    }

    // Stands at a plan point, runs one scan and returns its strongest total power.
    int16_t ScanAt(double x, double y) {
        engine.SetPosition(x, y);
        wire.clear();
        board.SendScanList();
        parser.Feed(wire, [this](uint8_t type, const uint8_t* payload, uint32_t length) {
            board.HandlePacket(type, payload, length);
        });
        return board.maxTotalPower.load();
    }

    int Send(const uint8_t* frame, size_t length) override {
        engine.Feed(frame, length, wire);
        return 1;
    }

    FakePlatform platform;
    sim::BoardEngine engine;
    CBoard board;
    CParser parser;
    std::vector<uint8_t> wire; // the board's answer to the last command
};

// A survey file walked with the simulated board over the given plan points, each scan
// logged exactly as the collector logs it. Channel positions are in the channel plan
// (0 = channel 1, 5 = 6, 10 = 11).
// apPowers: (channel, dBm) of access points turned up or down for this walk.
inline bool WalkSimulatedSurvey(const std::string& path,
                                const std::vector<std::pair<int, int>>& points,
                                std::initializer_list<int> channelPositions = {0, 5, 10},
                                uint32_t seed = 7,
                                const std::vector<std::pair<int, double>>& apPowers = {}) {
    sim::SimOptions options;
    options.seed = seed;
    for (auto [channel, dbm] : apPowers)
        if (!sim::SetAccessPointPower(options.radio, channel, dbm))
            return false;
    SimulatedSurvey walk(options);
    walk.SelectChannels(channelPositions);
    CSiteData log(path, CSiteData::kCreate);
    if (log.IsFailed())
        return false;
    for (auto [x, y] : points) {
        walk.ScanAt(x, y);
        log.SetPosition(x, y);
        log.LogScan(walk.board);
    }
    return true;
}

// A walk over the sample office plan (1200 x 900): rows of points along the corridors
// and through the rooms, leaving the far right wing unvisited.
inline std::vector<std::pair<int, int>> OfficeWalk() {
    std::vector<std::pair<int, int>> pts;
    for (int y = 120; y <= 780; y += 110)
        for (int x = 90; x <= 860; x += 110)
            pts.push_back({x + (y / 110 % 2) * 40, y});
    return pts;
}

} // namespace vc::test
