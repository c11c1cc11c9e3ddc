/*
 * Turns scattered survey samples into a grid of per-cell values, then into figures and sentences.
 * ComputeCoverage and ComputeCoverageDirect both fill a grid sized by EmptyGrid, giving every cell
 * the result of an Accumulator fed with the samples near its centre. The first finds those samples
 * through buckets; the second checks all of them. ComputeFigures measures one grid against
 * thresholds and floods connected low cells into holes, while ComputeOverlap counts per cell how
 * many equally shaped grids exceed a level. FigureLines and OverlapLines word those results
 * through PlanUnits.
 */
#include "analysis/coverage.h"

#include <algorithm>
#include <limits>

#include "analysis/number_format.h"

namespace vc::analysis {

// Example: a 4000 x 3000 plan has 12 million pixels, and sqrt(12) = 3.46 rounds up to 4, giving
// 1000 x 750 cells. A plan under a million pixels keeps 1-pixel cells. Non-positive sizes count as
// 1.
double DefaultCellSize(int32_t planWidth, int32_t planHeight) {
    const double pixels = double(std::max(planWidth, 1)) * double(std::max(planHeight, 1));
    return std::max(1.0, std::ceil(std::sqrt(pixels / 1.0e6)));
}

float CoverageGrid::AtPlan(double x, double y) const {
    if (x < 0 || y < 0)
        return NAN;
    // Truncation puts pixel x in column x / cell. The bounds are checked in 64 bits, so a far-off
    // coordinate cannot wrap an int32.
    const auto col = int64_t(x / cell_), row = int64_t(y / cell_);
    if (col >= cols_ || row >= rows_)
        return NAN;
    return At(int32_t(col), int32_t(row));
}

namespace {

CoverageGrid EmptyGrid(const GridLayout& layout) {
    // The floor on the cell side keeps the divisions below away from zero, and negative plan sizes
    // give an empty grid.
    const double cell = std::max(layout.cell, 1e-3);
    // Rounding up lets the last column cover the plan edge: a 1000 px wide plan with 3 px cells
    // gets 334 columns reaching 1002 px.
    const auto cols = int32_t(std::ceil(std::max(layout.planWidth, 0) / cell));
    const auto rows = int32_t(std::ceil(std::max(layout.planHeight, 0) / cell));
    return CoverageGrid(cols, rows, cell);
}

// Running inverse-distance mean of one cell; points on the cell centre win outright.
// Points that heard nothing add to the weight of silence only.
struct Accumulator {
    double weighted = 0, weights = 0, silentWeights = 0, exact = 0;
    int exactCount = 0, exactSilent = 0;

