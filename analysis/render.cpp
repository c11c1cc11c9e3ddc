/*
 * Loads a plan picture into a QImage and draws coverage on it: grids become translucent colour
 * overlays at the plan picture's size, and RenderMap puts the title, the faded plan, one overlay,
 * the points, the matching legend, the scale bar and the accuracy line into one picture. RenderMap
 * expects a MapPicture whose plan was filled by LoadPlanImage and picks the overlay and legend in
 * the same order: overlap counts first, then a requirement's pass or fail, else total power. Every
 * overlay goes through PaintCells, which maps each picture pixel back to a plan pixel and then to
 * a grid cell. DrawLevelLine repeats that mapping so the threshold line lands on the painted cell
 * edges. Power colours come from a table of dBm stops, interpolated linearly.
 */
#include "analysis/render.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

#include "analysis/number_format.h"
#include "site/plan_picture.h"
#include "survey/marker_level.h"

namespace vc::analysis {

// Nothing in out changes if the picture cannot be read or allocated. Once the picture is copied, a
// failure to read the scale file still comes back as the result with the picture fields already
// filled.
std::string LoadPlanImage(const std::string& path, PlanImage& out) {
    PlanPicture picture;
    // The picture is read with its longest side capped at kMaxPlanPictureSide; a non-empty string
    // is the reader's error.
    if (std::string err = ReadPlanPicture(path, kMaxPlanPictureSide, picture); !err.empty())
        return "Cannot open the plan: " + err + ".";
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    // A QImage whose pixels cannot be allocated is null, so this is the out-of-memory case for a
    // large plan.
    if (image.isNull())
        return "Cannot open the plan: its picture of " + std::to_string(picture.width) + " x " +
               std::to_string(picture.height) + " pixels does not fit in memory.";
    // Copies row by row through scanLine so Qt's own row layout is respected; the offset is worked
    // out in size_t rather than int.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.pixels.data() + size_t(y) * size_t(picture.width), picture.width,
                    reinterpret_cast<QRgb*>(image.scanLine(y)));
    out.path = path;
    out.image = std::move(image);
    // The plan's own size in plan pixels, which is larger than the picture when zoom is below 1.
    out.width = picture.planWidth;
    out.height = picture.planHeight;
    out.zoom = picture.zoom;
    // Empty when the scale file reads without error, so the whole call succeeds.
    return ReadPlanScale(path, out.scale);
}

