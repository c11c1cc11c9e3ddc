// Repaints of the site view against the number of logged points in view. The view
// repaints after every tenth report of a scan, about 30 times a second: such a progress
// repaint must not grow with the points (under 1 ms with 100,000 in view). Drawing the
// points afresh (after a new point, a scroll or a zoom) grows linearly; it is measured
// against the plain painter drawing of the same points, and the ratio is printed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <vector>

#include "bench/support/bench_survey.h"
#include "board/board.h"
#include "platform/bytes.h"
#include "site/bitmap_file.h"
#include "site/compress_writer.h"
#include "site/projection.h"
#include "site/site_plan.h"
#include "survey/rsv_format.h"
#include "view/plain_points.h"
#include "view/site_view.h"

namespace {

using vc::bench::App;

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

// A survey of n one-report scans, points scattered over the window.
std::string WriteSurvey(const QString& dir, int n) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(0, 227);
    std::vector<std::pair<int, int>> at(static_cast<size_t>(n));
    for (auto& p : at)
        p = {pos(rng), pos(rng)};
    return vc::bench::WriteSurvey(dir, at);
}

// What a view is handed: the benchmark's own board, plan geometry and projection.
struct ViewParts {
    vc::CBoard board;
    vc::CSitePlan plan;
    vc::CSiteProjection projection;
};

struct SurveyView {
    QApplication& app = App(); // before the view
    QTemporaryDir dir;
    ViewParts parts;
    vc::CSiteView view{parts.board, parts.plan, parts.projection};
    bool ok = false;
    explicit SurveyView(int points) {
        ok = view.OpenProjectionFile(WriteProjection(dir.path(), 2000, 1500)) &&
             (points == 0 || view.OpenDataFile(WriteSurvey(dir.path(), points), 1));
    }
};

// A repaint while a scan runs: the panels change, the plan area is reused.
void BM_ProgressRepaint(benchmark::State& state) {
    const int points = int(state.range(0));
    SurveyView s(points);
    if (!s.ok) {
        state.SkipWithError("could not set up the view");
        return;
    }
    s.parts.board.scanActive = 1;
    s.parts.board.reportsPerChannel = 1000;
    s.parts.board.scanChannelCount = 1;
    uint16_t report = 0;
    for (auto _ : state) {
        s.parts.board.reportCount = uint16_t(report++ % 1000);
        QImage img = s.view.Render();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_ProgressRepaint)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Drawing every point afresh, and the painter's drawing of the same points (the way the
// view drew them on every repaint before the picture was kept) timed alongside.
void BM_PointsRebuild(benchmark::State& state) {
    const int points = int(state.range(0));
    SurveyView s(points);
    if (!s.ok) {
        state.SkipWithError("could not set up the view");
        return;
    }
    const vc::Rect client = s.view.ClientRect();
    const QImage blank(client.Width(), client.Height(), QImage::Format_RGB32);
    const vc::CSiteData& data = *s.view.siteData;
    const vc::PlanLayer& layer = s.view.Layer();
    for (auto _ : state) {
        QImage img = blank.copy();
        layer.DrawPoints(img, s.parts.plan, client, data);
        benchmark::DoNotOptimize(img.constBits());
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration fast{}, painter{};
    for (int round = 0; round < 5; ++round) {
        QImage a = blank.copy(), b = blank.copy();
        auto t0 = Clock::now();
        layer.DrawPoints(a, s.parts.plan, client, data);
        auto t1 = Clock::now();
        vc::test::PaintPointsPlainly(b, s.parts.plan, client, data);
        auto t2 = Clock::now();
        fast += t1 - t0;
        painter += t2 - t1;
    }
    state.SetComplexityN(points);
    state.counters["points"] = points;
    state.counters["painter_ms"] = std::chrono::duration<double, std::milli>(painter).count() / 5;
    state.counters["x_painter"] =
        double(painter.count()) / double(std::max<int64_t>(fast.count(), 1));
}
BENCHMARK(BM_PointsRebuild)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Opening a plan in the view (projection, bitmap file, plan setup, first paint)
// against opening the projection alone (stream copy, expansion, bitmap written):
// x_projection_open is the view's multiple.
void BM_OpenPlan(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    const std::string path = WriteProjection(dir.path(), 4000, 3000);
    ViewParts parts;
    vc::CSiteView view{parts.board, parts.plan, parts.projection};
    for (auto _ : state) {
        if (!view.OpenProjectionFile(path))
            state.SkipWithError("the plan did not open");
        QImage img = view.Render();
        benchmark::DoNotOptimize(img.constBits());
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration viewOpen{}, projectionOpen{};
    std::clock_t viewCpu = 0, projectionCpu = 0; // both threads; no waiting for the disk
    for (int round = 0; round < 3; ++round) {
        auto t0 = Clock::now();
        const std::clock_t c0 = std::clock();
        view.OpenProjectionFile(path);
        view.Render();
        auto t1 = Clock::now();
        const std::clock_t c1 = std::clock();
        parts.projection.Open(path);
        auto t2 = Clock::now();
        const std::clock_t c2 = std::clock();
        viewOpen += t1 - t0;
        projectionOpen += t2 - t1;
        viewCpu += c1 - c0;
        projectionCpu += c2 - c1;
    }
    state.counters["x_projection_open"] = double(viewOpen.count()) / double(projectionOpen.count());
    state.counters["x_projection_open_cpu"] =
        double(viewCpu) / double(std::max<std::clock_t>(projectionCpu, 1));
}
BENCHMARK(BM_OpenPlan)->Unit(benchmark::kMillisecond);

// The fixed part of a paint: plan, target and panels with no point.
void BM_PaintSiteViewEmpty(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    ViewParts parts;
    vc::CSiteView view(parts.board, parts.plan, parts.projection);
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
