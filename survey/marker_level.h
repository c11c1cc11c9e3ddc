// The marker levels of survey points: a point's maximum total power gives one of five
// levels, each drawn in its own colour on the plan (view/marker_level.h). The coverage
// maps mark the same levels on their colour scale, so the limits are kept here, once.
#pragma once

#include <array>
#include <cstdint>

#include "board/report.h"

namespace vc {

constexpr int kMarkerLevels = 5;

// The whole dBm (as the user reads it) at which levels 1 to 4 begin; below the first
// is level 0.
constexpr std::array<int, kMarkerLevels - 1> kLevelStartDbm = {-90, -70, -50, -30};

// Marker level of a point's maximum total power (1/16 dBm): 0 black ... 4 white, by the
// whole dBm the user reads.
constexpr int LevelOf(int16_t maxTotalPower) {
    const int dbm = WholeDbm(maxTotalPower);
    int level = 0;
    for (int start : kLevelStartDbm)
        level += dbm >= start;
    return level;
}

// Where level `level` (1 to 4) begins on a scale of exact dBm: whole dBm are cut
// toward zero, so -90.9 already reads -90.
constexpr double LevelBoundaryDbm(int level) {
    return kLevelStartDbm[size_t(level - 1)] - 1.0;
}

} // namespace vc
