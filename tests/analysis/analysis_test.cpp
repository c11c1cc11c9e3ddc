// The coverage figures against hand computations on small surveys and grids made here.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sys/stat.h>

#include "analysis/coverage.h"
#include "analysis/side_files.h"
#include "analysis/survey_points.h"
#include "support/no_wait.h"
#include "survey/survey_fixtures.h"

namespace vc::analysis {
namespace {

// The figures report kCh1 as channel 1 and kCh6 as channel 6 (see the checks on a1.channel and
// Best below), so a point with both codes gets one entry for each.
constexpr uint32_t kCh1 = 48240, kCh6 = 48740;

// Converts dBm to the file's 1/16 dBm units, rounded to the nearest step: S(-60) is -960 and
// S(-67.5) is -1080.
int16_t S(double dbm) {
    return int16_t(std::lround(dbm * 16));
}

// An unfilled slot of the board's report table as the collector logs it.
void AppendUnfilled(std::vector<uint8_t>& v, uint32_t code) {
    // Four bytes of code come first, then kReportSize zero bytes: an empty report field, like a
    // slot the board never filled.
    test::Le(v, code, 4);
    v.insert(v.end(), kReportSize, 0);
}

// Three live points and a deleted one; plan positions on the centres of 10-pixel cells.
std::vector<uint8_t> HandSurvey() {
    std::vector<uint8_t> v = test::FileStart();
    // The arguments are x, y, reports per channel, channel count and deleted flag. Records follow
    // in channel order, so this scan holds 6 records for kCh1 and then 6 for kCh6.
    test::AppendScanHeader(v, 105, 105, 6, 2, 0);
    const double ch1[] = {-60, -70, -80, -65};
    for (int j = 0; j < 4; ++j)
        test::AppendRecord(v, kCh1, uint16_t(j), S(ch1[j]), j == 0 ? S(-70) : 0);
    test::AppendRecord(v, kCh1, 4, kPowerFloor); // no report came: a placeholder
    AppendUnfilled(v, kCh1);
    // Channel 6 reads -50, -52 … -60. The median of six is the mean of the third and fourth
    // values. The 10th percentile is rank ceil(0.6) = 1, the lowest value.
    for (int j = 0; j < 6; ++j)
        test::AppendRecord(v, kCh6, uint16_t(j), S(-50 - 2 * j));
    test::AppendScanHeader(v, 305, 105, 6, 1, 0);
    for (int j = 0; j < 6; ++j)
        test::AppendRecord(v, kCh1, uint16_t(j), S(-90));
    // This scan stays in Points() but is left out of LivePoints(), so live[2] below is the scan at
    // (105, 305).
    test::AppendScanHeader(v, 205, 205, 1, 1, 1); // deleted
    test::AppendRecord(v, kCh1, 0, S(-30));
    test::AppendScanHeader(v, 105, 305, 6, 1, 0);
    for (int j = 0; j < 6; ++j)
        test::AppendRecord(v, kCh1, uint16_t(j), S(-40 - j));
    return v;
}

TEST(SurveyFigures, PerPointAndChannelByHand) {
    test::TempFolder dir;
    const std::string path = dir.File("hand.rsv");
    test::WriteBytes(path, HandSurvey());
    SurveyReader survey(path);
    ASSERT_EQ(survey.Update(), "");
    ASSERT_EQ(survey.Points().size(), 4u);
    const auto live = survey.LivePoints();
    ASSERT_EQ(live.size(), 3u);
    // Each code appears once for the whole survey, kCh6 included, though only the first point
    // heard it.
    EXPECT_EQ(survey.Codes(), (std::vector<uint32_t>{kCh1, kCh6}));

    const SurveyPoint& a = *live[0];
    ASSERT_EQ(a.channels.size(), 2u);
    const ChannelFigures& a1 = a.channels[0];
    EXPECT_EQ(a1.channel, 1u);
    EXPECT_EQ(a1.count, 4u) << "the placeholder and the unfilled slot are no readings";
    EXPECT_DOUBLE_EQ(a1.maxDbm, -60);
    EXPECT_DOUBLE_EQ(a1.medianDbm, -67.5); // (-70 + -65) / 2
    EXPECT_DOUBLE_EQ(a1.p10Dbm, -80);      // rank ceil(0.4) = 1
    ASSERT_TRUE(a1.maxRangeDbm);
    EXPECT_DOUBLE_EQ(*a1.maxRangeDbm, -70);
    const ChannelFigures& a6 = a.channels[1];
    EXPECT_EQ(a6.count, 6u);
    EXPECT_DOUBLE_EQ(a6.medianDbm, -55); // (-56 + -54) / 2
    EXPECT_DOUBLE_EQ(a6.p10Dbm, -60);
    EXPECT_FALSE(a6.maxRangeDbm);
    // The best channel by median is 6, because -55 lies above channel 1's -67.5.
    EXPECT_EQ(a.Best(Statistic::Median)->channel, 6u);

    // Its six readings, -40 to -45, give the median (-42 + -43) / 2. Rank ceil(0.6) = 1 gives the
    // 10th percentile, -45.
    const ChannelFigures& c1 = live[2]->channels[0];
    EXPECT_DOUBLE_EQ(c1.maxDbm, -40);
    EXPECT_DOUBLE_EQ(c1.medianDbm, -42.5);
    EXPECT_DOUBLE_EQ(c1.p10Dbm, -45);

    // The rank is ceil(0.1 × count). Rank 2 of the ascending -11 … -1 is -10; rounding down would
    // have given -11.
    std::vector<int16_t> eleven;
    for (int i = 1; i <= 11; ++i)
        eleven.push_back(S(-i));
    EXPECT_DOUBLE_EQ(FiguresOf(eleven).p10Dbm, -10) << "rank ceil(1.1) = 2 of 11";
}

// One SurveyReader follows the same file through successive writes. Update's flag says whether the
// points changed since the last call, so a second call on an untouched file reports no change.
TEST(SurveyFigures, FollowsAppendsDeletesAndATornTail) {
    test::TempFolder dir;
    const std::string path = dir.File("live.rsv");
    std::vector<uint8_t> v = test::FileStart();
    test::AppendScanHeader(v, 10, 10, 1, 1, 0);
    test::AppendRecord(v, kCh1, 0, S(-50));
    test::WriteBytes(path, v);
    SurveyReader survey(path);
    bool changed = false;
    ASSERT_EQ(survey.Update(&changed), "");
    EXPECT_TRUE(changed);
    EXPECT_EQ(survey.Points().size(), 1u);
    ASSERT_EQ(survey.Update(&changed), "");
    EXPECT_FALSE(changed);

    test::AppendScanHeader(v, 20, 20, 2, 1, 0);
    test::AppendRecord(v, kCh1, 0, S(-60));
    test::AppendRecord(v, kCh1, 1, S(-62));
    // This header announces two reports per channel but only one follows. The scan is torn, so it
    // is not yet a point and TornTail stays set until the missing record arrives.
    test::AppendScanHeader(v, 30, 30, 2, 1, 0); // the collector is writing this one
    test::AppendRecord(v, kCh1, 0, S(-70));
    // One byte changes inside the file and the length stays the same. Update still notices, as the
    // live count dropping to one shows.
    v[33 + 44] = 1; // the first point deleted in place
    test::WriteBytes(path, v);
    ASSERT_EQ(survey.Update(&changed), "");
    EXPECT_TRUE(changed);
    EXPECT_TRUE(survey.TornTail());
    ASSERT_EQ(survey.Points().size(), 2u);
    ASSERT_EQ(survey.LivePoints().size(), 1u);
    EXPECT_EQ(survey.LivePoints()[0]->x, 20);

    // Completing the torn scan makes it the third point. Its readings -70 and -72 give the median
    // -71.
    test::AppendRecord(v, kCh1, 1, S(-72));
    test::WriteBytes(path, v);
    ASSERT_EQ(survey.Update(&changed), "");
    EXPECT_FALSE(survey.TornTail());
    ASSERT_EQ(survey.Points().size(), 3u);
    EXPECT_DOUBLE_EQ(survey.Points()[2].channels[0].medianDbm, -71);

    // A missing file is reported in Update's returned text, which names the file; it is not
    // treated as an empty survey.
    EXPECT_NE(SurveyReader(dir.File("none.rsv")).Update().find("none.rsv"), std::string::npos);
}

// A survey of n one-report points starting at plan x = x0, every third one deleted.
std::vector<uint8_t> Walk(int n, uint16_t x0) {
    std::vector<uint8_t> v = test::FileStart();
    for (int i = 0; i < n; ++i) {
        test::AppendScanHeader(v, uint16_t(x0 + 10 * i), 50, 1, 1, i % 3 == 2);
        test::AppendRecord(v, kCh1, 0, S(-40 - i));
    }
    return v;
}

// After the file is rewritten or replaced, the reader that followed it must match a fresh reader
// of the new file. In the 'as long' case both files have the same size, so length alone cannot
// show the change.
TEST(SurveyFigures, ASurveyWrittenAgainOrReplacedIsReadFromItsStart) {
    const struct {
        const char* how;
        int before, after;
        bool replace; // another file renamed over it, else cut short and written again
    } cases[] = {
        {"written again, longer", 4, 7, false},    {"written again, shorter", 6, 2, false},
        {"written again, as long", 4, 4, false},   {"replaced by a longer one", 3, 9, true},
        {"replaced by a shorter one", 5, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        test::TempFolder dir;
        const std::string path = dir.File("walk.rsv");
        test::WriteBytes(path, Walk(c.before, 100));
        SurveyReader followed(path);
        ASSERT_EQ(followed.Update(), "");
        ASSERT_EQ(followed.Points().size(), size_t(c.before));

        const std::vector<uint8_t> next = Walk(c.after, 500);
        // Renaming puts a different file under the path. Writing in place keeps the same file and
        // cuts it short first.
        if (c.replace) {
            test::WriteBytes(dir.File("new.rsv"), next);
            std::filesystem::rename(dir.File("new.rsv"), path);
        } else {
            test::WriteBytes(path, next); // truncates in place
        }
        bool changed = false;
        ASSERT_EQ(followed.Update(&changed), "");
        EXPECT_TRUE(changed);
        SurveyReader fresh(path);
        ASSERT_EQ(fresh.Update(), "");
        // Offsets are compared too, so the followed reader must have read the new file from its
        // start, not kept the old file's offsets.
        ASSERT_EQ(followed.Points().size(), fresh.Points().size());
        for (size_t i = 0; i < fresh.Points().size(); ++i) {
            EXPECT_EQ(followed.Points()[i].x, fresh.Points()[i].x) << i;
            EXPECT_EQ(followed.Points()[i].deleted, fresh.Points()[i].deleted) << i;
            EXPECT_EQ(followed.Points()[i].offset, fresh.Points()[i].offset) << i;
        }
        ASSERT_EQ(followed.Update(&changed), "");
        EXPECT_FALSE(changed) << "read again once, then followed as before";
    }
}

// The layout is a 400 × 400 px plan with 10 px cells and a 150 px radius, giving 40 columns. A
// sample counts in a cell only within the radius of the cell's centre.
TEST(CoverageGridTest, InverseDistanceWithinTheRadiusOnly) {
    const std::vector<GridSample> samples = {{105, 105, -60}, {305, 105, -90}, {105, 305, -40}};
    const GridLayout layout{400, 400, 10, 150};
    const CoverageGrid grid = ComputeCoverage(layout, samples);
    ASSERT_EQ(grid.Cols(), 40);
    EXPECT_FLOAT_EQ(grid.At(10, 10), -60) << "a point on a cell centre gives its own value";
    // Cell (20, 10) is centred at (205, 105). It lies 100 px from the first two samples and about
    // 224 px from the third, so the two equal weights give (-60 + -90) / 2.
    EXPECT_FLOAT_EQ(grid.At(20, 10), -75) << "halfway between two points, the third too far";
    // Cell (25, 25) is centred at (255, 255), which is sqrt(50² + 150²) ≈ 158 px from the two
    // nearest samples.
    EXPECT_TRUE(std::isnan(grid.At(25, 25))) << "158 px from the nearest point";
    // Nothing is painted beyond the radius from every point, everything within it is.
    for (int32_t r = 0; r < grid.Rows(); ++r)
        for (int32_t c = 0; c < grid.Cols(); ++c) {
            // Cell centres are at (c + 0.5) × 10. A centre exactly 150 px from a sample must still
            // count as surveyed.
            double nearest = 1e9;
            for (const GridSample& s : samples)
                nearest = std::min(nearest, std::hypot(s.x - (c + 0.5) * 10, s.y - (r + 0.5) * 10));
            ASSERT_EQ(CoverageGrid::Surveyed(grid.At(c, r)), nearest <= 150) << c << "," << r;
        }
}

// The bucketed ComputeCoverage must match ComputeCoverageDirect in every cell: the same unsurveyed
// cells, the same no-signal cells, and other values within 1e-3. The fixed seed repeats the same
// 300 samples each run, some of them outside the 600 × 400 plan.
TEST(CoverageGridTest, BucketIndexAgreesWithThePlainLoop) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(-50, 650), y(-50, 450), v(-95, -30);
    std::vector<GridSample> samples;
    for (int i = 0; i < 300; ++i)
        samples.push_back({x(rng), y(rng), v(rng), i % 5 != 0}); // a fifth heard nothing
    // The radii sit below, near and far above the 3 px cell. The last reaches every cell from
    // every sample.
    for (double radius : {7.0, 40.0, 1000.0}) {
        const GridLayout layout{600, 400, 3, radius};
        const CoverageGrid fast = ComputeCoverage(layout, samples);
        const CoverageGrid plain = ComputeCoverageDirect(layout, samples);
        ASSERT_EQ(fast.Values().size(), plain.Values().size());
        for (size_t i = 0; i < fast.Values().size(); ++i) {
            const float a = fast.Values()[i], b = plain.Values()[i];
            ASSERT_EQ(std::isnan(a), std::isnan(b)) << radius << " cell " << i;
            ASSERT_EQ(CoverageGrid::NoSignal(a), CoverageGrid::NoSignal(b)) << radius << " " << i;
            if (!std::isnan(a) && !CoverageGrid::NoSignal(a)) {
                ASSERT_NEAR(a, b, 1e-3) << radius << " cell " << i;
            }
        }
    }
    // A zero-sized plan gives an empty grid.
    EXPECT_EQ(ComputeCoverage({0, 0, 1, 10}, samples).Values().size(), 0u);
}

TEST(CoverageFiguresTest, SharesHolesAndOverlapByHand) {
    // -60 -70  .  -80 -50
    // -70 -60  .  -90  .
    CoverageGrid g(5, 2, 2);
    const float rows[2][5] = {{-60, -70, NAN, -80, -50}, {-70, -60, NAN, -90, NAN}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c)
            g.Set(c, r, rows[r][c]);
    const std::vector<double> levels{-67, -75};
    const CoverageFigures f = ComputeFigures(g, levels);
    // At -67 the cells at or above are -60, -60 and -50. The four below form three holes, because
    // (1, 0) and (0, 1) meet only at a corner while (3, 0) and (3, 1) share an edge. At -75 only
    // -80 and -90 remain below, as one hole.
    EXPECT_EQ(f.surveyedCells, 7u);
    ASSERT_EQ(f.thresholds.size(), 2u);
    EXPECT_EQ(f.thresholds[0].cellsAtOrAbove, 3u);
    EXPECT_DOUBLE_EQ(f.thresholds[0].shareAtOrAbove, 3.0 / 7);
    EXPECT_EQ(f.thresholds[0].holeCells, 4u);
    EXPECT_EQ(f.thresholds[0].holes, 3u) << "cells touching at a corner are separate holes";
    EXPECT_EQ(f.thresholds[0].largestHoleCells, 2u);
    EXPECT_EQ(f.thresholds[1].cellsAtOrAbove, 5u);
    EXPECT_EQ(f.thresholds[1].holes, 1u);

    // Cells of 2 px at 0.5 m per pixel are 1 m² each.
    const auto lines = FigureLines(f, 2, PlanUnits{0.5});
    EXPECT_EQ(lines[0], "Surveyed area: 7.0 m²");
    // 3 / 7 = 0.4286, printed to one decimal.
    EXPECT_EQ(lines[1], "At or above -67 dBm: 42.9 % of the surveyed area");
    EXPECT_EQ(lines[2], "Below -67 dBm: 3 holes, 4.0 m² in all, the largest 2.0 m²");
    // Without a scale the area stays in pixels: 7 cells of 2 × 2 px make 28 px².
    EXPECT_EQ(FigureLines(f, 2, PlanUnits{})[0], "Surveyed area: 28 px²");

    CoverageGrid ch1(3, 1, 2), ch6(3, 1, 2);
    ch1.Set(0, 0, -70), ch1.Set(1, 0, -90);
    ch6.Set(0, 0, -80), ch6.Set(1, 0, -81.5f);
    const std::vector<CoverageGrid> grids{ch1, ch6};
    // At -82, cell 0 hears both channels (-70 and -80) and cell 1 only channel 6 (-81.5 against
    // -90). Cell 2 is set in neither grid. So counts 0, 1 and 2 hold 0, 1 and 1 cells.
    const OverlapFigures o = ComputeOverlap(grids, -82);
    EXPECT_EQ(o.surveyedCells, 2u);
    EXPECT_EQ(o.maxCount, 2);
    EXPECT_EQ(o.cellsByCount, (std::vector<size_t>{0, 1, 1}));
    EXPECT_FLOAT_EQ(o.counts.At(1, 0), 1);
    EXPECT_TRUE(std::isnan(o.counts.At(2, 0)));
}

TEST(SideFiles, PlanScaleRoundTripAndRefusals) {
    test::TempFolder dir;
    const std::string plan = dir.File("floor.mpj");
    PlanScale s;
    // The points are 300 px and 400 px apart along the axes, 500 px in all, so 25 m gives 0.05 m
    // per pixel.
    ASSERT_EQ(PlanScaleFromPoints(100, 200, 400, 600, 25, s), "");
    EXPECT_DOUBLE_EQ(s.metresPerPixel, 0.05); // 500 px for 25 m
    ASSERT_EQ(WritePlanScale(plan, s), "");
    std::optional<PlanScale> back;
    ASSERT_EQ(ReadPlanScale(plan, back), "");
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->metresPerPixel, 0.05);
    EXPECT_EQ(back->fromX, 100);
    EXPECT_EQ(back->toY, 600);
    EXPECT_EQ(back->metres, 25);
    // With no side file, ReadPlanScale clears back even though it held a scale before.
    EXPECT_EQ(ReadPlanScale(dir.File("other.mpj"), back), "");
    EXPECT_FALSE(back) << "no side file, no scale, no error";

