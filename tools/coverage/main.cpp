#include <cstring>

#include "platform/program_version.h"
#include "tools/coverage/coverage_tool.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return vc::PrintVersion("vellacorn-coverage");
    return vc::coverage::Main(argc, argv);
}
