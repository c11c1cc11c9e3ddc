// The text files of our own (the plan's scale, the survey's plan note, the site): a
// first line "<tag> <version>", then one "key value" a line; blank lines and lines
// starting with '#' are skipped, blanks round keys and values and a Windows line end
// are dropped.
#pragma once

#include <string>
#include <string_view>

#include "platform/format.h"

namespace vc::analysis {

// Calls line(key, value) for each meaningful line after the tag line, which must be
// "<tag> 1"; line returns what is wrong with its line, or empty. Returns what is wrong
// ("line N: ..." for a line), or empty.
template <class Fn>
std::string EachKeyedLine(std::string_view text, std::string_view tag, Fn line) {
    bool tagged = false;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        const std::string_view l = TrimLine(raw);
        if (l.empty() || l.front() == '#')
            continue;
        const size_t space = l.find_first_of(" \t");
        const std::string_view key = l.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view() : TrimLine(l.substr(space));
        if (!tagged) {
            if (key != tag)
                return "it does not start with '" + std::string(tag) + "'";
            if (value != "1")
                return "it is of version '" + std::string(value) + "', this program reads 1";
            tagged = true;
            continue;
        }
        if (std::string err = line(key, value); !err.empty())
            return "line " + std::to_string(number) + ": " + err;
    }
    return tagged ? std::string() : "it is empty";
}

} // namespace vc::analysis
