// The coverage report: a PDF of A4 pages a surveyor hands on.
#pragma once

#include <string>
#include <vector>

#include "analysis/render.h"
#include "analysis/requirements.h"
#include "analysis/survey_set.h"

namespace vc::analysis {

struct ReportInput {
    const PlanImage* plan = nullptr;
    const SurveySet* survey = nullptr; // one survey, or several of the plan
    Statistic statistic = Statistic::Median;
    double radius = 100; // plan pixels
    double cell = 1;
    std::vector<double> thresholds = {-67, -75};
    std::vector<std::string> notes; // warnings to print on the first page
    std::vector<Requirement> requirements = DefaultRequirements();
};

class Pages;
// The report's pages after its heading: for one survey set, or for one floor of a
// building (analysis/site_report.h).
void ComposeReport(const ReportInput& in, Pages& pages);

// Writes the report beside pdfPath and renames it into place when it is complete.
// Empty on success, else a sentence naming the file.
std::string WriteReport(const ReportInput& in, const std::string& pdfPath);

} // namespace vc::analysis
