// printf-style formatting that ignores the process locale.
//
// QCoreApplication sets the whole C locale from the environment on start-up, so plain
// snprintf writes "2437,0000" under a German or French locale. Every number this
// program shows or writes (the panels, the dialogs, the tools' CSV and JSON) uses the
// C locale's notation instead, whatever the user's locale is.
#pragma once

#include <string>
#include <string_view>

namespace vc {

std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line of one of our text files without the blanks around it (spaces and tabs) and
// without the carriage return a file edited on Windows ends its lines with.
std::string_view TrimLine(std::string_view s);

} // namespace vc
