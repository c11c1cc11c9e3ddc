// vellacorn-mpj: packs floor-plan images into projection files the collector loads,
// and takes projection files apart again (site/plan_pack.h does the work).
#pragma once

#include <ostream>
#include <string>

#include "site/plan_pack.h"

namespace vc::mpj {

// Reads the image (PNG, JPEG, BMP) at imagePath and packs it.
Outcome Pack(const std::string& imagePath, const std::string& outPath, std::ostream& report,
             const ProgressFn& progress = {});

// The command line: returns the process exit status. `printVersion` answers --version
// (PrintVersion of the installed program).
int Main(int argc, char** argv, int (*printVersion)(const char*) = nullptr);

} // namespace vc::mpj
