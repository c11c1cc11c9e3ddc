// The capture engine against the simulated board, one timeline per row: taps, the
// board's packets reaching the dispatch on a thread of their own (as on the I/O
// thread), the watchdog's verdicts and surveys opened or closed, then the engine's
// answers and every survey file's bytes.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "support/fake_platform.h"
#include "support/scripted_board.h"
#include "survey/capture.h"
#include "survey/site_data.h"
#include "survey/survey_fixtures.h"

namespace vc {
namespace {

using test::ReadBytes;
using test::ScriptedBoard;
using Until = ScriptedBoard::Until;

// The view's end of the scan notifications: queued by the I/O thread, handled later by
// the test's own thread.
class QueuedTarget final : public INotifyTarget {
public:
    void PostNotification(uint32_t wParam, uint32_t) override {
        std::lock_guard g(lock_);
        queued_.push_back(wParam);
    }
    std::vector<uint32_t> Take() {
        std::lock_guard g(lock_);
        return std::exchange(queued_, {});
    }

private:
    std::mutex lock_;
    std::vector<uint32_t> queued_;
};

enum class Do {
    kTap,        // at (x, y)
    kNoChannels, // the user clears the scan list
    kStart,      // the board's packets up to its next scan start
    kReports,    // the next n packets
    kAll,        // everything the board has to send
    kOwnScan,    // the board runs a scan nobody here asked for
    kSilent,     // the watchdog gives the scan up
    kLost,       // the board goes away mid-sentence; the watchdog gives the scan up
    kOpenOther,  // the user opens the existing survey b.rsv
    kCreateNew,  // the user creates the survey c.rsv
    kClose,      // no survey open
    kHandle,     // the user interface handles the queued notifications
};
struct Step {
    Do what;
    int32_t x = 0, y = 0; // kTap: plan position; kReports: x packets
};
// A scan of the board (in the order it answered) logged at a position.
struct Logged {
    size_t scan;
    int32_t x, y;
};
struct Timeline {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> answers; // the engine's answers, "none" left out
    std::map<std::string, std::vector<Logged>> files;
    std::vector<std::string> messages;
};

void PrintTo(const Timeline& t, std::ostream* os) {
    *os << t.name;
}

std::string Describe(const CCapture::Result& r) {
    using O = CCapture::Outcome;
    using R = CCapture::Refusal;
    switch (r.outcome) {
    case O::kStarted:
        return r.superseded ? "started, superseding" : "started";
    case O::kRefused:
        return r.refusal == R::kNoLog        ? "refused: no log"
               : r.refusal == R::kNoChannels ? "refused: no channels"
               : r.refusal == R::kNoBoard    ? "refused: no board"
                                             : "refused: no link";
    case O::kLogged:
        return "logged";
    case O::kNotLogged:
        return "not logged";
    case O::kAbandoned:
        return "abandoned";
    case O::kNone:
        break;
    }
    return "none";
}

constexpr Step Tap(int32_t x, int32_t y) {
    return {Do::kTap, x, y};
}
constexpr Step Reports(int32_t n) {
    return {Do::kReports, n, 0};
}
constexpr Step kA = Tap(100, 200), kB = Tap(400, 300);

const Timeline kTimelines[] = {
    {"tap", {kA, {Do::kAll}, {Do::kHandle}}, {"started", "logged"}, {{"a", {{0, 100, 200}}}}, {}},
    {"re-tap during a scan",
     {kA, {Do::kStart}, Reports(50), kB, {Do::kAll}, {Do::kHandle}},
     {"started", "started, superseding", "logged"},
     {{"a", {{1, 400, 300}}}},
     {}},
    {"re-tap before the board has started the first scan",
     {kA, kB, {Do::kAll}, {Do::kHandle}},
     {"started", "started, superseding", "logged"},
     {{"a", {{1, 400, 300}}}},
     {}},
    {"re-tap with no channels during a scan",
     {kA, {Do::kStart}, Reports(50), {Do::kNoChannels}, kB, {Do::kAll}, {Do::kHandle}},
     {"started", "refused: no channels", "logged"},
     {{"a", {{0, 100, 200}}}},
     {"No Channels Selected. Go to Scan List Dialog."}},
    {"re-tap with no channels before the board has started the scan",
     {kA, {Do::kNoChannels}, kB, {Do::kAll}, {Do::kHandle}},
     {"started", "refused: no channels", "logged"},
     {{"a", {{0, 100, 200}}}},
     {"No Channels Selected. Go to Scan List Dialog."}},
    {"the next scan runs before the end is handled",
     {kA, {Do::kOwnScan}, {Do::kAll}, {Do::kHandle}},
     {"started", "logged"},
     {{"a", {{0, 100, 200}}}},
     {}},
    {"board silent, then finishing the scan after all",
     {kA, {Do::kStart}, Reports(50), {Do::kSilent}, kB, {Do::kAll}, {Do::kHandle}},
     {"started", "abandoned", "started", "logged"},
     {{"a", {{1, 400, 300}}}},
     {}},
    {"board silent from the start, answering the next tap",
     {kA, {Do::kLost}, kB, {Do::kAll}, {Do::kHandle}},
     {"started", "abandoned", "started", "logged"},
     {{"a", {{1, 400, 300}}}},
     {}},
    {"board lost mid-scan, back for the next tap",
     {kA, {Do::kStart}, Reports(50), {Do::kLost}, {Do::kHandle}, kB, {Do::kAll}, {Do::kHandle}},
     {"started", "abandoned", "started", "logged"},
     {{"a", {{1, 400, 300}}}},
     {}},
    {"survey replaced mid-scan",
     {kA, {Do::kStart}, Reports(50), {Do::kOpenOther}, {Do::kAll}, {Do::kHandle}},
     {"started", "abandoned"},
     {{"a", {}}, {"b", {}}},
     {}},
    {"new survey opened mid-scan",
     {kA, {Do::kStart}, {Do::kCreateNew}, {Do::kAll}, {Do::kHandle}, kB, {Do::kAll}, {Do::kHandle}},
     {"started", "abandoned", "started", "logged"},
     {{"a", {}}, {"c", {{1, 400, 300}}}},
     {}},
    {"survey closed mid-scan",
     {kA, {Do::kStart}, {Do::kClose}, {Do::kAll}, {Do::kHandle}, kB},
     {"started", "abandoned", "refused: no log"},
     {{"a", {}}},
     {"Please open a log file."}},
};

class Capture : public ::testing::TestWithParam<Timeline> {
protected:
    void SetUp() override {
        fake.clock.local = test::FakeClock::MakeTm(2007, 3, 5, 9, 7, 2);
        board.SetFrameSink(&scripted);
        board.SetViewWindow(&target);
        for (int i = 0; i < kPlanChannels; ++i)
            SetChannelSelected(i, i == 0 || i == 5); // channels 1 and 6, 750 reports each
        ASSERT_FALSE(CSiteData(dir.File("b.rsv"), CSiteData::kCreate).IsFailed());
        log = std::make_unique<CSiteData>(dir.File("a.rsv"), CSiteData::kCreate);
        ASSERT_FALSE(log->IsFailed());
    }
    void TearDown() override { board.SetViewWindow(nullptr); }

