// The board check tool as a surveyor runs it: its output and exit status.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board/report.h"
#include "link/frame.h"
#include "platform/pty.h"
#include "support/tool_run.h"

namespace {

using vc::test::ToolRun;

ToolRun Tool(const std::string& args) {
    return vc::test::RunTool(std::string(VC_BINARY_DIR) + "/tools/board/vellacorn-board", args);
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

} // namespace
