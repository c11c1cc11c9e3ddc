// How every side file of our own is read and written: a few lines of text, the first
// "<tag> <version>", then "key value" lines; lines starting with '#', blank lines and
// keys a reader does not know are skipped, so a later version can add keys that an
// older program passes over.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/format.h"

namespace vc::analysis {

// Calls line(key, value), which returns an Error, for each meaningful line after the tag
// line; the tag line must be "<tag> 1". The first problem is returned, its text saying
// what is wrong ("line 4: ..." for a line's own).
template <class Fn>
Error EachSideFileLine(std::string_view text, std::string_view tag, size_t maxSize, Fn line) {
    if (text.size() > maxSize)
        return Error::Other("it is larger than " + std::to_string(maxSize) + " bytes");
    bool tagged = false;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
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
                return Error::Other("it does not start with '" + std::string(tag) + "'");
            if (value != "1")
                return Error::Other("it is of version '" + std::string(value) +
                                    "', this program reads 1");
            tagged = true;
            continue;
        }
        if (Error err = line(key, value))
            return Error::Other("line " + std::to_string(number) + ": " + Describe(err));
    }
    return tagged ? Error() : Error::Other("it is empty");
}

// Reads a side file of at most maxSize bytes. A missing one is no error: missing is set
// and text left empty. A folder, a pipe or a device under the name is refused without
// waiting on it ("... cannot be used: ..."), as is a file larger than maxSize. The
// error carries the system's number when the system refused the read.
Error ReadSideFileText(const std::string& path, size_t maxSize, std::string& text, bool& missing);
// Whether a side file that could not be read was refused (damaged, too large, a folder
// or a pipe: the user must mend it) rather than unreadable (no permission, an I/O error).
bool SideFileRefused(const Error& error);
// Writes a side file by rename, so a reader never meets half of one.
Error WriteSideFileText(const std::string& path, std::string_view text);

} // namespace vc::analysis
