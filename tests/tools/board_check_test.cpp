// The board check tool as a surveyor runs it: its output and exit status.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board/report.h"
#include "link/frame.h"
#include "platform/pty.h"
#include "platform/temp_folder.h"
#include "support/tool_run.h"

namespace {

using vc::test::ToolRun;

// A tool that should have refused its command line but runs on (a simulated board
// serves until stopped) is ended after a while: status 124.
ToolRun Tool(const std::string& args) {
    return vc::test::RunTool(
        "timeout 20 " + std::string(VC_BINARY_DIR) + "/tools/board/vellacorn-board", args);
}

TEST(BoardCheck, InfoAndScanAgainstTheSimulatedBoard) {
    ToolRun info = Tool("--simulate info");
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Firmware:  1.02"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Serial:    VS200731"), std::string::npos) << info.out;

    ToolRun scan = Tool("--simulate scan --channels 1,6,11");
    EXPECT_EQ(scan.status, 0) << scan.out;
    EXPECT_NE(scan.out.find("Reports per channel: 500"), std::string::npos) << scan.out;
    for (const char* row :
         {"      1  2412.0      500", "      6  2437.0      500", "     11  2462.0      500"})
        EXPECT_NE(scan.out.find(row), std::string::npos) << row << "\n" << scan.out;
}

