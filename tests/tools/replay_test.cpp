// Recordings of the board's traffic: the format, the replay, the recorder, and the
// checked-in recordings (tests/tools/recordings), each of which must produce its survey
// file byte for byte through the collector's own capture path: the termios port, the
// I/O thread, the framer, the dispatch and the survey log.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "link/board_link.h"
#include "platform/file_io.h"
#include "platform/temp_folder.h"
#include "sim/sim.h"
#include "support/fake_platform.h"
#include "support/fake_serial_port.h"
#include "support/tool_run.h"
#include "survey/site_data.h"
#include "tools/board/record.h"
#include "tools/board/recording.h"
#include "tools/board/replay.h"

namespace vc {
namespace {

using rec::Chunk;
using rec::Direction;
using rec::Recording;
using test::WaitUntil;

const std::string kRecordings = std::string(VC_SOURCE_DIR) + "/tests/tools/recordings/";
const std::string kTool = std::string(VC_BINARY_DIR) + "/tools/board/vellacorn-board";

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(uint8_t(b));
    return v;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    const Error problem = ReadWholeFile(path, bytes);
    EXPECT_FALSE(problem) << Describe(problem);
    return bytes;
}

// Where two files first differ, for a message that helps more than a byte dump.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    if (got == want)
        return "";
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
           ", first difference at offset " + std::to_string(i);
}

