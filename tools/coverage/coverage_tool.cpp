/*
 * Runs the vellacorn-coverage command line: Main walks the arguments through ToolCommandLine into
 * an Args of command word, file operands and options, checks each option against what that command
 * allows, and dispatches to Map, Report (or ReportSite for a site file), Export, Scale, Georef,
 * AreaCommand, RunCompare or the coverage window. Map and report share PrepareDrawing, which
 * applies the shared options with ApplyJobOptions, refuses an output that would overwrite an
 * input, starts an offscreen Qt GUI and then calls LoadJob. LoadJob reads the surveys and the
 * plan, refuses points outside the plan and channels no survey heard, and turns the radius into
 * plan pixels with PlanDistance. Exit statuses separate usage errors, refused inputs
 * (kExitBadInput) and failures to read or write (kExitFailure).
 */
#include "tools/coverage/coverage_tool.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/cross_validation.h"
#include "analysis/georef.h"
#include "analysis/number_format.h"
#include "analysis/point_export.h"
#include "analysis/report.h"
#include "analysis/requirements.h"
#include "analysis/site_file.h"
#include "analysis/site_report.h"
#include "board/board.h"
#include "platform/command_line.h"
#include "platform/exit_status.h"
#include "platform/file_io.h"
#include "site/plan_file.h"
#include "site/projection.h"
#include "tools/coverage/area_command.h"
#include "tools/coverage/compare_command.h"
#include "tools/coverage/coverage_window.h"
#include "tools/coverage/progress.h"