    PlanScale p;
    // A comment line, CRLF line ends, a blank line and an unknown key are all accepted.
    EXPECT_EQ(ParsePlanScale("# made by hand\r\nvellacorn-plan-scale 1\r\n\r\nmetres-per-pixel "
                             "0.02\r\nlater-key whatever\r\n",
                             p),
              "");
    EXPECT_DOUBLE_EQ(p.metresPerPixel, 0.02);
    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"", "empty"},
        {"metres-per-pixel 0.05\n", "does not start"},
        {"vellacorn-plan-scale 2\nmetres-per-pixel 0.05\n", "version '2'"},
        {"vellacorn-plan-scale 1\n", "no metres-per-pixel"},
        {"vellacorn-plan-scale 1\nmetres-per-pixel -1\n", "line 2"},
        {"vellacorn-plan-scale 1\nmetres-per-pixel 0,05\n", "not a scale"},
        {"vellacorn-plan-scale 1\nmetres-per-pixel 0.05\nfrom 1;2\n", "not a plan point"},
    };
    // Each refusal's text must contain the phrase listed with it.
    for (const auto& b : bad)
        EXPECT_NE(ParsePlanScale(b.text, p).find(b.says), std::string::npos) << b.text;
    // Two identical points give no length, and zero metres gives no scale, so both are refused.
    EXPECT_NE(PlanScaleFromPoints(5, 5, 5, 5, 10, p), "");
    EXPECT_NE(PlanScaleFromPoints(0, 0, 10, 0, 0, p), "");
    // Only scales the readers take are made: none beyond their range, none of 0.
    const struct {
        double x1, x2, metres;
    } outOfRange[] = {{0, 1, 2e6}, {-1e308, 1e308, 5}, {0, 1e300, 1e-300}};
    // These spans give 2e6 m per pixel, then a distance of 2e308 px, past the largest double, then
    // 1e-300 m over 1e300 px, a scale of 1e-600 that no double holds.
    for (const auto& o : outOfRange) {
        SCOPED_TRACE(o.x2);
        EXPECT_NE(PlanScaleFromPoints(o.x1, 0, o.x2, 0, o.metres, p), "");
    }

    // A side file that is a pipe or a folder is refused, not waited on.
    std::filesystem::remove(PlanScalePath(plan));
    // With a pipe at the side-file path, reading names it as a pipe and writing returns an error
    // too.
    ASSERT_EQ(::mkfifo(PlanScalePath(plan).c_str(), 0600), 0);
    EXPECT_NE(ReadPlanScale(plan, back).find("cannot be used: it is a device or a pipe"),
              std::string::npos);
    EXPECT_NE(WritePlanScale(plan, s), "");
}