namespace {

// One point of the colour scale: the colour that power level takes.
struct Stop {
    double dbm;
    QColor colour;
};
// Must stay in ascending dBm, as ColourForDbm walks it in order. The ends match kScaleLowDbm and
// kScaleHighDbm.
const Stop kStops[] = {
    {-95, QColor(0x5a, 0x00, 0x0c)}, {-85, QColor(0xc6, 0x1a, 0x1a)},
    {-75, QColor(0xf4, 0x7a, 0x26)}, {-67, QColor(0xf6, 0xd8, 0x2a)},
    {-60, QColor(0x9c, 0xd3, 0x4a)}, {-50, QColor(0x2e, 0xa0, 0x4a)},
    {-40, QColor(0x10, 0x6e, 0x5a)}, {-30, QColor(0x1c, 0x4e, 0xa8)},
};
const QColor kNoSignalColour(0x8a, 0x8f, 0x99);
const QColor kThresholdLine(0x10, 0x10, 0x10);
const QColor kPass(0x2c, 0x7b, 0xb6), kFail(0xe8, 0x8a, 0x2a);
// The alpha of 110 keeps the hatch light enough for the plan to show through it.
const QColor kHatch(0x80, 0x80, 0x80, 110);
// Out of 255: the coverage colours stay partly see-through so the faded plan under them is still
// readable.
constexpr int kOverlayAlpha = 175;

bool HatchAt(int x, int y) {
    return (x + y) % 12 == 0;
}

QFont Font(double pixels, bool bold = false) {
    QFont f("DejaVu Sans");
    // The pixel size is rounded and kept at least 1, since a size of 0 is not a usable font size.
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setBold(bold);
    return f;
}

// The size of a plan of w x h plan pixels drawn at zoom (as the plan picture is).
QSize Zoomed(int w, int h, double zoom) {
    // A plan picture is never drawn enlarged, so a zoom of 1 or more keeps the plan size. Example:
    // 5000 x 3000 at 0.8192 gives 4096 x 2458, each side at least 1.
    if (zoom >= 1.0)
        return QSize(w, h);
    return QSize(std::max(1, int(std::lround(w * zoom))), std::max(1, int(std::lround(h * zoom))));
}

// Fills an image at plan size (times zoom) from a per-cell colour function.
template <class Fn>
QImage PaintCells(const CoverageGrid& grid, int planW, int planH, double zoom, Fn colourOf) {
    const QSize size = Zoomed(planW, planH, zoom);
    const int w = size.width(), h = size.height();
    // The plan pixel under picture pixel x spans [x * planW / w, ...).
    auto planX = [&](int x) { return int(int64_t(x) * planW / w); };
    auto planY = [&](int y) { return int(int64_t(y) * planH / h); };
    QImage out(w, h, QImage::Format_ARGB32);
    const QRgb hatch = kHatch.rgba();
    // Holds the colours of one grid row; a negative column count becomes an empty vector.
    std::vector<QRgb> rowColours(size_t(std::max(grid.Cols(), 0)));
    // Picture rows next to each other mostly fall in the same grid row, so colourOf runs once per
    // cell of a row rather than once per pixel.
    int lastRow = -1;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // The clamp sends the last pixels to the last grid row. A grid with no rows gives -1,
        // which the row >= 0 test below skips.
        const int row = std::min(grid.Rows() - 1, int(planY(y) / grid.Cell()));
        if (row != lastRow && row >= 0) {
            for (int c = 0; c < grid.Cols(); ++c)
                rowColours[size_t(c)] = colourOf(grid.At(c, row));
            lastRow = row;
        }
        for (int x = 0; x < w; ++x) {
            const int col = std::min(grid.Cols() - 1, int(planX(x) / grid.Cell()));
            // A fully transparent 0 is what the colour functions give for "not surveyed". Only
            // those pixels, or pixels off the grid, get the hatch.
            QRgb c = row >= 0 && col >= 0 ? rowColours[size_t(col)] : 0;
            if (c == 0 && HatchAt(x, y))
                c = hatch;
            line[x] = c;
        }
    }
    return out;
}

// The colour is taken by value, so the caller's colour keeps its own alpha.
QRgb WithAlpha(QColor c) {
    c.setAlpha(kOverlayAlpha);
    return c.rgba();
}

// Draws a line two pixels wide over `out` (made by PaintCells from the same grid) where
// cells on one side of a level meet cells on the other; cells not surveyed have no side.
template <class Side>
void DrawLevelLine(QImage& out, const CoverageGrid& grid, int planW, int planH, Side sideOf) {
    // The picture size is taken from out, so it must be the image PaintCells made from this grid
    // and plan size.
    const int w = out.width(), h = out.height();
    if (grid.Cols() == 0 || grid.Rows() == 0)
        return;
    // The same integer mapping as PaintCells, worked out once per column and per row so the line
    // sits exactly on the painted cell edges.
    std::vector<int> cols(static_cast<size_t>(w)), rows(static_cast<size_t>(h));
    for (int x = 0; x < w; ++x)
        cols[size_t(x)] = std::min(grid.Cols() - 1, int(int(int64_t(x) * planW / w) / grid.Cell()));
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = std::min(grid.Rows() - 1, int(int(int64_t(y) * planH / h) / grid.Cell()));
    // sideOf gives -1 for a cell with no side, else a side number; pixels differ in side only
    // where their cells do.
    auto side = [&](int x, int y) { return sideOf(grid.At(cols[size_t(x)], rows[size_t(y)])); };
    const QRgb line = kThresholdLine.rgba();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int here = side(x, y);
            // Pixels with no side draw no line, so the edge of the surveyed area is not outlined.
            if (here < 0)
                continue;
            // Only the right and lower neighbours are compared, so each pair of pixels is looked
            // at once. Both pixels of a differing pair are set, which makes the line two pixels
            // wide.
            if (x + 1 < w) {
                const int right = side(x + 1, y);
                if (right >= 0 && right != here) {
                    out.setPixel(x, y, line);
                    out.setPixel(x + 1, y, line);
                }
            }
            if (y + 1 < h) {
                const int below = side(x, y + 1);
                if (below >= 0 && below != here) {
                    out.setPixel(x, y, line);
                    out.setPixel(x, y + 1, line);
                }
            }
        }
}

} // namespace