    // The board's side of a step, on a thread of its own, as the I/O thread runs it.
    template <class Work> void OnIoThread(Work work) {
        std::thread io([&] {
            work();
            board.Tick();
        });
        io.join();
    }
    void Note(const CCapture::Result& r) {
        if (r.outcome != CCapture::Outcome::kNone)
            answers.push_back(Describe(r));
    }
    void Replace(std::unique_ptr<CSiteData> next) {
        log.reset(); // the old log goes first, as the view does it
        log = std::move(next);
        Note(capture.SurveyChanged(log.get()));
    }
    void Run(const Step& s) {
        switch (s.what) {
        case Do::kTap:
            scripted.engine.SetPosition(s.x, s.y);
            Note(capture.Tap(log.get(), s.x, s.y));
            break;
        case Do::kNoChannels:
            for (int i = 0; i < kPlanChannels; ++i)
                SetChannelSelected(i, false);
            break;
        case Do::kStart:
            OnIoThread([&] { scripted.Deliver(Until::kScanStart); });
            break;
        case Do::kReports:
            OnIoThread([&] { scripted.Deliver(size_t(s.x)); });
            break;
        case Do::kAll:
            OnIoThread([&] { scripted.Deliver(Until::kAll); });
            break;
        case Do::kOwnScan:
            scripted.Inject({48240}, 10);
            break;
        case Do::kLost:
            scripted.Cut();
            [[fallthrough]];
        case Do::kSilent:
            // What the link watch does: the board state is asked to end the scan, the
            // capture gives it up.
            board.AbandonScan();
            Note(capture.Abandon());
            OnIoThread([] {});
            EXPECT_EQ(board.scanActive.load(), 0);
            break;
        case Do::kOpenOther:
            Replace(std::make_unique<CSiteData>(dir.File("b.rsv"), CSiteData::kOpenExisting));
            break;
        case Do::kCreateNew:
            Replace(std::make_unique<CSiteData>(dir.File("c.rsv"), CSiteData::kCreate));
            break;
        case Do::kClose:
            Replace(nullptr);
            break;
        case Do::kHandle:
            for (uint32_t wParam : target.Take())
                if (wParam == 1)
                    Note(capture.ScanEnded(log.get()));
            break;
        }
    }

    test::FakePlatform fake;
    test::TempFolder dir;
    CBoard board;
    ScriptedBoard scripted{board};
    QueuedTarget target;
    CCapture capture{board};
    std::unique_ptr<CSiteData> log;
    std::vector<std::string> answers;
};

TEST_P(Capture, LogsOnlyTheLatestTapsScanWithItsOwnRecords) {
    const Timeline& t = GetParam();
    for (const Step& s : t.steps)
        Run(s);
    EXPECT_EQ(answers, t.answers);
    EXPECT_EQ(fake.messages.shown, t.messages);
    EXPECT_FALSE(capture.Pending());
    for (const auto& [name, logged] : t.files) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadBytes(dir.File(name + ".rsv"));
        ASSERT_GE(bytes.size(), kRsvFirstScanOffset);
        std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + kRsvFirstScanOffset);
        for (const Logged& l : logged) {
            const auto block = scripted.Block(l.scan, l.x, l.y, *fake.clock.local);
            expected.insert(expected.end(), block.begin(), block.end());
        }
        ASSERT_EQ(bytes.size(), expected.size());
        EXPECT_TRUE(bytes == expected) << "the scans in the file are not the ones expected";
    }
}

INSTANTIATE_TEST_SUITE_P(Timelines, Capture, ::testing::ValuesIn(kTimelines),
                         [](const ::testing::TestParamInfo<Timeline>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(uint8_t(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
} // namespace vc
