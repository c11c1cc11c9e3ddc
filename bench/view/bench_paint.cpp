// A full repaint of the site view against the number of logged points. A day's survey
// holds thousands of points and the view repaints after every tenth report of a scan,
// so a paint with 10,000 points must stay well under one 60 Hz frame (16.7 ms) and grow
// linearly with the points.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <fstream>
#include <random>
#include <vector>

#include "platform/bytes.h"
#include "site/bitmap_file.h"
#include "site/compress_writer.h"
#include "site/site_plan.h"
#include "survey/rsv_format.h"
#include "view/site_view.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::string WriteProjection(const QString& dir, int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 0xF0);
    for (int y = 0; y < height; y += 40) // a grid of walls
        std::fill_n(rgb.begin() + ptrdiff_t(size_t(y) * size_t(width) * 3), width * 3, 0x20);
    auto bmp = vc::EncodeBitmap24(width, height, rgb.data(), size_t(width) * 3);
    auto stream = vc::CompressStream(bmp);
    auto header =
        vc::EncodeProjectionHeader({uint32_t(width), uint32_t(height), 24, uint32_t(bmp.size())});
    std::string path = (dir + "/bench.mpj").toStdString();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(stream->data()), std::streamsize(stream->size()));
    return path;
}

// A survey of n one-report scans, written in one go, points scattered over the window.
std::string WriteSurvey(const QString& dir, int n) {
    std::vector<uint8_t> bytes(vc::kRsvFirstScanOffset);
    vc::EncodeRsvFileHeader(bytes.data(), 0);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pos(0, 227), power(-1600, -300);
    for (int i = 0; i < n; ++i) {
        vc::RsvScanHeader h;
        h.month = 3, h.day = 5, h.year = 27;
        h.x = uint16_t(pos(rng));
        h.y = uint16_t(pos(rng));
        h.reportsPerChannel = 1;
        h.channelCount = 1;
        uint8_t block[vc::kRsvScanHeaderSize + vc::kRsvReportRecordSize] = {};
        h.Encode(block);
        vc::PutLe32(block + vc::kRsvScanHeaderSize, 48240);
        vc::Report report;
        report.totalPower = int16_t(power(rng));
        report.EncodeInto(block + vc::kRsvScanHeaderSize + vc::kRsvRecordReportAt);
        bytes.insert(bytes.end(), std::begin(block), std::end(block));
    }
    std::string path = (dir + "/survey-" + QString::number(n) + ".rsv").toStdString();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

void BM_PaintSiteView(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    const int points = int(state.range(0));
    vc::CSiteView view(vc::TheBoard());
    if (!view.OpenProjectionFile(WriteProjection(dir.path(), 2000, 1500)) ||
        !view.OpenDataFile(WriteSurvey(dir.path(), points), 1)) {
        state.SkipWithError("could not set up the view");
        return;
    }
    for (auto _ : state) {
        QImage img = view.Render();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetComplexityN(points);
    state.counters["points"] = points;
}
BENCHMARK(BM_PaintSiteView)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The fixed part of a paint: plan, target and panels with no point.
void BM_PaintSiteViewEmpty(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    vc::CSiteView view(vc::TheBoard());
    if (!view.OpenProjectionFile(WriteProjection(dir.path(), 2000, 1500))) {
        state.SkipWithError("could not set up the view");
        return;
    }
    for (auto _ : state) {
        QImage img = view.Render();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_PaintSiteViewEmpty)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
