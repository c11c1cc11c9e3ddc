// vellacorn-mpj: packs floor-plan images into projection files the collector loads,
// and takes projection files apart again. Each command returns an empty string on
// success or the text to show the user; no command leaves a half-written output.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

class QImage;

namespace vc::mpj {

// Called with a short label and a fraction done (0..1) during long work.
using ProgressFn = std::function<void(const char* what, double fraction)>;

std::string PackImage(const QImage& image, const std::string& outPath, std::ostream& report,
                      const ProgressFn& progress = {});
std::string Pack(const std::string& imagePath, const std::string& outPath, std::ostream& report,
                 const ProgressFn& progress = {});
std::string Unpack(const std::string& mpjPath, const std::string& outPath, std::ostream& report,
                   const ProgressFn& progress = {});
std::string Info(const std::string& mpjPath, std::ostream& report);

// The command line: returns the process exit code.
int Main(int argc, char** argv);

} // namespace vc::mpj
