// The survey area: its side file, its geometry, and the coverage figures taken over it,
// against hand computations on small polygons and grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

#include "analysis/survey_area.h"
#include "analysis/survey_points.h"
#include "sim/sample_site.h"
#include "survey/survey_fixtures.h"

namespace vc::analysis {
namespace {

// Corners run top-left, top-right, bottom-right, bottom-left. The order matters because polygons
// compare equal corner by corner.
AreaPolygon Rect(double l, double t, double r, double b) {
    return {{l, t}, {r, t}, {r, b}, {l, b}};
}

// An L of 600 x 900 less its 300 x 600 notch: 360000 px².
const AreaPolygon kEll = {{0, 0}, {600, 0}, {600, 300}, {300, 300}, {300, 900}, {0, 900}};

// Counts the cells a mask holds as exactly 1, one byte per cell.
size_t Count(const std::vector<uint8_t>& mask) {
    return size_t(std::count(mask.begin(), mask.end(), uint8_t(1)));
}

// Formatting and then parsing gives back an equal area, fractional corners such as 100.5 and
// 700.25 included.
TEST(SurveyAreaFile, ReadsWhatItWritesAndNamesTheLineOfAProblem) {
    SurveyArea area{kEll, {Rect(100, 100, 200, 200), {{100.5, 400}, {250, 400}, {175, 700.25}}}};
    SurveyArea back;
    ASSERT_FALSE(ParseSurveyArea(FormatSurveyArea(area), back));
    EXPECT_EQ(back, area);

    // Written by hand on Windows, with comments, keys of a later version, a closed ring
    // and other separators.
    ASSERT_FALSE(ParseSurveyArea("# floor 2\r\nvellacorn-survey-area 1\r\n\r\nlevel 2\r\n"
                                 "outline 0,0 600,0 600,300 300,300 300,900 0,900 0,0\r\n"
                                 "exclude 100,100;200,100;200,200;100,200\r\n",
                                 back));
    // The closing corner 0,0 that repeats the first is dropped, so the ring equals kEll's six
    // corners. The exclude line separates its corners with semicolons.
    EXPECT_EQ(back.outline, kEll);
    ASSERT_EQ(back.exclusions.size(), 1u);
    EXPECT_EQ(back.exclusions[0], Rect(100, 100, 200, 200));

    // A message about a polygon names its line and whether it is the outline or an exclude. 1e999
    // overflows a double and is refused as no number, while 1e10 parses but lies outside the plan
    // positions. Three corners on one line fold back on themselves and count as overlapping edges.
    // A repeated corner gets its own message instead.
    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"", "it is empty"},
        {"outline 0,0 1,0 1,1\n", "does not start with 'vellacorn-survey-area'"},
        {"vellacorn-survey-area 2\n", "version '2'"},
        {"vellacorn-survey-area 1\noutline 0,0 10,0 10,10\noutline 0,0 5,0 5,5\n",
         "line 3: a second outline"},
        {"vellacorn-survey-area 1\n# c\nexclude 0,0 10,0\n",
         "line 3: the exclude: a polygon needs at least three corners, this one has 2"},
        {"vellacorn-survey-area 1\noutline 0,0 10,0 10,10 0\n", "line 2: the outline: the corners "
                                                                "are X,Y pairs"},
        {"vellacorn-survey-area 1\noutline 0,0 10,0 1e999,10\n", "'1e999' is not a number"},
        {"vellacorn-survey-area 1\noutline 0,0 1e10,0 5,5\n", "1e+10,0 is not a plan position"},
        {"vellacorn-survey-area 1\noutline 0,0 10,10 0,10 10,0\n",
         "its edges cross or overlap: 0,0 to 10,10 and 0,10 to 10,0"},
        {"vellacorn-survey-area 1\noutline 0,0 10,0 20,0 10,5 5,0\n", "its edges cross or overlap"},
        {"vellacorn-survey-area 1\noutline 0,0 10,0 10,0 0,10\n",
         "two corners in a row lie at 10,0"},
        {"vellacorn-survey-area 1\noutline 0,0 10,0 20,0\n", "its edges cross or overlap"},
    };
    // SCOPED_TRACE prints the failing text with any failed expectation.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        const Error err = ParseSurveyArea(b.text, back);
        EXPECT_NE(Describe(err).find(b.says), std::string::npos) << Describe(err);
    }
}

