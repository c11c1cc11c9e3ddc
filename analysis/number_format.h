// Numbers in files and on pictures are written the same whatever the user's locale
// (a report made on a German desktop must still say -67.5, not -67,5).
#pragma once

#include <string>

namespace vc::analysis {

// Fixed notation with the given number of decimals, '.' as the separator.
std::string FormatFixed(double value, int decimals);
// A power as users read it everywhere: whole dBm, cut toward zero, as the collector
// shows a maximum (WholeDbm), so the same reading never reads two ways (-76.7 is -76).
std::string FormatDbm(double dbm);
// Shortest text that reads back to the same double.
std::string FormatShortest(double value);
// Parses a whole string as a number ("12.5", "-3"); false on anything else.
bool ParseNumber(std::string_view text, double& out);

} // namespace vc::analysis
