// The colours of the survey points' marker levels (survey/marker_level.h).
#pragma once

#include <QColor>

#include "survey/marker_level.h"

namespace vc {

// The marker fill of a level.
QColor LevelColour(int level);

} // namespace vc