// The area lives in a side file whose path SurveyAreaPath derives from the plan's path. A missing
// side file gives a false Error and an empty optional.
TEST(SurveyAreaFile, KeptBesideThePlanAndRemovedWhenCleared) {
    test::TempFolder dir;
    const std::string plan = dir.File("floor.mpj"), path = SurveyAreaPath(plan);
    std::optional<SurveyArea> read;
    EXPECT_FALSE(ReadSurveyArea(plan, read));
    EXPECT_FALSE(read) << "no side file: no area, no error";

    const SurveyArea area{Rect(10, 10, 90, 90), {}};
    ASSERT_FALSE(WriteSurveyArea(plan, area));
    ASSERT_FALSE(ReadSurveyArea(plan, read));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, area);
    // Writing an empty area deletes the side file instead of writing one.
    ASSERT_FALSE(WriteSurveyArea(plan, SurveyArea{}));
    EXPECT_FALSE(std::filesystem::exists(path)) << "an empty area leaves no file behind";
    EXPECT_FALSE(WriteSurveyArea(plan, SurveyArea{})) << "clearing twice is no error";

    // A damaged file gives an error naming the side file, and read is emptied rather than left
    // holding the area read before.
    test::WriteBytes(path, {'v', 'e', 'l', 'l', '\n'});
    const Error damaged = ReadSurveyArea(plan, read);
    EXPECT_EQ(Describe(damaged),
              "The survey area file '" + path +
                  "' cannot be used: it does not start with 'vellacorn-survey-area'.");
    EXPECT_FALSE(read);
    std::filesystem::remove(path);
    // A named pipe at the side file's path is refused by its kind, with its own message.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_NE(Describe(ReadSurveyArea(plan, read)).find("cannot be used: it is a device or a pipe"),
              std::string::npos);
    std::filesystem::remove(path);
    // With a folder at the side file's path, both writing and clearing return an error and leave
    // the folder in place.
    std::filesystem::create_directory(path);
    EXPECT_TRUE(WriteSurveyArea(plan, area)) << "a folder under the name is not replaced";
    EXPECT_TRUE(WriteSurveyArea(plan, SurveyArea{})) << "nor removed";
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

// The shipped outline is the sample office's outer walls, as the simulated site has them.
TEST(SurveyAreaFile, TheSampleOfficeShipsWithItsOuterWalls) {
    namespace site = vc::sim::sample;
    std::optional<SurveyArea> area;
    // This reads the side file shipped next to the sample plan, not one written by the test.
    ASSERT_FALSE(ReadSurveyArea(std::string(VC_SOURCE_DIR) + "/res/sample/office.mpj", area));
    ASSERT_TRUE(area);
    EXPECT_EQ(area->outline, Rect(site::kLeft, site::kTop, site::kRight, site::kBottom));
    // PolygonArea gives px²; dividing by pixels-per-metre squared gives m², so the outline must be
    // 27 m by 18 m.
    EXPECT_DOUBLE_EQ(PolygonArea(area->outline) / (site::kPixelsPerMetre * site::kPixelsPerMetre),
                     27.0 * 18.0);
}

