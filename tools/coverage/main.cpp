#include <csignal>
#include <cstring>

#include "platform/program_version.h"
#include "tools/coverage/coverage_tool.h"

int main(int argc, char** argv) {
    // A file-size limit then fails the write (EFBIG), which is reported and cleaned up
    // like any other failed write, instead of killing the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return vc::PrintVersion("vellacorn-coverage");
    return vc::coverage::Main(argc, argv);
}