TEST(RecordingFormat, ParsesChunksAndSaysWhereAFileIsWrong) {
    struct Case {
        const char* text;
        const char* problem; // empty: parses
    } cases[] = {
        {"vellacorn-board-recording 1\n", ""},
        {"\n# sent in by a surveyor\r\nvellacorn-board-recording 1\r\nC 0 11 12 01 00 11 13\r\n"
         "\nB 3 111201  2E # firmware\n",
         ""},
        {"", "empty"},
        {"hello\n", "line 1: not a board recording"},
        {"vellacorn-board-recording 2\n", "line 1: recording format version 2 is not one"},
        {"vellacorn-board-recording\n", "line 1: the format line should be"},
        {"vellacorn-board-recording 1\nX 0 11\n", "line 2: 'X' is not a direction"},
        {"vellacorn-board-recording 1\nC\n", "line 2: no time"},
        {"vellacorn-board-recording 1\nC -4 11\n", "line 2: '-4' is not a time"},
        {"vellacorn-board-recording 1\nC 99999999999999999999 11\n", "is not a time"},
        {"vellacorn-board-recording 1\nC 5\n", "line 2: no bytes after the time"},
        {"vellacorn-board-recording 1\nC 5 1\n", "line 2: '1' is not a whole number of bytes"},
        {"vellacorn-board-recording 1\nC 5 1G\n", "line 2: '1G' is not a byte in hex"},
        {"vellacorn-board-recording 1\nC 9 11\nB 8 12\n",
         "line 3: time 8 ms is earlier than the line before (9 ms)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Recording r;
        const std::string problem = rec::ParseRecording(c.text, r);
        if (*c.problem == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }

    Recording r;
    ASSERT_EQ(rec::ParseRecording("vellacorn-board-recording 1\nC 0 11 12 01 00 11 13\n"
                                  "B 3 111201  2E # firmware\n",
                                  r),
              "");
    ASSERT_EQ(r.chunks.size(), 2u);
    EXPECT_EQ(r.chunks[0].from, Direction::kFromCollector);
    EXPECT_EQ(r.chunks[1].from, Direction::kFromBoard);
    EXPECT_EQ(r.chunks[1].ms, 3u);
    EXPECT_EQ(r.chunks[1].bytes, Bytes({0x11, 0x12, 0x01, 0x2E}));

    // What the recorder writes reads back as it was, long chunks over several lines.
    Chunk big{Direction::kFromBoard, 1234, {}};
    for (int i = 0; i < 100; ++i)
        big.bytes.push_back(uint8_t(i * 7));
    ASSERT_EQ(rec::ParseRecording(rec::RecordingHeader() + rec::FormatChunk(big), r), "");
    std::vector<uint8_t> joined;
    for (const Chunk& c : r.chunks) {
        EXPECT_EQ(c.ms, 1234u);
        joined.insert(joined.end(), c.bytes.begin(), c.bytes.end());
    }
    EXPECT_EQ(r.chunks.size(), 4u);
    EXPECT_EQ(joined, big.bytes);
}

TEST(RecordingFormat, TheCollectorsBytesAreCutIntoCommandsByTheirFrameMarksAlone) {
    rec::CommandSplitter splitter;
    std::vector<std::vector<uint8_t>> commands;
    // Noise, a command split over two reads between 0x11 and its 0x13, an escaped 0x11,
    // a start that begins a frame again, and 11 11 12, which starts nothing.
    const auto a = Bytes({0x00, 0x13, 0x11, 0x12, 0x0D, 0x11, 0x14, 0x00, 0x11});
    const auto b = Bytes({0x13, 0x11, 0x12, 0x05, 0x11, 0x12, 0x01, 0x00, 0x11, 0x13, 0x11, 0x11,
                          0x12, 0x02, 0x00, 0x11, 0x13});
    splitter.Push(a.data(), a.size(), commands);
    EXPECT_TRUE(commands.empty());
    splitter.Push(b.data(), b.size(), commands);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], Bytes({0x11, 0x12, 0x0D, 0x11, 0x14, 0x00, 0x11, 0x13}));
    EXPECT_EQ(commands[1], Bytes({0x11, 0x12, 0x01, 0x00, 0x11, 0x13}));
    EXPECT_EQ(rec::DescribeCommand(commands[1]), "01 (11 12 01 00 11 13)");

    // A frame longer than any command is dropped, and the next one is still found.
    commands.clear();
    std::vector<uint8_t> endless = Bytes({0x11, 0x12, 0x0D});
    endless.resize(rec::CommandSplitter::kMaxCommand + 10, 0x20);
    const auto next = Bytes({0x11, 0x12, 0x08, 0x00, 0x11, 0x13});
    endless.insert(endless.end(), {0x11, 0x13});
    endless.insert(endless.end(), next.begin(), next.end());
    splitter.Push(endless.data(), endless.size(), commands);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], next);

    // Board bytes belong to the command recorded last before them, their delays
    // counted from it; those before any command are served from the start.
    Recording r;
    ASSERT_EQ(rec::ParseRecording("vellacorn-board-recording 1\nB 2 AA\nC 10 11 12 01\n"
                                  "C 12 00 11 13 11 12 02 00 11 13\nB 15 BB\nB 40 CC\n",
                                  r),
              "");
    const rec::Script script = rec::BuildScript(r);
    ASSERT_EQ(script.before.size(), 1u);
    EXPECT_EQ(script.before[0].delayMs, 2u);
    ASSERT_EQ(script.steps.size(), 2u);
    EXPECT_TRUE(script.steps[0].answer.empty());
    ASSERT_EQ(script.steps[1].answer.size(), 2u);
    EXPECT_EQ(script.steps[1].answer[0].delayMs, 3u);
    EXPECT_EQ(script.steps[1].answer[1].delayMs, 28u);
    EXPECT_EQ(script.steps[1].answer[1].bytes, Bytes({0xCC}));
}

class ScanEnds final : public INotifyTarget {
public:
    void PostNotification(uint32_t wParam, uint32_t) override {
        if (wParam == 1)
            ends.fetch_add(1);
    }
    std::atomic<int> ends{0};
};

// The collector's capture path without its window: the board link on a port, the
// board state, and a survey log that logs each scan when its end is announced.
class Collector {
public:
    explicit Collector(test::FakePlatform& platform) : platform_(platform) {}
    ~Collector() { link.Stop(); }

    bool Connect(const std::string& port) {
        link.SetViewWindow(&ends_);
        if (link.Open(port) != 0)
            return false;
        link.Start();
        return true;
    }
    void Select(const std::vector<int>& positions) {
        for (int i = 0; i < kPlanChannels; ++i)
            SetChannelSelected(i, false);
        for (int p : positions)
            SetChannelSelected(p, true);
    }
    // A tap at (x, y) at local time `when`: the scan list goes out, and once the board
    // announces the scan's end the scan is logged, as the site view does.
    bool Tap(CSiteData& log, int x, int y, const std::tm& when) {
        const int before = ends_.ends.load();
        platform_.clock.local = when;
        log.SetPosition(x, y);
        board->SendScanList();
        if (!WaitUntil([&] { return ends_.ends.load() > before; }, std::chrono::seconds(30)))
            return false;
        log.LogScan(*board);
        return true;
    }