namespace vc::coverage {

using namespace vc::analysis;

namespace {

// Prefix of every message Say prints, and the program name ToolCommandLine reports under.
constexpr const char* kProgram = "vellacorn-coverage";

constexpr const char* kUsage =
    "Usage: vellacorn-coverage map SURVEY... --plan PLAN [--channel N|best] [--stat max|median|p10]"
    " [--radius R] [--cell PX] [--thresholds T1,T2] [--requirement REQ] -o MAP.png\n"
    "  or:  vellacorn-coverage report SURVEY... --plan PLAN [--channel N|best] [--stat S]"
    " [--radius R] [--cell PX] [--thresholds T1,T2] [--customer TEXT] [--site TEXT]"
    " [--surveyor TEXT] -o REPORT.pdf\n"
    "  or:  vellacorn-coverage report SITE [--stat S] [--radius R] [--cell PX]"
    " [--thresholds T1,T2] [--customer TEXT] [--site TEXT] [--surveyor TEXT] -o REPORT.pdf\n"
    "  or:  vellacorn-coverage export SURVEY... [--plan PLAN] --format csv|geojson [-o FILE]\n"
    "  or:  vellacorn-coverage export SITE --format csv|geojson [-o FILE]\n"
    "  or:  vellacorn-coverage compare BEFORE AFTER --plan PLAN [--channel N] [--distance D]"
    " [--alpha A] [--min-change DB] [-o MAP.png]\n"
    "  or:  vellacorn-coverage scale PLAN --from X1,Y1 --to X2,Y2 --metres D\n"
    "  or:  vellacorn-coverage georef PLAN [--point X,Y=LON,LAT ...] [--clear]\n"
    "  or:  vellacorn-coverage area PLAN [--outline CORNERS] [--exclude CORNERS]"
    " [--clear outline|exclusions|all]\n"
    "  or:  vellacorn-coverage view SURVEY... --plan PLAN [--channel N|best] [--stat S]"
    " [--radius R]\n";

// Help text handed to ToolCommandLine. The defaults it names are set in code elsewhere (the radius
// through PlanDistance's defaults, the compare figures in RunCompare), so changing one of them
// means changing this text too.
constexpr const char* kHelpBody =
    "Coverage of survey data files (.rsv) on their site plan (.mpj).\n"
    "\n"
    "  map      the plan with the coverage colours, a legend in dBm, a scale bar and the points\n"
    "  report   a PDF for the customer: title page, summary, a table per channel, the maps on\n"
    "           landscape pages, every point, and how the figures were made; of a site, a\n"
    "           summary page of its floors and a section per floor\n"
    "  export   one CSV row or GeoJSON feature per live point, with numeric per-channel fields\n"
    "           (ch6_median); GeoJSON needs the plan's georeference (see georef)\n"
    "  compare  pairs the points of two surveys of one plan standing close together and tells,\n"
    "           per pair and channel, whether the reports got significantly better or worse\n"
    "  scale    sets the plan's scale from two plan points and the distance between them\n"
    "  georef   ties the plan to the earth: three or more plan points with their longitude\n"
    "           and latitude (WGS84 degrees); without options shows it, --clear removes it\n"
    "  area     shows or sets the plan's survey area: the building's outline and the zones\n"
    "           inside it that are not surveyed; coverage is counted only inside it\n"
    "  view     the coverage window; it follows the surveys while the collector adds to them\n"
    "\n"
    "Several surveys of one plan (a floor surveyed over days) are read as one: the points of\n"
    "all of them count, and a channel's figures come from the surveys that scanned it. A\n"
    "survey whose plan note names another plan is refused. A SITE file (vellacorn-site 1)\n"
    "names a building's floors, each with its plan and surveys.\n"
    "\n"
    "  --channel N|best   a channel number, or the best channel of each point (default)\n"
    "  --stat S           max, median (default) or p10 of the total power of a point's reports\n"
    "  --radius R         how far a point's reading reaches: metres when the plan has a scale\n"
    "                     (default 5), else plan pixels (default 100); '12px' or '4m' say which\n"
    "  --cell PX          side of a coverage cell in plan pixels (default: about a million cells)\n"
    "  --thresholds T,..  levels in dBm for the coverage figures (default -67,-75); the first\n"
    "                     is marked on the map\n"
    "  --requirement REQ  map pass and fail of a requirement: voice (-67 dBm), data (-70 dBm),\n"
    "                     second (a second channel at -75 dBm), each in 90 % of the reports at\n"
    "                     a point, or LEVEL[:PERCENT] such as -72:95\n"
    "  --customer TEXT    the customer, the site and the surveyor, for the report's title page\n"
    "  --site TEXT\n"
    "  --surveyor TEXT\n"
    "  --point X,Y=LON,LAT  a control point of georef: plan pixel and its place (give each)\n"
    "  --clear            georef: removes the plan's georeference\n"
    "  --outline CORNERS  the building's outline: the plan pixels X,Y of its corners in turn,\n"
    "                     as 60,60,1140,60,1140,780,60,780 (or '60,60 1140,60 ...')\n"
    "  --exclude CORNERS  adds a zone inside the outline that is not surveyed\n"
    "  --clear WHAT       area: removes the outline, the exclusions or all (before the others)\n"
    "\n"
    "compare: points of BEFORE and AFTER within --distance D of each other are paired, closest\n"
    "first (default 1 m with a plan scale, else 40 plan pixels; '2m' or '80px' say which). Per\n"
    "pair and channel, a Mann-Whitney U test (normal approximation, tie and continuity\n"
    "corrections, two-sided) sets the reports of one point against the other's; Holm's\n"
    "correction over all the tests keeps the chance of any false 'changed' below --alpha A\n"
    "(default 0.05). With hundreds of reports a point, a fraction of a dB is significant, so\n"
    "a pair is only called better or worse when its median also moved by --min-change DB\n"
    "(default 3). It prints a table, and with -o draws the pairs on the plan per channel.\n"
    "A report of a site and a comparison show their progress on a terminal; Ctrl+C ends them\n"
    "without writing anything.\n";

} // namespace

// A survey that cannot be opened is a failure to read; one that opens but is refused
// is a refused input.
int SurveyStatus(const std::string& path) {
    // The error_code overload keeps a missing or unreachable path from throwing. A regular file
    // the process can read has failed on its content, so it counts as refused input; a missing or
    // unreadable one counts as a failure to read.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), R_OK) == 0
               ? kExitBadInput
               : kExitFailure;
}

// Messages go to stderr so that stdout carries only results, which export may be writing to.
void Say(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
}

namespace {

// Lists channel numbers for a message, such as "1, 6, 36". A code that ChannelFromCode maps to 0
// is shown as "code N" rather than dropped, and an empty list reads "none".
std::string ChannelList(const std::vector<uint32_t>& codes) {
    std::string s;
    for (uint32_t c : codes) {
        const unsigned ch = CBoard::ChannelFromCode(c);
        s += (s.empty() ? "" : ", ") + (ch ? std::to_string(ch) : "code " + std::to_string(c));
    }
    return s.empty() ? "none" : s;
}

} // namespace

// A negative plan position means the board does not scan that channel; otherwise the position
// indexes kChannelPlanCodes to give the code that the surveys use.
std::optional<uint32_t> CodeOfChannel(unsigned channel) {
    const int position = CBoard::PlanPositionOf(channel);
    if (position < 0)
        return std::nullopt;
    return kChannelPlanCodes[size_t(position)];
}

namespace {

// Splits at the first comma: "12.5,40" gives x 12.5 and y 40. Text without a comma, including an
// empty option value, fails, and anything after a second comma is left to ParseNumber to reject in
// the y part.
bool ParsePoint(const std::string& text, double& x, double& y) {
    const size_t comma = text.find(',');
    return comma != std::string::npos && ParseNumber(text.substr(0, comma), x) &&
           ParseNumber(text.substr(comma + 1), y);
}

// An empty path or "-" writes to stdout, and only a failed flush is reported from there; a path
// goes through WriteFileAtomically. Callers take an empty result as success.
std::string WriteText(const std::string& path, const std::string& text) {
    if (path.empty() || path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? std::string() : "cannot write the output";
    }
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    return Describe(WriteFileAtomically(path, std::span<const uint8_t>(p, text.size())));
}

// Whether two names lead to one file: the same file when both exist (through links and
// hard links alike), else the same place once links and dots are resolved.
bool SameFile(const std::string& a, const std::string& b) {
    // Zero-initialised so that the fields compared below never hold garbage from a failed stat.
    struct stat sa {
    }, sb{};
    const bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
    // With both files present, device and inode decide, so a symbolic link or a hard link to an
    // input is still caught.
    if (hasA && hasB)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // An existing file and a missing one cannot be one file.
    if (hasA != hasB)
        return false;
    // Neither exists yet: weakly_canonical resolves the existing leading part and any "..", so
    // "out/../map.png" and "map.png" compare equal. An error on either side counts as different.
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(a, ea);
    const auto cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

} // namespace

// Returns kExitOk or, after telling the user, kExitBadInput for the first input the output would
// replace. An empty name or "-" means stdout, which can overwrite nothing.
int RefuseOutputOverInput(const std::string& out, const std::string& surveyPath,
                          const std::string& planPath) {
    if (out.empty() || out == "-")
        return kExitOk;
    struct Input {
        std::string path, what;
    };
    std::vector<Input> inputs = {{surveyPath, "the survey"},
                                 {SurveyPlanPath(surveyPath), "the survey's plan note"}};
    // The plan's side files are checked only when a plan is named; a survey's own plan note is
    // checked either way.
    if (!planPath.empty())
        for (Input i :
             {Input{planPath, "the plan"}, Input{PlanScalePath(planPath), "the plan's scale"},
              Input{SurveyAreaPath(planPath), "the plan's survey area"},
              Input{PlanGeorefPath(planPath), "the plan's georeference"},
              Input{CSiteProjection::StreamPathFor(planPath), "a side file of the plan"},
              Input{CSiteProjection::BitmapPathFor(planPath), "a side file of the plan"}})
            inputs.push_back(i);
    // Stops at the first match, so the message names only one input.
    for (const Input& i : inputs)
        if (SameFile(out, i.path)) {
            Say("'" + out + "' is " + i.what + " '" + i.path +
                "'; name another output file (nothing written)");
            return kExitBadInput;
        }
    return kExitOk;
}

// The commands whose file is a plan rather than a survey.
bool TakesPlan(const std::string& command) {
    // These three take a plan as their file; Main uses this to word the operand, to stop after one
    // file and to withhold the survey options.
    return command == "scale" || command == "area" || command == "georef";
}

namespace {

// The command word, its one file and its options, each given once.
struct Args {
    // Set by Main before any Usage call; Usage dereferences it.
    const ToolCommandLine* cl = nullptr;
    std::string command, file;      // file: the first of files
    std::vector<std::string> files; // the file operands, in order
    // Each option at most once; Main refuses a second occurrence.
    std::map<std::string, std::string> options;
    std::vector<std::string> points; // georef's --point, as often as given
    bool clear = false;              // georef's --clear

