// Before and after: the rank test, Holm's correction and the pairing against values
// worked out by hand, and a comparison of two small surveys made here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/compare.h"
#include "analysis/side_files.h"
#include "analysis/survey_set.h"
#include "survey/survey_fixtures.h"

namespace vc::analysis {
namespace {

// Checks the rank test, Holm's step-down adjustment and nearest-point pairing against hand-worked
// numbers, then runs Compare end to end on survey files built by HandSurvey and loaded through
// SurveySet. Compare's result is read as pairs, one change per pair and code with an adjusted p
// value and a verdict, and an interrupted flag. The SurveySet tests cover refusing surveys
// recorded against another plan and noting channels that only some surveys heard. kCh1 and kCh6
// are the two channel codes the hand-made surveys report.
constexpr uint32_t kCh1 = 48240, kCh6 = 48740;

TEST(MannWhitney, KnownCases) {
    // Values from the textbook statistic (mean ranks for ties, the tie-corrected
    // variance, continuity 0.5), worked out independently in Python.
    struct Case {
        std::vector<int16_t> a, b;
        double u, z, p;
    } cases[] = {
        {{1, 2, 3}, {4, 5, 6}, 9.0, 1.7457431, 0.0808556},
        {{4, 5, 6}, {1, 2, 3}, 0.0, -1.7457431, 0.0808556},
        {{1, 2, 3}, {1, 2, 3}, 4.5, 0.0, 1.0},
        {{1, 2, 2, 3}, {2, 3, 3, 4}, 13.0, 1.3656982, 0.1720337},
        {{-1200, -1190, -1190, -1180, -1170},
         {-1300, -1210, -1190, -1185},
         5.0,
         -1.1211140,
         0.2622393},
        {{5, 5}, {5, 5}, 2.0, 0.0, 1.0}, // one value throughout: nothing to tell apart
        {{}, {1, 2}, 0.0, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        const RankTest t = MannWhitney(c.a, c.b);
        // u rises as b ranks above a: with b wholly above, u is 9 of the 9 pairs and z is
        // positive; an empty side gives u 0, z 0 and p 1.
        EXPECT_DOUBLE_EQ(t.u, c.u);
        EXPECT_NEAR(t.z, c.z, 1e-6);
        EXPECT_NEAR(t.p, c.p, 1e-6);
    }
    // low is 0..99 and high 50..149; each low value under 50 is below all 100 highs, and each
    // value i from 50 up is below 149 - i highs and ties one, counted as half, so u = 5000 + 3750
    // = 8750.
    std::vector<int16_t> low(100), high(100);
    for (int i = 0; i < 100; ++i)
        low[size_t(i)] = int16_t(i), high[size_t(i)] = int16_t(i + 50);
    const RankTest shifted = MannWhitney(low, high);
    EXPECT_DOUBLE_EQ(shifted.u, 8750);
    EXPECT_NEAR(shifted.z, 9.1616584, 1e-6);
    // p is far below any absolute tolerance, so it is checked as a ratio to the expected value.
    EXPECT_NEAR(shifted.p / 5.1105782e-20, 1.0, 1e-5);
}

TEST(Holm, AdjustsInTheOrderGiven) {
    const std::vector<double> p = {0.01, 0.04, 0.03, 0.005};
    // Sorted, 0.005, 0.01, 0.03 and 0.04 are multiplied by 4, 3, 2 and 1, giving 0.02, 0.03, 0.06
    // and 0.04; the last is raised to 0.06 so adjusted values never fall, and each is written back
    // at its input position.
    const std::vector<double> expected = {0.03, 0.06, 0.06, 0.02};
    const auto adjusted = HolmAdjust(p);
    ASSERT_EQ(adjusted.size(), expected.size());
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_NEAR(adjusted[i], expected[i], 1e-12);
    // 0.6 times 2 is capped at 1, and 0.9 is then raised to that 1.
    EXPECT_EQ(HolmAdjust(std::vector<double>{0.6, 0.9}), (std::vector<double>{1.0, 1.0}));
    EXPECT_TRUE(HolmAdjust({}).empty());
}

SurveyPoint At(int32_t x, int32_t y, size_t scan = 0) {
    SurveyPoint p;
    p.x = x;
    p.y = y;
    p.scan = scan;
    return p;
}

TEST(PairPoints, ClosestFirstEachPointOnce) {
    // Before 0 is closest to after 1; after 0 then takes before 1, within reach; before 2
    // has nobody near; after 2 stands exactly at the limit.
    const std::vector<SurveyPoint> b = {At(100, 100), At(130, 100), At(500, 500), At(300, 300)};
    const std::vector<SurveyPoint> a = {At(110, 100), At(102, 100), At(330, 340), At(900, 0)};
    std::vector<const SurveyPoint*> before, after;
    for (const auto& p : b)
        before.push_back(&p);
    for (const auto& p : a)
        after.push_back(&p);
    // The reach is inclusive: the 50-pixel pair survives at 50 and drops at 49.9; pairs come out
    // ordered by after index, not in the order they were chosen.
    const auto pairs = PairPoints(before, after, 50);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].after, 0u);
    EXPECT_EQ(pairs[0].before, 1u);
    EXPECT_DOUBLE_EQ(pairs[0].distance, 20);
    EXPECT_EQ(pairs[1].after, 1u);
    EXPECT_EQ(pairs[1].before, 0u);
    EXPECT_EQ(pairs[2].after, 2u);
    EXPECT_EQ(pairs[2].before, 3u);
    EXPECT_DOUBLE_EQ(pairs[2].distance, 50);
    EXPECT_EQ(PairPoints(before, after, 49.9).size(), 2u);
    EXPECT_TRUE(PairPoints(before, {}, 50).empty());
}

// A survey of points with n reports a channel around the given medians (dBm).
struct HandPoint {
    uint16_t x, y;
    double ch1, ch6;
};
// Each point gets n reports per channel offset by (j % 9 - 4) * 0.5, from -2 to +2 dB; with n =
// 200 the 100th and 101st sorted reports both carry offset 0, so the median is the given value.
// Powers are stored in sixteenths of a dBm, rounded.
std::vector<uint8_t> HandSurvey(const std::vector<HandPoint>& points, int n = 200) {
    std::vector<uint8_t> v = test::FileStart();
    for (const HandPoint& p : points) {
        test::AppendScanHeader(v, p.x, p.y, uint16_t(n), 2, 0);
        for (uint32_t code : {kCh1, kCh6})
            for (int j = 0; j < n; ++j) {
                const double dbm = (code == kCh1 ? p.ch1 : p.ch6) + (j % 9 - 4) * 0.5;
                test::AppendRecord(v, code, uint16_t(j), int16_t(std::lround(dbm * 16)));
            }
    }
    return v;
}

class CompareSurveys : public ::testing::Test {
protected:
    // Update returns an empty string on success; the first survey's live points are compared
    // against the second's.
    Comparison Run(const std::vector<HandPoint>& b, const std::vector<HandPoint>& a,
                   CompareSettings settings = {}) {
        test::WriteBytes(dir.File("before.rsv"), HandSurvey(b));
        test::WriteBytes(dir.File("after.rsv"), HandSurvey(a));
        set = SurveySet({dir.File("before.rsv"), dir.File("after.rsv")});
        EXPECT_EQ(set.Update(), "");
        return Compare(set.Survey(0).LivePoints(), set.Survey(1).LivePoints(), settings);
    }
    TempFolder dir;
    SurveySet set;
};

TEST_F(CompareSurveys, VerdictsNeedSignificanceAndTheMinimumChange) {
    const std::vector<HandPoint> before = {
        {100, 100, -60, -60}, {300, 100, -60, -60}, {500, 100, -60, -60}};
    // Point 1: channel 6 down 10 dB; point 2: channel 1 up 1 dB (significant with 200
    // reports, but below the minimum change); point 3 unchanged; a fourth has no partner.
    const std::vector<HandPoint> after = {
        {105, 100, -60, -70}, {300, 95, -59, -60}, {500, 100, -60, -60}, {900, 900, -50, -50}};
    const Comparison c = Run(before, after);
    ASSERT_EQ(c.pairs.size(), 3u);
    EXPECT_EQ(c.unpairedAfter, 1u);
    // Changes run pair by pair with both codes inside each pair, so index 1 is the first pair's
    // channel 6 and index 2 the second pair's channel 1; 3 pairs times 2 codes give 6.
    ASSERT_EQ(c.changes.size(), 6u);
    EXPECT_EQ(c.codes, (std::vector<uint32_t>{kCh1, kCh6}));
    EXPECT_EQ(c.Count(Verdict::Worse), 1u);
    EXPECT_EQ(c.Count(Verdict::Worse, kCh6), 1u);
    EXPECT_EQ(c.Count(Verdict::Better), 0u);
    const ChannelChange& down = c.changes[1];
    EXPECT_EQ(down.code, kCh6);
    EXPECT_DOUBLE_EQ(down.change, -10);
    EXPECT_EQ(down.verdict, Verdict::Worse);
    const ChannelChange& up = c.changes[2];
    EXPECT_EQ(up.code, kCh1);
    EXPECT_LT(up.pAdjusted, 0.05);
    EXPECT_EQ(up.verdict, Verdict::Unchanged);
    // Index 4 is the unchanged point's channel 1: identical reports leave p at 1 after adjustment.
    EXPECT_EQ(c.changes[4].pAdjusted, 1.0);

    // A 0.5 dB minimum lets the 1 dB rise count as better, and limiting to channel 1 leaves one
    // change per pair.
    CompareSettings strict;
    strict.minChangeDb = 0.5;
    strict.code = kCh1;
    const Comparison any = Run(before, after, strict);
    EXPECT_EQ(any.changes.size(), 3u);
    EXPECT_EQ(any.Count(Verdict::Better), 1u);
}

TEST_F(CompareSurveys, StopsWhenAsked) {
    // stop is already set when Compare starts, so the result must come back marked interrupted.
    std::atomic<bool> stop{true};
    test::WriteBytes(dir.File("s.rsv"), HandSurvey({{100, 100, -60, -60}}));
    SurveySet one({dir.File("s.rsv")});
    ASSERT_EQ(one.Update(), "");
    const Comparison c = Compare(one.LivePoints(), one.LivePoints(), {}, {nullptr, &stop});
    EXPECT_TRUE(c.interrupted);
}

TEST(SurveySet, RefusesSurveysOfAnotherPlanByName) {
    TempFolder dir;
    const std::string plan = dir.File("office.mpj"), other = dir.File("warehouse.mpj");
    test::WriteBytes(plan, {1, 2, 3});
    test::WriteBytes(other, {4, 5, 6});
    const std::string a = dir.File("a.rsv"), b = dir.File("b.rsv"), c = dir.File("c.rsv");
    for (const std::string& s : {a, b, c})
        test::WriteBytes(s, HandSurvey({{10, 10, -60, -60}}));
    ASSERT_EQ(RecordSurveyPlan(a, plan), "");
    ASSERT_EQ(RecordSurveyPlan(b, other), "");
    // c says nothing about its plan: it is taken at its word.
    const std::string refused = RefuseSurveysOfOtherPlans({a, b, c}, plan);
    // The message counts the refused surveys against all those given and names b; a must not
    // appear quoted, and with b left out nothing is refused.
    EXPECT_NE(refused.find("1 of the 3 surveys"), std::string::npos) << refused;
    EXPECT_NE(refused.find(b), std::string::npos) << refused;
    EXPECT_EQ(refused.find(a + "'"), std::string::npos) << refused;
    EXPECT_EQ(RefuseSurveysOfOtherPlans({a, c}, plan), "");
}

TEST(SurveySet, NotesChannelsNotEverySurveyHeard) {
    TempFolder dir;
    std::vector<uint8_t> only1 = test::FileStart();
    test::AppendScanHeader(only1, 10, 10, 1, 1, 0);
    test::AppendRecord(only1, kCh1, 0, -60 * 16);
    test::WriteBytes(dir.File("one.rsv"), only1);
    test::WriteBytes(dir.File("both.rsv"), HandSurvey({{10, 10, -60, -60}}, 3));
    SurveySet set({dir.File("one.rsv"), dir.File("both.rsv")});
    ASSERT_EQ(set.Update(), "");
    EXPECT_EQ(set.LivePoints().size(), 2u);
    // Codes is the union over both surveys, and the single note names the one survey that heard
    // channel 6.
    EXPECT_EQ(set.Codes(), (std::vector<uint32_t>{kCh1, kCh6}));
    const auto notes = ChannelSetNotes(set);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("Channel 6 was heard only in '" + dir.File("both.rsv") + "'"),
              std::string::npos)
        << notes[0];
}

} // namespace
} // namespace vc::analysis
