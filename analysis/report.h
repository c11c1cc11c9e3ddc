// The coverage report: a PDF of A4 pages a surveyor hands on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/render.h"
#include "analysis/requirements.h"
#include "analysis/survey_set.h"

namespace vc::analysis {

// Who the report is for; what is not given is left off the title page.
struct ReportTitle {
    std::string customer, site, surveyor;
};

// One line of the summary: a requirement and what the survey shows of it; pass is empty
// for a figure that is no requirement.
struct SummaryRow {
    std::string what, result;
    std::optional<bool> pass;
};

struct ReportInput {
    const PlanImage* plan = nullptr;
    const SurveySet* survey = nullptr; // one survey, or several of the plan
    Statistic statistic = Statistic::Median;
    double radius = 100; // plan pixels
    double cell = 1;
    std::vector<double> thresholds = {-67, -75};
    std::vector<std::string> notes; // warnings to print on the first page
    std::vector<Requirement> requirements = DefaultRequirements();
    std::optional<uint32_t> channel; // the report of this one channel; empty: all of them
    ReportTitle title;
    BoardIdentity board; // as noted beside the survey; empty when it was not
    // The summary after the title when given; else the requirements with pass or fail
    // (none for one channel's report), else the share of the surveyed area at or above
    // each threshold.
    std::vector<SummaryRow> summary;
    // How good the map is, when given; else worked out by leave-one-out. And further
    // lines of how the figures were made, for the appendix.
    std::vector<std::string> accuracy;
    std::vector<std::string> method;
};

class Pages;
// The report's pages after its heading: for one survey set, or for one floor of a
// building (analysis/site_report.h).
void ComposeReport(const ReportInput& in, Pages& pages);

// Writes the report beside pdfPath and renames it into place when it is complete.
// Empty on success, else a sentence naming the file.
std::string WriteReport(const ReportInput& in, const std::string& pdfPath);

} // namespace vc::analysis
