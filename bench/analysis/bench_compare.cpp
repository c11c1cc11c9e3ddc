// Before and after of a large building floor: 1000 points a survey, three channels of
// 1000 reports each, paired and tested. The rank test is one merge of two sorted
// samples, so the whole comparison should take well under a second; pairing looks at
// every candidate pair (a million distances).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "analysis/compare.h"

namespace {

using namespace vc::analysis;

std::vector<SurveyPoint> Survey(uint32_t seed, double shift) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> y(0, 3000);
    std::normal_distribution<double> fade(0, 24); // 1.5 dB in sixteenths
    std::vector<SurveyPoint> points(1000);
    for (size_t i = 0; i < points.size(); ++i) {
        SurveyPoint& p = points[i];
        std::mt19937 place{uint32_t(i)}; // both surveys stand at the same places
        p.x = std::uniform_int_distribution<int>(0, 4000)(place);
        p.y = std::uniform_int_distribution<int>(0, 3000)(place) + y(rng) % 5;
        p.scan = i;
        for (uint32_t code : {48240u, 48740u, 49240u}) {
            ChannelFigures c;
            c.code = code;
            for (int r = 0; r < 1000; ++r)
                c.readings.push_back(int16_t(-70 * 16 + shift * 16 + fade(rng)));
            std::sort(c.readings.begin(), c.readings.end());
            c.count = uint32_t(c.readings.size());
            c.medianDbm = c.readings[500] / 16.0;
            p.channels.push_back(std::move(c));
        }
    }
    return points;
}

const std::vector<SurveyPoint> kBefore = Survey(1, 0), kAfter = Survey(2, -2);

std::vector<const SurveyPoint*> Pointers(const std::vector<SurveyPoint>& v) {
    std::vector<const SurveyPoint*> p;
    for (const SurveyPoint& s : v)
        p.push_back(&s);
    return p;
}

void BM_PairPoints(benchmark::State& state) {
    const auto before = Pointers(kBefore), after = Pointers(kAfter);
    for (auto _ : state)
        benchmark::DoNotOptimize(PairPoints(before, after, 40));
}
BENCHMARK(BM_PairPoints)->Unit(benchmark::kMillisecond);

void BM_Compare(benchmark::State& state) {
    const auto before = Pointers(kBefore), after = Pointers(kAfter);
    size_t tests = 0;
    for (auto _ : state) {
        const Comparison c = Compare(before, after, {});
        tests = c.changes.size();
        benchmark::DoNotOptimize(c);
    }
    state.counters["tests"] = double(tests);
}
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