TEST(BoardCheck, ClearErrorsAndExitStatus) {
    struct Case {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"--port /nonexistent/tty info", 4, "Cannot Open Connection To Board."},
        {"--simulate scan --channels 1,7x", 2, "--channels"},
        {"--simulate scan --channels 15", 2, "--channels"},
        {"--simulate", 2, "no command given"},
        {"--simulate --port /dev/null info", 2, "exclude each other"},
        // Numbers are whole texts within their range: atoi and atof once took these.
        {"--simulate --timeout 3abc info", 2, "--timeout '3abc'"},
        {"--simulate --timeout 1e9 info", 2, "--timeout '1e9'"},
        {"--simulate --timeout 0 info", 2, "--timeout '0'"},
        {"simulate --seed abc", 2, "--seed 'abc'"},
        {"simulate --seed -1", 2, "--seed '-1'"},
        {"simulate --bad-check 2", 2, "--bad-check '2'"},
        {"simulate --noise -1", 2, "--noise '-1'"},
        {"simulate --noise nan", 2, "--noise 'nan'"},
        {"simulate --at 100", 2, "--at '100'"},
        {"simulate --at 100,200 --walk /dev/null", 2, "exclude each other"},
        {"simulate --paced=1", 2, "--paced takes no value"},
        {"--port /dev/null simulate", 2, "simulate takes no --port"},
        {"--simulate scan --channels 1,6,", 2, "--channels"},
        {"--simulate frob", 2, "unknown command 'frob'"},
        {"--simulate info --frob", 2, "unknown option '--frob'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

TEST(BoardCheck, SilentBoardIsReportedWithinTheTimeout) {
    vc::PtyPair pty; // a line with nothing behind it
    ASSERT_TRUE(vc::OpenRawPty(pty));
    ToolRun r = Tool("--port " + pty.slavePath + " --timeout 1 info");
    vc::ClosePty(pty);
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("no answer from the board"), std::string::npos) << r.out;

    const ToolRun help = Tool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status:\n  0  success"), std::string::npos) << help.out;
}

// A board on a pseudo-terminal that the test plays by hand.
class HandBoard {
public:
    HandBoard() {
        ok_ = vc::OpenRawPty(pty_);
        if (ok_)
            ::fcntl(pty_.master, F_SETFL, ::fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
    }
    ~HandBoard() { vc::ClosePty(pty_); }
    bool Ok() const { return ok_; }
    const std::string& Path() const { return pty_.slavePath; }

    // A frame as the board sends it; a wrong check byte when bad.
    void Send(uint8_t type, std::vector<uint8_t> data, bool bad = false) {
        const uint8_t check =
            uint8_t(vc::PacketCheck(type, data.data(), data.size()) ^ (bad ? 0x5A : 0));
        uint8_t frame[vc::MaxFrameSize(64)];
        const size_t n = vc::BuildFrame(type, data.data(), data.size(), check, frame, sizeof frame);
        [[maybe_unused]] const ssize_t w = ::write(pty_.master, frame, n);
    }
    // Waits up to ten seconds for the tool to send something, and swallows it.
    bool AwaitCommand() {
        pollfd p{pty_.master, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return false;
        uint8_t buf[256];
        return ::read(pty_.master, buf, sizeof buf) > 0;
    }

private:
    vc::PtyPair pty_;
    bool ok_ = false;
};

// Broken frames are not a board answering: a line full of them ends the check at the
// timeout, as a silent one does. (The tool used to wait for as long as they came.)
TEST(BoardCheck, FramesThatFailTheirCheckDoNotKeepTheToolWaiting) {
    HandBoard board;
    ASSERT_TRUE(board.Ok());
    std::atomic<bool> toolDone{false}, gaveUp{false};
    std::thread noise([&] {
        const auto start = std::chrono::steady_clock::now();
        while (!toolDone) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
                gaveUp = true;
                return;
            }
            board.Send(1, {'1', '.', '0', '2', 0}, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const ToolRun r = Tool("--port " + board.Path() + " --timeout 1 info");
    toolDone = true;
    noise.join();
    EXPECT_FALSE(gaveUp) << "the tool kept waiting while broken frames came in";
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("no answer from the board"), std::string::npos) << r.out;
}

// A board that starts a scan and then goes quiet: a clear error and status 4 instead of
// waiting, and a channel that got no report shows no power.
TEST(BoardCheck, ABoardThatStopsMidScanIsReported) {
    HandBoard board;
    ASSERT_TRUE(board.Ok());
    std::thread play([&] {
        if (!board.AwaitCommand())
            return;
        board.Send(13, {});
        board.Send(12, {0x70, 0xBC, 0, 0}); // 48240: channel 1
        for (uint8_t i = 0; i < 20; ++i) {
            vc::Report fields;
            fields.index = i;
            fields.totalPower = -1152; // -72 dBm
            const vc::ReportRecord report = fields.Encode();
            board.Send(11, std::vector<uint8_t>(report.begin(), report.end()));
        }
    });
    const ToolRun r = Tool("--port " + board.Path() + " --timeout 1 scan --channels 1,6");
    play.join();
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("stopped answering during the scan"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("      1  2412.0       20    -72 dBm"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("      6  2437.0        0        n/a        n/a"), std::string::npos)
        << r.out;
}

// A board's texts reach the terminal: control bytes in them (an escape sequence that
// would clear the screen, a carriage return that would hide the port line) are shown
// as \xNN, never sent as they are.
TEST(BoardCheck, ControlBytesOfTheBoardsTextsAreShownEscaped) {
    HandBoard board;
    ASSERT_TRUE(board.Ok());
    std::thread play([&] {
        if (!board.AwaitCommand())
            return;
        board.Send(1, {'1', 0x1b, '[', '2', 'J', '\r', 0});
        if (!board.AwaitCommand())
            return;
        board.Send(2, {'V', 'S', 0x07, '1', 0});
    });
    const ToolRun r = Tool("--port " + board.Path() + " --timeout 2 info");
    play.join();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Firmware:  1\\x1b[2J\\x0d\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Serial:    VS\\x071\n"), std::string::npos) << r.out;
    for (char c : r.out)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c) << "\n" << r.out;
}

// The standalone simulated board, started as a user starts it and stopped (SIGTERM)
// when the test is done with it.
class StandaloneSimulator {
public:
    explicit StandaloneSimulator(const std::string& args) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string cmd = "exec " + std::string(VC_BINARY_DIR) +
                                    "/tools/board/vellacorn-board simulate " + args;
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        if (FILE* f = ::fdopen(out[0], "r")) {
            char line[256] = {};
            if (std::fgets(line, sizeof line, f))
                path_ = std::string(line).substr(0, std::string(line).find('\n'));
            std::fclose(f);
        } else {
            ::close(out[0]);
        }
    }
    ~StandaloneSimulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Path() const { return path_; }

private:
    pid_t pid_ = -1;
    std::string path_;
};

// The row of channel 1 in a one-channel scan: its reports and strongest powers.
std::string ScanOfChannel1(const std::string& port) {
    const ToolRun r = Tool("--port " + port + " scan --channels 1");
    const size_t row = r.out.find("      1  2412.0     1000");
    if (r.status != 0 || row == std::string::npos)
        return "no scan: " + r.out;
    return r.out.substr(row, r.out.find('\n', row) - row);
}

// The standalone simulated board stands where --at puts it, or walks the points of
// --walk, one per scan. It once read the same wherever the surveyor was.
TEST(BoardCheck, TheStandaloneSimulatorMeasuresWhereItStands) {
    // Under the channel 1 access point of Office 102, and 3 m (120 px) from it in four
    // directions: beyond the wall, in the corridor, in the next office.
    const char* points[] = {"360,300", "360,180", "480,300", "360,420", "240,300"};
    std::set<std::string> readings;
    for (const char* at : points) {
        StandaloneSimulator board(std::string("--at ") + at);
        ASSERT_FALSE(board.Path().empty()) << at;
        const std::string row = ScanOfChannel1(board.Path());
        EXPECT_EQ(row.find("no scan"), std::string::npos) << row;
        readings.insert(row);
    }
    EXPECT_EQ(readings.size(), std::size(points)) << "points read the same";

    vc::TempFolder dir;
    const std::string walk = dir.File("walk.txt");
    {
        std::ofstream f(walk);
        f << "# Office 102, then the corridor\n360,300\n\n880,420\n";
    }
    StandaloneSimulator walker("--walk " + walk);
    StandaloneSimulator still("--at 360,300");
    const std::string first = ScanOfChannel1(walker.Path());
    EXPECT_EQ(first, ScanOfChannel1(still.Path())) << "the walk starts at its first point";
    const std::string second = ScanOfChannel1(walker.Path());
    EXPECT_NE(second, first);
    EXPECT_EQ(second.find("no scan"), std::string::npos) << second;

    std::ofstream(dir.File("bad.txt")) << "360,300\n360;300\n";
    const ToolRun bad = Tool("simulate --walk " + dir.File("bad.txt"));
    EXPECT_EQ(bad.status, 3) << bad.out;
    EXPECT_NE(bad.out.find("line 2: '360;300'"), std::string::npos) << bad.out;
}

} // namespace