    std::unique_ptr<CBoard> board = std::make_unique<CBoard>();
    CCom com;
    CBoardLink link{com, *board};

private:
    test::FakePlatform& platform_;
    ScanEnds ends_;
};

struct Tap {
    int x, y;
    std::tm when;
};

// The scenarios of tests/tools/recordings/make_recordings.py: the survey file is
// created at kCreated, each tap logged at its own local time.
constexpr int64_t kCreated = 1173085622;
const std::tm kFirst = test::FakeClock::MakeTm(2007, 3, 5, 9, 7, 2);
const std::tm kSecond = test::FakeClock::MakeTm(2007, 3, 5, 9, 8, 2);

struct Golden {
    const char* name;
    std::vector<int> channels; // positions in the channel plan
    std::vector<Tap> taps;
    bool paced; // at the recorded pace, or as fast as the line takes it
};

void PrintTo(const Golden& g, std::ostream* os) {
    *os << g.name;
}

class Replay : public ::testing::TestWithParam<Golden> {};

TEST_P(Replay, ARecordingLogsItsGoldenSurveyFile) {
    const Golden& g = GetParam();
    test::FakePlatform platform;
    platform.clock.now = kCreated;
    TempFolder dir("vc-replay");
    ASSERT_TRUE(dir.Ok());

    Recording recording;
    bool refused = false;
    ASSERT_EQ(rec::ReadRecording(kRecordings + g.name + ".rec", recording, refused), "");
    std::mutex lock;
    std::vector<std::string> said;
    rec::Replayer replayer(rec::BuildScript(recording), !g.paced, [&](const std::string& s) {
        std::lock_guard guard(lock);
        said.push_back(s);
    });
    ASSERT_TRUE(replayer.Start());

    CSiteData log(dir / "survey.rsv", CSiteData::kCreate);
    ASSERT_FALSE(log.IsFailed());
    {
        Collector collector(platform);
        collector.Select(g.channels);
        ASSERT_TRUE(collector.Connect(replayer.DevicePath()));
        // The start-up exchange ends with command 3; a scan list queued before it is
        // written would take its place.
        ASSERT_TRUE(WaitUntil([&] { return replayer.Answered() == 4; }));
        EXPECT_EQ(collector.board->FirmwareVersion(), "2.10");
        EXPECT_EQ(collector.board->SerialNumber(), "VB061207");
        for (const Tap& t : g.taps)
            ASSERT_TRUE(collector.Tap(log, t.x, t.y, t.when));
        EXPECT_TRUE(WaitUntil([&] { return replayer.PlayedToEnd(); }));
    }
    replayer.Stop();
    EXPECT_EQ(replayer.Unexpected(), 0u);
    EXPECT_TRUE(platform.messages.shown.empty());
    const std::vector<uint8_t> got = FileBytes(dir / "survey.rsv");
    const std::vector<uint8_t> want = FileBytes(kRecordings + g.name + ".rsv");
    EXPECT_TRUE(got == want) << FirstDifference(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Goldens, Replay,
    ::testing::Values(Golden{"channel6", {5}, {{300, 200, kFirst}}, true},
                      Golden{"noisy_line", {0, 5, 10}, {{640, 410, kFirst}}, false},
                      Golden{"short_channels",
                             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                             {{100, 100, kFirst}, {900, 700, kSecond}},
                             false}),
    [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.name); });

// A collector on a raw line: what it sends, and what comes back within a while.
class RawLine {
public:
    explicit RawLine(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~RawLine() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    void Send(const std::vector<uint8_t>& bytes) {
        EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What arrives within the time, or until `enough` bytes have.
    std::vector<uint8_t> Receive(std::chrono::milliseconds within, size_t enough = SIZE_MAX) {
        std::vector<uint8_t> got;
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end && got.size() < enough) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                uint8_t buf[256];
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0)
                    got.insert(got.end(), buf, buf + n);
            }
        }
        return got;
    }

