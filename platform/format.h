// printf-style formatting that ignores the process locale.
//
// QCoreApplication sets the whole C locale from the environment on start-up, so plain
// snprintf writes "2437,0000" under a German or French locale. Every number this
// program shows or writes (the panels, the dialogs, the tools' CSV and JSON) uses the
// C locale's notation instead, whatever the user's locale is.
#pragma once

#include <string>

namespace vc {

std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace vc
