// The survey area of a plan: the building's outline and the parts inside it that are
// not surveyed (a lift shaft, a courtyard, a neighbour's unit), kept beside the plan in
// a small text file of our own, PLAN.mpj.area:
//
//   vellacorn-survey-area 1
//   # the outer walls, then the courtyard
//   outline 60,60 1140,60 1140,780 60,780
//   exclude 500,300 600,300 600,400 500,400
//
// Each polygon is one line: its corners in plan pixels as X,Y, in order round it (either
// way), the last joined to the first. One outline at most, any number of exclusions. The
// first line names the format and its version; lines starting with '#', blank lines and
// keys this version does not know are ignored.
//
// Coverage is counted only over the area: a cell belongs to it when its centre lies
// inside the outline (anywhere on the plan when there is none) and outside every
// exclusion, so the surveyed area can no longer take in the car park or the title block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/coverage.h"
#include "platform/error.h"

namespace vc::analysis {

struct AreaPoint {
    double x = 0, y = 0; // plan pixels
    bool operator==(const AreaPoint&) const = default;
};
using AreaPolygon = std::vector<AreaPoint>;

struct SurveyArea {
    AreaPolygon outline; // empty: no outline
    std::vector<AreaPolygon> exclusions;
    bool Empty() const { return outline.empty() && exclusions.empty(); }
    bool operator==(const SurveyArea&) const = default;
};

// A hand-drawn or traced building has tens of corners; these keep a damaged or hostile
// file from costing minutes to check.
constexpr size_t kMaxAreaCorners = 2000; // per polygon
constexpr size_t kMaxAreaExclusions = 500;

std::string SurveyAreaPath(const std::string& planPath); // planPath + ".area"

// The area a polygon encloses, in square plan pixels (positive either way round).
double PolygonArea(const AreaPolygon& polygon);
// Whether a plan point lies inside; a point on a left or top edge is inside, on a right
// or bottom edge outside, so that polygons sharing an edge share no point.
bool InsidePolygon(const AreaPolygon& polygon, double x, double y);
// Why a polygon cannot bound an area (too few or too many corners, a corner off any
// plan, two corners in a row at one place, no area, edges that cross or touch); no
// error when it can.
Error CheckPolygon(const AreaPolygon& polygon);

// Corners from text: numbers separated by commas, blanks or semicolons, taken in pairs
// ("10,10 200,10 200,90" or "10,10,200,10,200,90"). A last corner that repeats the first
// (as GIS tools close their rings) is dropped. The polygon is checked as CheckPolygon does.
Error ParseCorners(std::string_view text, AreaPolygon& out);
// "X,Y X,Y ...", as the file holds them.
std::string FormatCorners(const AreaPolygon& polygon);

std::string FormatSurveyArea(const SurveyArea& area);
// On failure the error's text names the line and the problem.
Error ParseSurveyArea(std::string_view text, SurveyArea& out);
// A missing side file (or one that holds no polygon) is no error: out stays empty.
Error ReadSurveyArea(const std::string& planPath, std::optional<SurveyArea>& out);
// Writes the side file beside the plan by rename; an empty area removes it.
Error WriteSurveyArea(const std::string& planPath, const SurveyArea& area);

// Per cell of a grid of cols x rows cells of side `cell`, row by row: 1 when the cell
// belongs to the area.
std::vector<uint8_t> AreaMask(const SurveyArea& area, int32_t cols, int32_t rows, double cell);
// The cells of the grid outside the area lose their value (they are not surveyed).
void KeepInsideArea(CoverageGrid& grid, const SurveyArea& area);

// What "surveyed area" means for these figures, as a sentence: the cells within the
// radius of a point, and inside the outline less its exclusions (with the floor area
// that leaves, counted on the grid's cells) when there is one.
std::string SurveyedAreaLine(const SurveyArea* area, double radiusPixels, const CoverageGrid& grid,
                             const PlanUnits& units);

} // namespace vc::analysis