TEST(SurveyAreaGeometry, MaskAgreesWithTheAreaAndThePointTest) {
    // The L is 600 x 300 plus 300 x 600, that is 180000 + 180000. Reversing the winding must still
    // give a positive 360000.
    EXPECT_DOUBLE_EQ(PolygonArea(kEll), 360000);
    AreaPolygon reversed(kEll.rbegin(), kEll.rend());
    EXPECT_DOUBLE_EQ(PolygonArea(reversed), 360000);
    EXPECT_FALSE(CheckPolygon(kEll));

    // Whole-pixel corners on cell boundaries: the cells are the area exactly.
    for (double cell : {1.0, 2.0, 30.0}) {
        SCOPED_TRACE(cell);
        // n = ceil(1000 / cell) cells each way covers the 600 x 900 L, e.g. 34 cells of 30 px.
        // Every corner (0, 60, 240, 300, 600, 900) is a multiple of 1, 2 and 30, so cells never
        // straddle an edge.
        const auto n = int32_t(std::ceil(1000 / cell));
        EXPECT_EQ(double(Count(AreaMask({kEll, {}}, n, n, cell))) * cell * cell, 360000);
        const SurveyArea holed{kEll, {Rect(60, 60, 240, 240)}};
        // The 180 x 180 exclusion lies inside the L, so 360000 - 32400 = 327600 px² remain.
        EXPECT_EQ(double(Count(AreaMask(holed, n, n, cell))) * cell * cell, 360000 - 180 * 180);
        // Exclusions alone take their cells out of the whole plan.
        const SurveyArea noOutline{{}, {Rect(60, 60, 240, 240)}};
        // With no outline, the whole n x n grid counts less the exclusion's cells. For cell 30
        // that is 34 * 34 - 6 * 6 = 1120.
        EXPECT_EQ(Count(AreaMask(noOutline, n, n, cell)),
                  size_t(n) * size_t(n) - size_t(180 * 180 / (cell * cell)));
    }

    // A slanted polygon and an exclusion sharing its edge: every cell centre the mask
    // takes is inside by the point test, and the two never share a cell.
    const AreaPolygon kite = {{10.3, 50}, {70, 5.5}, {95, 60}, {40, 97.2}};
    // The half triangle takes the kite's first three corners, so the two share the kite's diagonal
    // from 95,60 to 10.3,50. The grid is 20 x 20 cells of 5 px.
    const AreaPolygon half = {{10.3, 50}, {70, 5.5}, {95, 60}};
    const auto mask = AreaMask({kite, {half}}, 20, 20, 5);
    const auto halfMask = AreaMask({half, {}}, 20, 20, 5);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c) {
            // The cell centre is (c + 0.5) * 5, e.g. 2.5 for column 0. The index is row-major: r *
            // 20 + c.
            const double x = (c + 0.5) * 5, y = (r + 0.5) * 5;
            const size_t i = size_t(r) * 20 + size_t(c);
            EXPECT_EQ(mask[i] == 1, InsidePolygon(kite, x, y) && !InsidePolygon(half, x, y))
                << x << "," << y;
            EXPECT_EQ(halfMask[i] == 1, InsidePolygon(half, x, y)) << x << "," << y;
        }
    // The kite less the half and the half itself together make the kite. These counts adding up
    // shows no cell on the shared diagonal is lost or taken twice.
    EXPECT_EQ(Count(mask) + Count(halfMask), Count(AreaMask({kite, {}}, 20, 20, 5)));
}

TEST(SurveyAreaGeometry, CornersFromAnyOfTheWaysPeopleWriteThem) {
    AreaPolygon p;
    for (const char* text :
         {"0,0 10,0 10,10", "0,0,10,0,10,10", " 0, 0 ; 10,0;10 ,10 ", "0,0 10,0 10,10 0,0"}) {
        SCOPED_TRACE(text);
        // Spaces, commas and semicolons all separate, spaces may stand around them, and a closing
        // repeat of the first corner is dropped.
        ASSERT_FALSE(ParseCorners(text, p));
        EXPECT_EQ(p, (AreaPolygon{{0, 0}, {10, 0}, {10, 10}}));
    }
    // Numbers are written without trailing zeros, with a comma inside a corner and a space between
    // corners.
    EXPECT_EQ(FormatCorners({{0.5, -2}, {10, 0}}), "0.5,-2 10,0");
    std::string many;
    // Counting from 0 through kMaxAreaCorners inclusive gives one corner more than the limit
    // allows.
    for (size_t i = 0; i <= kMaxAreaCorners; ++i)
        many += std::to_string(i) + "," + std::to_string(i % 2) + " ";
    EXPECT_NE(Describe(ParseCorners(many, p)).find("at most 2000 corners"), std::string::npos);
}

