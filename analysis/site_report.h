// The report of a building: a summary page of its floors, then the report of every
// floor in a section of its own, in one PDF.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "platform/error.h"

namespace vc::analysis {

struct FloorReport {
    std::string name;
    ReportInput input; // its plan, surveys, radius, cell and notes
};

struct SiteReportInput {
    std::string title;    // the site's name
    std::string sitePath; // the site file
    std::vector<FloorReport> floors;
    // Called after each floor's section; stop, when set, ends the work before the next
    // one and nothing is written.
    std::function<void(size_t done, size_t total)> progress;
    const std::atomic<bool>* stop = nullptr;
};

// The figures of one floor on the summary page.
struct FloorSummary {
    size_t surveys = 0, points = 0;
    double surveyedSquarePixels = 0;
    std::vector<double> shares; // per threshold, of the surveyed area (best channel)
};
FloorSummary SummarizeFloor(const ReportInput& in);

// Written by rename once complete; an error names the file. Interrupted: an error
// saying so, and nothing written.
Error WriteSiteReport(const SiteReportInput& in, const std::string& pdfPath);

} // namespace vc::analysis
