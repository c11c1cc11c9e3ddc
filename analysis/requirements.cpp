/*
 * Parses and words the requirements, then checks them at each survey point and over the surveyed
 * area. ShareAtOrAbove gives one channel's share of reports at a level, PointShare takes the best
 * or second best heard channel's share, and RequirementSamples turns those shares into percent
 * samples for ComputeCoverage to interpolate into a grid. RequirementFiguresOf then counts the
 * passing points and reads the passing area from that grid at PassingPercent.
 */
#include "analysis/requirements.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "analysis/number_format.h"

namespace vc::analysis {

const std::vector<Requirement>& DefaultRequirements() {
    static const std::vector<Requirement> defaults = {
        {"voice", -67, 0.9, false},
        {"data", -70, 0.9, false},
        {"second channel", -75, 0.9, true},
    };
    return defaults;
}

// An exact default name wins first, and "second" also picks the second-channel default. Otherwise,
// with no colon, substr(0, npos) is the whole text, so "-72" means -72 dBm at 90 %. The negated
// comparisons also reject NaN. "-72:95" gives level -72, share 0.95 and the name "-72 dBm".
std::optional<Requirement> ParseRequirement(const std::string& text, std::string& problem) {
    for (const Requirement& r : DefaultRequirements())
        if (text == r.name || (r.secondChannel && text == "second"))
            return r;
    const size_t colon = text.find(':');
    Requirement r{text, 0, 0.9, false};
    double percent = 90;
    if (!ParseNumber(text.substr(0, colon), r.levelDbm) || !(r.levelDbm >= -150) ||
        !(r.levelDbm <= 30) ||
        (colon != std::string::npos &&
         (!ParseNumber(text.substr(colon + 1), percent) || !(percent > 0) || !(percent <= 100)))) {
        problem = "--requirement " + text +
                  ": say voice, data or second, or a level in dBm with the share of reports in "
                  "% (-72:95)";
        return std::nullopt;
    }
    r.share = percent / 100.0;
    r.name = FormatShortest(r.levelDbm) + " dBm";
    return r;
}

std::string RequirementWording(const Requirement& r) {
    std::string name = r.name;
    if (!name.empty())
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name + ": " + FormatShortest(r.levelDbm) + " dBm or more in " +
           FormatShortest(100.0 * r.share) + " % of the reports of the " +
           (r.secondChannel ? "second best channel" : "best channel");
}

// Relies on readings being sorted in ascending order, since lower_bound finds the first one at or
// above the bound.
double ShareAtOrAbove(const ChannelFigures& c, double levelDbm) {
    if (c.readings.empty())
        return 0;
    // Readings are whole sixteenths: at or above the level is at or above its sixteenths
    // rounded up.
    const double lowest = std::ceil(levelDbm * 16.0);
    const auto from = std::lower_bound(c.readings.begin(), c.readings.end(), lowest,
                                       [](int16_t v, double l) { return double(v) < l; });
    return double(c.readings.end() - from) / double(c.readings.size());
}

// Finds the two largest shares in one pass. For shares 0.95, 0.8 and 0.9, first ends at 0.95 and
// second at 0.9.
double PointShare(const SurveyPoint& p, const Requirement& r, const ChannelFigures** channel) {
    const ChannelFigures *first = nullptr, *second = nullptr;
    double firstShare = 0, secondShare = 0;
    for (const ChannelFigures& c : p.channels) {
        if (!c.heard)
            continue;
        const double share = ShareAtOrAbove(c, r.levelDbm);
        // A share equal to first's does not displace it and goes on to compete for second.
        if (!first || share > firstShare) {
            second = first;
            secondShare = firstShare;
            first = &c;
            firstShare = share;
        } else if (!second || share > secondShare) {
            second = &c;
            secondShare = share;
        }
    }
    if (channel)
        *channel = r.secondChannel ? second : first;
    // A point with fewer heard channels than the requirement needs gets 0.
    return r.secondChannel ? (second ? secondShare : 0) : (first ? firstShare : 0);
}

bool PointPasses(const SurveyPoint& p, const Requirement& r) {
    return PointShare(p, r) >= r.share;
}

std::vector<GridSample> RequirementSamples(const std::vector<const SurveyPoint*>& points,
                                           const Requirement& r) {
    std::vector<GridSample> samples;
    for (const SurveyPoint* p : points)
        samples.push_back({double(p->x), double(p->y), 100.0 * PointShare(*p, r), true});
    return samples;
}

double PassingPercent(const Requirement& r) {
    // A cell at exactly 90 % may be stored as slightly less, such as 89.99999, in single
    // precision, and must still pass.
    return 100.0 * r.share - 1e-3;
}

CoverageGrid RequirementGrid(const std::vector<const SurveyPoint*>& points, int32_t planWidth,
                             int32_t planHeight, const CoverageSettings& settings,
                             const Requirement& r) {
    return ComputeCoverage({planWidth, planHeight, settings.cell, settings.radius},
                           RequirementSamples(points, r));
}

RequirementFigures RequirementFiguresOf(const std::vector<const SurveyPoint*>& points,
                                        const CoverageGrid& grid, const Requirement& r) {
    RequirementFigures f;
    f.requirement = r;
    f.points = points.size();
    // Each passing point adds true, which counts as 1.
    for (const SurveyPoint* p : points)
        f.passingPoints += PointPasses(*p, r);
    // Only one threshold is passed in, so front() of the figures is that threshold's result.
    const double required[] = {PassingPercent(r)};
    const CoverageFigures area = ComputeFigures(grid, required);
    f.surveyedCells = area.surveyedCells;
    f.passingAreaShare = area.thresholds.front().shareAtOrAbove;
    return f;
}

} // namespace vc::analysis
