/*
 * Maps a marker level to its fill colour.
 */
#include "view/marker_level.h"

#include <algorithm>

#include "ui/draw.h"

namespace vc {

namespace {
const QColor kLevelColours[5] = {palette::kBlack, palette::kRed, palette::kGreen, palette::kBarBlue,
                                 palette::kWhite};
} // namespace

QColor LevelColour(int level) {
    // Levels outside 0..4 are clamped, so -1 gets black and 7 gets white.
    return kLevelColours[std::clamp(level, 0, 4)];
}

} // namespace vc
