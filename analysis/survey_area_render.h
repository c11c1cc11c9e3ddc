// The survey area drawn over a plan, the same in maps, reports and both windows: the
// building's outline as a bold line, the excluded zones dashed and washed grey.
#pragma once

#include <QPainter>
#include <QTransform>

#include "analysis/survey_area.h"

namespace vc::analysis {

QColor SurveyAreaColour();

// planToPainter maps plan pixels to the painter's coordinates; the lines keep their
// width in device pixels whatever the painter's own transform.
void DrawSurveyArea(QPainter& p, const SurveyArea& area, const QTransform& planToPainter);

// The polygon in the painter's coordinates.
QPolygonF PolygonOnPainter(const AreaPolygon& polygon, const QTransform& planToPainter);

} // namespace vc::analysis
