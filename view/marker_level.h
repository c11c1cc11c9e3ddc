// The marker levels of survey points: a point's maximum total power gives one of five
// levels, each drawn in its own colour on the plan.
#pragma once

#include <QColor>
#include <QPen>
#include <cstdint>

namespace vc {

// Marker level of a point's maximum total power (1/16 dBm): 0 black ... 4 white.
int LevelOf(int16_t maxTotalPower);
// The marker fill of a level.
QColor LevelColour(int level);
// The marker outline (and the handheld's path): black, one pixel, 4 on and 2 off.
QPen MarkerOutlinePen();

} // namespace vc
