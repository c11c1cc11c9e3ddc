// The marker levels of survey points: a point's maximum total power gives one of five
// levels, each drawn in its own colour on the plan.
#pragma once

#include <QColor>
#include <cstdint>

namespace vc {

// Marker level of a point's maximum total power (1/16 dBm): 0 black ... 4 white.
int LevelOf(int16_t maxTotalPower);
// The marker fill of a level.
QColor LevelColour(int level);

} // namespace vc
