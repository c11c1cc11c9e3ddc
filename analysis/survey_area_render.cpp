/*
 * Draws a plan's survey area on a QPainter, mapping each polygon corner by corner from plan pixels
 * through planToPainter. The painter's pen, brush and hints are saved before drawing and restored
 * after it, so the caller's settings are left as they were.
 */
#include "analysis/survey_area_render.h"

#include <QPen>

namespace vc::analysis {

QColor SurveyAreaColour() {
    return QColor(0x12, 0x3c, 0x8c);
}

QPolygonF PolygonOnPainter(const AreaPolygon& polygon, const QTransform& planToPainter) {
    QPolygonF out;
    out.reserve(qsizetype(polygon.size()));
    for (const AreaPoint& c : polygon)
        out << planToPainter.map(QPointF(c.x, c.y));
    return out;
}

void DrawSurveyArea(QPainter& p, const SurveyArea& area, const QTransform& planToPainter) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen dashed(SurveyAreaColour(), 2, Qt::DashLine);
    dashed.setCosmetic(true);
    p.setPen(dashed);
    p.setBrush(QColor(0x40, 0x40, 0x40, 70));
    // Exclusions are drawn first, so the outline drawn after them lies on top wherever they meet
    // it.
    for (const AreaPolygon& e : area.exclusions)
        p.drawPolygon(PolygonOnPainter(e, planToPainter));
    if (!area.outline.empty()) {
        QPen solid(SurveyAreaColour(), 3);
        solid.setCosmetic(true);
        solid.setJoinStyle(Qt::MiterJoin);
        p.setPen(solid);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(PolygonOnPainter(area.outline, planToPainter));
    }
    p.restore();
}

} // namespace vc::analysis
