// The coverage window: the whole plan with the coverage layer, zoom and drag, channel
// and statistic pickers, a threshold slider, the readings of the point under the
// mouse, and live following of a survey the collector is still writing.
#pragma once

#include "tools/coverage/coverage_tool.h"

namespace vc::coverage {

// Runs the window until it is closed; returns the exit status.
int RunWindow(Job& job, int& argc, char** argv);

} // namespace vc::coverage