// Below the first stop it takes the first colour, above the last stop the last colour. Between two
// stops each of red, green and blue is interpolated linearly: -71 dBm lies halfway from -75 to -67
// (t = 0.5), so it gets the midpoint of those two colours.
QColor ColourForDbm(double dbm) {
    if (dbm <= kStops[0].dbm)
        return kStops[0].colour;
    for (size_t i = 1; i < std::size(kStops); ++i) {
        if (dbm <= kStops[i].dbm) {
            const double t = (dbm - kStops[i - 1].dbm) / (kStops[i].dbm - kStops[i - 1].dbm);
            const QColor& a = kStops[i - 1].colour;
            const QColor& b = kStops[i].colour;
            return QColor(int(std::lround(a.red() + t * (b.red() - a.red()))),
                          int(std::lround(a.green() + t * (b.green() - a.green()))),
                          int(std::lround(a.blue() + t * (b.blue() - a.blue()))));
        }
    }
    return kStops[std::size(kStops) - 1].colour;
}

QColor NoSignalColour() {
    return kNoSignalColour;
}

QColor ThresholdLineColour() {
    return kThresholdLine;
}

QColor PassColour() {
    return kPass;
}

QColor FailColour() {
    return kFail;
}

QImage RenderOverlay(const CoverageGrid& grid, int planWidth, int planHeight,
                     std::optional<double> thresholdDbm, double zoom) {
    QImage out = PaintCells(grid, planWidth, planHeight, zoom, [&](float v) -> QRgb {
        // Checked before NoSignal, so only surveyed cells can take the no-signal colour; the rest
        // stay transparent and hatched.
        if (!CoverageGrid::Surveyed(v))
            return 0;
        if (CoverageGrid::NoSignal(v))
            return WithAlpha(kNoSignalColour);
        return WithAlpha(ColourForDbm(v));
    });
    if (thresholdDbm)
        DrawLevelLine(out, grid, planWidth, planHeight, [&](float v) {
            // 1 at or above the threshold, 0 below, -1 for a cell not surveyed, so the line runs
            // only between surveyed cells.
            return CoverageGrid::Surveyed(v) ? int(double(v) >= *thresholdDbm) : -1;
        });
    return out;
}

QColor OverlapColour(int count, int channels) {
    // From a pale grey-blue for none to a deep blue for every channel scanned.
    const QColor none(0xdc, 0xe3, 0xea), all(0x0b, 0x2f, 0x6b);
    // The share of channels heard, kept within 0 to 1: 2 of 3 channels gives t = 0.667. With no
    // channels scanned every count takes the palest colour.
    const double t = channels > 0 ? std::clamp(double(count) / channels, 0.0, 1.0) : 0.0;
    return QColor(int(std::lround(none.red() + t * (all.red() - none.red()))),
                  int(std::lround(none.green() + t * (all.green() - none.green()))),
                  int(std::lround(none.blue() + t * (all.blue() - none.blue()))));
}

QImage RenderOverlapOverlay(const CoverageGrid& counts, int planWidth, int planHeight, int channels,
                            double zoom) {
    return PaintCells(counts, planWidth, planHeight, zoom, [&](float v) -> QRgb {
        // The count in the cell is cut to a whole number before it is coloured.
        return CoverageGrid::Surveyed(v) ? WithAlpha(OverlapColour(int(v), channels)) : 0;
    });
}

