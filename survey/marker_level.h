// The marker levels of survey points: a point's maximum total power gives one of five
// levels, each drawn in its own colour on the plan (view/marker_level.h).
#pragma once

#include <cstdint>

#include "board/report.h"

namespace vc {

// Marker level of a point's maximum total power (1/16 dBm): 0 black ... 4 white, by the
// whole dBm the user reads.
constexpr int LevelOf(int16_t maxTotalPower) {
    const int dbm = WholeDbm(maxTotalPower);
    if (dbm <= -91)
        return 0;
    if (dbm <= -71)
        return 1;
    if (dbm <= -51)
        return 2;
    if (dbm <= -31)
        return 3;
    return 4;
}

} // namespace vc
