// vellacorn-coverage area: shows, sets and clears a plan's survey area
// (PLAN.mpj.area).
#pragma once

#include <map>
#include <string>

#include "platform/command_line.h"

namespace vc::coverage {

// options: --outline, --exclude and --clear as given. Returns the exit status after
// telling the user.
int AreaCommand(const ToolCommandLine& cl, const std::string& planPath,
                const std::map<std::string, std::string>& options);

} // namespace vc::coverage