QImage RenderRequirementOverlay(const CoverageGrid& shares, int planWidth, int planHeight,
                                double requiredPercent, double zoom) {
    return PaintCells(shares, planWidth, planHeight, zoom, [&](float v) -> QRgb {
        if (!CoverageGrid::Surveyed(v))
            return 0;
        // A share equal to the required percent passes: 95 against 95 is the pass colour.
        return WithAlpha(double(v) >= requiredPercent ? kPass : kFail);
    });
}

namespace {

// The "not surveyed" swatch is white with grey diagonals 6 pixels apart. It starts at minus the
// height so lines entering from the left still cover the lower-left corner; the clip trims them to
// the swatch.
void DrawNotSurveyedSwatch(QPainter& p, const QRectF& r) {
    p.save();
    p.fillRect(r, Qt::white);
    p.setClipRect(r);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    for (double d = -r.height(); d < r.width(); d += 6)
        p.drawLine(QPointF(r.left() + d, r.bottom()), QPointF(r.left() + d + r.height(), r.top()));
    // Restoring drops the clip before the frame is drawn, so the full border shows.
    p.restore();
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(r);
}

} // namespace

namespace {

// A swatch of the legend with its words, one row down from y.
void SwatchRow(QPainter& p, double left, double& y, double unit, const QString& words,
               const std::function<void(const QRectF&)>& fill) {
    // The swatch is 1.1 units high and each row takes 1.6 units, leaving a gap between rows; y is
    // moved on for the caller.
    const QRectF sw(left, y, unit * 1.6, unit * 1.1);
    fill(sw);
    p.setPen(QPen(Qt::black, 1));
    p.drawText(QPointF(sw.right() + unit * 0.5, sw.bottom() - unit * 0.15), words);
    y += unit * 1.6;
}

void SolidSwatch(QPainter& p, const QRectF& r, const QColor& c) {
    p.fillRect(r, c);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(r);
}

// A twelfth of the legend width, kept between 10 and 15 pixels. The map's 188-pixel legend gives
// 15.67, so 15.
double LegendUnit(const QRectF& box) {
    return std::clamp(box.width() / 12.0, 10.0, 15.0);
}

} // namespace

