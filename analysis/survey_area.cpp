/*
 * Keeps a plan's survey area in a side file named after the plan plus ".area": a building outline
 * polygon and up to kMaxAreaExclusions exclusion polygons. The same module turns that area into a
 * cell mask for coverage grids. Parsing reads "outline" and "exclude" lines through
 * EachSideFileLine; ParseCorners turns each into corners and CheckPolygon requires a simple
 * polygon with area. Writing an empty area removes the file. AreaMask fills the mask row by row:
 * Crossings finds where the edges cross each row of cell centres, and FillRow sets the cells
 * between pairs of crossings, first the outline to 1 and then each exclusion to 0, so exclusions
 * win.
 */
#include "analysis/survey_area.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include "analysis/number_format.h"
#include "analysis/side_file_text.h"
#include "platform/file_io.h"

namespace vc::analysis {

namespace {

constexpr std::string_view kAreaTag = "vellacorn-survey-area";
// Every polygon at its largest, with room for comments.
constexpr size_t kMaxAreaFile = size_t(256) << 10;
// Plan positions are signed 32-bit plan pixels.
constexpr double kMaxCoordinate = 2147483647.0;

// Written as "X,Y" in shortest form, both in error messages and in the file's corner lists.
std::string Corner(const AreaPoint& p) {
    return FormatShortest(p.x) + "," + FormatShortest(p.y);
}

// Twice the signed area of the triangle a, b, c: which side of a->b the point c is on.
double Turn(const AreaPoint& a, const AreaPoint& b, const AreaPoint& c) {
    // Positive when c is left of a->b, negative when right, zero when collinear; for a(0,0),
    // b(1,0), c(0,1) it gives 1.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Whether c, on the line through a and b, lies on the segment between them.
bool Within(const AreaPoint& a, const AreaPoint& b, const AreaPoint& c) {
    // A bounding-box test, meaningful only for a collinear c, which every caller first checks with
    // a zero Turn.
    return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
           c.y <= std::max(a.y, b.y);
}

// Whether two segments have any point in common, touching included.
bool SegmentsMeet(const AreaPoint& p1, const AreaPoint& p2, const AreaPoint& q1,
                  const AreaPoint& q2) {
    // The segments cross properly when each one's ends lie strictly on opposite sides of the
    // other. Otherwise they meet only where an end lies on the other segment.
    const double d1 = Turn(q1, q2, p1), d2 = Turn(q1, q2, p2);
    const double d3 = Turn(p1, p2, q1), d4 = Turn(p1, p2, q2);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && Within(q1, q2, p1)) || (d2 == 0 && Within(q1, q2, p2)) ||
           (d3 == 0 && Within(p1, p2, q1)) || (d4 == 0 && Within(p1, p2, q2));
}

// The x of every edge crossing the horizontal line at y, sorted: inside the polygon are
// the stretches between the first and second, the third and fourth, and so on. An edge
// takes its lower end and not its upper one, so a corner on the line counts once.
void Crossings(const AreaPolygon& polygon, double y, std::vector<double>& xs) {
    xs.clear();
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const AreaPoint& a = polygon[i];
        const AreaPoint& b = polygon[(i + 1) % n];
        // Horizontal edges never pass this test, so the division below never has a zero divisor.
        if ((a.y <= y) != (b.y <= y))
            xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
}

// Sets the cells of one row whose centres lie inside the polygon to value.
void FillRow(const AreaPolygon& polygon, double cy, double cell, uint8_t value, uint8_t* row,
             int32_t cols, std::vector<double>& xs) {
    Crossings(polygon, cy, xs);
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        // Centres (c + 0.5) * cell in [xs[k], xs[k + 1]).
        const double first = std::ceil(xs[k] / cell - 0.5);
        const double end = std::ceil(xs[k + 1] / cell - 0.5);
        // Clamping to [0, cols] keeps stretches that fall off the grid from writing outside the
        // row, and max(c0, c1) turns a reversed pair into an empty fill.
        const auto c0 = int32_t(std::clamp(first, 0.0, double(cols)));
        const auto c1 = int32_t(std::clamp(end, 0.0, double(cols)));
        std::fill(row + c0, row + std::max(c0, c1), value);
    }
}

} // namespace

std::string SurveyAreaPath(const std::string& planPath) {
    return planPath + ".area";
}