// Coverage over the area: cells outside it are not surveyed, so the surveyed area,
// the shares and the holes are all of the part inside.
TEST(SurveyAreaCoverage, FiguresAreTakenOverTheAreaOnly) {
    // One point at the middle of a 100 x 40 plan reaching every cell; the grid is 10 x 4
    // cells of 10 px. The left half of the plan is inside the outline, its two upper
    // left cells excluded.
    const std::vector<GridSample> samples = {{50, 20, -70}, {95, 20, -40}};
    CoverageGrid grid = ComputeCoverage({100, 40, 10, 500}, samples);
    const std::vector<double> levels{-60};
    const CoverageFigures whole = ComputeFigures(grid, levels);
    // Without an area, all 40 cells of the 10 x 4 grid are surveyed.
    ASSERT_EQ(whole.surveyedCells, 40u);

    // The outline covers columns 0 to 4, 20 cells. The exclusion covers columns 0 and 1 of row 0,
    // 2 cells, leaving 18.
    const SurveyArea area{Rect(0, 0, 50, 40), {Rect(0, 0, 20, 10)}};
    // KeepInsideArea changes the grid in place, so the figures taken after it see only the cells
    // inside.
    KeepInsideArea(grid, area);
    const CoverageFigures f = ComputeFigures(grid, levels);
    EXPECT_EQ(f.surveyedCells, 20u - 2u);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(CoverageGrid::Surveyed(grid.At(c, r)), c < 5 && !(r == 0 && c < 2))
                << c << "," << r;
    const ThresholdFigures& t = f.thresholds[0];
    // Every surveyed cell is either at or above -60 or a hole. The share divides by the 18 cells
    // inside, not by 40.
    EXPECT_EQ(t.cellsAtOrAbove + t.holeCells, f.surveyedCells);
    EXPECT_DOUBLE_EQ(t.shareAtOrAbove, double(t.cellsAtOrAbove) / 18);

    // Through the settings, as the tools and both windows ask for it: the same grid.
    test::TempFolder dir;
    const std::string path = dir.File("one.rsv");
    std::vector<uint8_t> v = test::FileStart();
    test::AppendScanHeader(v, 50, 20, 1, 1, 0);
    // The scan's one record holds -70 in sixteenths, i.e. -1120.
    test::AppendRecord(v, 48240, 0, int16_t(-70 * 16));
    test::WriteBytes(path, v);
    SurveyReader survey(path);
    ASSERT_EQ(survey.Update(), "");
    CoverageSettings settings{std::nullopt, Statistic::Median, 500, 10, &area};
    const CoverageGrid masked = CoverageOf(survey.LivePoints(), 100, 40, settings);
    EXPECT_EQ(ComputeFigures(masked, levels).surveyedCells, 18u);
    // Without the area pointer, CoverageOf masks nothing and all 40 cells count again.
    settings.area = nullptr;
    EXPECT_EQ(
        ComputeFigures(CoverageOf(survey.LivePoints(), 100, 40, settings), levels).surveyedCells,
        40u);
}

TEST(SurveyAreaCoverage, TheFiguresSayWhatTheSurveyedAreaIs) {
    const CoverageGrid grid(10, 4, 10);
    const PlanUnits metres{0.1};
    // The grid is 10 x 4 cells of 10 px at 0.1 m per px, so a reach of 50 px reads as 5.0 m.
    EXPECT_EQ(SurveyedAreaLine(nullptr, 50, grid, metres),
              "The surveyed area is the cells within 5.0 m of a survey point, wherever they fall "
              "on the plan: no building outline is set, so it can take in ground outside the "
              "building (vellacorn-coverage area sets one).");
    const SurveyArea area{Rect(0, 0, 50, 40), {Rect(0, 0, 20, 10)}};
    // Inside the area: 50 x 40 - 20 x 10 = 1800 px², times 0.01 m² per px², gives 18.0 m².
    EXPECT_EQ(SurveyedAreaLine(&area, 50, grid, metres),
              "The surveyed area is the cells within 5.0 m of a survey point and inside the "
              "building outline less one excluded zone, a floor area of 18.0 m².");
    const SurveyArea holes{{}, {Rect(0, 0, 20, 10), Rect(80, 0, 100, 10)}};
    // Default PlanUnits keep the reach in px. With no outline, the exclusions come off the whole
    // plan, and two zones are written as a number where one is written "one".
    EXPECT_EQ(SurveyedAreaLine(&holes, 100, grid, PlanUnits{}),
              "The surveyed area is the cells within 100 px of a survey point, on the whole plan "
              "less 2 excluded zones: no building outline is set, so it can take in ground "
              "outside the building (vellacorn-coverage area sets one).");
}

} // namespace
} // namespace vc::analysis
