// The command line of the tools: one way to read options and numbers, one form of usage
// error ("PROGRAM: problem" and where to find help, status 2), and --help and --version
// answered the same everywhere. A program walks its arguments with Next(); an option
// takes its value from the next argument or after '=' (--timeout=5); "--" ends the
// options, so a file whose name starts with '-' can still be given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vc {

// The whole text as a number within [min, max]: no leading blanks or '+', no trailing
// text, no exponent for whole numbers; decimals take a decimal point whatever the locale
// and are finite. Anything else is nullopt, so "3abc", "1e9" or "" never pass as numbers.
std::optional<int64_t> ParseWholeNumber(std::string_view text, int64_t min, int64_t max);
std::optional<double> ParseDecimalNumber(std::string_view text, double min, double max);

// Text from outside (a board's firmware version, a line of a file) as a terminal may
// show it: printable ASCII as it is, every other byte, and the backslash, as \xNN, so
// that no escape sequence or carriage return in it steers the terminal.
std::string PrintableText(std::string_view text);

// What an operand naming a file must not look like: an option ("-x", "--help"). A lone
// "-" is no option.
bool LooksLikeOption(std::string_view text);

class ToolCommandLine {
public:
    // `usage`: the usage lines ("Usage: ...\n  or:  ...\n"); `help`: what --help shows
    // after them, before the table of exit statuses.
    ToolCommandLine(const char* program, const char* usage, const char* help, int argc, char** argv,
                    int first = 1);

    const char* Program() const { return program_; }

    // With --help (-h) or --version among the options: prints the answer and returns the
    // status to exit with (0). `printVersion` is PrintVersion (platform/program_version.h)
    // for an installed program; without it --version is no option of the program.
    std::optional<int> Answered(int (*printVersion)(const char*)) const;

    // True when every argument has been walked (a value given to an option that takes
    // none is then noted as a problem).
    bool AtEnd();
    // The next argument. For "--name=value" it is "--name", and the value is kept for
    // Value(); after "--" IsOption() is false for everything.
    std::string Next();
    // Whether the argument Next() returned last is an option.
    bool IsOption() const { return lastIsOption_; }
    // The arguments not yet walked (for a subcommand that parses its own).
    std::vector<std::string> Rest();
    // The command line as given, and the index in it of the next argument to walk: for
    // a subcommand whose parser still takes argc and argv.
    int Argc() const { return argc_; }
    char** Argv() const { return argv_; }
    int NextIndex() const { return first_ + int(next_); }

    // The value of the option just returned by Next(). False, with the problem noted,
    // when there is none.
    bool Value(const std::string& option, std::string& out);
    bool WholeNumber(const std::string& option, int64_t min, int64_t max, int64_t& out);
    bool DecimalNumber(const std::string& option, double min, double max, double& out);
    // A plan position "X,Y" in plan pixels.
    bool Point(const std::string& option, double& x, double& y);
    // A file operand: refused when it looks like an option (an option misspelt, or a
    // name that would be taken for one by other programs) unless it comes after "--".
    bool FileOperand(const std::string& argument, const std::string& what);

    // Notes a problem with the command line; the first one noted is the one told.
    bool Refuse(const std::string& problem);
    bool Failed() const { return !problem_.empty(); }

    // Prints the problem given (or the first noted) as a usage error; returns 2.
    int UsageError(const std::string& problem = {}) const;
    // "PROGRAM: text" on standard error; returns status.
    int Fail(int status, const std::string& text) const;
    int Help() const;

private:
    const char* program_;
    const char* usage_;
    const char* help_;
    int argc_;
    char** argv_;
    int first_;
    std::vector<std::string> args_;
    size_t next_ = 0;
    bool optionsEnded_ = false;
    bool lastIsOption_ = false;
    std::optional<std::string> attached_; // the "=value" of the last option
    std::string lastOption_;
    std::string problem_;
};

} // namespace vc
