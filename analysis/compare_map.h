// The picture of a comparison: per channel, the plan with every pair of points marked
// significantly better, significantly worse or unchanged, with its median change in dB.
#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "analysis/compare.h"
#include "analysis/render.h"

namespace vc::analysis {

QColor VerdictColour(Verdict v);

struct CompareMapInput {
    const PlanImage* plan = nullptr;
    const Comparison* comparison = nullptr;
    const std::vector<const SurveyPoint*>* after = nullptr; // the pairs are drawn where these stand
    std::string title;
    std::string settingsLine; // how the verdicts were reached, under the title
};

// One panel per compared channel, one below the other.
QImage RenderCompareMap(const CompareMapInput& in);

} // namespace vc::analysis
