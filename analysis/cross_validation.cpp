#include "analysis/cross_validation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/number_format.h"

namespace vc::analysis {

CrossValidation LeaveOneOut(std::span<const GridSample> samples, double radius) {
    // The map's levels come from the points that heard the channel; the others only
    // decide where there is no signal, so they are no part of the level's error.
    std::vector<GridSample> heard;
    for (const GridSample& s : samples)
        if (s.heard)
            heard.push_back(s);
    CrossValidation cv;
    cv.points = heard.size();
    std::vector<double> errors;
    for (size_t i = 0; i < heard.size(); ++i) {
        const float predicted = InterpolateAt(heard, heard[i].x, heard[i].y, radius, i);
        if (CoverageGrid::Surveyed(predicted))
            errors.push_back(std::abs(double(predicted) - heard[i].value));
    }
    cv.predicted = errors.size();
    if (errors.empty())
        return cv;
    std::sort(errors.begin(), errors.end());
    double sum = 0;
    for (double e : errors)
        sum += e;
    cv.meanErrorDb = sum / double(errors.size());
    cv.p90ErrorDb = errors[(errors.size() * 9 + 9) / 10 - 1]; // rank ceil(0.9 n)
    return cv;
}

std::string AccuracyLine(const CrossValidation& cv) {
    const std::string of = std::to_string(cv.predicted) + " of " + std::to_string(cv.points) +
                           (cv.points == 1 ? " point" : " points");
    if (cv.predicted == 0)
        return "Map accuracy: not known; no point has another within the radius to be "
               "predicted from (" +
               of + ")";
    return "Map accuracy (each point predicted from the others within the radius): mean error " +
           FormatFixed(cv.meanErrorDb, 1) + " dB, 90 % of errors within " +
           FormatFixed(cv.p90ErrorDb, 1) + " dB (" + of + " predicted)";
}

} // namespace vc::analysis
