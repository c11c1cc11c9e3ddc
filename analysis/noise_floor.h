// Heard or not: the board reports a total power on every channel it scans, and where no
// station reaches it that power is its own noise. Each channel's noise floor is
// estimated from the survey itself, and a channel whose median at a point is barely
// above that floor was not heard there: the point says "no signal", never "-95 dBm".
//
// The estimate is the lowest 10th percentile of the channel's reports at any live point
// (a total power never falls below the receiver's noise, so the quietest place shows
// it). A survey whose quietest place on a channel is still above kHighestNoiseFloorDbm
// never reached the floor there: the channel then has no estimate and counts as heard
// everywhere it has readings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "analysis/survey_points.h"

namespace vc::analysis {

// How far above the floor a median must be for the channel to count as heard.
constexpr double kHeardMarginDb = 3.0;
// No receiver of this kind hears nothing at a higher level: a lowest report above it is
// a station, not noise.
constexpr double kHighestNoiseFloorDbm = -85.0;

// Per channel code, the estimated floor in dBm; a channel that never reached one is
// left out.
std::map<uint32_t, double> EstimateNoiseFloors(const std::vector<const SurveyPoint*>& points);

// Whether a median is heard over a floor (always, without a floor).
bool HeardOver(double medianDbm, std::optional<double> floorDbm);

// Sets every point's noiseFloorDbm and heard from the floors of the live points.
void ApplyNoiseFloors(std::vector<SurveyPoint>& points);

// One line per channel with a floor, for reports: the floor and that it is an estimate.
std::vector<std::string> NoiseFloorLines(const std::map<uint32_t, double>& floors);

} // namespace vc::analysis