    // A sample exactly at the radius still counts. A squared distance below 1e-12 is treated as
    // lying on the centre.
    void Add(const GridSample& s, double cx, double cy, double r2) {
        const double dx = s.x - cx, dy = s.y - cy, d2 = dx * dx + dy * dy;
        if (d2 > r2)
            return;
        if (d2 < 1e-12) {
            if (s.heard) {
                exact += s.value;
                ++exactCount;
            } else {
                ++exactSilent;
            }
            return;
        }
        if (s.heard) {
            weighted += s.value / d2;
            weights += 1.0 / d2;
        } else {
            silentWeights += 1.0 / d2;
        }
    }
    // Example: a heard -60 dBm point 10 px away (weight 0.01) and a silent one 5 px away (weight
    // 0.04) give kNoSignal. Two heard points, -60 dBm at 10 px and -70 dBm at 20 px, give (-0.6 -
    // 0.175) / 0.0125 = -62 dBm.
    float Result() const {
        // Where as many points heard the channel as did not, it was heard.
        if (exactCount || exactSilent)
            return exactSilent > exactCount ? kNoSignal : float(exact / exactCount);
        // Silence must weigh strictly more to win; a cell with no sample in range falls through to
        // NaN.
        if (silentWeights > weights)
            return kNoSignal;
        return weights > 0 ? float(weighted / weights) : NAN;
    }
};

} // namespace

float InterpolateAt(std::span<const GridSample> samples, double x, double y, double radius,
                    std::optional<size_t> leaveOut) {
    Accumulator acc;
    // An empty leaveOut equals no index, so every sample is used.
    for (size_t i = 0; i < samples.size(); ++i)
        if (i != leaveOut)
            acc.Add(samples[i], x, y, radius * radius);
    return acc.Result();
}

// Costs cells times samples; it matches ComputeCoverage's rule without its buckets.
CoverageGrid ComputeCoverageDirect(const GridLayout& layout, std::span<const GridSample> samples) {
    CoverageGrid grid = EmptyGrid(layout);
    for (int32_t row = 0; row < grid.Rows(); ++row)
        for (int32_t col = 0; col < grid.Cols(); ++col)
            grid.Set(col, row,
                     InterpolateAt(samples, (col + 0.5) * grid.Cell(), (row + 0.5) * grid.Cell(),
                                   layout.radius));
    return grid;
}

CoverageGrid ComputeCoverage(const GridLayout& layout, std::span<const GridSample> samples) {
    CoverageGrid grid = EmptyGrid(layout);
    // Returns the all-NaN grid for no samples, no cells, or a radius that is zero, negative or
    // NaN.
    if (samples.empty() || grid.Cols() == 0 || grid.Rows() == 0 || !(layout.radius > 0))
        return grid;
    const double r2 = layout.radius * layout.radius;
    // Buckets one radius wide: every point within the radius of a cell centre lies in the
    // centre's bucket or one of its eight neighbours. Points off the plan are kept in the
    // edge buckets, where the exact distance test still sorts them out.
    const double side = std::max(layout.radius, grid.Cell());
    const auto bx = int32_t(std::min(4096.0, std::ceil(grid.Cols() * grid.Cell() / side) + 1));
    const auto by = int32_t(std::min(4096.0, std::ceil(grid.Rows() * grid.Cell() / side) + 1));
    auto bucketOf = [&](double v, int32_t n) {
        return int32_t(std::clamp(std::floor(v / side), 0.0, double(n - 1)));
    };
    // Counting sort: start first holds per-bucket counts shifted by one slot, then their prefix
    // sums, so bucket b's samples fill [start[b], start[b + 1]) of sorted.
    std::vector<uint32_t> start(size_t(bx) * size_t(by) + 1, 0);
    std::vector<uint32_t> where(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        where[i] = uint32_t(bucketOf(samples[i].y, by) * bx + bucketOf(samples[i].x, bx));
        ++start[where[i] + 1];
    }
    for (size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    std::vector<GridSample> sorted(samples.size());
    {
        // A copy of the starts serves as write cursors, leaving start intact for the lookups.
        // Samples keep their input order within a bucket.
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < samples.size(); ++i)
            sorted[fill[where[i]]++] = samples[i];
    }
    for (int32_t row = 0; row < grid.Rows(); ++row) {
        const double cy = (row + 0.5) * grid.Cell();
        const int32_t b0 = bucketOf(cy, by);
        const int32_t ylo = std::max(0, b0 - 1), yhi = std::min(by - 1, b0 + 1);
        for (int32_t col = 0; col < grid.Cols(); ++col) {
            const double cx = (col + 0.5) * grid.Cell();
            const int32_t a0 = bucketOf(cx, bx);
            const int32_t xlo = std::max(0, a0 - 1), xhi = std::min(bx - 1, a0 + 1);
            Accumulator acc;
            for (int32_t y = ylo; y <= yhi; ++y) {
                // Buckets are numbered row by row, so buckets xlo..xhi of one bucket row sit side
                // by side in sorted and one index range covers them.
                const size_t first = start[size_t(y) * size_t(bx) + size_t(xlo)];
                const size_t last = start[size_t(y) * size_t(bx) + size_t(xhi) + 1];
                for (size_t i = first; i < last; ++i)
                    acc.Add(sorted[i], cx, cy, r2);
            }
            // Samples are summed in bucket order rather than input order, so results can differ
            // from ComputeCoverageDirect in the last bits.
            grid.Set(col, row, acc.Result());
        }
    }
    return grid;
}

// A kNoSignal cell is surveyed and below any finite threshold, so it counts as a hole cell.
CoverageFigures ComputeFigures(const CoverageGrid& grid, std::span<const double> thresholdsDbm) {
    CoverageFigures f;
    for (float v : grid.Values())
        f.surveyedCells += CoverageGrid::Surveyed(v);
    const int32_t cols = grid.Cols(), rows = grid.Rows();
    for (double t : thresholdsDbm) {
        ThresholdFigures tf;
        tf.thresholdDbm = t;
        // seen starts afresh for each threshold, because the holes differ from one threshold to
        // the next.
        std::vector<uint8_t> seen(grid.Values().size(), 0);
        std::vector<size_t> stack;
        auto isHole = [&](size_t i) {
            const float v = grid.Values()[i];
            return CoverageGrid::Surveyed(v) && double(v) < t;
        };
        for (size_t i = 0; i < grid.Values().size(); ++i) {
            const float v = grid.Values()[i];
            if (!CoverageGrid::Surveyed(v))
                continue;
            if (double(v) >= t) {
                ++tf.cellsAtOrAbove;
                continue;
            }
            // Every hole cell is counted here, flooded or not; only the first cell met in each
            // patch starts a flood.
            ++tf.holeCells;
            if (seen[i])
                continue;
            // A new hole: flood it to count it once.
            ++tf.holes;
            size_t size = 0;
            // Cells are marked when pushed, not when popped, so none enters the stack twice. An
            // explicit stack avoids deep recursion on a hole of very many cells.
            seen[i] = 1;
            stack.push_back(i);
            while (!stack.empty()) {
                const size_t c = stack.back();
                stack.pop_back();
                ++size;
                const int32_t col = int32_t(c % size_t(cols)), row = int32_t(c / size_t(cols));
                const int32_t nc[4] = {col - 1, col + 1, col, col};
                const int32_t nr[4] = {row, row, row - 1, row + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nc[k] < 0 || nr[k] < 0 || nc[k] >= cols || nr[k] >= rows)
                        continue;
                    const size_t n = size_t(nr[k]) * size_t(cols) + size_t(nc[k]);
                    if (!seen[n] && isHole(n)) {
                        seen[n] = 1;
                        stack.push_back(n);
                    }
                }
            }
            tf.largestHoleCells = std::max(tf.largestHoleCells, size);
        }
        // Example: cells of -60, -70 and kNoSignal side by side, against -67 dBm, give one cell at
        // or above (share 1/3) and two hole cells forming one hole of two cells. With nothing
        // surveyed the share is 0.
        tf.shareAtOrAbove = f.surveyedCells ? double(tf.cellsAtOrAbove) / f.surveyedCells : 0.0;
        f.thresholds.push_back(tf);
    }
    return f;
}