TEST(SideFiles, SurveyRemembersItsPlan) {
    test::TempFolder dir;
    const std::string survey = dir.File("walk.rsv"), plan = dir.File("floor1.mpj"),
                      other = dir.File("floor2.mpj");
    test::WriteBytes(plan, {1, 2, 3});
    test::WriteBytes(other, {4, 5, 6});
    // The survey has no note yet, so there is nothing to compare and the check returns an empty
    // text.
    EXPECT_EQ(CheckSurveyPlan(survey, other), "") << "a survey that does not say warns of nothing";
    ASSERT_EQ(RecordSurveyPlan(survey, plan), "");
    std::optional<SurveyPlan> link;
    ASSERT_EQ(ReadSurveyPlan(survey, link), "");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->planName, "floor1.mpj");
    EXPECT_EQ(link->sha256, "039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81");
    EXPECT_EQ(link->firmware, "") << "no board named, none noted";
    EXPECT_EQ(link->serial, "");
    SurveyPlan parsed;
    // Formatting a note and parsing it back gives the same plan name.
    ASSERT_EQ(ParseSurveyPlan(FormatSurveyPlan(*link), parsed), "");
    EXPECT_EQ(parsed.planName, link->planName);

    EXPECT_EQ(CheckSurveyPlan(survey, plan), "");
    EXPECT_NE(
        CheckSurveyPlan(survey, other).find("taken on the plan 'floor1.mpj', not on 'floor2.mpj'"),
        std::string::npos);
    // Same name, different bytes: the check now reports a changed plan, not a different one.
    test::WriteBytes(plan, {1, 2, 3, 4});
    EXPECT_NE(CheckSurveyPlan(survey, plan).find("another version of the plan 'floor1.mpj'"),
              std::string::npos);

    // A pipe where the note or the plan should be is reported, never waited on.
    ASSERT_EQ(::mkfifo(SurveyPlanPath(dir.File("b.rsv")).c_str(), 0600), 0);
    // The note for b.rsv would go where a pipe now sits, so recording it must fail.
    EXPECT_NE(RecordSurveyPlan(dir.File("b.rsv"), plan), "");
    const std::string pipe = dir.File("pipe.mpj");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string err;
    // The plan itself is a pipe. The call must return without blocking on it, and the error must
    // name it.
    EXPECT_TRUE(test::RunsWithoutWaitingOn(pipe, [&] { err = RecordSurveyPlan(survey, pipe); }));
    EXPECT_NE(err.find("pipe.mpj"), std::string::npos) << err;

    // A two-character digest is refused, and so is a plan name with a parent-directory part.
    EXPECT_NE(ParseSurveyPlan("vellacorn-survey-plan 1\nplan a.mpj\nsha256 12\n", parsed), "");
    EXPECT_NE(ParseSurveyPlan("vellacorn-survey-plan 1\nplan ../a.mpj\n", parsed), "");
}

