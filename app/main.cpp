// vellacorn-collector: the radio site-survey collector.
#include "app/app.h"

int main(int argc, char** argv) {
    return vc::RunCollector(argc, argv);
}
