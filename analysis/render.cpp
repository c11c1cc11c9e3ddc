#include "analysis/render.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "analysis/number_format.h"
#include "analysis/survey_area_render.h"
#include "site/plan_picture.h"

namespace vc::analysis {

std::string LoadPlanImage(const std::string& path, PlanImage& out) {
    PlanPicture picture;
    if (std::string err = ReadPlanPicture(path, kMaxPlanPictureSide, picture); !err.empty())
        return "Cannot open the plan: " + err + ".";
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    if (image.isNull())
        return "Cannot open the plan: its picture of " + std::to_string(picture.width) + " x " +
               std::to_string(picture.height) + " pixels does not fit in memory.";
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.pixels.data() + size_t(y) * size_t(picture.width), picture.width,
                    reinterpret_cast<QRgb*>(image.scanLine(y)));
    out.path = path;
    out.image = std::move(image);
    out.width = picture.planWidth;
    out.height = picture.planHeight;
    out.zoom = picture.zoom;
    if (std::string err = ReadPlanScale(path, out.scale); !err.empty())
        return err;
    return Describe(ReadSurveyArea(path, out.area));
}

namespace {

struct Stop {
    double dbm;
    QColor colour;
};
const Stop kStops[] = {
    {-95, QColor(0x5a, 0x00, 0x0c)}, {-85, QColor(0xc6, 0x1a, 0x1a)},
    {-75, QColor(0xf4, 0x7a, 0x26)}, {-67, QColor(0xf6, 0xd8, 0x2a)},
    {-60, QColor(0x9c, 0xd3, 0x4a)}, {-50, QColor(0x2e, 0xa0, 0x4a)},
    {-40, QColor(0x10, 0x6e, 0x5a)}, {-30, QColor(0x1c, 0x4e, 0xa8)},
};
const QColor kBelowThreshold(0x60, 0x60, 0x60);
const QColor kHatch(0x80, 0x80, 0x80, 110);
constexpr int kOverlayAlpha = 175;

bool HatchAt(int x, int y) {
    return (x + y) % 12 == 0;
}

QFont Font(double pixels, bool bold = false) {
    QFont f("DejaVu Sans");
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setBold(bold);
    return f;
}

// The size of a plan of w x h plan pixels drawn at zoom (as the plan picture is).
QSize Zoomed(int w, int h, double zoom) {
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
    std::vector<QRgb> rowColours(size_t(std::max(grid.Cols(), 0)));
    int lastRow = -1;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int row = std::min(grid.Rows() - 1, int(planY(y) / grid.Cell()));
        if (row != lastRow && row >= 0) {
            for (int c = 0; c < grid.Cols(); ++c)
                rowColours[size_t(c)] = colourOf(grid.At(c, row));
            lastRow = row;
        }
        for (int x = 0; x < w; ++x) {
            const int col = std::min(grid.Cols() - 1, int(planX(x) / grid.Cell()));
            QRgb c = row >= 0 && col >= 0 ? rowColours[size_t(col)] : 0;
            if (c == 0 && HatchAt(x, y))
                c = hatch;
            line[x] = c;
        }
    }
    return out;
}

QRgb WithAlpha(QColor c) {
    c.setAlpha(kOverlayAlpha);
    return c.rgba();
}

} // namespace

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

QImage RenderOverlay(const CoverageGrid& grid, int planWidth, int planHeight,
                     std::optional<double> thresholdDbm, double zoom) {
    return PaintCells(grid, planWidth, planHeight, zoom, [&](float v) -> QRgb {
        if (!CoverageGrid::Surveyed(v))
            return 0;
        if (thresholdDbm && double(v) < *thresholdDbm)
            return WithAlpha(kBelowThreshold);
        return WithAlpha(ColourForDbm(v));
    });
}

QColor OverlapColour(int count) {
    static const QColor colours[] = {QColor(0x9e, 0x9e, 0x9e), QColor(0x2e, 0xa0, 0x4a),
                                     QColor(0xf6, 0xd8, 0x2a), QColor(0xf4, 0x7a, 0x26),
                                     QColor(0xc6, 0x1a, 0x1a)};
    return colours[std::clamp(count, 0, int(std::size(colours)) - 1)];
}

