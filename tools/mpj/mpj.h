// vellacorn-mpj: packs floor-plan images into projection files the collector loads,
// and takes projection files apart again. Each command returns what went wrong (nothing
// on success); no command leaves a half-written output or touches its input.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

class QImage;

namespace vc::mpj {

// What a command ended with: an exit status of platform/exit_status.h and, unless it
// succeeded, the text to show the user.
struct Outcome {
    int status = 0;
    std::string error;
    bool Ok() const { return status == 0; }
};

// Called with a short label and a fraction done (0..1) during long work.
using ProgressFn = std::function<void(const char* what, double fraction)>;

Outcome PackImage(const QImage& image, const std::string& outPath, std::ostream& report,
                  const ProgressFn& progress = {});
Outcome Pack(const std::string& imagePath, const std::string& outPath, std::ostream& report,
             const ProgressFn& progress = {});
Outcome Unpack(const std::string& mpjPath, const std::string& outPath, std::ostream& report,
               const ProgressFn& progress = {});
Outcome Info(const std::string& mpjPath, std::ostream& report);

// The command line: returns the process exit status.
int Main(int argc, char** argv);

} // namespace vc::mpj
