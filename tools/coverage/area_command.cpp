/*
 * Runs the area subcommand: it validates the options, reads the plan's size, its scale and the
 * current survey area, applies any --clear, --outline and --exclude, writes the result back and
 * prints the area as it then stands. Corners are parsed and checked against the plan before
 * anything is written. --clear is applied before the new polygons, so "--clear all --outline ..."
 * clears the old area and then sets the new outline. Show estimates the floor area by counting the
 * cells of an area mask.
 */
#include "tools/coverage/area_command.h"

#include <cstdio>

#include "analysis/side_file_text.h"
#include "analysis/side_files.h"
#include "analysis/survey_area.h"
#include "platform/exit_status.h"
#include "platform/file_io.h"
#include "site/plan_picture.h"
#include "tools/coverage/coverage_tool.h"

namespace vc::coverage {

using namespace vc::analysis;

namespace {

// Only the plan's size is needed: its picture is read at a size that costs nothing.
constexpr int32_t kSizeProbeSide = 64;

// One indented line: the polygon's corner count, its area in the plan's units and its corners as
// text.
std::string PolygonLine(const std::string& name, const AreaPolygon& polygon,
                        const PlanUnits& units) {
    return "  " + name + ": " + std::to_string(polygon.size()) + " corners, " +
           units.Area(PolygonArea(polygon)) + ": " + FormatCorners(polygon) + "\n";
}

void Show(const std::string& planPath, const std::optional<SurveyArea>& area, int32_t width,
          int32_t height, const PlanUnits& units) {
    const std::string name = BaseName(planPath);
    // With no area, the message says what that means for maps and reports and names the option
    // that sets one.
    if (!area) {
        std::printf("No survey area is set for %s: maps and reports count every cell within the "
                    "radius of a survey point, wherever it falls on the plan. Set the building's "
                    "outline with --outline.\n",
                    name.c_str());
        return;
    }
    std::string text = "Survey area of " + name + ", kept in " + SurveyAreaPath(planPath) + ":\n";
    if (area->outline.empty())
        text += "  no outline: the whole plan, less the exclusions\n";
    else
        text += PolygonLine("outline", area->outline, units);
    for (size_t i = 0; i < area->exclusions.size(); ++i)
        text += PolygonLine("exclusion " + std::to_string(i + 1), area->exclusions[i], units);
    // The area is rasterised over a grid that covers the whole plan, rounding up: a 1000 x 700
    // plan with a cell of 30 gives 34 x 24 cells. Each mask cell equal to 1 adds cell squared to
    // the floor area.
    const double cell = DefaultCellSize(width, height);
    const auto cols = int32_t(std::ceil(width / cell)), rows = int32_t(std::ceil(height / cell));
    const std::vector<uint8_t> mask = AreaMask(*area, cols, rows, cell);
    const auto cells = double(std::count(mask.begin(), mask.end(), uint8_t(1)));
    text += "  floor area surveyed over: " + units.Area(cells * cell * cell) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace

int AreaCommand(const ToolCommandLine& cl, const std::string& planPath,
                const std::map<std::string, std::string>& options) {
    // An absent option gives nullopt; an option given with empty text still counts as given.
    auto option = [&](const char* name) -> std::optional<std::string> {
        const auto it = options.find(name);
        return it == options.end() ? std::nullopt : std::optional(it->second);
    };
    const auto clear = option("--clear");
    // --clear is checked before any file is read.
    if (clear && *clear != "outline" && *clear != "exclusions" && *clear != "all")
        return cl.UsageError("--clear " + *clear + ": say outline, exclusions or all");
    struct Given {
        const char* option;
        AreaPolygon polygon;
    };
    std::vector<Given> given;
    // The options arrive as a map with one value per name, so a run sets at most one outline and
    // adds at most one exclusion.
    for (const char* name : {"--outline", "--exclude"})
        if (const auto text = option(name)) {
            Given g{name, {}};
            if (const Error e = ParseCorners(*text, g.polygon))
                return cl.UsageError(std::string(name) + " '" + *text + "': " + vc::Describe(e));
            given.push_back(std::move(g));
        }

    PlanPicture plan;
    if (std::string e = ReadPlanPicture(planPath, kSizeProbeSide, plan); !e.empty()) {
        const int status = PlanStatus(e);
        // Removing the trailing period keeps the '.' appended below from doubling it.
        if (e.back() == '.') // some of its sentences end in one, some do not
            e.pop_back();
        return cl.Fail(status, "Cannot open the plan: " + e + ".");
    }
    // The bounds are inclusive: a corner lying exactly on the plan's edge is accepted.
    for (const Given& g : given)
        for (const AreaPoint& c : g.polygon)
            if (c.x < 0 || c.y < 0 || c.x > plan.planWidth || c.y > plan.planHeight)
                return cl.UsageError(std::string(g.option) + ": the corner " + FormatCorners({c}) +
                                     " lies off the plan, which is " +
                                     std::to_string(plan.planWidth) + " x " +
                                     std::to_string(plan.planHeight) + " plan pixels");
    std::optional<PlanScale> scale;
    if (std::string e = ReadPlanScale(planPath, scale); !e.empty())
        return cl.Fail(PlanStatus(e), e);
    const PlanUnits units{scale ? std::optional(scale->metresPerPixel) : std::nullopt};

    std::optional<SurveyArea> area;
    // A side file that cannot be read stops the command unless --clear all replaces the whole area
    // anyway; a refused file exits with the bad-input status.
    if (const Error e = ReadSurveyArea(planPath, area); e && !(clear && *clear == "all"))
        return cl.Fail(SideFileRefused(e) ? kExitBadInput : kExitFailure, vc::Describe(e));
    if (clear || !given.empty()) {
        // Changes start from the stored area, or from an empty one when none is stored.
        SurveyArea changed = area.value_or(SurveyArea{});
        // "outline" clears only the outline, "exclusions" only the exclusions, and "all" clears
        // both.
        if (clear && *clear != "exclusions")
            changed.outline.clear();
        if (clear && *clear != "outline")
            changed.exclusions.clear();
        for (Given& g : given) {
            // g.option is a const char*, so it is compared as a string rather than by pointer.
            if (g.option == std::string("--outline"))
                changed.outline = std::move(g.polygon);
            else if (changed.exclusions.size() < kMaxAreaExclusions)
                changed.exclusions.push_back(std::move(g.polygon));
            else
                return cl.UsageError("--exclude: the plan has " +
                                     std::to_string(kMaxAreaExclusions) +
                                     " exclusions already, as many as it may have");
        }
        if (const Error e = WriteSurveyArea(planPath, changed))
            return cl.Fail(kExitFailure, vc::Describe(e));
        // An area left empty after the change is shown as no area at all.
        area = changed.Empty() ? std::nullopt : std::optional(changed);
    }
    Show(planPath, area, plan.planWidth, plan.planHeight, units);
    return kExitOk;
}

} // namespace vc::coverage