QImage RenderOverlapOverlay(const CoverageGrid& counts, int planWidth, int planHeight,
                            double zoom) {
    return PaintCells(counts, planWidth, planHeight, zoom, [&](float v) -> QRgb {
        return CoverageGrid::Surveyed(v) ? WithAlpha(OverlapColour(int(v))) : 0;
    });
}

namespace {

void DrawNotSurveyedSwatch(QPainter& p, const QRectF& r) {
    p.save();
    p.fillRect(r, Qt::white);
    p.setClipRect(r);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    for (double d = -r.height(); d < r.width(); d += 6)
        p.drawLine(QPointF(r.left() + d, r.bottom()), QPointF(r.left() + d + r.height(), r.top()));
    p.restore();
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(r);
}

} // namespace

void DrawLegend(QPainter& p, const QRectF& box, std::optional<double> thresholdDbm) {
    const double unit = std::clamp(box.width() / 12.0, 10.0, 15.0);
    p.save();
    p.setPen(Qt::black);
    p.setFont(Font(unit * 0.95, true));
    double y = box.top();
    p.drawText(QPointF(box.left(), y + unit), "Total power (dBm)");
    y += unit * 1.8;
    const double barW = unit * 1.6;
    const double barH = std::max(unit * 10, box.height() - unit * 7);
    const QRectF bar(box.left(), y, barW, barH);
    for (int i = 0; i < int(barH); ++i) {
        const double dbm = kScaleHighDbm - (kScaleHighDbm - kScaleLowDbm) * (i + 0.5) / barH;
        QColor c = thresholdDbm && dbm < *thresholdDbm ? kBelowThreshold : ColourForDbm(dbm);
        p.fillRect(QRectF(bar.left(), bar.top() + i, barW, 1.0), c);
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(bar);
    p.setFont(Font(unit * 0.85));
    for (int dbm = int(kScaleHighDbm); dbm >= int(kScaleLowDbm); dbm -= 5) {
        const double ty = bar.top() + barH * (kScaleHighDbm - dbm) / (kScaleHighDbm - kScaleLowDbm);
        const bool major = dbm % 10 == 0 || dbm == -67 || dbm == -75;
        p.drawLine(QPointF(bar.right(), ty),
                   QPointF(bar.right() + (major ? unit * 0.5 : unit * 0.25), ty));
        if (dbm % 10 == 0)
            p.drawText(QPointF(bar.right() + unit * 0.7, ty + unit * 0.3), QString::number(dbm));
    }
    if (thresholdDbm) {
        const double ty =
            bar.top() + barH * (kScaleHighDbm - *thresholdDbm) / (kScaleHighDbm - kScaleLowDbm);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(bar.left() - unit * 0.3, ty), QPointF(bar.right() + unit * 0.3, ty));
        p.setFont(Font(unit * 0.85, true));
        p.drawText(QPointF(bar.right() + unit * 3.0, ty + unit * 0.3),
                   QString::fromStdString(FormatFixed(*thresholdDbm, 0)));
        p.setPen(QPen(Qt::black, 1));
    }
    y = bar.bottom() + unit;
    p.setFont(Font(unit * 0.85));
    const QRectF sw(box.left(), y, barW, unit * 1.1);
    DrawNotSurveyedSwatch(p, sw);
    p.drawText(QPointF(sw.right() + unit * 0.5, sw.bottom() - unit * 0.15), "not surveyed");
    if (thresholdDbm) {
        y += unit * 1.6;
        const QRectF b(box.left(), y, barW, unit * 1.1);
        p.fillRect(b, kBelowThreshold);
        p.drawRect(b);
        p.drawText(QPointF(b.right() + unit * 0.5, b.bottom() - unit * 0.15), "below threshold");
    }
    p.restore();
}