private:
    int fd_ = -1;
};

TEST(ReplayOrder, ACommandOutOfOrderIsReportedAndNotAnsweredAndTheRecordedOneStillIs) {
    Recording r;
    ASSERT_EQ(rec::ParseRecording("vellacorn-board-recording 1\nB 0 EE\n"
                                  "C 10 11 12 01 00 11 13\nB 12 A1 A2\nB 30 A3\n"
                                  "C 40 11 12 02 00 11 13\nB 41 B1\n",
                                  r),
              "");
    std::mutex lock;
    std::vector<std::string> said;
    rec::Replayer replayer(rec::BuildScript(r), false, [&](const std::string& s) {
        std::lock_guard guard(lock);
        said.push_back(s);
    });
    ASSERT_TRUE(replayer.Start());
    RawLine line(replayer.DevicePath());
    ASSERT_TRUE(line.Ok());
    // What the board said before any command is served from the start.
    EXPECT_EQ(line.Receive(std::chrono::milliseconds(100)), Bytes({0xEE}));

    line.Send(Bytes({0x11, 0x12, 0x02, 0x00, 0x11, 0x13})); // 2 before 1
    EXPECT_TRUE(line.Receive(std::chrono::milliseconds(150)).empty());
    EXPECT_EQ(replayer.Unexpected(), 1u);
    EXPECT_EQ(replayer.NextExpected(), "01 (11 12 01 00 11 13)");
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "unexpected command 02 (11 12 02 00 11 13) from the collector, "
                           "expected 01 (11 12 01 00 11 13): not answered");
    }

    // The recorded order, in pieces: each answer comes with its recorded delays.
    line.Send(Bytes({0x11, 0x12, 0x01}));
    const auto sent = std::chrono::steady_clock::now();
    line.Send(Bytes({0x00, 0x11, 0x13}));
    EXPECT_EQ(line.Receive(std::chrono::seconds(2), 3), Bytes({0xA1, 0xA2, 0xA3}));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(20));
    line.Send(Bytes({0x11, 0x12, 0x02, 0x00, 0x11, 0x13}));
    EXPECT_EQ(line.Receive(std::chrono::milliseconds(100)), Bytes({0xB1}));
    EXPECT_TRUE(WaitUntil([&] { return replayer.PlayedToEnd(); }));
    EXPECT_EQ(replayer.Answered(), 2u);

    // Past the end every command is out of order.
    line.Send(Bytes({0x11, 0x12, 0x01, 0x00, 0x11, 0x13}));
    EXPECT_TRUE(line.Receive(std::chrono::milliseconds(100)).empty());
    EXPECT_EQ(replayer.Unexpected(), 2u);
    replayer.Stop();
    std::lock_guard guard(lock);
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[1], "the recording has been played to its end (2 commands answered)");
    EXPECT_NE(said[2].find("after the last recorded one: not answered"), std::string::npos);
}

