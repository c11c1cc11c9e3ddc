// The tools' command-line layer: what passes as a number, how options take values, and
// the table of exit statuses every --help ends with, against the README's.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/exit_status.h"

namespace {

TEST(CommandLine, NumbersAreWholeTextsWithinTheirRange) {
    struct Case {
        const char* text;
        bool whole;   // passes as a whole number from -10 to 3600
        bool decimal; // passes as a number from -10 to 3600
    } cases[] = {
        {"5", true, true},      {"3600", true, true},   {"-10", true, true},
        {"0.25", false, true},  {"3abc", false, false}, {"1e9", false, false},
        {"1e2", false, false},  {"3601", false, false}, {"-11", false, false},
        {"", false, false},     {" 5", false, false},   {"5 ", false, false},
        {"+5", false, false},   {"nan", false, false},  {"inf", false, false},
        {"0x10", false, false}, {"0,5", false, false},  {"99999999999999999999", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vc::ParseWholeNumber(c.text, -10, 3600).has_value(), c.whole);
        EXPECT_EQ(vc::ParseDecimalNumber(c.text, -10, 3600).has_value(), c.decimal);
    }
    EXPECT_EQ(vc::ParseWholeNumber("4294967295", 0, UINT32_MAX), 4294967295);
    EXPECT_DOUBLE_EQ(*vc::ParseDecimalNumber("0.125", 0, 1), 0.125);
}

// Walks a command line as the tools do: options with their values (attached or not),
// everything else as operands.
struct Walked {
    std::vector<std::string> operands;
    std::string value;
    int64_t number = -1;
    std::string problem; // what UsageError would say, empty when the line is right
};

Walked Walk(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("tool")};
    for (std::string& a : args)
        argv.push_back(a.data());
    vc::ToolCommandLine cl("tool", "Usage: tool [--name V] [--count N] [--flag] FILE\n", "",
                           int(argv.size()), argv.data());
    Walked w;
    while (!cl.AtEnd() && !cl.Failed()) {
        const std::string a = cl.Next();
        if (cl.IsOption() && a == "--name")
            cl.Value(a, w.value);
        else if (cl.IsOption() && a == "--count")
            cl.WholeNumber(a, 1, 9, w.number);
        else if (cl.IsOption() && a == "--flag")
            continue;
        else if (cl.FileOperand(a, "the output"))
            w.operands.push_back(a);
    }
    ::testing::internal::CaptureStderr();
    if (cl.Failed())
        cl.UsageError();
    w.problem = ::testing::internal::GetCapturedStderr();
    return w;
}

TEST(CommandLine, OptionsOperandsAndTheirProblems) {
    Walked w = Walk({"--name", "a b", "--count=3", "out.mpj"});
    EXPECT_EQ(w.value, "a b");
    EXPECT_EQ(w.number, 3);
    EXPECT_EQ(w.operands, std::vector<std::string>{"out.mpj"});
    EXPECT_EQ(w.problem, "");

    // After "--" nothing is an option: a file may start with '-'; a lone "-" is a name.
    w = Walk({"--flag", "--", "--help", "-"});
    EXPECT_EQ(w.operands, (std::vector<std::string>{"--help", "-"}));
    EXPECT_EQ(w.problem, "");

    struct Case {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"--count", "3abc"}, "tool: --count '3abc': a whole number from 1 to 9\n"},
        {{"--count"}, "tool: option --count needs a value\n"},
        {{"--flag=yes"}, "tool: option --flag takes no value\n"},
        {{"out", "--flag=yes"}, "tool: option --flag takes no value\n"},
        {{"--frob"}, "tool: unknown option '--frob'\n"},
        {{"--", ""}, "tool: the output is an empty name\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(Walk(c.args).problem, std::string(c.problem) + "Try 'tool --help'.\n");
    }
}

// A subcommand whose parser takes argc and argv starts where the walk stopped.
TEST(CommandLine, ASubcommandMayTakeTheRestAsArgv) {
    char* argv[] = {const_cast<char*>("tool"), const_cast<char*>("--timeout=3"),
                    const_cast<char*>("record"), const_cast<char*>("--port"),
                    const_cast<char*>("/dev/ttyUSB0")};
    vc::ToolCommandLine cl("tool", "", "", 5, argv);
    int64_t timeout = 0;
    ASSERT_EQ(cl.Next(), "--timeout");
    ASSERT_TRUE(cl.WholeNumber("--timeout", 1, 9, timeout));
    ASSERT_EQ(cl.Next(), "record");
    EXPECT_EQ(cl.Argc(), 5);
    EXPECT_EQ(cl.Argv(), argv);
    EXPECT_EQ(cl.NextIndex(), 3);
    EXPECT_EQ(cl.Rest(), (std::vector<std::string>{"--port", "/dev/ttyUSB0"}));
    EXPECT_TRUE(cl.AtEnd());
}

// Every program's --help ends with kExitStatusHelp and the README documents the same
// statuses: each line of the one is the start of a row of the other.
TEST(ExitStatus, TheHelpTableAndTheReadmeAgree) {
    std::ifstream file(std::string(VC_SOURCE_DIR) + "/README.md");
    std::stringstream readme;
    readme << file.rdbuf();
    const std::string text = readme.str();
    const size_t section = text.find("## Exit statuses");
    ASSERT_NE(section, std::string::npos);
    const std::string table = text.substr(section, text.find("\n## ", section + 1) - section);

    std::stringstream help(vc::kExitStatusHelp);
    std::string line;
    std::getline(help, line);
    EXPECT_EQ(line, "Exit status:");
    int rows = 0;
    for (int status = vc::kExitOk; std::getline(help, line); ++status, ++rows) {
        SCOPED_TRACE(line);
        ASSERT_EQ(line.rfind("  " + std::to_string(status) + "  ", 0), 0u);
        const std::string meaning = line.substr(5);
        EXPECT_NE(table.find("| " + std::to_string(status) + " | " + meaning), std::string::npos)
            << table;
    }
    EXPECT_EQ(rows, vc::kExitNoBoard + 1);
    EXPECT_EQ(table.find("| " + std::to_string(rows) + " |"), std::string::npos)
        << "the README lists a status the programs do not";
}

} // namespace
