// The simulated board's radio model: walls from the sample site, readings that fall
// through them, fading a board standing still would show, and repeatable surveys.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "analysis/side_files.h"
#include "sim/sample_site.h"
#include "support/simulated_survey.h"
#include "support/stored_report.h"

namespace vc {
namespace {

using test::SimulatedSurvey;

TEST(RadioModel, DoorsAreOpeningsAndConcreteLosesMostOfAllWalls) {
    const sim::RadioModel m = sim::DefaultRadioModel();
    // Straight through a door's opening, and through the wall beside it.
    const sim::sample::Segment door = sim::sample::Doors().front().Opening();
    const double mid = (door.x1 + door.x2) / 2.0;
    EXPECT_EQ(sim::WallLossDb(m, mid, door.y1 - 20, mid, door.y1 + 20), 0.0);
    const double beside = std::max(door.x1, door.x2) + 30.0;
    const double partition = sim::WallLossDb(m, beside, door.y1 - 20, beside, door.y1 + 20);
    EXPECT_GT(partition, 0.0);
    // Out through the north wall of Office 101; across the lift shaft's concrete.
    const double outer = sim::WallLossDb(m, 200, 80, 200, 40);
    const double core = sim::WallLossDb(m, 250, 620, 250, 660);
    EXPECT_GT(outer, partition);
    EXPECT_GT(core, outer);
    // Into the archive from the lobby: both concrete walls of the core.
    EXPECT_EQ(sim::WallLossDb(m, 400, 700, 100, 700), 2 * core);
}

TEST(RadioModel, ReadingsFallWithEveryWallCrossed) {
    // South from the access point in Office 102 (channel 1) through the corridor and
    // the lobby and out of the building, without shadowing so that only distance and
    // walls shape the readings.
    sim::SimOptions options;
    options.radio.shadowSigmaDb = 0.0;
    SimulatedSurvey survey(options);
    survey.SelectChannels({0});
    const sim::AccessPoint& ap = options.radio.aps.front();
    ASSERT_EQ(ap.channel, 1);
    const double x = ap.x + 20;
    std::vector<double> y, dbm;
    for (double at = ap.y + 10; at <= 850; at += 20) {
        y.push_back(at);
        dbm.push_back(ExactDbm(survey.ScanAt(x, at)));
    }
    int walls = 0;
    for (size_t i = 1; i < y.size(); ++i) {
        const double wall = sim::WallLossDb(options.radio, x, y[i - 1], x, y[i]);
        const double drop = dbm[i - 1] - dbm[i];
        SCOPED_TRACE(testing::Message() << "from y " << y[i - 1] << " to " << y[i]);
        // The strongest of 1000 reports moves by a fraction of a dB with the fading.
        EXPECT_GT(drop, -0.5);
        if (wall > 0) {
            ++walls;
            EXPECT_GE(drop, wall - 0.5);
        }
    }
    EXPECT_EQ(walls, 3); // corridor, lobby, outer wall
}

TEST(RadioModel, StrongestOfAScanStaysNearItsTypicalReport) {
    SimulatedSurvey survey;
    survey.SelectChannels({0});
    survey.ScanAt(300, 200); // Office 102, a few metres from its access point
    std::vector<int16_t> total;
    for (int j = 0; j < survey.board.reportsPerChannel.load(); ++j) {
        const ReportRecord r = test::StoredReport(survey.board, 0, j);
        total.push_back(int16_t(r[31] | r[32] << 8));
    }
    ASSERT_EQ(total.size(), 1000u);
    std::sort(total.begin(), total.end());
    const double median = ExactDbm(total[total.size() / 2]);
    const double lowest = ExactDbm(total.front()), highest = ExactDbm(total.back());
    EXPECT_GT(highest - median, 0.5); // it does flutter...
    EXPECT_LE(highest - median, 3.5); // ...but a thousand reports do not lift the maximum far
    EXPECT_GE(median - lowest, 0.5);
    EXPECT_EQ(survey.board.maxTotalPower.load(), total.back());
}

TEST(RadioModel, ASeedGivesTheSameSurveyEveryTime) {
    auto walk = [](uint32_t seed) {
        sim::SimOptions options;
        options.seed = seed;
        SimulatedSurvey survey(options);
        survey.SelectChannels({0, 5, 10});
        std::vector<uint8_t> bytes;
        for (auto [x, y] : {std::pair{150, 200}, {600, 420}, {990, 620}}) {
            survey.ScanAt(x, y);
            bytes.insert(bytes.end(), survey.wire.begin(), survey.wire.end());
        }
        return bytes;
    };
    EXPECT_EQ(walk(7), walk(7));
    EXPECT_NE(walk(7), walk(8));
}

} // namespace
} // namespace vc

namespace vc {
namespace {

// The sample plan ships with the scale its drawing, its scale bar and the radio model
// share, so coverage maps of a simulated walk come out in metres.
// An access point turned down by 20 dB is heard 20 dB weaker on its channel, and the
// others not at all differently.
TEST(RadioModel, AnAccessPointTurnedDown) {
    sim::RadioModel m = sim::DefaultRadioModel();
    const sim::RadioModel before = m;
    EXPECT_FALSE(sim::SetAccessPointPower(m, 3, -10.0)) << "no access point on channel 3";
    ASSERT_TRUE(sim::SetAccessPointPower(m, 6, -10.0));
    for (size_t a = 0; a < m.aps.size(); ++a) {
        const double was = sim::MeanDbm(before, a, m.aps[a].channel, 860, 450, 7);
        const double now = sim::MeanDbm(m, a, m.aps[a].channel, 860, 450, 7);
        EXPECT_DOUBLE_EQ(now - was, m.aps[a].channel == 6 ? -20.0 : 0.0) << a;
    }
    struct Case {
        const char* text;
        bool ok;
        int channel;
        double dbm;
    } cases[] = {{"6=-10", true, 6, -10}, {"36=20.5", true, 36, 20.5}, {"6", false, 0, 0},
                 {"=5", false, 0, 0},     {"6=", false, 0, 0},         {"6=41", false, 0, 0},
                 {"x=1", false, 0, 0},    {"6=-61", false, 0, 0}};
    for (const Case& c : cases) {
        int channel = 0;
        double dbm = 0;
        std::string problem;
        EXPECT_EQ(sim::ParseAccessPointPower(c.text, channel, dbm, problem), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(channel, c.channel);
            EXPECT_EQ(dbm, c.dbm);
        } else {
            EXPECT_NE(problem.find("CHANNEL=DBM"), std::string::npos) << problem;
        }
    }
}

TEST(SampleSite, ShipsWithTheScaleItIsDrawnAt) {
    std::optional<analysis::PlanScale> scale;
    ASSERT_EQ(analysis::ReadPlanScale(VC_SOURCE_DIR "/res/sample/office.mpj", scale), "");
    ASSERT_TRUE(scale.has_value());
    EXPECT_DOUBLE_EQ(scale->metresPerPixel, 1.0 / sim::sample::kPixelsPerMetre);
}

} // namespace
} // namespace vc