    // Returns the status from UsageError so a command can return it directly.
    int Usage(const std::string& problem) const { return cl->UsageError(problem); }
};

// An absent option and one given an empty value both read as empty here; where the difference
// matters, callers check options.count.
std::string Opt(const Args& a, const std::string& name) {
    auto it = a.options.find(name);
    return it == a.options.end() ? std::string() : it->second;
}

// Applies the options the survey commands share to a job; returns a usage problem.
std::string ApplyJobOptions(const Args& a, Job& job) {
    // The job starts from the file operands; ReportSite overwrites the paths afterwards with each
    // floor's own.
    job.surveyPath = a.file;
    job.surveyPaths = a.files;
    job.planPath = Opt(a, "--plan");
    // With no --channel, or "best", job.code is left as the Job holds it.
    if (const std::string ch = Opt(a, "--channel"); !ch.empty() && ch != "best") {
        std::optional<uint32_t> code;
        // 1 to 999 only bounds the parse; CodeOfChannel then decides. "36" gives a code, while
        // "15" parses but has no plan position and so gets the message below.
        if (const auto n = ParseWholeNumber(ch, 1, 999))
            code = CodeOfChannel(unsigned(*n));
        if (!code)
            return "--channel " + ch +
                   ": not a Wi-Fi channel the board scans (1-14, 36-64, "
                   "149-161) nor 'best'";
        job.code = code;
    }
    if (const std::string s = Opt(a, "--stat"); !s.empty()) {
        auto stat = ParseStatistic(s);
        if (!stat)
            return "--stat " + s + ": say max, median or p10";
        job.statistic = *stat;
    }
    // Tested with count so that a value given empty still reaches PlanDistance and is judged
    // there, instead of the default being used silently.
    if (a.options.count("--radius"))
        job.radiusText = Opt(a, "--radius");
    if (const std::string c = Opt(a, "--cell"); !c.empty()) {
        double v;
        // Written as !(v >= 1) so that NaN is rejected as well; sides above 10000 pixels are
        // refused too.
        if (!ParseNumber(c, v) || !(v >= 1) || v > 10000)
            return "--cell " + c + ": a cell side in plan pixels, 1 or more";
        job.cell = v;
    }
    // A given list replaces the defaults wholesale. "-67,-75" gives part "-67" (start 0, comma 3),
    // then start 4 with no comma gives "-75" and the loop ends.
    if (const std::string t = Opt(a, "--thresholds"); !t.empty()) {
        job.thresholds.clear();
        size_t start = 0;
        // start may equal the size after a trailing comma, as in "-67,", so the empty last part is
        // handed to ParseNumber instead of being skipped.
        while (start <= t.size()) {
            const size_t comma = t.find(',', start);
            const std::string part = t.substr(start, comma - start);
            double v;
            // Levels are accepted from -150 to 30 dBm.
            if (!ParseNumber(part, v) || v < -150 || v > 30)
                return "--thresholds " + t + ": levels in dBm separated by commas";
            job.thresholds.push_back(v);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return {};
}

// Warnings arrive already worded, with their own "Note:" or floor prefix, so they are printed
// without the program name.
void PrintWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings)
        std::fprintf(stderr, "%s\n", w.c_str());
}

} // namespace

// The offscreen platform lets map and report draw without a display; a QT_QPA_PLATFORM the user
// has set is left alone. argc is taken by reference because QGuiApplication keeps referring to it
// for its whole life.
OffscreenGui::OffscreenGui(int& argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QGuiApplication>(argc, argv);
}
OffscreenGui::~OffscreenGui() = default;

namespace {

// A job with no code maps each point's best channel.
std::string ChannelTitle(const Job& job) {
    if (!job.code)
        return "Best channel";
    return "Channel " + std::to_string(CBoard::ChannelFromCode(*job.code));
}

// What map and report share: the options, the output, a GUI to draw with, the plan and
// the survey. kExitOk, or the status after telling the user.
struct DrawingJob {
    // Filled by ApplyJobOptions and then completed by LoadJob.
    Job job;
    std::string out;
    // Collected by LoadJob; a report also prints them as its notes.
    std::vector<std::string> warnings;
    // Created only after the output checks pass, and kept alive as long as the drawing needs it.
    std::unique_ptr<OffscreenGui> gui;
};

// The order matters: options and the required -o and --plan are checked first, then every survey
// against the output, and only then is the GUI started and anything read. A refused command
// therefore reads and writes nothing. A kExitUsage from LoadJob, such as a bad --radius, is
// reported as a usage error.
int PrepareDrawing(const Args& a, const std::string& outputHint, int& argc, char** argv,
                   DrawingJob& d) {
    if (std::string p = ApplyJobOptions(a, d.job); !p.empty())
        return a.Usage(p);
    d.out = Opt(a, "-o");
    if (d.job.planPath.empty())
        return a.Usage(a.command + " needs the plan: --plan PLAN.mpj");
    if (d.out.empty())
        return a.Usage(a.command + " needs the file to write: -o " + outputHint);
    for (const std::string& survey : d.job.surveyPaths)
        if (int rc = RefuseOutputOverInput(d.out, survey, d.job.planPath); rc != kExitOk)
            return rc;
    d.gui = std::make_unique<OffscreenGui>(argc, argv);
    std::string err;
    if (int rc = LoadJob(d.job, err, d.warnings); rc != kExitOk) {
        if (rc == kExitUsage)
            return a.Usage(err);
        Say(err);
        return rc;
    }
    PrintWarnings(d.warnings);
    return kExitOk;
}

// The requirement is parsed before PrepareDrawing so that a bad one is reported before any file is
// loaded.
int Map(const Args& a, int& argc, char** argv) {
    std::optional<Requirement> requirement;
    if (a.options.count("--requirement")) {
        std::string problem;
        requirement = ParseRequirement(Opt(a, "--requirement"), problem);
        if (!requirement)
            return a.Usage(problem);
    }
    DrawingJob d;
    if (int rc = PrepareDrawing(a, "MAP.png", argc, argv, d); rc != kExitOk)
        return rc;
    const Job& job = d.job;
    const auto points = job.survey.LivePoints();
    const CoverageSettings settings = SettingsOf(job);
    const std::string surveyName = SurveyNames(job.surveyPaths);
    // With a requirement the grid holds pass and fail per cell; otherwise it holds the levels of
    // the chosen statistic.
    const CoverageGrid grid =
        requirement
            ? RequirementGrid(points, job.plan.width, job.plan.height, settings, *requirement)
            : CoverageOf(points, job.plan.width, job.plan.height, settings);
    // The leave-one-out accuracy is always computed but is shown only for a plain coverage map.
    const CrossValidation accuracy =
        LeaveOneOut(SamplesOf(points, job.code, job.statistic), job.radius);
    // MapPicture keeps pointers to job.plan and grid, both of which outlive RenderMap below.
    MapPicture m;
    m.plan = &job.plan;
    m.grid = &grid;
    m.points = points;
    std::optional<RequirementFigures> passing;
    if (requirement) {
        passing = RequirementFiguresOf(points, grid, *requirement);
        m.requiredPercent = PassingPercent(*requirement);
        m.requirement = RequirementWording(*requirement);
        m.title = "Requirement " + requirement->name + " - " + surveyName;
    } else {
        m.title = ChannelTitle(job) + ", " + StatisticName(job.statistic) + " total power - " +
                  surveyName;
        m.accuracy = AccuracyLine(accuracy);
        if (!job.thresholds.empty())
            m.thresholdDbm = job.thresholds.front();
    }
    const QImage image = RenderMap(m);
    // The PNG is encoded into memory first, so a failed encoding leaves no file and
    // WriteFileAtomically writes the whole image in one go.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        Say("cannot encode the map '" + d.out + "'");
        return kExitFailure;
    }
    if (const Error e =
            WriteFileAtomically(d.out, std::span(reinterpret_cast<const uint8_t*>(png.constData()),
                                                 size_t(png.size())));
        e) {
        Say(Describe(e));
        return kExitFailure;
    }
    // Without a scale, PlanUnits gets no metres per pixel, so lengths and areas print in plan
    // pixels.
    const PlanUnits units{job.plan.scale ? std::optional(job.plan.scale->metresPerPixel)
                                         : std::nullopt};
    std::printf("Map written to %s (%d x %d pixels), %zu points, radius %s\n", d.out.c_str(),
                image.width(), image.height(), points.size(), units.Length(job.radius).c_str());
    // The passing area share is a fraction; 0.934 prints as "93.4 %".
    if (passing)
        std::printf("%s\nPoints that meet it: %zu of %zu\nShare of the surveyed area that meets "
                    "it: %s %% (%s)\n",
                    RequirementWording(*requirement).c_str(), passing->passingPoints,
                    passing->points, FormatFixed(100.0 * passing->passingAreaShare, 1).c_str(),
                    passing->Passes() ? "pass" : "fail");
    else {
        for (const std::string& l :
             FigureLines(ComputeFigures(grid, job.thresholds), grid.Cell(), units))
            std::printf("%s\n", l.c_str());
        std::printf("%s\n", AccuracyLine(accuracy).c_str());
    }
    // SettingsOf is called again only to reach the plan's survey area, the same pointer the grid
    // was built with.
    std::printf("%s\n", SurveyedAreaLine(SettingsOf(job).area, job.radius, grid, units).c_str());
    if (!job.plan.scale)
        std::printf("The plan has no scale: lengths and areas are in plan pixels.\n");
    return kExitOk;
}

// The report of a building: every floor loaded as the report of one would be, then
// one PDF with a summary page and a section per floor.
// What the report of one floor is made of: the job, its warnings, the title options and
// the board the collector noted beside the (first) survey.
ReportInput ReportInputOf(const Args& a, const Job& job, std::vector<std::string> notes) {
    // The report gets pointers into job, so the job must outlive the ReportInput.
    ReportInput in;
    in.plan = &job.plan;
    in.survey = &job.survey;
    in.statistic = job.statistic;
    in.radius = job.radius;
    in.cell = SettingsOf(job).cell;
    in.thresholds = job.thresholds;
    // The warnings of loading travel into the report as its notes.
    in.notes = std::move(notes);
    in.channel = job.code;
    in.title = {Opt(a, "--customer"), Opt(a, "--site"), Opt(a, "--surveyor")};
    // A note that cannot be read was already warned of, and the report says the board is
    // not recorded.
    std::optional<SurveyPlan> note;
    ReadSurveyPlan(job.surveyPath, note);
    if (note)
        in.board = {note->firmware, note->serial};
    return in;
}

// Every check that can refuse the command comes before the GUI starts: --plan is refused, -o is
// required, the site is read, and the output is compared with the site file and with each floor's
// surveys and plan.
int ReportSite(const Args& a, int& argc, char** argv) {
    if (a.options.count("--plan"))
        return a.Usage("report of a site takes no --plan: each floor names its own");
    const std::string out = Opt(a, "-o");
    if (out.empty())
        return a.Usage("report needs the file to write: -o REPORT.pdf");
    Site site;
    if (const Error e = ReadSite(a.file, site)) {
        Say(Describe(e));
        return kExitBadInput;
    }
    if (SameFile(out, a.file)) {
        Say("'" + out + "' is the site file; name another output file (nothing written)");
        return kExitBadInput;
    }
    for (const SiteFloor& f : site.floors)
        for (const std::string& survey : f.surveyPaths)
            if (int rc = RefuseOutputOverInput(out, survey, f.planPath); rc != kExitOk)
                return rc;
    OffscreenGui gui(argc, argv);
    // Ctrl+C is caught from here on; it is checked between floors and passed as in.stop to the
    // writer.
    Interruption interruption;
    TerminalProgress progress("report");
    // Sized once, up front: ReportInputOf keeps pointers into each Job, so the vector must not
    // grow afterwards.
    std::vector<Job> jobs(site.floors.size());
    std::vector<std::vector<std::string>> notes(site.floors.size());
    for (size_t k = 0; k < site.floors.size(); ++k) {
        Job& job = jobs[k];
        // Applied per floor so each job gets the statistic, channel, radius and thresholds; the
        // paths it sets from the site file are replaced just below.
        if (std::string p = ApplyJobOptions(a, job); !p.empty())
            return a.Usage(p);
        job.surveyPaths = site.floors[k].surveyPaths;
        job.planPath = site.floors[k].planPath;
        std::string err;
        // The first floor that fails to load ends the whole report, with the floor's name in the
        // message.
        if (int rc = LoadJob(job, err, notes[k]); rc != kExitOk) {
            if (rc == kExitUsage)
                return a.Usage(err);
            Say("Floor '" + site.floors[k].name + "': " + err);
            return rc;
        }
        for (const std::string& n : notes[k])
            std::fprintf(stderr, "Floor '%s': %s\n", site.floors[k].name.c_str(), n.c_str());
        // Checked after each floor, including the last, so an interruption during loading stops
        // the report before any PDF is started.
        if (Interruption::Requested()) {
            progress.Finish("interrupted; nothing written");
            return kExitFailure;
        }
    }
    SiteReportInput in;
    in.title = site.Title();
    in.sitePath = a.file;
    for (size_t k = 0; k < jobs.size(); ++k) {
        const Job& job = jobs[k];
        in.floors.push_back({site.floors[k].name, ReportInputOf(a, job, notes[k])});
    }
    // Redraws the terminal progress line as the writer reports pages done out of the total.
    in.progress = [&](size_t done, size_t total) { progress.Update(done, total); };
    in.stop = &Interruption::Stop();
    if (const Error e = WriteSiteReport(in, out)) {
        progress.Finish(Describe(e));
        return kExitFailure;
    }
    // Finish replaces the progress line; the summary goes to stdout after it.
    progress.Finish(std::to_string(jobs.size()) + " floors");
    std::printf("Report of %s written to %s\n", in.title.c_str(), out.c_str());
    return kExitOk;
}

int Report(const Args& a, int& argc, char** argv) {
    // One operand that looks like a site file makes a site report; anything else is read as the
    // surveys of one floor.
    if (a.files.size() == 1 && LooksLikeSite(a.file))
        return ReportSite(a, argc, argv);
    DrawingJob d;
    if (int rc = PrepareDrawing(a, "REPORT.pdf", argc, argv, d); rc != kExitOk)
        return rc;
    const Job& job = d.job;
    const ReportInput in = ReportInputOf(a, job, d.warnings);
    if (std::string e = WriteReport(in, d.out); !e.empty()) {
        Say(e);
        return kExitFailure;
    }
    std::printf("Report written to %s\n", d.out.c_str());
    return kExitOk;
}

} // namespace

std::string SurveyNames(const std::vector<std::string>& paths) {
    std::string names;
    for (size_t i = 0; i < paths.size(); ++i)
        names += (i == 0                  ? ""
                  : i + 1 == paths.size() ? " and "
                                          : ", ") +
                 std::filesystem::path(paths[i]).filename().string();
    return names;
}

namespace {

// Builds one PointExport from one or more floors and writes it as CSV or GeoJSON to -o or stdout.
// Every per-point list in it is filled in step with points.
int Export(const Args& a) {
    const std::string format = Opt(a, "--format");
    // Any other value, an empty one included, is a usage error.
    if (format != "geojson" && format != "csv")
        return a.Usage("export needs --format csv or --format geojson");
    // The floors to write: a site's, or one made of the surveys given.
    struct Floor {
        std::string name, plan;
        std::vector<std::string> surveys;
        std::optional<double> mpp;
        std::optional<GeoFit> geo;
        SurveySet set;
    };
    std::vector<Floor> floors;
    Site site;
    // Mirrors Report: one operand that looks like a site is a site; several operands are surveys.
    const bool isSite = a.files.size() == 1 && LooksLikeSite(a.file);
    if (isSite) {
        if (!Opt(a, "--plan").empty())
            return a.Usage("export of a site takes no --plan: each floor names its own");
        if (const Error e = ReadSite(a.file, site)) {
            Say(Describe(e));
            return kExitBadInput;
        }
        // Only a named output can be the site file; stdout is skipped.
        if (const std::string out = Opt(a, "-o"); !out.empty() && SameFile(out, a.file)) {
            Say("'" + out + "' is the site file; name another output file (nothing written)");
            return kExitBadInput;
        }
        for (const SiteFloor& f : site.floors)
            floors.push_back(
                {f.name, f.planPath, f.surveyPaths, std::nullopt, std::nullopt, SurveySet()});
    } else {
        // GeoJSON positions are longitude and latitude; plan numbers in their place put
        // the survey off the coast of Africa in every GIS.
        if (format == "geojson" && Opt(a, "--plan").empty())
            return a.Usage("export --format geojson needs the plan, --plan PLAN, with its "
                           "georeference (vellacorn-coverage georef); for positions on the plan "
                           "use --format csv");
        // A floor with no name and possibly no plan; CSV can then be written in plan pixels alone.
        floors.push_back({"", Opt(a, "--plan"), a.files, std::nullopt, std::nullopt, SurveySet()});
    }
    // Of several surveys, each point says which it comes from (its number is its scan's
    // in that survey), and of a site, which floor; the columns of one survey stay as
    // they always were.
    const bool several = isSite || a.files.size() > 1;
    PointExport e;
    // The default survey name for one survey; several surveys or a site replace it further down.
    e.surveyName = BaseName(a.file);
    // A set, so a channel heard on several floors is listed once.
    std::set<uint32_t> heard;
    for (Floor& floor : floors) {
        // With no -o, RefuseOutputOverInput returns kExitOk at once.
        for (const std::string& f : floor.surveys)
            if (int rc = RefuseOutputOverInput(Opt(a, "-o"), f, floor.plan); rc != kExitOk)
                return rc;
        floor.set = SurveySet(floor.surveys);
        size_t failed = 0;
        // failed names the survey that went wrong, so the exit status is judged on that file.
        if (std::string err = floor.set.Update(nullptr, &failed); !err.empty()) {
            Say(err);
            return SurveyStatus(floor.surveys[failed]);
        }
        if (!floor.plan.empty()) {
            std::vector<uint8_t> file;
            std::span<const uint8_t> stream;
            // The plan is opened only to check that it is a plan; the bytes read are not used
            // further.
            if (std::string err = ReadProjectionStream(floor.plan, file, stream); !err.empty()) {
                Say("Cannot open the plan: " + err + ".");
                return kExitFailure;
            }
            std::optional<PlanScale> scale;
            if (std::string err = ReadPlanScale(floor.plan, scale); !err.empty()) {
                Say(err);
                return kExitBadInput;
            }
            if (scale)
                floor.mpp = scale->metresPerPixel;
            std::optional<PlanGeoref> georef;
            if (const Error err = ReadPlanGeoref(floor.plan, georef)) {
                Say(Describe(err));
                return kExitBadInput;
            }
            if (georef) {
                GeoFit fit;
                FitGeoref(*georef, fit); // it was read only because it fits
                floor.geo = fit;
            }
            // As in LoadJob, a lone survey on another plan is only warned of, while among several
            // it refuses the export.
            if (!several) {
                if (std::string w = CheckSurveyPlan(a.file, floor.plan); !w.empty())
                    std::fprintf(stderr, "%s\n", w.c_str());
            } else if (std::string err = RefuseSurveysOfOtherPlans(floor.surveys, floor.plan);
                       !err.empty()) {
                Say((floor.name.empty() ? "" : "Floor '" + floor.name + "': ") + err);
                return kExitBadInput;
            }
        }
        // For a site, every floor needs a georeference, and the first without one stops the export
        // before anything is written.
        if (format == "geojson" && !floor.geo) {
            Say("the plan '" + floor.plan +
                "' has no georeference, so there is no longitude and latitude to write "
                "(nothing written). Tie the plan to the earth with: vellacorn-coverage georef " +
                floor.plan +
                " --point X,Y=LON,LAT (three or more), or export --format csv for positions "
                "on the plan");
            return kExitBadInput;
        }
        // Each point gets an entry in metresPerPixelOf and geoOf; surveyOf is filled only for
        // several surveys and floorOf only for a site, so each of these lists is either empty or
        // as long as points.
        for (size_t i = 0; i < floor.set.Size(); ++i)
            for (const SurveyPoint* p : floor.set.Survey(i).LivePoints()) {
                e.points.push_back(p);
                if (several)
                    e.surveyOf.push_back(BaseName(floor.surveys[i]));
                if (isSite)
                    e.floorOf.push_back(floor.name);
                e.metresPerPixelOf.push_back(floor.mpp);
                e.geoOf.push_back(floor.geo);
            }
        for (uint32_t c : floor.set.Codes())
            heard.insert(c);
    }
    // Sorted with ChannelOrder so the per-channel columns come out in channel order.
    e.codes.assign(heard.begin(), heard.end());
    std::sort(e.codes.begin(), e.codes.end(), ChannelOrder);
    // Plan-wide fields are set only when there is one floor; a site's floors each keep theirs per
    // point.
    if (floors.size() == 1) {
        e.planName = floors[0].plan.empty() ? std::string() : BaseName(floors[0].plan);
        e.metresPerPixel = floors[0].mpp;
        e.geo = floors[0].geo;
    }
    if (isSite)
        e.siteName = site.Title();
    else if (several)
        e.surveyName = SurveyNames(a.files);
    const std::string text = format == "csv" ? ExportCsv(e) : ExportGeoJson(e);
    if (std::string err = WriteText(Opt(a, "-o"), text); !err.empty()) {
        Say(err);
        return kExitFailure;
    }
    return kExitOk;
}

// Lists each control point with its distance from the fitted georeference. FitGeoref's status is
// not checked: both callers pass a georeference that was read or has just been fitted.
void PrintGeoref(const std::string& planPath, const PlanGeoref& georef) {
    GeoFit fit;
    FitGeoref(georef, fit);
    std::printf("Georeference of %s, kept in %s: %zu control points\n", planPath.c_str(),
                PlanGeorefPath(planPath).c_str(), georef.points.size());
    for (size_t i = 0; i < georef.points.size(); ++i) {
        const GeoControlPoint& p = georef.points[i];
        std::printf("  %s,%s = %s,%s  (%s m from the fit)\n", FormatShortest(p.x).c_str(),
                    FormatShortest(p.y).c_str(), FormatFixed(p.lon, 7).c_str(),
                    FormatFixed(p.lat, 7).c_str(), FormatFixed(fit.residualMetres[i], 2).c_str());
    }
    // At exactly kMinGeoPoints points the residuals are all zero, so the note replaces the fit
    // figures.
    if (georef.points.size() == kMinGeoPoints)
        std::printf("Three points fit exactly; a fourth shows how far off the fit is.\n");
    else
        std::printf("Fit: %s m root mean square, %s m at most\n",
                    FormatFixed(fit.rmsMetres, 2).c_str(), FormatFixed(fit.maxMetres, 2).c_str());
}

// Three modes: --clear removes the georeference, no --point shows it, and one or more --point
// values replace it entirely.
int Georef(const Args& a) {
    if (a.clear && !a.points.empty())
        return a.Usage("georef takes --point or --clear, not both");
    std::vector<uint8_t> file;
    std::span<const uint8_t> stream;
    // The file is opened as a plan before anything else, so a wrong file fails before any side
    // file is touched.
    if (std::string e = ReadProjectionStream(a.file, file, stream); !e.empty()) {
        Say("Cannot open the plan: " + e + ".");
        return kExitFailure;
    }
    if (a.clear) {
        if (const Error e = ClearPlanGeoref(a.file)) {
            Say(Describe(e));
            return kExitFailure;
        }
        std::printf("%s has no georeference now\n", a.file.c_str());
        return kExitOk;
    }
    if (a.points.empty()) {
        std::optional<PlanGeoref> georef;
        if (const Error e = ReadPlanGeoref(a.file, georef)) {
            Say(Describe(e));
            return kExitBadInput;
        }
        if (!georef)
            std::printf("%s has no georeference; set one with --point X,Y=LON,LAT, three or "
                        "more\n",
                        a.file.c_str());
        else
            PrintGeoref(a.file, *georef);
        return kExitOk;
    }
    PlanGeoref georef;
    // The points given form a new georeference; points stored earlier are not kept.
    for (const std::string& text : a.points) {
        GeoControlPoint p;
        if (const Error e = ParseGeoControlPoint(text, p))
            return a.Usage("--point " + text + ": " + Describe(e));
        georef.points.push_back(p);
    }
    if (georef.points.size() > kMaxGeoPoints)
        return a.Usage("georef takes at most " + std::to_string(kMaxGeoPoints) + " points");
    GeoFit fit;
    // Fitted before writing, so a set that cannot be fitted is never stored.
    if (const Error e = FitGeoref(georef, fit))
        return a.Usage("georef: " + Describe(e));
    if (const Error e = WritePlanGeoref(a.file, georef)) {
        Say(Describe(e));
        return kExitFailure;
    }
    PrintGeoref(a.file, georef);
    return kExitOk;
}

// Sets the plan's scale from two plan points and the distance in metres between them, written
// beside the plan.
int Scale(const Args& a) {
    double x1, y1, x2, y2, metres;
    // A value given but unreadable is named, so the user sees which of the three it was.
    auto given = [&](const char* option) {
        return a.options.count(option) ? std::string(option) + " '" + Opt(a, option) + "': " : "";
    };
    if (!ParsePoint(Opt(a, "--from"), x1, y1))
        return a.Usage(given("--from") + "scale needs --from X1,Y1 (plan pixels)");
    if (!ParsePoint(Opt(a, "--to"), x2, y2))
        return a.Usage(given("--to") + "scale needs --to X2,Y2 (plan pixels)");
    if (!ParseNumber(Opt(a, "--metres"), metres))
        return a.Usage(given("--metres") +
                       "scale needs --metres D, the distance between the two points");
    std::vector<uint8_t> file;
    std::span<const uint8_t> stream;
    // The plan must open as a plan before its scale file is written.
    if (std::string e = ReadProjectionStream(a.file, file, stream); !e.empty()) {
        Say("Cannot open the plan: " + e + ".");
        return kExitFailure;
    }
    PlanScale scale;
    // PlanScaleFromPoints judges the values themselves and returns the wording of any problem.
    if (std::string e = PlanScaleFromPoints(x1, y1, x2, y2, metres, scale); !e.empty())
        return a.Usage("scale: " + e);
    if (std::string e = WritePlanScale(a.file, scale); !e.empty()) {
        Say(e);
        return kExitFailure;
    }
    // Printed both ways: 0.05 m per pixel also reads as 20.00 pixels per metre.
    std::printf("Scale of %s: %s m per plan pixel (%s pixels per metre), kept in %s\n",
                a.file.c_str(), FormatShortest(scale.metresPerPixel).c_str(),
                FormatFixed(1.0 / scale.metresPerPixel, 2).c_str(), PlanScalePath(a.file).c_str());
    return kExitOk;
}

} // namespace

// Starts from the plan's default settings and overrides them with the job's code, statistic and
// radius, and its cell only when --cell was given. area points into job.plan, so the settings must
// not outlive the job.
CoverageSettings SettingsOf(const Job& job) {
    CoverageSettings s = DefaultCoverageSettings(job.plan.width, job.plan.height, 0);
    s.code = job.code;
    s.statistic = job.statistic;
    s.radius = job.radius;
    if (job.cell)
        s.cell = *job.cell;
    s.area = job.plan.area ? &*job.plan.area : nullptr;
    return s;
}

// Sorts a plan error by its wording: a damaged or foreign file is refused input, anything else a
// failure to read. A new message from the plan loader falls under failure unless it uses one of
// these phrases.
int PlanStatus(const std::string& err) {
    const bool damaged = err.find("damaged") != std::string::npos ||
                         err.find("not a projection") != std::string::npos ||
                         err.find("does not hold") != std::string::npos ||
                         err.find("cannot be used") != std::string::npos ||
                         err.find("not one of ours") != std::string::npos;
    return damaged ? kExitBadInput : kExitFailure;
}

// Loads in order: the surveys, the plan, the survey-to-plan check, points inside the plan, the
// channel heard, and finally the radius. The first problem fills err and returns its status.
int LoadJob(Job& job, std::string& err, std::vector<std::string>& warnings) {
    // Callers that set only surveyPath get a list of one; surveyPath is then always the first of
    // the list.
    if (job.surveyPaths.empty())
        job.surveyPaths = {job.surveyPath};
    job.surveyPath = job.surveyPaths.front();
    job.survey = SurveySet(job.surveyPaths);
    size_t failed = 0;
    if (std::string e = job.survey.Update(nullptr, &failed); !e.empty()) {
        err = e;
        return SurveyStatus(job.surveyPaths[failed]);
    }
    // A survey whose last scan is incomplete still loads; the warning says that scan is left out.
    for (const std::string& torn : job.survey.TornTails())
        warnings.push_back("Note: the survey '" + torn +
                           "' ends in a scan that is not complete; it is left out.");
    if (std::string e = LoadPlanImage(job.planPath, job.plan); !e.empty()) {
        err = e;
        return PlanStatus(e);
    }
    // One survey on another plan may still be what the user means (a plan redrawn); of
    // several, the points of one taken elsewhere would mislead all the figures.
    if (job.surveyPaths.size() > 1) {
        if (std::string e = RefuseSurveysOfOtherPlans(job.surveyPaths, job.planPath); !e.empty()) {
            err = e;
            return kExitBadInput;
        }
        for (const std::string& n : ChannelSetNotes(job.survey))
            warnings.push_back("Note: " + n);
    } else if (std::string w = CheckSurveyPlan(job.surveyPath, job.planPath); !w.empty()) {
        warnings.push_back(w);
    }
    const int w = job.plan.width, h = job.plan.height;
    // Only the upper bounds are tested: on a plan 1200 pixels wide, x 1200 already lies outside,
    // since pixels run from 0 to 1199.
    for (size_t i = 0; i < job.survey.Size(); ++i) {
        const SurveyReader& survey = job.survey.Survey(i);
        const auto live = survey.LivePoints();
        size_t outside = 0;
        const SurveyPoint* first = nullptr;
        for (const SurveyPoint* p : live)
            if (p->x >= w || p->y >= h) {
                ++outside;
                // Keeps the first outside point for the message, which numbers scans from 1.
                first = first ? first : p;
            }
        if (outside) {
            err = std::to_string(outside) + " of the " + std::to_string(live.size()) +
                  " points of '" + survey.Path() + "' lie outside the plan '" + job.planPath +
                  "' (" + std::to_string(w) + " x " + std::to_string(h) + " pixels), point " +
                  std::to_string(first->scan + 1) + " at " + std::to_string(first->x) + "," +
                  std::to_string(first->y) + " for one: is this the plan the survey was taken on?";
            return kExitBadInput;
        }
    }
    // A channel no survey heard would draw an empty map, so it is refused along with the channels
    // that were heard.
    if (job.code) {
        bool heard = false;
        for (uint32_t c : job.survey.Codes())
            heard |= c == *job.code;
        if (!heard) {
            const bool several = job.surveyPaths.size() > 1;
            err = (several ? "The surveys " + SurveyNames(job.surveyPaths) + " have"
                           : "The survey '" + job.surveyPath + "' has") +
                  " no readings on channel " + std::to_string(CBoard::ChannelFromCode(*job.code)) +
                  (several ? " (they have " : " (it has ") + ChannelList(job.survey.Codes()) + ").";
            return kExitBadInput;
        }
    }
    // The radius: metres when the plan has a scale, else plan pixels, unless it says.
    const std::optional<double> mpp =
        job.plan.scale ? std::optional(job.plan.scale->metresPerPixel) : std::nullopt;
    // The result is PlanDistance's status, kExitUsage for a bad --radius, which callers turn into
    // a usage error.
    return PlanDistance("--radius", job.radiusText, mpp, job.planPath, kDefaultRadiusMetres,
                        kDefaultRadiusPixels, job.radius, err);
}

// Turns a distance option into plan pixels. The default is stored first, so out holds a value even
// when the text is refused. With 0.05 m per pixel and a default of 5 m, out starts at 100 pixels;
// without a scale it starts at defaultPixels.
int PlanDistance(const std::string& option, const std::optional<std::string>& text,
                 std::optional<double> metresPerPixel, const std::string& planPath,
                 double defaultMetres, double defaultPixels, double& out, std::string& err) {
    const double mpp = metresPerPixel.value_or(0.0);
    out = mpp > 0 ? defaultMetres / mpp : defaultPixels;
    if (!text)
        return kExitOk;
    std::string t = *text;
    // A bare number is in metres when the plan has a scale, else in pixels.
    bool inMetres = mpp > 0;
    // The size tests keep a bare "px" or "m" from being read as a unit with nothing before it;
    // ParseNumber then refuses them.
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "px") == 0) {
        inMetres = false;
        t.resize(t.size() - 2);
    } else if (t.size() > 1 && t.back() == 'm') {
        if (mpp <= 0) {
            err = option + " " + *text + ": the plan '" + planPath +
                  "' has no scale, so give the distance in plan pixels (or set the scale "
                  "with vellacorn-coverage scale)";
            return kExitUsage;
        }
        inMetres = true;
        t.pop_back();
    }
    double v;
    if (!ParseNumber(t, v) || !(v > 0)) {
        err = option + " " + *text + ": a distance such as 5, 5m or 100px";
        return kExitUsage;
    }
    // "4m" at 0.05 m per pixel gives 80 pixels; "12px" gives 12 whatever the scale.
    out = inMetres ? v / mpp : v;
    // Far beyond any plan, and beyond what the figures print faithfully.
    constexpr double kMaxPixels = 1e7;
    // Written as !(out <= max) so that infinity and NaN are refused too. At 0.05 m per pixel the
    // limit reads as 500000 m.
    if (!(out <= kMaxPixels)) {
        err = option + " " + *text + ": too large; at most " +
              (inMetres ? FormatFixed(kMaxPixels * mpp, 0) + " m (" : std::string()) +
              "10000000 plan pixels" + (inMetres ? ")" : "");
        return kExitUsage;
    }
    return kExitOk;
}