// Shoelace formula, taken as an absolute value so either winding works: the square (0,0) (4,0)
// (4,4) (0,4) gives 32 / 2 = 16.
double PolygonArea(const AreaPolygon& polygon) {
    double twice = 0;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const AreaPoint& a = polygon[i];
        const AreaPoint& b = polygon[(i + 1) % n];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

bool InsidePolygon(const AreaPolygon& polygon, double x, double y) {
    std::vector<double> xs;
    Crossings(polygon, y, xs);
    // Inside when x lies in [xs[k], xs[k + 1]) for an even k.
    const auto after = std::upper_bound(xs.begin(), xs.end(), x);
    return (after - xs.begin()) % 2 == 1;
}

Error CheckPolygon(const AreaPolygon& p) {
    const size_t n = p.size();
    if (n < 3)
        return Error::Other("a polygon needs at least three corners, this one has " +
                            std::to_string(n));
    if (n > kMaxAreaCorners)
        return Error::Other("a polygon may have at most " + std::to_string(kMaxAreaCorners) +
                            " corners, this one has " + std::to_string(n));
    for (const AreaPoint& c : p)
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || std::fabs(c.x) > kMaxCoordinate ||
            std::fabs(c.y) > kMaxCoordinate)
            return Error::Other("the corner " + Corner(c) + " is not a plan position");
    // The pair of the last and the first corner is checked too.
    for (size_t i = 0; i < n; ++i)
        if (p[i] == p[(i + 1) % n])
            return Error::Other("two corners in a row lie at " + Corner(p[i]));
    // Edges that cross or touch leave no inside a reader could agree on. An edge meets
    // its neighbours at their shared corner, and may only fold back along one.
    for (size_t i = 0; i < n; ++i) {
        const AreaPoint &a = p[i], &b = p[(i + 1) % n];
        // Every pair of edges is compared, which costs n² / 2 tests for n up to kMaxAreaCorners.
        for (size_t j = i + 1; j < n; ++j) {
            const AreaPoint &c = p[j], &d = p[(j + 1) % n];
            bool meet;
            // Neighbouring edges always share a corner, so they meet only when d lies on the line
            // through a and b on a's side of b. For a(0,0), b(4,0), d(2,0): Turn is 0 and the dot
            // product is 8, so they overlap.
            if (j == i + 1) // b == c
                meet =
                    Turn(b, a, d) == 0 && (a.x - b.x) * (d.x - b.x) + (a.y - b.y) * (d.y - b.y) > 0;
            else if (i == 0 && j == n - 1) // d == a
                meet =
                    Turn(a, b, c) == 0 && (b.x - a.x) * (c.x - a.x) + (b.y - a.y) * (c.y - a.y) > 0;
            else
                meet = SegmentsMeet(a, b, c, d);
            if (meet)
                return Error::Other("its edges cross or overlap: " + Corner(a) + " to " +
                                    Corner(b) + " and " + Corner(c) + " to " + Corner(d));
        }
    }
    // Rejects a shoelace area of at most 1e-6 square plan pixels, for example corners that all lie
    // on one line.
    if (!(PolygonArea(p) > 1e-6))
        return Error::Other("its corners enclose no area");
    return {};
}

Error ParseCorners(std::string_view text, AreaPolygon& out) {
    std::vector<double> numbers;
    size_t at = 0;
    while (at < text.size()) {
        // Any run of commas, spaces, semicolons or tabs separates numbers, and pairs are formed by
        // position, so "0 0 4 0 4 4" is three corners.
        const size_t start = text.find_first_not_of(", ;\t", at);
        if (start == std::string_view::npos)
            break;
        const size_t end = std::min(text.find_first_of(", ;\t", start), text.size());
        double v;
        if (!ParseNumber(text.substr(start, end - start), v))
            return Error::Other("'" + std::string(text.substr(start, end - start)) +
                                "' is not a number of plan pixels");
        // Far more than any polygon may have: stop reading before the list grows.
        if (numbers.size() > 2 * kMaxAreaCorners + 2)
            return Error::Other("a polygon may have at most " + std::to_string(kMaxAreaCorners) +
                                " corners");
        numbers.push_back(v);
        at = end;
    }
    if (numbers.size() % 2)
        return Error::Other("the corners are X,Y pairs, and the last one has no Y");
    AreaPolygon polygon;
    for (size_t i = 0; i < numbers.size(); i += 2)
        polygon.push_back({numbers[i], numbers[i + 1]});
    // "0,0 4,0 4,4 0,0" becomes three corners. With exactly three corners a repeated end is kept,
    // and CheckPolygon reports it as two corners in a row.
    if (polygon.size() > 3 && polygon.front() == polygon.back())
        polygon.pop_back();
    if (Error err = CheckPolygon(polygon))
        return err;
    out = std::move(polygon);
    return {};
}

std::string FormatCorners(const AreaPolygon& polygon) {
    std::string text;
    for (const AreaPoint& c : polygon)
        text += (text.empty() ? "" : " ") + Corner(c);
    return text;
}

std::string FormatSurveyArea(const SurveyArea& area) {
    std::string text = std::string(kAreaTag) + " 1\n";
    // A '#' line for people editing the file; the parser skips it.
    text += "# Plan pixels, X,Y, corner after corner: the building's outline and the parts of "
            "it that are not surveyed.\n";
    if (!area.outline.empty())
        text += "outline " + FormatCorners(area.outline) + "\n";
    for (const AreaPolygon& e : area.exclusions)
        text += "exclude " + FormatCorners(e) + "\n";
    return text;
}