void DrawLegend(QPainter& p, const QRectF& box, std::optional<double> thresholdDbm) {
    const double unit = LegendUnit(box);
    p.save();
    p.setPen(Qt::black);
    p.setFont(Font(unit * 0.95, true));
    double y = box.top();
    p.drawText(QPointF(box.left(), y + unit), "Total power (dBm)");
    y += unit * 1.8;
    // Left of the bar, a strip with the collector's marker levels.
    const double stripW = unit * 1.1;
    const double barW = unit * 1.6;
    // The bar takes what the box leaves after about 11 units for the heading and swatches, but
    // never less than 10 units.
    const double barH = std::max(unit * 10, box.height() - unit * 11);
    const QRectF strip(box.left(), y, stripW, barH);
    const QRectF bar(strip.right() + unit * 0.2, y, barW, barH);
    // Linear from -30 dBm at the bar's top to -95 at its bottom. With barH 300, -62.5 dBm falls at
    // row 150.
    auto rowOf = [&](double dbm) {
        return bar.top() + barH * (kScaleHighDbm - dbm) / (kScaleHighDbm - kScaleLowDbm);
    };
    // Filled one pixel row at a time, each row in the colour of the dBm at its centre.
    for (int i = 0; i < int(barH); ++i) {
        const double dbm = kScaleHighDbm - (kScaleHighDbm - kScaleLowDbm) * (i + 0.5) / barH;
        p.fillRect(QRectF(bar.left(), bar.top() + i, barW, 1.0), ColourForDbm(dbm));
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(bar);
    p.setFont(Font(unit * 0.85));
    // A tick every 5 dB from -30 down to -95; only multiples of 10 are long and numbered, so -95
    // gets a short, unnumbered tick.
    for (int dbm = int(kScaleHighDbm); dbm >= int(kScaleLowDbm); dbm -= 5) {
        const double ty = rowOf(dbm);
        const bool major = dbm % 10 == 0;
        p.drawLine(QPointF(bar.right(), ty),
                   QPointF(bar.right() + (major ? unit * 0.5 : unit * 0.25), ty));
        if (major)
            p.drawText(QPointF(bar.right() + unit * 0.7, ty + unit * 0.3), QString::number(dbm));
    }
    // The marker levels: a tick where each begins, its number in its band.
    p.setFont(Font(unit * 0.7));
    double upper = kScaleHighDbm;
    // Walks the levels from the highest down. Each level's band runs from its lower boundary up to
    // the one above it, and level 0 reaches down to the bottom of the scale.
    for (int level = kMarkerLevels - 1; level >= 0; --level) {
        const double lower = level > 0 ? LevelBoundaryDbm(level) : kScaleLowDbm;
        const double from = std::clamp(lower, kScaleLowDbm, kScaleHighDbm);
        // A boundary outside the scale draws no tick; the clamp gives that band no height, so it
        // is not numbered.
        if (level > 0 && lower > kScaleLowDbm && lower < kScaleHighDbm) {
            const double ty = rowOf(lower);
            p.drawLine(QPointF(strip.left(), ty), QPointF(bar.left() + unit * 0.4, ty));
        }
        const double top = rowOf(upper), bottom = rowOf(from);
        // A level is numbered only where its band is at least 0.9 units tall, so the number fits.
        if (bottom - top >= unit * 0.9)
            p.drawText(QRectF(strip.left(), top, stripW, bottom - top), Qt::AlignCenter,
                       QString::number(level));
        // The next band down begins where this one ends, so bands neither overlap nor leave gaps.
        upper = from;
    }
    // A threshold off the scale is not marked on the bar, but still gets its swatch row below.
    if (thresholdDbm && *thresholdDbm >= kScaleLowDbm && *thresholdDbm <= kScaleHighDbm) {
        const double ty = rowOf(*thresholdDbm);
        p.setPen(QPen(ThresholdLineColour(), 3));
        p.drawLine(QPointF(bar.left() - unit * 0.3, ty), QPointF(bar.right() + unit * 0.3, ty));
        p.setFont(Font(unit * 0.85, true));
        p.drawText(QPointF(bar.right() + unit * 3.0, ty + unit * 0.3),
                   QString::fromStdString(FormatFixed(*thresholdDbm, 0)));
    }
    // The swatches start one unit under the bar, whatever the threshold and level marks drew.
    y = bar.bottom() + unit;
    p.setFont(Font(unit * 0.85));
    SwatchRow(p, box.left(), y, unit, "not surveyed",
              [&](const QRectF& r) { DrawNotSurveyedSwatch(p, r); });
    SwatchRow(p, box.left(), y, unit, "no signal (noise floor)",
              [&](const QRectF& r) { SolidSwatch(p, r, NoSignalColour()); });
    if (thresholdDbm)
        SwatchRow(p, box.left(), y, unit,
                  "threshold " + QString::fromStdString(FormatFixed(*thresholdDbm, 0)) + " dBm",
                  [&](const QRectF& r) {
                      p.fillRect(r, Qt::white);
                      p.setPen(QPen(ThresholdLineColour(), 3));
                      p.drawLine(QPointF(r.left(), r.center().y()),
                                 QPointF(r.right(), r.center().y()));
                  });
    p.setPen(Qt::black);
    p.drawText(QRectF(box.left(), y, box.width(), unit * 2.4), Qt::TextWordWrap,
               "0-4 beside the scale: the collector's marker levels");
    p.restore();
}

void DrawOverlapLegend(QPainter& p, const QRectF& box, int channels) {
    const double unit = LegendUnit(box);
    p.save();
    p.setPen(Qt::black);
    p.setFont(Font(unit * 0.95, true));
    p.drawText(QPointF(box.left(), box.top() + unit), "2.4 GHz channels");
    p.drawText(QPointF(box.left(), box.top() + unit * 2.1), "heard above -82 dBm");
    p.setFont(Font(unit * 0.85));
    double y = box.top() + unit * 3.0;
    // One swatch for each count from 0 to channels, so channels + 1 rows.
    for (int k = 0; k <= channels; ++k) {
        const QColor c = OverlapColour(k, channels);
        SwatchRow(p, box.left(), y, unit, QString::number(k),
                  [&](const QRectF& r) { SolidSwatch(p, r, c); });
    }
    SwatchRow(p, box.left(), y, unit, "not surveyed",
              [&](const QRectF& r) { DrawNotSurveyedSwatch(p, r); });
    p.restore();
}

void DrawRequirementLegend(QPainter& p, const QRectF& box, const std::string& requirement) {
    const double unit = LegendUnit(box);
    p.save();
    p.setPen(Qt::black);
    p.setFont(Font(unit * 0.95, true));
    // The requirement's wording wraps inside 4.5 units, and the swatches start just below at 5
    // units.
    const QRectF words(box.left(), box.top(), box.width(), unit * 4.5);
    p.drawText(words, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               QString::fromStdString(requirement));
    p.setFont(Font(unit * 0.85));
    double y = box.top() + unit * 5.0;
    SwatchRow(p, box.left(), y, unit, "passes",
              [&](const QRectF& r) { SolidSwatch(p, r, PassColour()); });
    SwatchRow(p, box.left(), y, unit, "fails",
              [&](const QRectF& r) { SolidSwatch(p, r, FailColour()); });
    SwatchRow(p, box.left(), y, unit, "not surveyed",
              [&](const QRectF& r) { DrawNotSurveyedSwatch(p, r); });
    p.restore();
}

void DrawScaleBar(QPainter& p, QPointF origin, double pixelsPerPlanPixel,
                  const std::optional<PlanScale>& scale, double maxWidth) {
    // The longest 1-2-5 length that fits a quarter of the room, at least a sixteenth.
    const double unitsPerDrawn = (scale ? scale->metresPerPixel : 1.0) / pixelsPerPlanPixel;
    // unitsPerDrawn is metres, or plan pixels without a scale, per drawn pixel. target is 0.8 of
    // the room, never less than 32 pixels, expressed in those units.
    const double target = std::max(maxWidth, 40.0) * 0.8 * unitsPerDrawn;
    // The power of ten at or below target, so 1 always fits and the loop picks the largest of 5, 2
    // or 1 times it. Example: 0.05 m per pixel, zoom 1, maxWidth 250: target 10 m, length 10 m,
    // drawn 200 pixels; a target of 7 gives 5.
    double length = std::pow(10.0, std::floor(std::log10(target)));
    for (double m : {5.0, 2.0, 1.0})
        if (length * m <= target) {
            length *= m;
            break;
        }
    const double drawn = length / unitsPerDrawn;
    const double h = 8;
    p.save();
    p.setPen(QPen(Qt::black, 1));
    // Four quarters, black and white in turn, each with a frame.
    for (int i = 0; i < 4; ++i) {
        const QRectF r(origin.x() + drawn * i / 4, origin.y(), drawn / 4, h);
        p.fillRect(r, i % 2 ? Qt::white : Qt::black);
        p.drawRect(r);
    }
    p.setFont(Font(13));
    const std::string text =
        FormatShortest(length) + (scale ? " m" : " plan pixels (no scale set)");
    p.drawText(QPointF(origin.x(), origin.y() + h + 16), "0");
    p.drawText(QPointF(origin.x() + drawn + 6, origin.y() + h), QString::fromStdString(text));
    p.restore();
}

void DrawPoints(QPainter& p, const std::vector<const SurveyPoint*>& points,
                double pixelsPerPlanPixel, bool labelled) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double r = 4.5;
    p.setFont(Font(11, true));
    for (const SurveyPoint* pt : points) {
        // Points are in plan pixels; pixelsPerPlanPixel puts them on the picture, which is the
        // zoom for a reduced plan.
        const QPointF c(pt->x * pixelsPerPlanPixel, pt->y * pixelsPerPlanPixel);
        p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1.6));
        p.setBrush(Qt::white);
        p.drawEllipse(c, r, r);
        if (labelled) {
            const QString label = QString::number(pt->scan + 1);
            const QPointF at = c + QPointF(r + 2, -r - 1);
            p.setPen(QPen(Qt::white, 3));
            QPainterPath path;
            // The number is turned into a path so it can be drawn with a white outline and then a
            // dark fill, which keeps it readable over any coverage colour.
            path.addText(at, p.font(), label);
            p.strokePath(path, QPen(QColor(255, 255, 255, 220), 3));
            p.fillPath(path, QColor(0x10, 0x10, 0x10));
        }
    }
    p.restore();
}

