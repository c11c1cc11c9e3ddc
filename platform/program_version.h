// The --version line of the command-line tools: "<program> (VellacornCollector) <version>",
// the form help2man and package checks read the program name and version from.
#pragma once

#include <cstdio>

#ifndef VC_VERSION
#error "VC_VERSION is defined for every installed program by vc_install_program()"
#endif

namespace vc {

inline int PrintVersion(const char* program) {
    std::printf("%s (VellacornCollector) %s\n", program, VC_VERSION);
    return 0;
}

} // namespace vc
