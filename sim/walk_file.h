// A walk planned in advance for the standalone simulated board: a text of one plan
// position "X,Y" (plan pixels) a line. Blank lines and lines starting with '#' are
// skipped; a line may end in CR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/sim.h"

namespace vc::sim {

// Plan positions are signed 32-bit plan pixels: anything beyond this is no position.
inline constexpr double kFarthestPlanPixel = 2147483647.0;

// The points of the walk, in order; empty, with `problem` saying which line is wrong
// (or that there is no point at all), when the text is no walk.
std::vector<PlanPoint> ParseWalk(std::string_view text, std::string& problem);

} // namespace vc::sim