QImage RenderMap(const MapPicture& map) {
    // map.plan is dereferenced, so it must be set.
    const QImage& plan = map.plan->image;
    // The foot grows from 44 to 66 pixels when there is an accuracy line to print.
    const int legendW = 200, titleH = 36, footH = map.accuracy.empty() ? 44 : 66, margin = 12;
    // The legend needs about 21 of its 15-pixel units (heading, the bar at its shortest,
    // the swatches): beside a lower plan, a corridor say, the picture grows to hold it.
    const int bodyH = std::max(plan.height(), 320);
    QImage out(plan.width() + legendW + 2 * margin, bodyH + titleH + footH, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    p.setFont(Font(17, true));
    p.drawText(QRectF(margin, 0, out.width() - 2 * margin, titleH),
               Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(map.title));
    // From here the plan's top-left corner is the origin, so the plan, overlay and points share
    // one frame.
    p.translate(margin, titleH);
    // The plan is faded so that the coverage colours read first.
    p.drawImage(0, 0, plan);
    // White at alpha 90 fades the plan under the overlay.
    p.fillRect(QRect(0, 0, plan.width(), plan.height()), QColor(255, 255, 255, 90));
    // A reduced plan picture carries its coverage and points at its own zoom.
    const int planW = map.plan->width, planH = map.plan->height;
    const double zoom = map.plan->zoom;
    if (map.grid) {
        // overlap is tested before requiredPercent, the same order as the legend below, so overlay
        // and legend always match.
        if (map.overlap)
            p.drawImage(0, 0, RenderOverlapOverlay(*map.grid, planW, planH, map.overlapMax, zoom));
        else if (map.requiredPercent)
            p.drawImage(
                0, 0,
                RenderRequirementOverlay(*map.grid, planW, planH, *map.requiredPercent, zoom));
        else
            p.drawImage(0, 0, RenderOverlay(*map.grid, planW, planH, map.thresholdDbm, zoom));
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, plan.width() - 1, plan.height() - 1));
    // Drawn after the overlay and frame so the dots sit on top of them.
    DrawPoints(p, map.points, zoom, map.labelPoints);
    // The legend and scale bar are placed in whole-picture coordinates, so the plan's offset is
    // removed first.
    p.resetTransform();
    const QRectF legend(margin * 2 + plan.width(), titleH, legendW - margin, bodyH);
    if (map.overlap)
        DrawOverlapLegend(p, legend, map.overlapMax);
    else if (map.requiredPercent)
        DrawRequirementLegend(p, legend, map.requirement);
    else
        DrawLegend(p, legend, map.thresholdDbm);
    // Placed 10 pixels under the plan, with a quarter of the plan's width as its room.
    DrawScaleBar(p, QPointF(margin, titleH + plan.height() + 10), zoom, map.plan->scale,
                 plan.width() / 4.0);
    if (!map.accuracy.empty()) {
        p.setPen(Qt::black);
        p.setFont(Font(13));
        // At 42 pixels into the foot, 20 high, so the line ends within the 66-pixel foot.
        p.drawText(QRectF(margin, titleH + bodyH + 42, out.width() - 2 * margin, 20),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(map.accuracy));
    }
    // The painter is ended before out is returned, so all drawing is finished in the image.
    p.end();
    return out;
}

} // namespace vc::analysis
