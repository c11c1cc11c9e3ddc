#include "analysis/number_format.h"

#include <charconv>
#include <cmath>

#include "board/report.h"

namespace vc::analysis {

std::string FormatFixed(double value, int decimals) {
    char buf[64];
    if (!std::isfinite(value))
        return "0";
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-')
        s.erase(0, 1); // "-0.0" reads as a sign error in a table
    return s;
}

std::string FormatDbm(double dbm) {
    if (!std::isfinite(dbm) || std::fabs(dbm) > 1e6)
        return "0";
    // In sixteenths first: a figure made of the board's sixteenths (a median between two
    // of them) then falls exactly as the collector's own division does.
    return std::to_string(WholeDbm(int(std::trunc(dbm * 16))));
}

std::string FormatShortest(double value) {
    char buf[64];
    if (!std::isfinite(value))
        return "0";
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

bool ParseNumber(std::string_view text, double& out) {
    if (text.empty())
        return false;
    const char* first = text.data();
    if (*first == '+')
        ++first;
    auto r = std::from_chars(first, text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(out);
}

} // namespace vc::analysis
