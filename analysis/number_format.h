// Numbers in files and on pictures are written the same whatever the user's locale
// (a report made on a German desktop must still say -67.5, not -67,5).
#pragma once

#include <string>

namespace vc::analysis {

// Fixed notation with the given number of decimals, '.' as the separator.
std::string FormatFixed(double value, int decimals);
// Shortest text that reads back to the same double.
std::string FormatShortest(double value);
// Parses a whole string as a number ("12.5", "-3"); false on anything else.
bool ParseNumber(std::string_view text, double& out);

} // namespace vc::analysis
