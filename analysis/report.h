// The coverage report: a PDF of A4 pages a surveyor hands on.
#pragma once

#include <string>
#include <vector>

#include "analysis/render.h"
#include "analysis/requirements.h"

namespace vc::analysis {

struct ReportInput {
    const PlanImage* plan = nullptr;
    const SurveyReader* survey = nullptr;
    Statistic statistic = Statistic::Median;
    double radius = 100; // plan pixels
    double cell = 1;
    std::vector<double> thresholds = {-67, -75};
    std::vector<std::string> notes; // warnings to print on the first page
    std::vector<Requirement> requirements = DefaultRequirements();
};

// Writes the report beside pdfPath and renames it into place when it is complete.
// Empty on success, else a sentence naming the file.
std::string WriteReport(const ReportInput& in, const std::string& pdfPath);

} // namespace vc::analysis
