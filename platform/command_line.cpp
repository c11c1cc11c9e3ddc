/*
 * Parses numbers and walks a tool's arguments, keeping a cursor into a copy of the arguments,
 * whether "--" has ended the options, and any "=value" split off the last long option. Next moves
 * the cursor and sets the state that Value, WholeNumber, DecimalNumber, Point and FileOperand
 * read, so each of those belongs right after the Next that returned its option or operand.
 * Problems are noted by Refuse, which keeps the first, and printed later by UsageError. Answered
 * scans the arguments on its own, before any walking.
 */
#include "platform/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/exit_status.h"

namespace vc {

std::optional<int64_t> ParseWholeNumber(std::string_view text, int64_t min, int64_t max) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes a leading '-' but no '+' or blank, reports overflow as an error, and stop
    // != end refuses trailing text. For "12" with the range 0 to 10, the parse succeeds and the
    // range test returns nullopt.
    if (text.empty() || error != std::errc() || stop != end || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> ParseDecimalNumber(std::string_view text, double min, double max) {
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars reads the C locale's notation; "inf" and "nan" are no measure of anything.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) ||
        value < min || value > max)
        return std::nullopt;
    return value;
}

std::string PrintableText(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    for (unsigned char c : text) {
        // Any other byte becomes four characters from its two nibbles: a newline, 0x0a, gives
        // \x0a. The backslash is escaped too, so an input "\x41" cannot pass for an escaped byte.
        if (c >= 0x20 && c < 0x7f && c != '\\')
            shown += char(c);
        else
            shown += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
    return shown;
}

bool LooksLikeOption(std::string_view text) {
    return text.size() > 1 && text[0] == '-';
}

ToolCommandLine::ToolCommandLine(const char* program, const char* usage, const char* help, int argc,
                                 char** argv, int first)
    : program_(program), usage_(usage), help_(help), argc_(argc), argv_(argv), first_(first) {
    for (int i = first; i < argc; ++i)
        args_.emplace_back(argv[i]);
}

std::optional<int> ToolCommandLine::Answered(int (*printVersion)(const char*)) const {
    // This scan ignores Next's cursor and stops at "--", so a file named --help given after "--"
    // is not taken for a request for help.
    for (const std::string& a : args_) {
        if (a == "--")
            break;
        if (a == "--help" || a == "-h")
            return Help();
        if (a == "--version" && printVersion)
            return printVersion(program_);
    }
    return std::nullopt;
}

bool ToolCommandLine::AtEnd() {
    // A lone trailing "--" counts as the end, since nothing follows it. A value still attached
    // here was never taken by Value, so its option takes none; clearing it keeps a second call
    // from noting it again.
    const bool end = next_ >= args_.size() ||
                     (!optionsEnded_ && next_ + 1 == args_.size() && args_[next_] == "--");
    if (end && attached_) {
        Refuse("option " + lastOption_ + " takes no value");
        attached_.reset();
    }
    return end;
}

std::string ToolCommandLine::Next() {
    // A value left attached from the previous option means that option never asked for one.
    if (attached_)
        Refuse("option " + lastOption_ + " takes no value");
    attached_.reset();
    // Only the first "--" ends the options; a later "--" is returned as an operand.
    if (!optionsEnded_ && next_ < args_.size() && args_[next_] == "--") {
        optionsEnded_ = true;
        ++next_;
    }
    if (next_ >= args_.size()) {
        lastIsOption_ = false;
        return {};
    }
    std::string a = args_[next_++];
    lastIsOption_ = !optionsEnded_ && LooksLikeOption(a);
    // Only "--" prefixed options are split at '=': "--timeout=5" gives "--timeout" with "5" kept,
    // while "-t=5" is returned whole.
    if (lastIsOption_ && a.rfind("--", 0) == 0) {
        if (const size_t eq = a.find('='); eq != std::string::npos) {
            attached_ = a.substr(eq + 1);
            a.resize(eq);
        }
    }
    lastOption_ = lastIsOption_ ? a : std::string();
    return a;
}

std::vector<std::string> ToolCommandLine::Rest() {
    // The remaining arguments are copied and the cursor moved to the end, so AtEnd is then true.
    std::vector<std::string> rest(args_.begin() + std::ptrdiff_t(next_), args_.end());
    next_ = args_.size();
    return rest;
}

bool ToolCommandLine::Value(const std::string& option, std::string& out) {
    if (attached_) {
        out = *attached_;
        attached_.reset();
        return true;
    }
    if (next_ >= args_.size())
        return Refuse("option " + option + " needs a value");
    // The next argument is taken whatever it looks like, so "--offset -3" gives "-3".
    out = args_[next_++];
    return true;
}

bool ToolCommandLine::WholeNumber(const std::string& option, int64_t min, int64_t max,
                                  int64_t& out) {
    std::string text;
    if (!Value(option, text))
        return false;
    const auto n = ParseWholeNumber(text, min, max);
    if (!n)
        return Refuse(option + " '" + text + "': a whole number from " + std::to_string(min) +
                      " to " + std::to_string(max));
    out = *n;
    return true;
}

bool ToolCommandLine::DecimalNumber(const std::string& option, double min, double max,
                                    double& out) {
    std::string text;
    if (!Value(option, text))
        return false;
    const auto n = ParseDecimalNumber(text, min, max);
    if (!n) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", min, max);
        return Refuse(option + " '" + text + "': a number from " + range);
    }
    out = *n;
    return true;
}

bool ToolCommandLine::Point(const std::string& option, double& x, double& y) {
    std::string text;
    if (!Value(option, text))
        return false;
    // The text is split at the first comma. Without one, substr(0, npos) is the whole text and py
    // stays nullopt, so "640" is refused. "1,2,3" fails too, because "2,3" has trailing text.
    const size_t comma = text.find(',');
    constexpr double kFar = 1e9; // plan pixels are signed 32-bit
    const auto px = ParseDecimalNumber(std::string_view(text).substr(0, comma), -kFar, kFar);
    const auto py = comma == std::string::npos
                        ? std::nullopt
                        : ParseDecimalNumber(std::string_view(text).substr(comma + 1), -kFar, kFar);
    if (!px || !py)
        return Refuse(option + " '" + text + "': a plan position X,Y in pixels, e.g. 640,400");
    x = *px;
    y = *py;
    return true;
}

bool ToolCommandLine::FileOperand(const std::string& argument, const std::string& what) {
    // IsOption describes what Next returned last, so this holds only when argument is that value.
    if (IsOption())
        return Refuse("unknown option '" + argument + "'");
    if (!optionsEnded_ && LooksLikeOption(argument))
        return Refuse(what + " '" + argument + "' looks like an option; to mean a file, write ./" +
                      argument);
    if (argument.empty())
        return Refuse(what + " is an empty name");
    return true;
}

bool ToolCommandLine::Refuse(const std::string& problem) {
    // Returning false lets a caller write return Refuse(...).
    if (problem_.empty())
        problem_ = problem;
    return false;
}

int ToolCommandLine::UsageError(const std::string& problem) const {
    // The collector's own command line words its errors the same way.
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program_,
                 (problem.empty() ? problem_ : problem).c_str(), program_);
    return kExitUsage;
}

int ToolCommandLine::Fail(int status, const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", program_, text.c_str());
    return status;
}

int ToolCommandLine::Help() const {
    // An empty help text adds no blank line before the exit statuses.
    std::printf("%s\n%s%s%s", usage_, help_, *help_ ? "\n" : "", kExitStatusHelp);
    return kExitOk;
}

} // namespace vc
