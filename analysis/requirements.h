// Requirements a customer sets, checked point by point and over the surveyed area.
//
// A requirement is a level and a share of reports: "-67 dBm in 90 % of the reports" is
// met at a point when at least 90 % of the reports of its best channel there are at or
// above -67 dBm. The best channel is the heard channel with the largest such share; a
// second-channel requirement (for roaming) is met by the channel with the next largest
// share. A point where no channel was heard meets nothing.
//
// Over the area, each cell takes the inverse-distance mean of the points' shares, as the
// coverage grid does with levels, and passes where that mean reaches the share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/survey_points.h"

namespace vc::analysis {

struct Requirement {
    std::string name;      // "voice"
    double levelDbm = -67; // at or above
    double share = 0.9;    // of the reports at a point, 0..1
    bool secondChannel = false;
};

// Voice -67 dBm, data -70 dBm and a second channel -75 dBm, each in 90 % of the reports.
const std::vector<Requirement>& DefaultRequirements();
// A default by name, or "LEVEL" or "LEVEL:PERCENT" ("-72:95"); nullopt and a problem
// when the text is neither.
std::optional<Requirement> ParseRequirement(const std::string& text, std::string& problem);

// "Voice: -67 dBm or more in 90 % of the reports of the best channel"
std::string RequirementWording(const Requirement& r);

// The share (0..1) of a channel's reports at or above a level.
double ShareAtOrAbove(const ChannelFigures& c, double levelDbm);
// The share the requirement looks at in one point (0 when no channel qualifies), and
// the channel it comes from.
double PointShare(const SurveyPoint& p, const Requirement& r,
                  const ChannelFigures** channel = nullptr);
bool PointPasses(const SurveyPoint& p, const Requirement& r);

// Per point, its share in percent: what the pass/fail grid interpolates.
std::vector<GridSample> RequirementSamples(const std::vector<const SurveyPoint*>& points,
                                           const Requirement& r);
// The share in percent a cell of the grid below must reach to pass: 100 * r.share, less
// what the grid's single precision may lose of it.
double PassingPercent(const Requirement& r);
// The grid of passing shares in percent.
CoverageGrid RequirementGrid(const std::vector<const SurveyPoint*>& points, int32_t planWidth,
                             int32_t planHeight, const CoverageSettings& settings,
                             const Requirement& r);

struct RequirementFigures {
    Requirement requirement;
    size_t points = 0, passingPoints = 0;
    size_t surveyedCells = 0;
    double passingAreaShare = 0; // of the surveyed cells, 0..1
    bool Passes() const { return surveyedCells > 0 && passingAreaShare >= 1.0; }
};
RequirementFigures RequirementFiguresOf(const std::vector<const SurveyPoint*>& points,
                                        const CoverageGrid& grid, const Requirement& r);

} // namespace vc::analysis
