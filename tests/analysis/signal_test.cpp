// Honest signal: noise floors estimated from the survey and what was heard over them,
// the 2.4 GHz channels heard, requirements and the map's leave-one-out accuracy, each on
// small surveys and grids whose answers are worked out by hand; then the sample office
// walked with the simulated board, whose archive only ever hears the noise floor.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "analysis/cross_validation.h"
#include "analysis/noise_floor.h"
#include "analysis/requirements.h"
#include "analysis/survey_points.h"
#include "sim/sample_site.h"
#include "support/simulated_survey.h"
#include "survey/survey_fixtures.h"

namespace vc::analysis {
namespace {

constexpr uint32_t kCh1 = 48240, kCh6 = 48740, kCh11 = 49240;

int16_t S(double dbm) {
    return int16_t(std::lround(dbm * 16));
}

void AppendChannel(std::vector<uint8_t>& v, uint32_t code, const std::vector<double>& dbm) {
    for (size_t j = 0; j < dbm.size(); ++j)
        test::AppendRecord(v, code, uint16_t(j), S(dbm[j]));
}

// Four reports a channel. A: strong on 1 and 6. B: only noise on 1, and 6 at a level
// that is a station (its quietest place, -84, is no floor). C: weak on 1, strong on 6.
struct Fixture {
    std::vector<uint8_t> bytes = test::FileStart();
    std::vector<size_t> deletedAt; // of each scan's deleted flag
    void Scan(uint16_t x, uint16_t y,
              const std::vector<std::pair<uint32_t, std::vector<double>>>& ch) {
        test::AppendScanHeader(bytes, x, y, uint16_t(ch.front().second.size()), uint8_t(ch.size()),
                               0);
        deletedAt.push_back(bytes.size() - 1);
        for (const auto& [code, dbm] : ch)
            AppendChannel(bytes, code, dbm);
    }
};

Fixture ThreePoints() {
    Fixture f;
    f.Scan(10, 10, {{kCh1, {-50, -52, -54, -56}}, {kCh6, {-70, -72, -74, -76}}});
    f.Scan(30, 10, {{kCh1, {-94, -94.5, -95, -95}}, {kCh6, {-80, -82, -84, -84}}});
    f.Scan(50, 10, {{kCh1, {-82, -83, -84, -84}}, {kCh6, {-60, -60, -60, -60}}});
    return f;
}

TEST(NoiseFloor, EstimatedFromTheQuietestPlaceAndHeardOverIt) {
    test::TempFolder dir;
    const std::string path = dir.File("three.rsv");
    Fixture f = ThreePoints();
    test::WriteBytes(path, f.bytes);
    SurveyReader survey(path);
    ASSERT_EQ(survey.Update(), "");
    const auto live = survey.LivePoints();

    const auto floors = EstimateNoiseFloors(live);
    ASSERT_EQ(floors.size(), 1u) << "channel 6's quietest place, -84 dBm, is a station";
    EXPECT_DOUBLE_EQ(floors.at(kCh1), -95) << "the lowest 10th percentile of any point";
    EXPECT_EQ(NoiseFloorLines(floors),
              std::vector<std::string>{"Channel 1: noise floor about -95.0 dBm (estimated from "
                                       "the survey's lowest reports)"});

    // Heard: the median more than 3 dB over the floor.
    const ChannelFigures &a1 = live[0]->channels[0], &b1 = live[1]->channels[0],
                         &c1 = live[2]->channels[0], &b6 = live[1]->channels[1];
    EXPECT_TRUE(a1.heard);
    EXPECT_FALSE(b1.heard) << "median -94.75";
    EXPECT_TRUE(c1.heard) << "median -83.5";
    EXPECT_TRUE(b6.heard) << "no floor: heard wherever it has reports";
    ASSERT_TRUE(a1.SnrDb());
    EXPECT_DOUBLE_EQ(*a1.SnrDb(), -53 + 95);
    EXPECT_FALSE(b6.SnrDb());
    EXPECT_EQ(live[1]->Best(Statistic::Median), &b6) << "a channel not heard is never the best";

    // The quiet point deleted in place: channel 1 never reaches a floor any more, so the
    // points heard it after all; brought back, the floor returns.
    for (uint8_t flag : {1, 0}) {
        SCOPED_TRACE(int(flag));
        f.bytes[f.deletedAt[1]] = flag;
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(f.deletedAt[1]));
        file.put(char(flag));
        file.close();
        bool changed = false;
        ASSERT_EQ(survey.Update(&changed), "");
        EXPECT_TRUE(changed);
        const ChannelFigures& quiet = survey.Points()[1].channels[0];
        EXPECT_EQ(EstimateNoiseFloors(survey.LivePoints()).count(kCh1), flag ? 0u : 1u);
        EXPECT_EQ(survey.Points()[2].channels[0].noiseFloorDbm.has_value(), flag == 0);
        EXPECT_EQ(quiet.heard, flag == 1);
    }
}

TEST(NoiseFloor, HeardOverAFloorByCases) {
    struct Case {
        double median;
        std::optional<double> floor;
        bool heard;
    } cases[] = {
        {-95, -95, false}, {-92, -95, false},         {-91.9, -95, true},
        {-60, -95, true},  {-95, std::nullopt, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeardOver(c.median, c.floor), c.heard) << c.median;
}

TEST(NoSignal, SilentPointsMakeNoSignalCellsNeverCoverage) {
    // Heard at x=5 (-60), silent at x=35 and x=45; cells 10 px wide, radius 25.
    const std::vector<GridSample> samples = {{5, 5, -60}, {35, 5, -95, false}, {45, 5, -95, false}};
    const CoverageGrid grid = ComputeCoverage({50, 10, 10, 25}, samples);
    EXPECT_FLOAT_EQ(grid.At(0, 0), -60) << "on the heard point";
    EXPECT_FLOAT_EQ(grid.At(1, 0), -60) << "heard 10 px off (1/100), silent 20 px (1/400)";
    EXPECT_TRUE(CoverageGrid::NoSignal(grid.At(2, 0))) << "the other way round";
    EXPECT_TRUE(CoverageGrid::NoSignal(grid.At(3, 0))) << "on a silent point";
    EXPECT_TRUE(CoverageGrid::NoSignal(grid.At(4, 0)));
    for (float v : grid.Values())
        EXPECT_TRUE(CoverageGrid::NoSignal(v) || v == -60) << "noise is never a level: " << v;

    // No signal is surveyed, and a hole under every level.
    const double levels[] = {-100};
    const CoverageFigures f = ComputeFigures(grid, levels);
    EXPECT_EQ(f.surveyedCells, 5u);
    EXPECT_EQ(f.thresholds[0].cellsAtOrAbove, 2u);
    EXPECT_EQ(f.thresholds[0].holes, 1u);
    const std::vector<CoverageGrid> grids{grid};
    EXPECT_EQ(ComputeOverlap(grids, -110).cellsByCount, (std::vector<size_t>{3, 2}));
    EXPECT_EQ(ComputeOverlap(grids, -110).channels, 1);

    // A heard and a silent point on one spot: it was heard.
    const std::vector<GridSample> both = {{5, 5, -70}, {5, 5, -95, false}};
    EXPECT_FLOAT_EQ(InterpolateAt(both, 5, 5, 10), -70);
}

TEST(Requirements, SharesOfReportsAtOrAboveALevel) {
    std::vector<int16_t> totals;
    for (double d : {-60.0, -65.0, -67.0, -67.0625, -70.0, -72.0, -75.0, -80.0, -85.0, -90.0})
        totals.push_back(S(d));
    ChannelFigures c = FiguresOf(totals);
    c.readings = totals;
    struct Case {
        double level, share;
    } cases[] = {{-67, 0.3}, {-67.0625, 0.4}, {-90, 1.0}, {-59, 0.0}, {-75, 0.7}};
    for (const Case& k : cases)
        EXPECT_DOUBLE_EQ(ShareAtOrAbove(c, k.level), k.share) << k.level;

    // A point with channel 1 strong, 6 weaker and 11 at the floor (strong but not heard:
    // the flag says so).
    SurveyPoint p;
    auto add = [&](uint32_t code, std::vector<double> dbm, bool heard) {
        std::vector<int16_t> t;
        for (double d : dbm)
            t.push_back(S(d));
        ChannelFigures f = FiguresOf(t);
        f.code = code;
        f.readings = t;
        f.heard = heard;
        p.channels.push_back(f);
    };
    add(kCh1, {-60, -62, -64, -66, -68}, true);   // 4 of 5 at -67 or more
    add(kCh6, {-70, -72, -74, -74, -80}, true);   // 4 of 5 at -75 or more
    add(kCh11, {-50, -50, -50, -50, -50}, false); // not heard: counts for nothing
    const Requirement voice = DefaultRequirements()[0];
    const Requirement second = DefaultRequirements()[2];
    const ChannelFigures* from = nullptr;
    EXPECT_DOUBLE_EQ(PointShare(p, voice, &from), 0.8);
    EXPECT_EQ(from->code, kCh1);
    EXPECT_FALSE(PointPasses(p, voice)) << "80 % of the reports, 90 % required";
    EXPECT_DOUBLE_EQ(PointShare(p, second, &from), 0.8) << "channel 6, the next best at -75";
    EXPECT_EQ(from->code, kCh6);
    EXPECT_TRUE(PointPasses(p, Requirement{"x", -67, 0.8, false})) << "exactly the share";
    SurveyPoint silent;
    EXPECT_DOUBLE_EQ(PointShare(silent, voice), 0);

    // Over the area: the point passes, a point 20 px off fails; cells nearer the first pass.
    SurveyPoint q = p;
    q.x = 20;
    q.channels.resize(1);
    q.channels[0].readings.assign(5, S(-80));
    const std::vector<const SurveyPoint*> points{&p, &q};
    const Requirement loose{"loose", -67, 0.8, false};
    const CoverageGrid grid =
        RequirementGrid(points, 30, 10, {std::nullopt, Statistic::Median, 15, 10}, loose);
    EXPECT_FLOAT_EQ(grid.At(0, 0), 80);
    EXPECT_FLOAT_EQ(grid.At(2, 0), 0);
    const RequirementFigures rf = RequirementFiguresOf(points, grid, loose);
    EXPECT_EQ(rf.passingPoints, 1u);
    EXPECT_EQ(rf.surveyedCells, 3u);
    EXPECT_NEAR(rf.passingAreaShare, 1.0 / 3, 1e-9);
    EXPECT_FALSE(rf.Passes());
}

TEST(Requirements, ParsedByNameOrLevel) {
    struct Case {
        const char* text;
        bool ok;
        double level, share;
        bool second;
    } cases[] = {
        {"voice", true, -67, 0.9, false}, {"data", true, -70, 0.9, false},
        {"second", true, -75, 0.9, true}, {"-72:95", true, -72, 0.95, false},
        {"-72", true, -72, 0.9, false},   {"-72:0", false, 0, 0, false},
        {"-72:101", false, 0, 0, false},  {"loud", false, 0, 0, false},
        {"-72:", false, 0, 0, false},     {"", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string problem;
        const auto r = ParseRequirement(c.text, problem);
        ASSERT_EQ(r.has_value(), c.ok) << problem;
        if (!r) {
            EXPECT_NE(problem.find("--requirement"), std::string::npos);
            continue;
        }
        EXPECT_DOUBLE_EQ(r->levelDbm, c.level);
        EXPECT_DOUBLE_EQ(r->share, c.share);
        EXPECT_EQ(r->secondChannel, c.second);
    }
    EXPECT_EQ(RequirementWording(DefaultRequirements()[0]),
              "Voice: -67 dBm or more in 90 % of the reports of the best channel");
}

TEST(CrossValidation, EachPointPredictedFromTheOthers) {
    // In a row 10 px apart, radius 15: the middle is the mean of its two neighbours
    // (exact), each end is its one neighbour (10 dB off). The silent point takes no part.
    const std::vector<GridSample> row = {
        {0, 0, -60}, {10, 0, -70}, {20, 0, -80}, {15, 0, -95, false}};
    const CrossValidation cv = LeaveOneOut(row, 15);
    EXPECT_EQ(cv.points, 3u);
    EXPECT_EQ(cv.predicted, 3u);
    EXPECT_NEAR(cv.meanErrorDb, 20.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(cv.p90ErrorDb, 10);
    EXPECT_EQ(AccuracyLine(cv), "Map accuracy (each point predicted from the others within the "
                                "radius): mean error 6.7 dB, 90 % of errors within 10.0 dB (3 of "
                                "3 points predicted)");

    // A sparse survey says so.
    const CrossValidation sparse = LeaveOneOut(row, 5);
    EXPECT_EQ(sparse.predicted, 0u);
    EXPECT_NE(AccuracyLine(sparse).find("not known"), std::string::npos);
}

// The walk the tools' tests take through the sample office: its points in the archive,
// behind the concrete core, hear every channel only at the noise floor.
TEST(SampleOffice, TheArchiveHearsNothingButNoise) {
    test::TempFolder dir;
    const std::string path = dir.File("walk.rsv");
    ASSERT_TRUE(test::WalkSimulatedSurvey(path, test::OfficeWalk()));
    SurveyReader survey(path);
    ASSERT_EQ(survey.Update(), "");
    const auto floors = EstimateNoiseFloors(survey.LivePoints());
    EXPECT_EQ(floors.size(), 3u) << "channels 1, 6 and 11 each reach the floor somewhere";

    auto in = [](const SurveyPoint* p, const char* name) {
        for (const sim::sample::Room& r : sim::sample::Rooms())
            if (std::string(r.name) == name)
                return p->x > r.left && p->x < r.right && p->y > r.top && p->y <= r.bottom;
        ADD_FAILURE() << "no room " << name;
        return false;
    };
    size_t inside = 0;
    for (const SurveyPoint* p : survey.LivePoints()) {
        SCOPED_TRACE(std::to_string(p->x) + "," + std::to_string(p->y));
        if (!in(p, "Archive")) {
            // Only the lift shaft, inside the concrete core, is as deaf.
            EXPECT_TRUE(p->Best(Statistic::Median) || in(p, "Lift"));
            continue;
        }
        ++inside;
        ASSERT_EQ(p->channels.size(), 3u);
        for (const ChannelFigures& c : p->channels)
            EXPECT_FALSE(c.heard) << "channel " << c.channel << " at " << c.medianDbm << " dBm";
        EXPECT_FALSE(p->Best(Statistic::Median));
    }
    EXPECT_EQ(inside, 3u);

    // On the best channel's map the archive is no signal, not "-95 dBm coverage".
    const CoverageGrid grid =
        CoverageOf(survey.LivePoints(), 1200, 900, {std::nullopt, Statistic::Median, 100, 10});
    EXPECT_TRUE(CoverageGrid::NoSignal(grid.AtPlan(100, 650)));
    EXPECT_GT(grid.AtPlan(360, 300), -60) << "under channel 1's access point";
}

} // namespace
} // namespace vc::analysis
