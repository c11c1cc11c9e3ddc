#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "support/tool_run.h"
#include "survey/survey_fixtures.h"

namespace vc {
namespace {

// Through the shell, which can set limits first (ulimit -v).
using test::ToolRun;

ToolRun Tool(const std::string& args, const std::string& limits = "") {
    return test::RunTool(VC_RSV_TOOL, args, limits);
}

TEST(RsvTool, InfoAndDumpOfAHandBuiltSurvey) {
    test::TempFolder dir;
    std::vector<uint8_t> v = test::FileStart();
    test::AppendScanHeader(v, 300, 200, 2, 2, 0);
    test::AppendRecord(v, 48240, 0, -900, -1000);
    test::AppendRecord(v, 48240, 1, -400, -1100);
    test::AppendRecord(v, 116100, 0, -1200, 0);
    test::AppendRecord(v, 116100, 1, -2000, 0);
    test::AppendScanHeader(v, 7, 8, 1, 1, 1);
    test::AppendRecord(v, 12345, 0, -100, -17);
    const std::string file = dir.File("s.rsv");
    test::WriteBytes(file, v);

    ToolRun info = Tool("info " + file);
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Scans:     2 (1 live, 1 deleted)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Channels:  1, 161, code 12345"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("2007-03-05 09:07:02 to 2007-03-05 09:07:02"), std::string::npos);
    EXPECT_NE(info.out.find(std::to_string(v.size()) + " bytes"), std::string::npos);

    ToolRun csv = Tool("dump " + file + " --format csv");
    EXPECT_EQ(csv.status, 0);
    EXPECT_NE(
        csv.out.find("0,33,2007-03-05 09:07:02,300,200,0,2,4,2,48240,1,-25,-62,116100,161,-75,"
                     "-125\n"),
        std::string::npos)
        << csv.out;
    EXPECT_NE(csv.out.find(",7,8,1,1,1,1,12345,0,-6,-1\n"), std::string::npos) << csv.out;

    ToolRun json = Tool("dump " + file + " --format json");
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"deleted\": true"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("{\"code\": 116100, \"channel\": 161, \"max_total_dbm\": -75, "
                            "\"max_range_dbm\": -125}"),
              std::string::npos)
        << json.out;

    // Damaged: the data is shown, and the status says so.
    v.resize(v.size() - 10);
    test::WriteBytes(file, v);
    ToolRun torn = Tool("info " + file);
    EXPECT_EQ(torn.status, 3);
    EXPECT_NE(torn.out.find("is damaged: the last scan"), std::string::npos) << torn.out;

    // Refused and missing files, and bad usage.
    test::WriteBytes(file, {'h', 'e', 'l', 'l', 'o'});
    ToolRun refused = Tool("dump " + file + " --format csv");
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.out.find("shorter than the 25-byte file header"), std::string::npos);
    EXPECT_EQ(refused.out.find("["), std::string::npos) << refused.out;
    EXPECT_EQ(Tool("info " + dir.File("none.rsv")).status, 1);
    EXPECT_EQ(Tool("dump " + file + " --format xml").status, 2);
    EXPECT_EQ(Tool("info").status, 2);
    const ToolRun help = Tool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status:\n  0  success"), std::string::npos) << help.out;
}

// A pipe or a device named as the survey is refused at once instead of waiting in open().
TEST(RsvTool, AChannelThatNeverReportedIsNotListed) {
    // A repaired scan: the second channel's reports never came, and the repair could
    // only fill its block with placeholders that carry no channel code.
    test::TempFolder dir;
    std::vector<uint8_t> v = test::FileStart();
    test::AppendScanHeader(v, 300, 200, 1, 2, 0);
    test::AppendRecord(v, 48740, 0, -900);
    test::AppendRecord(v, 0, 0, kPowerFloor);
    const std::string file = dir.File("repaired.rsv");
    test::WriteBytes(file, v);
    ToolRun info = Tool("info " + file);
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Channels:  6\n"), std::string::npos) << info.out;
}

TEST(RsvTool, RefusesWhatIsNotAFile) {
    test::TempFolder dir;
    const std::string fifo = dir.File("pipe.rsv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& args : {"info " + fifo, "dump " + fifo + " --format json"}) {
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_NE(r.out.find("not a regular file"), std::string::npos) << r.out;
    }
}

// What scan headers announce costs nothing until it is read: 100,000 headers of 255
// channels without reports (4.5 MB) once took 310 MB; now memory is the same for any file.
TEST(RsvTool, MemoryDoesNotFollowWhatHeadersAnnounce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#endif
    test::TempFolder dir;
    auto write = [&](const std::string& name, int scans) {
        std::vector<uint8_t> v = test::FileStart();
        for (int i = 0; i < scans; ++i)
            test::AppendScanHeader(v, 1, 2, 0, 255, 0);
        test::WriteBytes(dir.File(name), v);
        return dir.File(name);
    };
    const std::string limit = "ulimit -v 40000; ";
    const ToolRun info = Tool("info " + write("big.rsv", 100000), limit);
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Scans:     100000 (100000 live, 0 deleted)"), std::string::npos)
        << info.out;
    // Dumps print every announced channel, so a smaller file (once 61 MB) shows it.
    const std::string file = write("small.rsv", 20000);
    EXPECT_EQ(Tool("dump " + file + " --format csv > /dev/null", limit).status, 0);
    EXPECT_EQ(Tool("dump " + file + " --format json > /dev/null", limit).status, 0);
}

} // namespace
} // namespace vc