OverlapFigures ComputeOverlap(std::span<const CoverageGrid> channelGrids, double levelDbm) {
    OverlapFigures o;
    if (channelGrids.empty())
        return o;
    const CoverageGrid& shape = channelGrids.front();
    // counts starts all NaN in the first grid's shape; a grid of another size is passed over at
    // every cell.
    o.counts = CoverageGrid(shape.Cols(), shape.Rows(), shape.Cell());
    o.cellsByCount.assign(channelGrids.size() + 1, 0);
    o.channels = int(channelGrids.size());
    for (size_t i = 0; i < shape.Values().size(); ++i) {
        bool surveyed = false;
        int heard = 0;
        for (const CoverageGrid& g : channelGrids) {
            if (g.Values().size() != shape.Values().size())
                continue;
            const float v = g.Values()[i];
            if (!CoverageGrid::Surveyed(v))
                continue;
            surveyed = true;
            // Strictly above the level; kNoSignal never counts as heard.
            heard += double(v) > levelDbm;
        }
        // A cell surveyed in no grid stays NaN in counts and is left out of every tally.
        if (!surveyed)
            continue;
        o.counts.Set(int32_t(i % size_t(shape.Cols())), int32_t(i / size_t(shape.Cols())),
                     float(heard));
        // heard is at most the number of grids, so the index stays within the channels + 1 slots.
        // Example: -70, -85 and NaN at one cell count as surveyed, hearing 1.
        ++o.cellsByCount[size_t(heard)];
        ++o.surveyedCells;
        o.maxCount = std::max(o.maxCount, heard);
    }
    return o;
}

std::string PlanUnits::Length(double pixels) const {
    if (metresPerPixel)
        return FormatFixed(pixels * *metresPerPixel, 1) + " m";
    return FormatFixed(pixels, 0) + " px";
}

std::string PlanUnits::Area(double squarePixels) const {
    if (metresPerPixel)
        return FormatFixed(squarePixels * *metresPerPixel * *metresPerPixel, 1) + " m²";
    return FormatFixed(squarePixels, 0) + " px²";
}

std::vector<std::string> FigureLines(const CoverageFigures& f, double cellSide,
                                     const PlanUnits& u) {
    // Cell counts become areas through the square of the cell side: 1000 cells of side 4 are 16000
    // px².
    const double cellArea = cellSide * cellSide;
    std::vector<std::string> lines;
    lines.push_back("Surveyed area: " + u.Area(f.surveyedCells * cellArea));
    for (const ThresholdFigures& t : f.thresholds) {
        const std::string level = FormatFixed(t.thresholdDbm, 0) + " dBm";
        lines.push_back("At or above " + level + ": " + FormatFixed(100.0 * t.shareAtOrAbove, 1) +
                        " % of the surveyed area");
        // Zero holes get their own sentence rather than sizes of 0.
        if (t.holes == 0)
            lines.push_back("Below " + level + ": no coverage holes");
        else
            lines.push_back("Below " + level + ": " + std::to_string(t.holes) +
                            (t.holes == 1 ? " hole, " : " holes, ") +
                            u.Area(t.holeCells * cellArea) + " in all, the largest " +
                            u.Area(t.largestHoleCells * cellArea));
    }
    return lines;
}

std::vector<std::string> OverlapLines(const OverlapFigures& o) {
    std::vector<std::string> lines;
    // With no surveyed cell there are no shares to give, so no line is returned.
    if (o.surveyedCells == 0)
        return lines;
    std::string l = "2.4 GHz channels heard above -82 dBm (share of the surveyed area):";
    for (size_t k = 0; k < o.cellsByCount.size(); ++k) {
        // Counts that no cell reached are left out of the sentence.
        if (o.cellsByCount[k] == 0)
            continue;
        l += " " + std::to_string(k) + ": " +
             FormatFixed(100.0 * o.cellsByCount[k] / o.surveyedCells, 1) + " %;";
    }
    // Swaps the last ';' for a full stop. Every surveyed cell adds to one count, so at least one
    // entry, and its ';', was written.
    l.back() = '.';
    lines.push_back(l);
    return lines;
}

bool Is24GHzChannel(unsigned channel) {
    // Channel numbers 1 to 14 inclusive.
    return channel >= 1 && channel <= 14;
}

} // namespace vc::analysis
