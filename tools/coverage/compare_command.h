// vellacorn-coverage compare: whether the radio changed between two surveys of a plan.
#pragma once

#include <map>
#include <string>

namespace vc {
class ToolCommandLine;
}

namespace vc::coverage {

int RunCompare(const ToolCommandLine& cl, const std::string& before, const std::string& after,
               const std::map<std::string, std::string>& options, int& argc, char** argv);

} // namespace vc::coverage
