// Projection files in and out, as vellacorn-mpj and the sample plan's maker both need
// them: packing a plan picture, expanding one again, describing one. Each command
// returns what went wrong (nothing on success); none leaves a half-written output or
// touches its input. Nothing here needs an image library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/error.h"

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
// Fills rgb with count rows of the picture from row top down (top row first), 3 bytes
// per pixel (red, green, blue), width * 3 bytes per row with no padding.
using RowSource = std::function<Error(int32_t top, int32_t count, uint8_t* rgb)>;
// Packs a picture read a band of rows at a time, as many times as the work needs (to
// count its bytes, to encode them), so that memory does not grow with the plan: any
// size the format holds packs. The same bytes as PackBitmap of the whole picture.
Outcome PackRows(int32_t width, int32_t height, const RowSource& rows, const std::string& outPath,
                 std::ostream& report, const ProgressFn& progress = {});
// A plan drawn or read as a QImage. A template, so that this header needs no Qt Gui:
// only programs that hold images instantiate it.
template <class Image>
Outcome PackImage(const Image& image, const std::string& outPath, std::ostream& report,
                  const ProgressFn& progress = {}) {
    const Image rgb = image.convertToFormat(Image::Format_RGB888);
    return PackBitmap(rgb.width(), rgb.height(), rgb.constBits(), size_t(rgb.bytesPerLine()),
                      outPath, report, progress);
}
Outcome Unpack(const std::string& mpjPath, const std::string& outPath, std::ostream& report,
               const ProgressFn& progress = {});
Outcome Info(const std::string& mpjPath, std::ostream& report);

// Opens the image a plan is packed from, refusing what is not a file or is the output.
Outcome OpenPackInput(const std::string& imagePath, const std::string& outPath, InputFile& in);
Outcome Failure(int status, std::string text);

} // namespace vc::mpj
