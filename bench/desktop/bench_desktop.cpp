// The desktop window's plan area at 1920 x 1080. A progress repaint during a scan (about
// 30 a second) must stay under 1 ms whatever the number of points; drawing plan and
// points afresh (a new point, a pan, a zoom) with 100,000 points on screen under one
// 60 Hz frame (16.7 ms). A 20000 x 14000 plan, once its reduced copies are made, must
// show whole in under 100 ms, and zooming in and out of it must stay under 250 MB of
// memory (the peak resident size is reported as a counter).
//
// The large plan is made up pixel by pixel as it is read, as its bitmap file would give
// it, so that the benchmark needs neither 840 MB of disk nor the minutes to write them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <vector>

#include "bench/support/bench_survey.h"
#include "desktop/plan_pyramid.h"
#include "desktop/plan_view.h"
#include "survey/site_data.h"
#include "view/plan_layer.h"

namespace {

using vc::bench::App;

// A plan of walls every 40 pixels, made up as it is read.
class GridPixels final : public vc::PlanPixels {
public:
    GridPixels(int32_t w, int32_t h) : w_(w), h_(h) {}
    int32_t Width() const override { return w_; }
    int32_t Height() const override { return h_; }
    QImage Region(const vc::Rect& r) const override {
        QImage out(r.Width(), r.Height(), QImage::Format_RGB32);
        for (int y = 0; y < r.Height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            const bool wall = (r.top + y) % 40 == 0;
            for (int x = 0; x < r.Width(); ++x)
                line[x] = wall || (r.left + x) % 40 == 0 ? qRgb(32, 32, 32) : qRgb(240, 240, 240);
        }
        return out;
    }

private:
    int32_t w_, h_;
};

// A survey of n one-report scans over a width x height plan, as a surveyor walks it:
// each point up to 60 plan pixels (1.5 m at 40 pixels a metre) from the one before.
std::string WriteSurvey(const QString& dir, int n, int width, int height) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> step(-60, 60);
    std::vector<std::pair<int, int>> at;
    int x = width / 2, y = height / 2;
    for (int i = 0; i < n; ++i) {
        x = std::clamp(x + step(rng), 0, width - 1);
        y = std::clamp(y + step(rng), 0, height - 1);
        at.emplace_back(x, y);
    }
    return vc::bench::WriteSurvey(dir, at);
}

struct Area {
    Area(int32_t w, int32_t h) : pixels(w, h) {
        pyramid.Build(pixels);
        view.resize(1920, 1080);
        view.SetPlan(&pixels, &pyramid);
    }
    QApplication& app = App();
    GridPixels pixels;
    vc::PlanPyramid pyramid;
    vc::DesktopPlanView view;
    // Where a repaint goes: paintEvent draws into it as into the window's buffer.
    QImage screen{1920, 1080, QImage::Format_RGB32};
    void Repaint() { view.render(&screen); }
    // What the window repaints for a change of the scan's mark: the part it asks for.
    void Repaint(const QRect& part) { view.render(&screen, part.topLeft(), QRegion(part)); }
};

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Plan and points drawn afresh: each iteration moves the plan by a pixel and back.
void BM_RepaintAllPoints(benchmark::State& state) {
    Area area(4000, 3000);
    QTemporaryDir dir;
    const int n = int(state.range(0));
    vc::CSiteData data(WriteSurvey(dir.path(), n, 4000, 3000), vc::CSiteData::kOpenExisting);
    area.view.SetData(&data);
    area.view.Geometry().ZoomAbout({960, 540}, 1.5); // room to pan
    double step = 1;
    for (auto _ : state) {
        area.view.Geometry().Pan(0, step);
        step = -step;
        area.Repaint();
    }
    state.counters["points"] = n;
    state.counters["rebuilds"] = double(area.view.Rebuilds());
    state.counters["goal_ms"] = 16.7; // one 60 Hz frame, at 100,000 points
}
BENCHMARK(BM_RepaintAllPoints)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A progress repaint: the scan's mark over the cached picture.
void BM_ProgressRepaint(benchmark::State& state) {
    Area area(4000, 3000);
    QTemporaryDir dir;
    vc::CSiteData data(WriteSurvey(dir.path(), int(state.range(0)), 4000, 3000),
                       vc::CSiteData::kOpenExisting);
    area.view.SetData(&data);
    area.view.Render();
    uint16_t pct = 0;
    for (auto _ : state) {
        const QRect before = area.view.ScanMarkRect();
        area.view.SetScan(vc::PlanPoint{2000, 1500}, pct);
        pct = uint16_t((pct + 1) % 101);
        area.Repaint(before.united(area.view.ScanMarkRect()));
    }
    state.counters["rebuilds"] = double(area.view.Rebuilds());
    state.counters["goal_us"] = 1000;
}
BENCHMARK(BM_ProgressRepaint)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The whole of a 20000 x 14000 plan after it was opened (its reduced copies made), from
// a view zoomed in on its middle; then zooming in and out reports the peak memory.
void BM_FitLargePlan(benchmark::State& state) {
    Area area(20000, 14000);
    for (auto _ : state) {
        state.PauseTiming();
        area.view.Geometry().ZoomAbout({960, 540}, 64);
        area.view.Render();
        state.ResumeTiming();
        area.view.Fit();
        benchmark::DoNotOptimize(area.view.Render());
    }
    for (double factor : {2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}) {
        area.view.Geometry().ZoomAbout({700, 400}, factor);
        area.view.Render();
    }
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["goal_ms"] = 100;
    state.counters["goal_peak_MB"] = 250;
}
BENCHMARK(BM_FitLargePlan)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
