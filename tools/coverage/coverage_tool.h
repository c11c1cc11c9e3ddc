// vellacorn-coverage: coverage maps, reports and exports of a survey data file on its
// site plan, the plan's scale, and the coverage window.
#pragma once

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/render.h"
#include "analysis/survey_set.h"

class QGuiApplication;

namespace vc::coverage {

// What the map, report and window commands share: the survey on its plan.
struct Job {
    std::string surveyPath;               // the first of surveyPaths
    std::vector<std::string> surveyPaths; // several surveys of the plan, read as one
    std::string planPath;
    std::optional<uint32_t> code; // --channel; empty = best
    analysis::Statistic statistic = analysis::Statistic::Median;
    std::optional<std::string> radiusText; // --radius as given
    std::optional<double> cell;
    std::vector<double> thresholds{std::begin(analysis::kDefaultThresholdsDbm),
                                   std::end(analysis::kDefaultThresholdsDbm)};

    analysis::SurveySet survey;
    analysis::PlanImage plan;
    double radius = 0; // plan pixels, once loaded
};

// Loads the surveys and the plan, checks that the points lie on the plan (several
// surveys must all have been taken on it) and works out the radius and cell size. Returns an exit
// status; on failure the message is in err. Warnings (another plan, a torn last scan) are appended
// to warnings.
int LoadJob(Job& job, std::string& err, std::vector<std::string>& warnings);

analysis::CoverageSettings SettingsOf(const Job& job);

// Shared by the commands.
std::string SurveyNames(const std::vector<std::string>& paths); // "a.rsv, b.rsv and c.rsv"
void Say(const std::string& text); // "vellacorn-coverage: text" on standard error
// A survey that cannot be opened is a failure to read; one that opens but is refused
// is a refused input.
int SurveyStatus(const std::string& path);
std::optional<uint32_t> CodeOfChannel(unsigned channel);
// An output that would replace one of the inputs, or a side file the programs keep
// beside them, is refused before anything is read or written. kExitOk when out is none
// of them.
int RefuseOutputOverInput(const std::string& out, const std::string& surveyPath,
                          const std::string& planPath);
// A distance given as an option: metres when the plan has a scale, else plan pixels,
// unless it says ("4m", "12px"); the default when not given. In plan pixels in out.
// Returns an exit status, with the problem in err.
int PlanDistance(const std::string& option, const std::optional<std::string>& text,
                 std::optional<double> metresPerPixel, const std::string& planPath,
                 double defaultMetres, double defaultPixels, double& out, std::string& err);

// A GUI application for drawing, with no display needed.
struct OffscreenGui {
    OffscreenGui(int& argc, char** argv);
    ~OffscreenGui();
    std::unique_ptr<QGuiApplication> app;
};
// The exit status for a plan that could not be loaded (err is LoadPlanImage's): a
// damaged plan or side file is refused input, anything else a failure to read.
int PlanStatus(const std::string& err);

// The program: `printVersion` answers --version (PrintVersion of the installed program).
int Main(int argc, char** argv, int (*printVersion)(const char*));

} // namespace vc::coverage
