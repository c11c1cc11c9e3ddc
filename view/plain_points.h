// The points of one paint of the site view drawn the plain way, one after the other: the
// plan layer's test compares its fast drawing with this pixel for pixel, and the paint
// benchmark times the two side by side. Nothing here comes from the layer's own drawing
// code, so a fault there cannot hide in the comparison. Header only: the programs never
// include it.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdlib>

#include "site/site_plan.h"
#include "survey/site_data.h"
#include "view/marker_level.h"
#include "view/plan_layer.h"

namespace vc::test {

// The rule of the joining lines: Bresenham from a to b, both ends included, plot called
// for the pixels of the dashes (4 on and 2 off, counted in steps from a).
template <class Plot> void WalkPlainDashes(QPoint a, QPoint b, Plot&& plot) {
    const int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
    int x = a.x(), y = a.y(), err = dx + dy;
    for (int step = 0;; ++step) {
        if (step % 6 < 4)
            plot(x, y);
        if (x == b.x() && y == b.y())
            break;
        const int e2 = 2 * err;
        if (e2 >= dy)
            err += dy, x += a.x() < b.x() ? 1 : -1;
        if (e2 <= dx)
            err += dx, y += a.y() < b.y() ? 1 : -1;
    }
}

// One paint's points in list order: the marker (a dashed circle in its 20-pixel box,
// filled with its level's colour, drawn once per level and then copied), then the line
// from the point drawn before it. A deleted point is skipped; a point off the window
// gets nothing and the path starts afresh after it.
inline void PaintPointsPlainly(QImage& picture, const CSitePlan& plan, const Rect& client,
                               const CSiteData& data) {
    QImage markers[kMarkerLevels];
    for (int level = 0; level < kMarkerLevels; ++level) {
        markers[level] = QImage(2 * kMarkerHalf, 2 * kMarkerHalf, QImage::Format_ARGB32);
        markers[level].fill(Qt::transparent);
        QPainter m(&markers[level]);
        QPen dashed(QColor(0, 0, 0), 1, Qt::DashLine);
        dashed.setCosmetic(true);
        m.setPen(dashed);
        m.setBrush(LevelColour(level));
        m.drawEllipse(QRectF(0.5, 0.5, 2 * kMarkerHalf - 1, 2 * kMarkerHalf - 1));
    }
    // Line pixels are written straight into the picture, one checked pixel at a time;
    // the painter draws into the same memory, so the order of the two is kept.
    const int w = picture.width(), h = picture.height();
    uchar* bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    QPainter p(&picture);
    bool joined = false; // the path has a point to start the next line from
    QPoint last;
    _scandata rec;
    for (int32_t i = 0; i < data.GetCount(); ++i) {
        data.GetScan(i, rec);
        if (rec.deleted)
            continue;
        const auto at = plan.PlanToScreen(rec.x, rec.y, client);
        if (!at) {
            joined = false;
            continue;
        }
        const QPoint here(at->x, at->y);
        p.drawImage(here.x() - kMarkerHalf, here.y() - kMarkerHalf,
                    markers[LevelOf(rec.maxTotalPower)]);
        if (plan.showPath && joined)
            WalkPlainDashes(last, here, [&](int x, int y) {
                if (x >= 0 && y >= 0 && x < w && y < h)
                    reinterpret_cast<QRgb*>(bits + y * stride)[x] = qRgb(0, 0, 0);
            });
        last = here;
        joined = true;
    }
}

} // namespace vc::test