// Returns the process exit status. printVersion is handed to ToolCommandLine for it to use when
// the line asks for the version.
int Main(int argc, char** argv, int (*printVersion)(const char*)) {
    ToolCommandLine cl(kProgram, kUsage, kHelpBody, argc, argv);
    // A status here means the command line has already been answered in full.
    if (const auto answered = cl.Answered(printVersion))
        return *answered;
    // Every option of every command takes a value; which command takes which is checked
    // once the command is known, wherever on the line it was given.
    const std::vector<std::string> jobOptions = {"--plan",   "--channel", "--stat",
                                                 "--radius", "--cell",    "--thresholds"};
    // Each command's own options; map, report and view also take jobOptions, added after the
    // command is known.
    const std::map<std::string, std::vector<std::string>> commands = {
        {"map", {"-o", "--requirement"}},
        {"report", {"-o", "--customer", "--site", "--surveyor"}},
        {"export", {"--plan", "--format", "-o"}},
        {"scale", {"--from", "--to", "--metres"}},
        {"area", {"--outline", "--exclude", "--clear"}},
        {"georef", {"--point", "--clear"}},
        {"view", {}},
        {"compare", {"--plan", "--channel", "--distance", "--alpha", "--min-change", "-o"}},
    };
    Args a;
    a.cl = &cl;
    // Stops at the first problem cl records, and that problem becomes the usage error.
    while (!cl.AtEnd() && !cl.Failed()) {
        const std::string arg = cl.Next();
        if (cl.IsOption()) {
            // An option counts as known if any command takes it, so an option given for the wrong
            // command passes here and is refused after the loop.
            const bool known =
                std::find(jobOptions.begin(), jobOptions.end(), arg) != jobOptions.end() ||
                std::any_of(commands.begin(), commands.end(), [&](const auto& c) {
                    return std::find(c.second.begin(), c.second.end(), arg) != c.second.end();
                });
            std::string value;
            if (!known)
                cl.Refuse("unknown option '" + arg + "'");
            else if (arg == "--clear" && a.command == "georef")
                a.clear = true; // georef's takes no value; area's names what to clear
            else if (arg == "--point" && cl.Value(arg, value))
                a.points.push_back(value);
            else if (arg == "--point")
                ;
            else if (a.options.count(arg))
                cl.Refuse("option " + arg + " is given twice");
            else if (cl.Value(arg, value))
                a.options[arg] = value;
        } else if (a.command.empty()) {
            // The first operand that is not an option is the command word.
            a.command = arg;
        } else if (a.files.empty() || (!TakesPlan(a.command) && a.command != "help")) {
            // Several surveys of one floor are read as one; scale and area take one plan.
            if (cl.FileOperand(arg, TakesPlan(a.command) ? "the plan" : "the survey"))
                a.files.push_back(arg);
        } else {
            cl.Refuse("extra argument '" + arg + "'");
        }
    }
    // Checked before the command table, which has no entry for help.
    if (a.command == "help")
        return cl.Help();
    const auto known = commands.find(a.command);
    if (!cl.Failed() && a.command.empty())
        cl.Refuse("no command given");
    else if (!cl.Failed() && known == commands.end())
        cl.Refuse("unknown command '" + a.command + "'");
    // A failed parse, a missing command and an unknown one all end here, before known is
    // dereferenced below.
    if (cl.Failed())
        return cl.UsageError();
    // compare, export and the plan commands take only their own options; the others also take
    // jobOptions.
    std::vector<std::string> allowed = known->second;
    if (a.command != "export" && !TakesPlan(a.command) && a.command != "compare")
        allowed.insert(allowed.end(), jobOptions.begin(), jobOptions.end());
    // Outside georef, --point and a flag-form --clear are refused by name for this command.
    if (a.command != "georef" && (!a.points.empty() || a.clear))
        return cl.UsageError("unknown option '" + std::string(a.clear ? "--clear" : "--point") +
                             "' for " + a.command);
    for (const auto& [option, value] : a.options) {
        if (std::find(allowed.begin(), allowed.end(), option) == allowed.end())
            return cl.UsageError("unknown option '" + option + "' for " + a.command);
        // A misspelt option after -o or --plan must not become a file name.
        if ((option == "-o" || option == "--plan") && LooksLikeOption(value))
            return cl.UsageError("the file '" + value + "' given to " + option +
                                 " looks like an option; to mean a file, write ./" + value);
    }
    if (a.files.empty())
        return cl.UsageError(TakesPlan(a.command) ? "no plan file given" : "no survey file given");
    a.file = a.files.front();
    // Only report and export read a site file; the other commands are told how they differ.
    if (a.command != "report" && a.command != "export" && !TakesPlan(a.command))
        for (const std::string& f : a.files)
            if (LooksLikeSite(f))
                return cl.UsageError("'" + f + "' is a site file: report and export take a site; " +
                                     a.command + " takes the surveys of one floor and its --plan");
    // A site is a whole building, so it cannot be mixed with surveys or with other sites.
    if (a.files.size() > 1 && (a.command == "report" || a.command == "export"))
        for (const std::string& f : a.files)
            if (LooksLikeSite(f))
                return cl.UsageError("'" + f + "' is a site file: give it alone");
    if (a.command == "compare") {
        if (a.files.size() != 2)
            return cl.UsageError("compare takes two surveys, BEFORE.rsv and AFTER.rsv (" +
                                 std::to_string(a.files.size()) + " given)");
        // compare reads its own options and checks its own plan and output.
        return RunCompare(cl, a.files[0], a.files[1], a.options, argc, argv);
    }
    if (a.command == "map")
        return Map(a, argc, argv);
    if (a.command == "report")
        return Report(a, argc, argv);
    if (a.command == "export")
        return Export(a);
    if (a.command == "scale")
        return Scale(a);
    if (a.command == "area")
        return AreaCommand(cl, a.file, a.options);
    if (a.command == "georef")
        return Georef(a);
    // view is the only command left by now; it shares the survey options and needs a plan like map
    // does.
    Job job;
    if (std::string p = ApplyJobOptions(a, job); !p.empty())
        return cl.UsageError(p);
    if (job.planPath.empty())
        return cl.UsageError("view needs the plan: --plan PLAN.mpj");
    // The window gets argc and argv for its own application object and returns its exit status.
    return RunWindow(job, argc, argv);
}

} // namespace vc::coverage
