// The live coverage worker: a survey growing while questions come faster than answers.
// Every answer handed on is the newest question's at the time, answers come in order,
// and the last one covers the whole survey as the tool's defaults compute it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "analysis/live_coverage.h"
#include "survey/survey_fixtures.h"

namespace vc::analysis {
namespace {

constexpr uint32_t kCh1 = 48240;

TEST(LiveCoverageTest, NewestQuestionWinsAndTheLastAnswerCoversTheWholeSurvey) {
    test::TempFolder dir;
    const std::string path = dir.File("walk.rsv");
    std::mutex m;
    std::condition_variable cv;
    std::vector<LiveCoverage::Answer> answers;
    LiveCoverage live([&](LiveCoverage::Answer&& a) {
        std::lock_guard lock(m);
        answers.push_back(std::move(a));
        cv.notify_all();
    });

    std::vector<uint8_t> v = test::FileStart();
    const CoverageSettings settings = DefaultCoverageSettings(400, 300, 0.05);
    EXPECT_DOUBLE_EQ(settings.radius, 100); // 5 m at 5 cm a pixel
    uint64_t last = 0;
    for (int i = 0; i < 40; ++i) {
        // Every fourth point undone, as Ctrl+Z leaves it: deleted in place.
        test::AppendScanHeader(v, uint16_t(10 * i), 150, 1, 1, i % 4 == 3);
        test::AppendRecord(v, kCh1, 0, int16_t(-16 * (40 + i)));
        test::WriteBytes(path, v);
        const uint64_t asked = live.Ask({path, 400, 300, settings});
        EXPECT_GT(asked, last);
        last = asked;
    }
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30),
                            [&] { return !answers.empty() && answers.back().generation == last; }));
    for (size_t i = 1; i < answers.size(); ++i)
        EXPECT_LT(answers[i - 1].generation, answers[i].generation);
    const LiveCoverage::Answer& a = answers.back();
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.points, 30u);
    SurveyReader reader(path);
    ASSERT_EQ(reader.Update(), "");
    const CoverageGrid expected = CoverageOf(reader.LivePoints(), 400, 300, settings);
    ASSERT_EQ(a.grid.Cols(), expected.Cols());
    ASSERT_EQ(a.grid.Rows(), expected.Rows());
    for (int32_t r = 0; r < expected.Rows(); ++r)
        for (int32_t c = 0; c < expected.Cols(); ++c) {
            const float want = expected.At(c, r), got = a.grid.At(c, r);
            ASSERT_TRUE(std::isnan(want) ? std::isnan(got) : want == got) << c << "," << r;
        }
}

TEST(LiveCoverageTest, AMissingSurveyIsAnsweredWithItsNameAndGoingAwayMidQuestionIsSafe) {
    test::TempFolder dir;
    std::mutex m;
    std::condition_variable cv;
    std::string error;
    {
        LiveCoverage live([&](LiveCoverage::Answer&& a) {
            std::lock_guard lock(m);
            error = a.error;
            cv.notify_all();
        });
        live.Ask({dir.File("gone.rsv"), 100, 100, {}});
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return !error.empty(); }));
    }
    EXPECT_NE(error.find("gone.rsv"), std::string::npos);
    // Destroyed with a question just asked: joins without handing on anything late.
    LiveCoverage quick([](LiveCoverage::Answer&&) {});
    quick.Ask({dir.File("gone.rsv"), 100, 100, {}});
}

} // namespace
} // namespace vc::analysis
