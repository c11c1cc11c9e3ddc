// The coverage grid: what a chosen statistic of the survey says about every part of the
// plan that somebody measured, and nothing about the parts nobody did.
//
// A cell takes the inverse-distance weighted mean (weights 1/d^2) of the points within
// the radius of its centre; a cell with no point within the radius is "not surveyed"
// and holds no value. Nothing is ever extrapolated beyond the radius.
//
// Points where the channel stayed at the noise floor take part by their weight only: a
// cell where they weigh more than the points that heard it has "no signal" (kNoSignal,
// below every level); elsewhere the mean is of the points that heard it, so noise is
// never painted as coverage.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vc::analysis {

struct GridSample {
    double x = 0, y = 0; // plan pixels
    double value = 0;    // dBm; unused where nothing was heard
    bool heard = true;
};

// The value of a surveyed cell with no signal: nothing above the noise floor.
constexpr float kNoSignal = -std::numeric_limits<float>::infinity();

struct GridLayout {
    int32_t planWidth = 0, planHeight = 0; // plan pixels
    double cell = 1;                       // side of a cell in plan pixels
    double radius = 100;                   // plan pixels
};

// A cell side that keeps a plan of any size to about a million cells.
double DefaultCellSize(int32_t planWidth, int32_t planHeight);

class CoverageGrid {
public:
    CoverageGrid() = default;
    CoverageGrid(int32_t cols, int32_t rows, double cell)
        : cols_(cols), rows_(rows), cell_(cell), values_(size_t(cols) * size_t(rows), NAN) {}

    int32_t Cols() const { return cols_; }
    int32_t Rows() const { return rows_; }
    double Cell() const { return cell_; }
    float At(int32_t col, int32_t row) const {
        return values_[size_t(row) * size_t(cols_) + size_t(col)];
    }
    void Set(int32_t col, int32_t row, float v) {
        values_[size_t(row) * size_t(cols_) + size_t(col)] = v;
    }
    static bool Surveyed(float v) { return !std::isnan(v); }
    static bool NoSignal(float v) { return v == kNoSignal; }
    // The cell holding a plan pixel; NaN outside the plan or where not surveyed.
    float AtPlan(double x, double y) const;
    const std::vector<float>& Values() const { return values_; }

private:
    int32_t cols_ = 0, rows_ = 0;
    double cell_ = 1;
    std::vector<float> values_; // row-major; NaN = not surveyed
};

// The value the grid gives at one place (x, y in plan pixels) from the samples within
// the radius: NaN when none is, kNoSignal where silence weighs more. leaveOut names a
// sample to pass over, to predict a point from the others.
float InterpolateAt(std::span<const GridSample> samples, double x, double y, double radius,
                    std::optional<size_t> leaveOut = std::nullopt);

// With a uniform grid of buckets one radius wide, so a cell looks at the points of nine
// buckets instead of all of them.
CoverageGrid ComputeCoverage(const GridLayout& layout, std::span<const GridSample> samples);
// Every point for every cell: the plain statement of the rule, for tests and benchmarks.
CoverageGrid ComputeCoverageDirect(const GridLayout& layout, std::span<const GridSample> samples);

// Cells with no signal are surveyed and below every threshold: they are holes.
struct ThresholdFigures {
    double thresholdDbm = 0;
    size_t cellsAtOrAbove = 0;
    double shareAtOrAbove = 0; // of the surveyed cells, 0..1
    // Coverage holes: surveyed cells below the threshold, and how many separate patches
    // (side-by-side cells, 4-neighbourhood) they form.
    size_t holeCells = 0;
    size_t holes = 0;
    size_t largestHoleCells = 0;
};

struct CoverageFigures {
    size_t surveyedCells = 0;
    std::vector<ThresholdFigures> thresholds;
};

CoverageFigures ComputeFigures(const CoverageGrid& grid, std::span<const double> thresholdsDbm);

// The 2.4 GHz channels heard: per cell, how many channels are heard above
// a level (-82 dBm by default). Grids of one channel each, all of the same shape.
struct OverlapFigures {
    CoverageGrid counts;              // per cell, NaN where no channel was surveyed
    std::vector<size_t> cellsByCount; // [k] = surveyed cells hearing k channels
    size_t surveyedCells = 0;
    int maxCount = 0;
    int channels = 0; // 2.4 GHz channels scanned: the most a cell can hear
};
OverlapFigures ComputeOverlap(std::span<const CoverageGrid> channelGrids, double levelDbm = -82.0);

bool Is24GHzChannel(unsigned channel);

// Lengths and areas in metres when the plan's scale is known, else in plan pixels.
struct PlanUnits {
    std::optional<double> metresPerPixel;
    std::string Length(double pixels) const;     // "5 m" or "100 px"
    std::string Area(double squarePixels) const; // "12.5 m²" or "2500 px²"
};

// The figures as sentences a surveyor reads (one per line).
std::vector<std::string> FigureLines(const CoverageFigures& f, double cellSide, const PlanUnits& u);
std::vector<std::string> OverlapLines(const OverlapFigures& o);

} // namespace vc::analysis
