#include "view/marker_level.h"

#include <algorithm>

#include "app/draw.h"

namespace vc {

int LevelOf(int16_t maxTotalPower) {
    const int dbm = maxTotalPower / 16; // truncates toward zero: -481 is -30 dBm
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

namespace {
const QColor kLevelColours[5] = {palette::kBlack, palette::kRed, palette::kGreen, palette::kBarBlue,
                                 palette::kWhite};
} // namespace

QColor LevelColour(int level) {
    return kLevelColours[std::clamp(level, 0, 4)];
}

QPen MarkerOutlinePen() {
    QPen pen(palette::kBlack, 1, Qt::DashLine);
    pen.setCosmetic(true);
    return pen;
}

} // namespace vc
