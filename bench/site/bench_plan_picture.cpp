// Memory of reading a large plan for the coverage tools: an 8000 x 6000 plan (48 million
// pixels, 144 MB as a bitmap, past the image reader's 128 MB) read as its picture of at
// most 4096 pixels a side. Target: the peak resident memory of the read stays below
// 128 MB (the picture itself is 48 MB; the plan is never held whole). Reported as
// peak_MB, with the time per read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/temp_folder.h"
#include "site/bitmap_file.h"
#include "site/compress_writer.h"
#include "site/plan_picture.h"

namespace {

constexpr int32_t kW = 8000, kH = 6000;

// Resets the peak and returns it afterwards, in MB (Linux: VmHWM).
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

const std::string& BigPlan() {
    static vc::TempFolder dir{"vc-bench"};
    static const std::string path = [] {
        // Grey rooms on white, so the stream is a plan's, not noise.
        std::vector<uint8_t> rgb(size_t(kW) * kH * 3, 0xFF);
        for (int32_t y = 0; y < kH; y += 50)
            std::fill_n(rgb.begin() + ptrdiff_t(size_t(y) * kW * 3), kW * 3, uint8_t(0x40));
        const auto bmp = vc::EncodeBitmap24(kW, kH, rgb.data(), size_t(kW) * 3);
        rgb = {};
        const auto stream = vc::CompressStream(bmp);
        const std::string p = dir / "big.mpj";
        std::ofstream out(p, std::ios::binary);
        const std::vector<char> header(vc::kProjectionHeaderSize, 0);
        out.write(header.data(), std::streamsize(header.size()));
        out.write(reinterpret_cast<const char*>(stream->data()), std::streamsize(stream->size()));
        return p;
    }();
    return path;
}

void BM_ReadPlanPicture(benchmark::State& state) {
    const std::string& path = BigPlan();
    double peak = 0;
    for (auto _ : state) {
        ResetPeak();
        vc::PlanPicture picture;
        if (!vc::ReadPlanPicture(path, 4096, picture).empty()) {
            state.SkipWithError("the plan did not read");
            return;
        }
        benchmark::DoNotOptimize(picture.pixels.data());
        peak = std::max(peak, PeakMb());
    }
    state.counters["peak_MB"] = peak;
}

} // namespace

BENCHMARK(BM_ReadPlanPicture)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
