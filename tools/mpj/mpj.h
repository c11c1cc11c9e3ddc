// vellacorn-mpj: packs floor-plan images into projection files the collector loads,
// and takes projection files apart again. Each command returns what went wrong (nothing
// on success); no command leaves a half-written output or touches its input.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

class QImage;

namespace vc {
class InputFile;
}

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

// A plan of width x height pixels, rgb holding rows of 3 bytes per pixel (red, green,
// blue), top row first, rowStride bytes apart.
Outcome PackBitmap(int32_t width, int32_t height, const uint8_t* rgb, size_t rowStride,
                   const std::string& outPath, std::ostream& report,
                   const ProgressFn& progress = {});
Outcome PackImage(const QImage& image, const std::string& outPath, std::ostream& report,
                  const ProgressFn& progress = {});
Outcome Pack(const std::string& imagePath, const std::string& outPath, std::ostream& report,
             const ProgressFn& progress = {});
Outcome Unpack(const std::string& mpjPath, const std::string& outPath, std::ostream& report,
               const ProgressFn& progress = {});
Outcome Info(const std::string& mpjPath, std::ostream& report);

// Opens the image a plan is packed from, refusing what is not a file or is the output.
Outcome OpenPackInput(const std::string& imagePath, const std::string& outPath, InputFile& in);
Outcome Failure(int status, std::string text);

// The command line: returns the process exit status. `printVersion` answers --version
// (PrintVersion of the installed program).
int Main(int argc, char** argv, int (*printVersion)(const char*) = nullptr);

} // namespace vc::mpj