void DrawOverlapLegend(QPainter& p, const QRectF& box, int maxCount) {
    const double unit = std::clamp(box.width() / 12.0, 10.0, 15.0);
    p.save();
    p.setPen(Qt::black);
    p.setFont(Font(unit * 0.95, true));
    p.drawText(QPointF(box.left(), box.top() + unit), "2.4 GHz channels");
    p.drawText(QPointF(box.left(), box.top() + unit * 2.1), "above -82 dBm");
    p.setFont(Font(unit * 0.85));
    double y = box.top() + unit * 3.0;
    for (int k = 0; k <= std::max(maxCount, 4); ++k) {
        const QRectF sw(box.left(), y, unit * 1.6, unit * 1.1);
        p.fillRect(sw, OverlapColour(k));
        p.drawRect(sw);
        const QString label = k >= 4 ? QString("4 or more") : QString::number(k);
        p.drawText(QPointF(sw.right() + unit * 0.5, sw.bottom() - unit * 0.15), label);
        y += unit * 1.6;
        if (k >= 4)
            break;
    }
    const QRectF sw(box.left(), y, unit * 1.6, unit * 1.1);
    DrawNotSurveyedSwatch(p, sw);
    p.drawText(QPointF(sw.right() + unit * 0.5, sw.bottom() - unit * 0.15), "not surveyed");
    p.restore();
}

void DrawScaleBar(QPainter& p, QPointF origin, double pixelsPerPlanPixel,
                  const std::optional<PlanScale>& scale, double maxWidth) {
    // The longest 1-2-5 length that fits a quarter of the room, at least a sixteenth.
    const double unitsPerDrawn = (scale ? scale->metresPerPixel : 1.0) / pixelsPerPlanPixel;
    const double target = std::max(maxWidth, 40.0) * 0.8 * unitsPerDrawn;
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
        const QPointF c(pt->x * pixelsPerPlanPixel, pt->y * pixelsPerPlanPixel);
        p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1.6));
        p.setBrush(Qt::white);
        p.drawEllipse(c, r, r);
        if (labelled) {
            const QString label = QString::number(pt->scan + 1);
            const QPointF at = c + QPointF(r + 2, -r - 1);
            p.setPen(QPen(Qt::white, 3));
            QPainterPath path;
            path.addText(at, p.font(), label);
            p.strokePath(path, QPen(QColor(255, 255, 255, 220), 3));
            p.fillPath(path, QColor(0x10, 0x10, 0x10));
        }
    }
    p.restore();
}

QImage RenderMap(const MapPicture& map) {
    const QImage& plan = map.plan->image;
    const int legendW = 200, titleH = 36, footH = 44, margin = 12;
    // The legend needs about 14 of its 15-pixel units (heading, the bar at its shortest,
    // the swatch): beside a lower plan, a corridor say, the picture grows to hold it.
    const int bodyH = std::max(plan.height(), 210);
    QImage out(plan.width() + legendW + 2 * margin, bodyH + titleH + footH, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    p.setFont(Font(17, true));
    p.drawText(QRectF(margin, 0, out.width() - 2 * margin, titleH),
               Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(map.title));
    p.translate(margin, titleH);
    // The plan is faded so that the coverage colours read first.
    p.drawImage(0, 0, plan);
    p.fillRect(QRect(0, 0, plan.width(), plan.height()), QColor(255, 255, 255, 90));
    // A reduced plan picture carries its coverage and points at its own zoom.
    const int planW = map.plan->width, planH = map.plan->height;
    const double zoom = map.plan->zoom;
    if (map.grid)
        p.drawImage(0, 0,
                    map.overlap ? RenderOverlapOverlay(*map.grid, planW, planH, zoom)
                                : RenderOverlay(*map.grid, planW, planH, std::nullopt, zoom));
    if (map.plan->area)
        DrawSurveyArea(p, *map.plan->area, QTransform::fromScale(zoom, zoom));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, plan.width() - 1, plan.height() - 1));
    DrawPoints(p, map.points, zoom, map.labelPoints);
    p.resetTransform();
    const QRectF legend(margin * 2 + plan.width(), titleH, legendW - margin, bodyH);
    if (map.overlap)
        DrawOverlapLegend(p, legend, map.overlapMax);
    else
        DrawLegend(p, legend);
    DrawScaleBar(p, QPointF(margin, titleH + plan.height() + 10), zoom, map.plan->scale,
                 plan.width() / 4.0);
    p.end();
    return out;
}

} // namespace vc::analysis