Error ParseSurveyArea(std::string_view text, SurveyArea& out) {
    SurveyArea area;
    Error err = EachSideFileLine(
        text, kAreaTag, kMaxAreaFile, [&](std::string_view key, std::string_view value) -> Error {
            // Unknown keys are ignored.
            if (key != "outline" && key != "exclude")
                return {};
            if (key == "outline" && !area.outline.empty())
                return Error::Other("a second outline; a plan has one");
            // The limit is checked before the line is parsed, so the extra exclusion's corners are
            // never read.
            if (key == "exclude" && area.exclusions.size() == kMaxAreaExclusions)
                return Error::Other("more than " + std::to_string(kMaxAreaExclusions) +
                                    " exclusions");
            AreaPolygon polygon;
            if (Error e = ParseCorners(value, polygon))
                return Error::Other("the " + std::string(key) + ": " + Describe(e));
            if (key == "outline")
                area.outline = std::move(polygon);
            else
                area.exclusions.push_back(std::move(polygon));
            return {};
        });
    if (err)
        return err;
    out = std::move(area);
    return {};
}

Error ReadSurveyArea(const std::string& planPath, std::optional<SurveyArea>& out) {
    out.reset();
    const std::string path = SurveyAreaPath(planPath);
    std::string text;
    bool missing;
    // A missing file is no error and leaves out empty.
    if (Error err = ReadSideFileText(path, kMaxAreaFile, text, missing); err || missing)
        return err;
    SurveyArea area;
    if (Error err = ParseSurveyArea(text, area))
        return Error::Other(
            "The survey area file '" + path + "' cannot be used: " + Describe(err) + ".", path);
    // An area that Empty() reports as holding nothing leaves out empty, just as a missing file
    // does.
    if (!area.Empty())
        out = std::move(area);
    return {};
}

Error WriteSurveyArea(const std::string& planPath, const SurveyArea& area) {
    const std::string path = SurveyAreaPath(planPath);
    if (!area.Empty())
        return WriteSideFileText(path, FormatSurveyArea(area));
    // No area left: no file, rather than one that says nothing. Only a file (or a link)
    // is removed.
    int why = 0;
    // why receives the reason when the path is something other than a file or a link.
    if (!IsReplaceable(path, why))
        return Error::Write(path, why);
    std::error_code ec;
    // Removing a file that does not exist raises no error, so clearing an area that was never
    // written succeeds.
    std::filesystem::remove(path, ec);
    if (ec)
        return Error::Write(path, ec.value());
    return {};
}

std::vector<uint8_t> AreaMask(const SurveyArea& area, int32_t cols, int32_t rows, double cell) {
    // Negative sizes become 0, which gives an empty mask.
    cols = std::max(cols, 0);
    rows = std::max(rows, 0);
    // With no outline every cell starts inside; with one, cells start outside until the outline
    // fills them.
    std::vector<uint8_t> mask(size_t(cols) * size_t(rows), area.outline.empty() ? 1 : 0);
    std::vector<double> xs;
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* row = mask.data() + size_t(r) * size_t(cols);
        // The row's centre line: with cell 4, row 2 lies at y 10.
        const double cy = (r + 0.5) * cell;
        if (!area.outline.empty())
            FillRow(area.outline, cy, cell, 1, row, cols, xs);
        // Exclusions come after the outline, so they clear cells the outline set, or cells of the
        // all-1 start when there is no outline.
        for (const AreaPolygon& e : area.exclusions)
            FillRow(e, cy, cell, 0, row, cols, xs);
    }
    return mask;
}

void KeepInsideArea(CoverageGrid& grid, const SurveyArea& area) {
    // The mask is row-major with the grid's own column count, matching the index used below.
    const std::vector<uint8_t> mask = AreaMask(area, grid.Cols(), grid.Rows(), grid.Cell());
    for (int32_t r = 0; r < grid.Rows(); ++r)
        for (int32_t c = 0; c < grid.Cols(); ++c)
            if (!mask[size_t(r) * size_t(grid.Cols()) + size_t(c)])
                grid.Set(c, r, NAN);
}

std::string SurveyedAreaLine(const SurveyArea* area, double radiusPixels, const CoverageGrid& grid,
                             const PlanUnits& units) {
    const std::string within = "The surveyed area is the cells within " +
                               units.Length(radiusPixels) + " of a survey point";
    // One zone reads "less one excluded zone"; three read "less 3 excluded zones".
    const size_t excluded = area ? area->exclusions.size() : 0;
    const std::string less = excluded == 0 ? std::string()
                             : excluded == 1
                                 ? " less one excluded zone"
                                 : " less " + std::to_string(excluded) + " excluded zones";
    // Without an outline the sentence gives no floor area, only where the cells may lie.
    if (!area || area->outline.empty())
        return within +
               (excluded ? ", on the whole plan" + less : ", wherever they fall on the plan") +
               ": no building outline is set, so it can take in ground outside the building "
               "(vellacorn-coverage area sets one).";
    // The area counts the mask's cells, the outline less its exclusions, not the surveyed cells:
    // 500 cells of side 4 give 8000 square pixels before units.Area converts them.
    const std::vector<uint8_t> mask = AreaMask(*area, grid.Cols(), grid.Rows(), grid.Cell());
    const auto cells = size_t(std::count(mask.begin(), mask.end(), uint8_t(1)));
    return within + " and inside the building outline" + less + ", a floor area of " +
           units.Area(double(cells) * grid.Cell() * grid.Cell()) + ".";
}

} // namespace vc::analysis
