// What the tools' command lines have in common, run as a user runs them in a folder of
// their own: --help answers and writes nothing, an output that looks like an option is
// refused (a misspelt option must not become a file), "--" lets such a name through.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/exit_status.h"
#include "platform/temp_folder.h"
#include "support/tool_run.h"

namespace {

using vc::test::ToolRun;

// The build and source folders come from compile definitions. kPlan is a real plan read from
// outside the run's folder, so only the tool's own output can appear in that folder.
const std::string kBuild = VC_BINARY_DIR;
const std::string kPlan = std::string(VC_SOURCE_DIR) + "/res/sample/office.mpj";

struct Program {
    const char* name;
    std::string path;
};

// The mpj tools are listed only when built with VC_WITH_MPJ_TOOLS. Without them, the refusal cases
// that name those tools match no program and do not run.
std::vector<Program> Programs() {
    std::vector<Program> programs = {{"vellacorn-board", kBuild + "/tools/board/vellacorn-board"},
                                     {"vellacorn-rsv", kBuild + "/tools/rsv/vellacorn-rsv"}};
#ifdef VC_WITH_MPJ_TOOLS
    programs.push_back({"vellacorn-mpj", kBuild + "/tools/mpj/vellacorn-mpj"});
    programs.push_back({"vellacorn-sample-plan", kBuild + "/res/vellacorn-sample-plan"});
#endif
    return programs;
}

// Lists the name of every entry directly in dir, hidden ones included, because directory_iterator
// leaves out only "." and "..". Any file a run writes therefore shows up here.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// Runs in `dir`; a tool that does not end is stopped (status 124).
ToolRun RunIn(const std::string& dir, const std::string& program, const std::string& args) {
    // The tool runs through the shell after a cd, so a relative output such as -x.mpj would land
    // in the test's own temporary folder.
    return vc::test::RunTool("timeout 60 " + program, args, "cd " + dir + " && ");
}

TEST(ToolCommandLines, HelpAnswersWherever) {
    for (const Program& p : Programs()) {
        // "info --help" checks that help given after a command still answers.
        for (const char* args : {"--help", "-h", "info --help"}) {
            SCOPED_TRACE(std::string(p.name) + " " + args);
            vc::TempFolder dir;
            const ToolRun r = RunIn(dir.Path(), p.path, args);
            EXPECT_EQ(r.status, 0) << r.out;
            // rfind at position 0 only matches at the start, so this checks that the output begins
            // with "Usage: <name> ".
            EXPECT_EQ(r.out.rfind(std::string("Usage: ") + p.name + " ", 0), 0u) << r.out;
            // The help text must end with the shared exit-status text.
            EXPECT_EQ(r.out.substr(r.out.size() - std::string(vc::kExitStatusHelp).size()),
                      vc::kExitStatusHelp);
            EXPECT_TRUE(FilesIn(dir.Path()).empty()) << "--help wrote a file";
        }
    }
}

TEST(ToolCommandLines, OutputsThatLookLikeOptionsAreRefused) {
    struct Case {
        const char* program;
        std::string args;
        int status;
        const char* written; // the one file the run leaves, or nothing
    } cases[] = {
        {"vellacorn-sample-plan", "-x.mpj", 2, nullptr},
        {"vellacorn-sample-plan", "plan.mpj --png", 2, nullptr},
        {"vellacorn-mpj", "unpack " + kPlan + " --plan.bmp", 2, nullptr},
        {"vellacorn-mpj", "unpack " + kPlan + " -- --plan.bmp", 0, "--plan.bmp"},
        {"vellacorn-mpj", "info -v", 2, nullptr},
        {"vellacorn-rsv", "info -", 1, nullptr},
        {"vellacorn-rsv", "info --all", 2, nullptr},
        {"vellacorn-rsv", "dump survey.rsv --format=xml", 2, nullptr},
    };
    for (const Case& c : cases) {
        for (const Program& p : Programs()) {
            // Each case runs only with the program it names.
            if (p.name != std::string(c.program))
                continue;
            SCOPED_TRACE(std::string(p.name) + " " + c.args);
            vc::TempFolder dir;
            const ToolRun r = RunIn(dir.Path(), p.path, c.args);
            EXPECT_EQ(r.status, c.status) << r.out;
            const std::vector<std::string> files = FilesIn(dir.Path());
            if (c.written) {
                // After "--", "--plan.bmp" is taken as the output name, and it is the only file
                // left.
                EXPECT_EQ(files, std::vector<std::string>{c.written});
            } else {
                // The message is streamed only when the expectation fails, that is when files is
                // not empty, so files[0] exists whenever it is read.
                EXPECT_TRUE(files.empty()) << files[0];
            }
            // Only runs refused as usage errors must point the user at --help.
            if (c.status == vc::kExitUsage) {
                EXPECT_NE(r.out.find(std::string("Try '") + p.name + " --help'."),
                          std::string::npos)
                    << r.out;
            }
        }
    }
}

} // namespace
