#include "platform/format.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace vc {

std::string FormatC(const char* format, ...) {
    // The C locale for this thread only, for the length of one call: other threads and
    // the rest of the program keep theirs.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (length >= 0 && size_t(length) < sizeof small) {
        out.assign(small, size_t(length));
    } else if (length > 0) {
        out.resize(size_t(length));
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    if (previous)
        uselocale(previous);
    return out;
}

std::string_view TrimLine(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace vc