// The collector claims its port for itself (TIOCEXCL); on a pseudo-terminal the claim
// outlives the collector, and every later session of a user who is not root was refused
// (EBUSY): the board check's info and then its scan through one recording or against
// one simulated board, say.
bool ClaimOutlivesSession(const std::string& path) {
    const int first = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (first < 0 || ::ioctl(first, TIOCEXCL) != 0)
        return true;
    ::close(first);
    const int second = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool released = WaitUntil([&] {
        int exclusive = 1;
        return ::ioctl(second, TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
    });
    ::close(second);
    return !released;
}

TEST(PseudoTerminal, ASecondSessionOfTheCollectorCanOpenTheLine) {
    rec::Replayer replayer(rec::Script{}, false, [](const std::string&) {});
    ASSERT_TRUE(replayer.Start());
    EXPECT_FALSE(ClaimOutlivesSession(replayer.DevicePath()));

    sim::BoardSimulator simulated;
    ASSERT_TRUE(simulated.Start());
    EXPECT_FALSE(ClaimOutlivesSession(simulated.DevicePath()));

    TempFolder dir("vc-record");
    ASSERT_TRUE(dir.Ok());
    rec::Recorder recorder(
        std::make_unique<test::FakeSerialPort>(std::make_shared<test::FakeSerialPort::Shared>()));
    rec::Recorder::Failure failure;
    ASSERT_EQ(recorder.Start("/dev/ttyUSB0", dir / "x.rec", failure), "");
    EXPECT_FALSE(ClaimOutlivesSession(recorder.CollectorPath()));
}

// The recorder in front of a board (the simulated one, as the real device): the
// collector's session through it is recorded whole, and replaying the recording to a
// new collector logs the very survey file the live session did.
TEST(Record, ASessionThroughTheRecorderReplaysToTheSameSurveyFile) {
    test::FakePlatform platform;
    platform.clock.now = kCreated;
    TempFolder dir("vc-record");
    ASSERT_TRUE(dir.Ok());
    const std::string recordingPath = dir / "session.rec";
    const std::vector<int> channels = {0, 5, 10};

    sim::BoardSimulator board;
    ASSERT_TRUE(board.Start());
    for (const auto& ap : sim::sample::AccessPoints())
        if (ap.channel == 6)
            board.SetPosition(ap.x, ap.y);
    rec::Recorder recorder;
    rec::Recorder::Failure failure;
    ASSERT_EQ(recorder.Start(board.DevicePath(), recordingPath, failure), "");
    // Nothing under the name until the recording ends.
    EXPECT_FALSE(std::filesystem::exists(recordingPath));
    {
        CSiteData live(dir / "live.rsv", CSiteData::kCreate);
        Collector collector(platform);
        collector.Select(channels);
        ASSERT_TRUE(collector.Connect(recorder.CollectorPath()));
        ASSERT_TRUE(WaitUntil([&] { return board.Commands().size() == 4; }));
        ASSERT_TRUE(collector.Tap(live, 400, 300, kFirst));
    }
    EXPECT_EQ(recorder.Stop(), "");
    EXPECT_FALSE(recorder.DeviceGone());
    board.Stop();

    Recording recording;
    bool refused = false;
    ASSERT_EQ(rec::ReadRecording(recordingPath, recording, refused), "");
    const rec::Script script = rec::BuildScript(recording);
    const std::vector<sim::ReceivedCommand> received = board.Commands();
    ASSERT_EQ(script.steps.size(), received.size());
    for (size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(script.steps[i].command[2], received[i].type) << i;
    // Commands 1, 2 and 8 (6 bytes each), 3 (7) and the scan list of three channels (21).
    EXPECT_EQ(recorder.Bytes(Direction::kFromCollector), 46u);
    EXPECT_GT(recorder.Bytes(Direction::kFromBoard), 1500u * 36);

    rec::Replayer replayer(script, true, [](const std::string&) {});
    ASSERT_TRUE(replayer.Start());
    {
        CSiteData again(dir / "replayed.rsv", CSiteData::kCreate);
        Collector collector(platform);
        collector.Select(channels);
        ASSERT_TRUE(collector.Connect(replayer.DevicePath()));
        ASSERT_TRUE(WaitUntil([&] { return replayer.Answered() == 4; }));
        ASSERT_TRUE(collector.Tap(again, 400, 300, kFirst));
    }
    replayer.Stop();
    const std::vector<uint8_t> live = FileBytes(dir / "live.rsv");
    const std::vector<uint8_t> replayed = FileBytes(dir / "replayed.rsv");
    EXPECT_EQ(live.size(), 33u + 45u + 37u * 1500u);
    EXPECT_TRUE(live == replayed) << FirstDifference(replayed, live);
}

TEST(Record, ABoardThatGoesAwayEndsTheRecordingAndKeepsWhatWasRecorded) {
    TempFolder dir("vc-record");
    ASSERT_TRUE(dir.Ok());
    auto shared = std::make_shared<test::FakeSerialPort::Shared>();
    shared->input.push_back(Bytes({0x11, 0x12, 0x0D, 0x0D, 0x11, 0x13}));
    rec::Recorder recorder(std::make_unique<test::FakeSerialPort>(shared));
    rec::Recorder::Failure failure;
    ASSERT_EQ(recorder.Start("/dev/ttyUSB0", dir / "gone.rec", failure), "");
    ASSERT_TRUE(WaitUntil([&] { return recorder.Bytes(Direction::kFromBoard) == 6; }));
    {
        std::lock_guard guard(shared->lock);
        shared->failWith = EIO; // the adapter is pulled out
    }
    ASSERT_TRUE(WaitUntil([&] { return recorder.DeviceGone(); }));
    EXPECT_EQ(recorder.DeviceError(), EIO);
    EXPECT_EQ(recorder.Stop(), "");
    Recording r;
    bool refused = false;
    ASSERT_EQ(rec::ReadRecording(dir / "gone.rec", r, refused), "");
    ASSERT_EQ(r.chunks.size(), 1u);
    EXPECT_EQ(r.chunks[0].bytes, Bytes({0x11, 0x12, 0x0D, 0x0D, 0x11, 0x13}));
    EXPECT_FALSE(shared->usedAfterClose);
}

// One of our programs in the background, its standard output and error on a pipe: for
// the servers (replay, record), whose first line is the terminal's path and which run
// until they are told to stop.
class Background {
public:
    explicit Background(std::vector<std::string> args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
    }
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_)
            ::fclose(out_);
    }
    bool Ok() const { return pid_ > 0 && out_; }
    std::string Line() {
        char buf[512] = {};
        if (!std::fgets(buf, sizeof buf, out_))
            return "";
        std::string line(buf);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    // Ctrl+C, as the user ends it; the exit status and what it said meanwhile.
    int Interrupt(std::string& rest) {
        ::kill(pid_, SIGINT);
        char buf[512];
        while (std::fgets(buf, sizeof buf, out_))
            rest += buf;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// The tool as a surveyor runs it: a recording served to the board check, and the
// errors of both subcommands with their exit statuses.
TEST(ReplayTool, ServesARecordingToTheBoardCheckAndSaysWhatIsWrong) {
    Background replay({kTool, "replay", "--fast", kRecordings + "noisy_line.rec"});
    ASSERT_TRUE(replay.Ok());
    const std::string port = replay.Line();
    const test::ToolRun info = test::RunTool(kTool, "--port " + port + " info");
    const test::ToolRun scan = test::RunTool(kTool, "--port " + port + " scan --channels 1,6,11");
    // The replay runs until it is stopped, and says then whether it played to its end.
    std::string rest;
    EXPECT_EQ(replay.Interrupt(rest), 0) << rest;
    EXPECT_NE(rest.find("played to its end (5 commands answered)"), std::string::npos) << rest;

    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Firmware:  2.10"), std::string::npos) << info.out;
    EXPECT_EQ(scan.status, 0) << scan.out;
    EXPECT_NE(scan.out.find("Reports per channel: 500"), std::string::npos) << scan.out;
    // Per channel 500 reports, less ten with a wrong check, twenty lost to broken frames
    // and ten whose start noise ate, and ten sent twice; those past the table are not
    // counted.
    EXPECT_NE(scan.out.find("      6  2437.0      470"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("30 packets failed their check"), std::string::npos) << scan.out;

    TempFolder dir("vc-replay-tool");
    ASSERT_TRUE(dir.Ok());
    ASSERT_FALSE(WriteFileAtomically(
        dir / "bad.rec",
        std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>("vellacorn-board-recording 1\nC 0 1\n"), 33)));
    struct Case {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"replay", 2, "replay needs a recording"},
        {"replay --slow x.rec", 2, "unknown option --slow"},
        {"replay " + dir / "none.rec", 1, "cannot read '" + dir / "none.rec" + "'"},
        {"replay " + dir.Path(), 3, "cannot read '" + dir.Path() + "': Is a directory"},
        {"replay /dev/null", 3, "it is a device or a pipe"},
        {"replay " + dir / "bad.rec", 3, "bad.rec': line 2: '1' is not a whole number"},
        {"record " + dir / "x.rec", 2, "record needs the board's port and a file"},
        {"record --port /nonexistent/tty " + dir / "x.rec", 4,
         "Cannot Open Connection To Board.\n/nonexistent/tty: No such file or directory."},
        {"record --port /dev/null " + dir / "no/such/folder.rec", 1, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const test::ToolRun r = test::RunTool(kTool, c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "x.rec"));
}

} // namespace
} // namespace vc
