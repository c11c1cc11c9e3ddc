// The board check tool as a surveyor runs it: its output and exit status.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "platform/pty.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun Tool(const std::string& args) {
    const std::string cmd =
        std::string(VC_BINARY_DIR) + "/tools/board/vellacorn-board " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 512> buf;
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p))
        r.out.append(buf.data(), n);
    const int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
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
        {"--port /nonexistent/tty info", 2, "Cannot Open Connection To Board."},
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
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("no answer from the board"), std::string::npos) << r.out;
}

} // namespace
