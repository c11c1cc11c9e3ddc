// Before and after: whether the radio at the places of one survey changed in another.
//
// Points of the two surveys that stand within a small distance of each other are paired
// (closest pairs first, each point in one pair at most). For every pair and every
// channel both points heard, the hundreds of reports of the one point are set against
// those of the other with a rank test (Mann-Whitney U, normal approximation with the
// tie correction and a continuity correction of 0.5, two-sided). The p-values of all
// the tests of a comparison (pairs x channels) are corrected together with Holm's
// step-down method, so the chance of calling any unchanged pair changed stays below the
// significance level.
//
// With hundreds of reports a point, a shift of a fraction of a dB is "significant"
// although no surveyor would care; a pair is only called better or worse when the
// change is significant and its median moved by at least the minimum change.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "analysis/survey_points.h"

namespace vc::analysis {

struct RankTest {
    double u = 0; // U of the second sample: pairs (a, b) with b > a, ties counted as half
    double z = 0; // 0 when both samples are one value throughout
    double p = 1; // two-sided
};

// Both samples sorted ascending (sixteenths of a dBm, as SurveyPoint readings are kept).
// An empty sample gives p = 1.
RankTest MannWhitney(std::span<const int16_t> a, std::span<const int16_t> b);

// Holm's step-down adjusted p-values, in the order given: a test is significant at
// level alpha when its adjusted value is below alpha.
std::vector<double> HolmAdjust(std::span<const double> p);

struct PointPair {
    size_t before = 0, after = 0; // indices into the two point lists
    double distance = 0;          // plan pixels
};

// Closest pairs first, each point used once; only pairs within maxDistance (plan pixels,
// inclusive). The result is ordered by the after survey's points.
std::vector<PointPair> PairPoints(const std::vector<const SurveyPoint*>& before,
                                  const std::vector<const SurveyPoint*>& after, double maxDistance);

enum class Verdict { Unchanged, Better, Worse };
const char* VerdictName(Verdict v); // "better", "worse", "unchanged"

struct CompareSettings {
    double maxDistance = 20;      // plan pixels
    double alpha = 0.05;          // significance level, after the correction
    double minChangeDb = 3.0;     // of the median, before a change counts
    std::optional<uint32_t> code; // one channel; empty: every channel both heard
};

struct ChannelChange {
    size_t pair = 0; // index into Comparison::pairs
    uint32_t code = 0;
    unsigned channel = 0;
    uint32_t reportsBefore = 0, reportsAfter = 0;
    double medianBefore = 0, medianAfter = 0; // dBm
    double change = 0;                        // medianAfter - medianBefore, dB
    RankTest test;
    double pAdjusted = 1;
    Verdict verdict = Verdict::Unchanged;
};

struct Comparison {
    std::vector<PointPair> pairs;
    size_t unpairedBefore = 0, unpairedAfter = 0;
    std::vector<ChannelChange> changes; // by pair, then by channel
    std::vector<uint32_t> codes;        // the channels compared, in channel order
    bool interrupted = false;

    size_t Count(Verdict v, std::optional<uint32_t> code = std::nullopt) const;
};

// Progress: called with the pairs done and their number; stop, when set, ends the work
// early (the result then says interrupted). Both may be empty.
struct CompareControl {
    std::function<void(size_t done, size_t total)> progress;
    const std::atomic<bool>* stop = nullptr;
};

Comparison Compare(const std::vector<const SurveyPoint*>& before,
                   const std::vector<const SurveyPoint*>& after, const CompareSettings& settings,
                   const CompareControl& control = {});

} // namespace vc::analysis
