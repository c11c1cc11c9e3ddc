// The plan of a projection file as a picture at most a few thousand pixels across, for
// maps and reports: a scanned sheet of 20000 x 14000 pixels would take gigabytes whole,
// while a map shows it a few thousand pixels wide. The plan is expanded into an unnamed
// scratch file (no side files are written) and read from there a band of rows at a
// time, each band reduced as it comes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vc {

struct PlanPicture {
    int32_t planWidth = 0, planHeight = 0; // the plan's own size in plan pixels
    int32_t width = 0, height = 0;         // the picture's
    double zoom = 1.0;                     // picture pixels per plan pixel, 1 or less
    std::vector<uint32_t> pixels;          // 0xFFRRGGBB, width per row, top row first
};

// Reads the plan of the projection file at path as a picture whose longer side is at
// most maxSide pixels: the plan itself when it is no larger, else each picture pixel the
// average of the plan pixels it covers. Empty on success, else a sentence naming the
// file and the problem. progress, when given, hears how far the work is (0..1).
std::string ReadPlanPicture(const std::string& path, int32_t maxSide, PlanPicture& out,
                            const std::function<void(double)>& progress = {});

} // namespace vc
