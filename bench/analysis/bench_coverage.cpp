// The coverage grid of a large plan: the bucket index against the plain double loop
// (every point for every cell). A 4000 x 3000 plan with 2000 points, at the default cell
// size and at one plan pixel per cell; the plain loop runs on the default cells only
// (at one pixel per cell it would take minutes). Prints how many times faster the index is.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "analysis/coverage.h"
#include "analysis/cross_validation.h"

namespace {

using namespace vc::analysis;

std::vector<GridSample> Walk(int n) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0, 4000), y(0, 3000), v(-90, -35);
    std::vector<GridSample> s;
    for (int i = 0; i < n; ++i)
        s.push_back({x(rng), y(rng), v(rng)});
    return s;
}

const std::vector<GridSample> kWalk = Walk(2000);
// 5 m at 20 pixels per metre.
GridLayout Layout(double cell) {
    return GridLayout{4000, 3000, cell, 100};
}

double indexSeconds = 0, plainSeconds = 0;

void BM_BucketIndex(benchmark::State& state) {
    const GridLayout layout = Layout(DefaultCellSize(4000, 3000));
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeCoverage(layout, kWalk));
    state.counters["cells"] = double(ComputeCoverage(layout, kWalk).Values().size());
}
BENCHMARK(BM_BucketIndex)->Unit(benchmark::kMillisecond);

void BM_BucketIndexOnePixelCells(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeCoverage(Layout(1), kWalk));
}
BENCHMARK(BM_BucketIndexOnePixelCells)->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state) {
    const GridLayout layout = Layout(DefaultCellSize(4000, 3000));
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeCoverageDirect(layout, kWalk));
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// The map's accuracy predicts every point from all the others: the coverage window works
// it out again at every change, so for 2000 points it must stay well under a tenth of a
// second.
void BM_LeaveOneOut(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(LeaveOneOut(kWalk, 100));
}
BENCHMARK(BM_LeaveOneOut)->Unit(benchmark::kMillisecond);

// Reports each run's time per iteration, and the ratio once both are known.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const double s = r.GetAdjustedRealTime() / 1e3; // milliseconds to seconds
            if (r.benchmark_name() == "BM_BucketIndex")
                indexSeconds = s;
            else if (r.benchmark_name().rfind("BM_PlainLoop", 0) == 0)
                plainSeconds = s;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (indexSeconds > 0 && plainSeconds > 0)
            std::printf("bucket index: %.3f s, plain loop: %.3f s, %.0f times faster\n",
                        indexSeconds, plainSeconds, plainSeconds / indexSeconds);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