// The board that measured is noted with the plan once it has answered; older notes
// without it still read, and a board that has not answered unsays nothing.
TEST(SideFiles, SurveyNotesTheBoardThatMeasuredIt) {
    test::TempFolder dir;
    const std::string survey = dir.File("walk.rsv"), plan = dir.File("floor1.mpj");
    test::WriteBytes(plan, {1, 2, 3});
    std::optional<SurveyPlan> link;
    // A board's texts are kept to printable ASCII, so none of its bytes can break the line.
    ASSERT_EQ(RecordSurveyPlan(survey, plan, {}, {"2.10\r\n\x1b[2J", " 00417 "}), "");
    // CR, LF and ESC are dropped and the serial's spaces are trimmed, leaving '2.10[2J' and
    // '00417'.
    ASSERT_EQ(ReadSurveyPlan(survey, link), "");
    EXPECT_EQ(link->firmware, "2.10[2J");
    EXPECT_EQ(link->serial, "00417");
    // Recording again with no board keeps the firmware already noted.
    ASSERT_EQ(RecordSurveyPlan(survey, plan), "");
    ASSERT_EQ(ReadSurveyPlan(survey, link), "");
    EXPECT_EQ(link->firmware, "2.10[2J") << "a board that has not answered unsays nothing";
    // A board that answers replaces the texts noted earlier.
    ASSERT_EQ(RecordSurveyPlan(survey, plan, {}, {"3.0", "00999"}), "");
    ASSERT_EQ(ReadSurveyPlan(survey, link), "");
    EXPECT_EQ(link->serial, "00999");

    // A valid note head with a 64-character digest; each case below adds one line to it.
    const std::string head =
        "vellacorn-survey-plan 1\nplan a.mpj\nsha256 " + std::string(64, 'a') + "\n";
    SurveyPlan parsed;
    ASSERT_EQ(ParseSurveyPlan(head + "colour blue\n", parsed), "") << "unknown keys are skipped";
    EXPECT_EQ(parsed.firmware, "");
    // A 40-character serial is refused, and so is a control byte in the firmware.
    EXPECT_NE(ParseSurveyPlan(head + "serial " + std::string(40, '7') + "\n", parsed), "");
    EXPECT_NE(ParseSurveyPlan(head + "firmware \x01\n", parsed), "");
}

} // namespace
} // namespace vc::analysis
