// vellacorn-coverage: coverage maps, reports and exports of a survey data file on its
// site plan, the plan's scale, and the coverage window.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "analysis/render.h"

namespace vc::coverage {

// What the map, report and window commands share: the survey on its plan.
struct Job {
    std::string surveyPath;
    std::string planPath;
    std::optional<uint32_t> code; // --channel; empty = best
    analysis::Statistic statistic = analysis::Statistic::Median;
    std::optional<std::string> radiusText; // --radius as given
    std::optional<double> cell;
    std::vector<double> thresholds{std::begin(analysis::kDefaultThresholdsDbm),
                                   std::end(analysis::kDefaultThresholdsDbm)};

    analysis::SurveyReader survey{""};
    analysis::PlanImage plan;
    double radius = 0; // plan pixels, once loaded
};

// Loads the survey and the plan, checks that the points lie on the plan and works out
// the radius and cell size. Returns an exit status; on failure the message is in err.
// Warnings (another plan, a torn last scan) are appended to warnings.
int LoadJob(Job& job, std::string& err, std::vector<std::string>& warnings);

analysis::CoverageSettings SettingsOf(const Job& job);

// The program: `printVersion` answers --version (PrintVersion of the installed program).
int Main(int argc, char** argv, int (*printVersion)(const char*));

} // namespace vc::coverage
