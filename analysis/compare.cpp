/*
 * Decides, for each pair of nearby points and each channel, whether the signal changed between two
 * surveys. Compare calls PairPoints to match before and after points. For every channel both
 * points of a pair hold, it runs MannWhitney on their sorted readings and records one
 * ChannelChange. Only after every pair is done are all the p-values passed together to HolmAdjust,
 * whose adjusted values and the median shift set each verdict. The stop flag is polled before each
 * pair, and progress is reported after each.
 */
#include "analysis/compare.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <tuple>

namespace vc::analysis {

// The single merge needs both spans sorted ascending; unsorted input gives wrong ranks. Example: a
// = {1, 2}, b = {3} gives ranks 1, 2, 3 and a rank sum for b of 3, so U = 3 - 1 = 2. The mean is 1
// and the variance 2/3, so z = (1 - 0.5) / 0.816 = 0.61 and p is about 0.54.
RankTest MannWhitney(std::span<const int16_t> a, std::span<const int16_t> b) {
    RankTest t;
    const double n1 = double(a.size()), n2 = double(b.size());
    if (a.empty() || b.empty())
        return t;
    // One merge over both sorted samples: every run of equal values takes the mean of
    // the ranks it spans, and adds t^3 - t to the tie term.
    double rankSumB = 0, ties = 0, below = 0;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // Takes the smaller head, or a's head once b is used up; on equal heads b's value is the
        // same number.
        const int16_t v = j == b.size() || (i < a.size() && a[i] < b[j]) ? a[i] : b[j];
        size_t ca = 0, cb = 0;
        while (i < a.size() && a[i] == v)
            ++i, ++ca;
        while (j < b.size() && b[j] == v)
            ++j, ++cb;
        const double run = double(ca + cb);
        // The run fills ranks below + 1 to below + run, whose mean is below + (run + 1) / 2; each
        // b value in it gets that rank.
        rankSumB += double(cb) * (below + (run + 1) / 2);
        ties += run * run * run - run;
        below += run;
    }
    t.u = rankSumB - n2 * (n2 + 1) / 2;
    const double n = n1 + n2;
    const double variance = n1 * n2 / 12.0 * ((n + 1) - ties / (n * (n - 1)));
    // The negated comparison also catches a NaN variance, leaving z = 0 and p = 1.
    if (!(variance > 0))
        return t; // every report of both points the same value: nothing to tell apart
    const double mean = n1 * n2 / 2;
    // Continuity correction: a distance from the mean under 0.5 gives z = 0 and so p = 1.
    const double excess = std::max(0.0, std::fabs(t.u - mean) - 0.5);
    t.z = std::copysign(excess / std::sqrt(variance), t.u - mean);
    t.p = std::min(1.0, std::erfc(std::fabs(t.z) / std::sqrt(2.0)));
    return t;
}

// Example: p = {0.01, 0.04, 0.03} sorts to 0.01, 0.03, 0.04 and is scaled by 3, 2, 1 to 0.03,
// 0.06, 0.04. The running maximum lifts the last to 0.06, giving {0.03, 0.06, 0.06}.
std::vector<double> HolmAdjust(std::span<const double> p) {
    const size_t m = p.size();
    std::vector<size_t> order(m);
    std::iota(order.begin(), order.end(), size_t(0));
    // Stable, so equal p-values keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return p[x] < p[y]; });
    std::vector<double> adjusted(m);
    double running = 0;
    for (size_t k = 0; k < m; ++k) {
        // The running maximum keeps adjusted values from falling as raw ones rise, and the cap
        // keeps them at most 1.
        running = std::max(running, std::min(1.0, double(m - k) * p[order[k]]));
        adjusted[order[k]] = running;
    }
    return adjusted;
}

