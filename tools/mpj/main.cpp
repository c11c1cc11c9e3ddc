#include <QCoreApplication>
#include <cstring>

#include "platform/program_version.h"
#include "tools/mpj/mpj.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return vc::PrintVersion("vellacorn-mpj");
    // Image format plugins (JPEG) are found through the application's library paths.
    QCoreApplication app(argc, argv);
    return vc::mpj::Main(argc, argv);
}
