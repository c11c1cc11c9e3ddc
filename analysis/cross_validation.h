// How good a coverage map is: leave-one-out cross-validation of its interpolation. Each
// point that heard the channel is predicted from the other such points within the
// radius, by the map's own rule, and compared with what was measured there. A sparse
// survey shows large errors, or few points that can be predicted at all.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "analysis/coverage.h"

namespace vc::analysis {

struct CrossValidation {
    size_t points = 0;                      // samples that heard the channel
    size_t predicted = 0;                   // of those, with another within the radius
    double meanErrorDb = 0, p90ErrorDb = 0; // absolute errors; 90th percentile by rank
};

CrossValidation LeaveOneOut(std::span<const GridSample> samples, double radius);

// "Map accuracy: ..." in one line for maps and reports.
std::string AccuracyLine(const CrossValidation& cv);

} // namespace vc::analysis
