/*
 * Runs the compare subcommand: it validates the options, loads the plan and both surveys, runs
 * Compare to pair points across the surveys and test each pair, prints a table and per-channel
 * counts, and optionally writes a PNG map. The cheap checks come first: the required --plan, the
 * number ranges, and the output path against the inputs. Only then are the offscreen GUI, the plan
 * and the surveys set up. Compare reports to a terminal progress line and stops on the
 * interruption flag; an interruption at any point before the map is written leaves no file. The
 * map is encoded in memory and then written in one atomic step.
 */
#include "tools/coverage/compare_command.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdio>
#include <filesystem>

#include "analysis/compare_map.h"
#include "analysis/number_format.h"
#include "analysis/survey_set.h"
#include "board/board.h"
#include "platform/command_line.h"
#include "platform/exit_status.h"
#include "platform/file_io.h"
#include "tools/coverage/coverage_tool.h"
#include "tools/coverage/progress.h"

namespace vc::coverage {

using namespace vc::analysis;

namespace {

// Standing "at the same place" again, a surveyor taps within about a metre of it.
constexpr double kPairMetres = 1.0, kPairPixels = 40.0;

// An absent option and an option given as empty text both yield an empty string, so both mean "not
// given" here.
std::string Opt(const std::map<std::string, std::string>& o, const std::string& name) {
    auto it = o.find(name);
    return it == o.end() ? std::string() : it->second;
}

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Below 0.0001 the p-value prints as "<0.0001" rather than a rounded 0.0000; otherwise it prints
// with four decimals.
std::string PValue(double p) {
    if (p < 0.0001)
        return "<0.0001";
    return FormatFixed(p, 4);
}

// Two header rows, then one row per tested channel of a pair; pair.before and pair.after index the
// before and after point lists, and scans are shown counting from 1.
void PrintTable(const Comparison& cmp, const std::vector<const SurveyPoint*>& before,
                const std::vector<const SurveyPoint*>& after, const PlanUnits& units) {
    std::printf("%-6s %-6s %-8s %-7s %-10s %-10s %-8s %-8s %-9s %s\n", "before", "after", "apart",
                "channel", "median", "median", "change", "z", "p (Holm)", "verdict");
    std::printf("%-6s %-6s %-8s %-7s %-10s %-10s %-8s %-8s %-9s %s\n", "point", "point", "", "",
                "before", "after", "dB", "", "", "");
    for (const ChannelChange& c : cmp.changes) {
        const PointPair& pair = cmp.pairs[c.pair];
        std::printf(
            "%-6zu %-6zu %-8s %-7u %-10s %-10s %-8s %-8s %-9s %s\n", before[pair.before]->scan + 1,
            after[pair.after]->scan + 1, units.Length(pair.distance).c_str(), c.channel,
            FormatFixed(c.medianBefore, 1).c_str(), FormatFixed(c.medianAfter, 1).c_str(),
            ((c.change > 0 ? "+" : "") + FormatFixed(c.change, 1)).c_str(),
            FormatFixed(c.test.z, 2).c_str(), PValue(c.pAdjusted).c_str(), VerdictName(c.verdict));
    }
}

} // namespace

int RunCompare(const ToolCommandLine& cl, const std::string& beforePath,
               const std::string& afterPath, const std::map<std::string, std::string>& options,
               int& argc, char** argv) {
    const std::string planPath = Opt(options, "--plan");
    const std::string out = Opt(options, "-o");
    if (planPath.empty())
        return cl.UsageError("compare needs the plan: --plan PLAN.mpj");
    CompareSettings settings;
    // The parser accepts 0 to 0.5 and zero is then refused, so alpha lies above 0 and at most 0.5.
    if (const std::string t = Opt(options, "--alpha"); !t.empty()) {
        const auto v = ParseDecimalNumber(t, 0, 0.5);
        if (!v || *v <= 0)
            return cl.UsageError("--alpha " + t + ": a significance level above 0 and at most 0.5");
        settings.alpha = *v;
    }
    if (const std::string t = Opt(options, "--min-change"); !t.empty()) {
        // A minimum change of 0 leaves significance alone to decide the verdict.
        const auto v = ParseDecimalNumber(t, 0, 100);
        if (!v)
            return cl.UsageError("--min-change " + t + ": a change in dB from 0 to 100");
        settings.minChangeDb = *v;
    }
    if (const std::string ch = Opt(options, "--channel"); !ch.empty()) {
        std::optional<uint32_t> code;
        // A whole number from 1 to 999 is mapped to the board's channel code; a number the board
        // does not scan yields no code and is refused.
        if (const auto n = ParseWholeNumber(ch, 1, 999))
            code = CodeOfChannel(unsigned(*n));
        if (!code)
            return cl.UsageError("--channel " + ch +
                                 ": not a Wi-Fi channel the board scans (1-14, 36-64, 149-161)");
        settings.code = code;
    }
    // Refuses an output path that would overwrite either survey (or the plan) before any work is
    // done.
    for (const std::string& survey : {beforePath, afterPath})
        if (int rc = RefuseOutputOverInput(out, survey, planPath); rc != kExitOk)
            return rc;

    // The offscreen GUI lives for the rest of the command, covering both the plan load and the map
    // rendering.
    OffscreenGui gui(argc, argv);
    Interruption interruption;
    PlanImage plan;
    if (std::string e = LoadPlanImage(planPath, plan); !e.empty()) {
        Say(e);
        return kExitFailure;
    }
    // Surveys taken on another plan are refused as bad input.
    if (std::string e = RefuseSurveysOfOtherPlans({beforePath, afterPath}, planPath); !e.empty()) {
        Say(e);
        return kExitBadInput;
    }
    const std::optional<double> mpp =
        plan.scale ? std::optional(plan.scale->metresPerPixel) : std::nullopt;
    std::string err;
    const auto distanceText =
        options.count("--distance") ? std::optional(Opt(options, "--distance")) : std::nullopt;
    // PlanDistance sets settings.maxDistance from --distance, or from the one-metre or 40-pixel
    // default passed here; a value it refuses is a usage error.
    if (int rc = PlanDistance("--distance", distanceText, mpp, planPath, kPairMetres, kPairPixels,
                              settings.maxDistance, err);
        rc != kExitOk)
        return cl.UsageError(err);

    SurveySet surveys({beforePath, afterPath});
    size_t failed = 0;
    // When loading fails, failed names the survey at fault, and the exit status is chosen from
    // that survey's path.
    if (std::string e = surveys.Update(nullptr, &failed); !e.empty()) {
        Say(e);
        return SurveyStatus(surveys.Survey(failed).Path());
    }
    // A torn final scan is only noted on stderr; the remaining points are still compared.
    for (const std::string& torn : surveys.TornTails())
        std::fprintf(stderr,
                     "Note: the survey '%s' ends in a scan that is not complete; it is "
                     "left out.\n",
                     torn.c_str());
    const auto before = surveys.Survey(0).LivePoints();
    const auto after = surveys.Survey(1).LivePoints();

    TerminalProgress progress("compare");
    CompareControl control;
    control.progress = [&](size_t done, size_t total) { progress.Update(done, total); };
    // Compare can poll the interruption flag through this pointer and return early with
    // cmp.interrupted set.
    control.stop = &Interruption::Stop();
    const Comparison cmp = Compare(before, after, settings, control);
    // Both are checked, because an interruption can arrive after Compare has already finished its
    // work.
    if (cmp.interrupted || Interruption::Requested()) {
        progress.Finish("interrupted; nothing written");
        return kExitFailure;
    }
    progress.Finish(std::to_string(cmp.pairs.size()) + " pairs compared");

    const PlanUnits units{mpp};
    // The same method text is printed here and used in the map's caption.
    const std::string method =
        "Mann-Whitney U on the reports' total power, two-sided, Holm-corrected over " +
        std::to_string(cmp.changes.size()) + " tests; significant below " +
        FormatShortest(settings.alpha) + " and a median change of at least " +
        FormatShortest(settings.minChangeDb) + " dB";
    std::printf("Before: %s, %zu points; after: %s, %zu points\n", beforePath.c_str(),
                before.size(), afterPath.c_str(), after.size());
    std::printf("Pairs: %zu, points within %s of each other (%zu before and %zu after without "
                "a partner)\n",
                cmp.pairs.size(), units.Length(settings.maxDistance).c_str(), cmp.unpairedBefore,
                cmp.unpairedAfter);
    std::printf("Test: %s.\n", method.c_str());
    std::printf("With hundreds of reports a point, a shift of a fraction of a dB is significant; "
                "a pair is called better or worse only when its median also moved by %s dB or "
                "more.\n\n",
                FormatShortest(settings.minChangeDb).c_str());
    PrintTable(cmp, before, after, units);
    std::printf("\n");
    for (uint32_t code : cmp.codes)
        std::printf("Channel %u: %zu better, %zu worse, %zu unchanged\n",
                    CBoard::ChannelFromCode(code), cmp.Count(Verdict::Better, code),
                    cmp.Count(Verdict::Worse, code), cmp.Count(Verdict::Unchanged, code));
    // With no pairs the table is empty, so this line explains why and how to pair points farther
    // apart.
    if (cmp.pairs.empty())
        std::printf("No point of the one survey stands within %s of a point of the other: "
                    "nothing to compare (a larger --distance pairs points farther apart).\n",
                    units.Length(settings.maxDistance).c_str());

    if (out.empty())
        return kExitOk;
    // The input holds pointers to plan, cmp and after, all locals that outlive the render.
    CompareMapInput in{&plan, &cmp, &after,
                       "Before " + FileName(beforePath) + ", after " + FileName(afterPath),
                       method + "; pairs within " + units.Length(settings.maxDistance)};
    const QImage image = RenderCompareMap(in);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoding happens before anything is written, so a failed encoding leaves no file behind.
    if (!image.save(&buffer, "PNG")) {
        Say("cannot encode the map '" + out + "'");
        return kExitFailure;
    }
    // This is the last interruption check before the file is written.
    if (Interruption::Requested()) {
        Say("interrupted; nothing written");
        return kExitFailure;
    }
    // The encoded PNG bytes are viewed as a span and written atomically.
    if (const Error e = WriteFileAtomically(
            out, std::span(reinterpret_cast<const uint8_t*>(png.constData()), size_t(png.size())));
        e) {
        Say(Describe(e));
        return kExitFailure;
    }
    std::printf("Map written to %s\n", out.c_str());
    return kExitOk;
}

} // namespace vc::coverage
