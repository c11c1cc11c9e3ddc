#include "tools/coverage/coverage_tool.h"

int main(int argc, char** argv) {
    return vc::coverage::Main(argc, argv);
}