std::vector<PointPair> PairPoints(const std::vector<const SurveyPoint*>& before,
                                  const std::vector<const SurveyPoint*>& after,
                                  double maxDistance) {
    // Surveys hold hundreds of points, so every candidate pair is looked at.
    std::vector<std::tuple<double, size_t, size_t>> candidates;
    const double limit = maxDistance * maxDistance;
    for (size_t i = 0; i < before.size(); ++i)
        for (size_t j = 0; j < after.size(); ++j) {
            const double dx = double(before[i]->x) - after[j]->x;
            const double dy = double(before[i]->y) - after[j]->y;
            const double d2 = dx * dx + dy * dy;
            if (d2 <= limit)
                candidates.emplace_back(d2, j, i);
        }
    // Tuples order by squared distance, then after index, then before index, which settles which
    // pair wins a tie.
    std::sort(candidates.begin(), candidates.end());
    std::vector<bool> usedBefore(before.size()), usedAfter(after.size());
    std::vector<PointPair> pairs;
    // Greedy: the closest free pair is taken and never undone, so the total distance need not be
    // the smallest possible.
    for (const auto& [d2, j, i] : candidates) {
        if (usedBefore[i] || usedAfter[j])
            continue;
        usedBefore[i] = usedAfter[j] = true;
        pairs.push_back({i, j, std::sqrt(d2)});
    }
    // Each after point appears at most once, so this order has no ties.
    std::sort(pairs.begin(), pairs.end(),
              [](const PointPair& x, const PointPair& y) { return x.after < y.after; });
    return pairs;
}

const char* VerdictName(Verdict v) {
    switch (v) {
    case Verdict::Better:
        return "better";
    case Verdict::Worse:
        return "worse";
    case Verdict::Unchanged:
        return "unchanged";
    }
    // Reached only by a value outside the enumerators.
    return "unchanged";
}

size_t Comparison::Count(Verdict v, std::optional<uint32_t> code) const {
    return size_t(std::count_if(changes.begin(), changes.end(), [&](const ChannelChange& c) {
        return c.verdict == v && (!code || c.code == *code);
    }));
}

Comparison Compare(const std::vector<const SurveyPoint*>& before,
                   const std::vector<const SurveyPoint*>& after, const CompareSettings& settings,
                   const CompareControl& control) {
    Comparison out;
    out.pairs = PairPoints(before, after, settings.maxDistance);
    // Each pair uses one point of each list, so neither difference goes below zero.
    out.unpairedBefore = before.size() - out.pairs.size();
    out.unpairedAfter = after.size() - out.pairs.size();
    std::set<uint32_t> codes;
    for (size_t k = 0; k < out.pairs.size(); ++k) {
        // On a stop, the changes found so far are kept but left unadjusted: pAdjusted stays 1, the
        // verdict stays Unchanged and codes stays empty.
        if (control.stop && control.stop->load()) {
            out.interrupted = true;
            return out;
        }
        const SurveyPoint& b = *before[out.pairs[k].before];
        const SurveyPoint& a = *after[out.pairs[k].after];
        for (const ChannelFigures& cb : b.channels) {
            if (settings.code && cb.code != *settings.code)
                continue;
            const ChannelFigures* ca = a.Channel(cb.code);
            if (!ca)
                continue;
            ChannelChange c;
            c.pair = k;
            c.code = cb.code;
            c.channel = cb.channel;
            c.reportsBefore = cb.count;
            c.reportsAfter = ca->count;
            c.medianBefore = cb.medianDbm;
            c.medianAfter = ca->medianDbm;
            // Positive means the after median is higher, which the verdict below calls better.
            c.change = ca->medianDbm - cb.medianDbm;
            c.test = MannWhitney(cb.readings, ca->readings);
            out.changes.push_back(c);
            codes.insert(cb.code);
        }
        if (control.progress)
            control.progress(k + 1, out.pairs.size());
    }
    std::vector<double> p;
    for (const ChannelChange& c : out.changes)
        p.push_back(c.test.p);
    // One correction over every test of the comparison, which is why it waits until all pairs are
    // done.
    const std::vector<double> adjusted = HolmAdjust(p);
    for (size_t k = 0; k < out.changes.size(); ++k) {
        ChannelChange& c = out.changes[k];
        c.pAdjusted = adjusted[k];
        // Both conditions are needed. With the defaults, +4.2 dB at adjusted p 0.01 is Better,
        // while -1.5 dB at p 0.001 stays Unchanged.
        if (c.pAdjusted < settings.alpha && std::fabs(c.change) >= settings.minChangeDb)
            c.verdict = c.change > 0 ? Verdict::Better : Verdict::Worse;
    }
    // The set has already removed duplicate codes; ChannelOrder then sets the final order.
    out.codes.assign(codes.begin(), codes.end());
    std::sort(out.codes.begin(), out.codes.end(), ChannelOrder);
    return out;
}

} // namespace vc::analysis
