// Drawing coverage: the plan, the coverage colours, the legend, the scale bar and the
// points, shared by the map picture, the PDF report and the coverage window.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <optional>
#include <string>
#include <vector>

#include "analysis/coverage.h"
#include "analysis/side_files.h"
#include "analysis/survey_points.h"

namespace vc::analysis {

struct PlanImage {
    std::string path;
    QImage image; // RGB32
    std::optional<PlanScale> scale;
};
// Expands the plan in memory (no side files are written) and reads its scale file.
// Empty on success, else a sentence naming the file and the problem.
std::string LoadPlanImage(const std::string& path, PlanImage& out);

// The colour scale of the maps, from -95 dBm (dark red) to -30 dBm (blue).
constexpr double kScaleLowDbm = -95, kScaleHighDbm = -30;
QColor ColourForDbm(double dbm);

// Coverage colours at plan size: surveyed cells in their colour (cells below the
// threshold, when one is given, in the "below threshold" grey), "not surveyed" cells
// transparent with a light hatch so the plan shows through.
QImage RenderOverlay(const CoverageGrid& grid, int planWidth, int planHeight,
                     std::optional<double> thresholdDbm = std::nullopt);
// Channels heard above the overlap level, one colour per count.
QImage RenderOverlapOverlay(const CoverageGrid& counts, int planWidth, int planHeight);
QColor OverlapColour(int count);

// The legend in dBm with the "not surveyed" swatch, drawn inside box.
void DrawLegend(QPainter& p, const QRectF& box, std::optional<double> thresholdDbm = std::nullopt);
void DrawOverlapLegend(QPainter& p, const QRectF& box, int maxCount);
// A scale bar whose left end is at origin; pixelsPerPlanPixel is the drawing's scale.
// In metres with a plan scale, else in plan pixels (and it says so).
void DrawScaleBar(QPainter& p, QPointF origin, double pixelsPerPlanPixel,
                  const std::optional<PlanScale>& scale, double maxWidth);
// Points as white dots with a dark rim, numbered by scan (1-based) when labelled.
void DrawPoints(QPainter& p, const std::vector<const SurveyPoint*>& points,
                double pixelsPerPlanPixel, bool labelled);

struct MapPicture {
    const PlanImage* plan = nullptr;
    const CoverageGrid* grid = nullptr; // coverage, or overlap counts when overlap is set
    bool overlap = false;
    int overlapMax = 0;
    std::vector<const SurveyPoint*> points;
    std::string title;
    bool labelPoints = true;
};
// The whole map as one picture: title, plan with coverage and points, legend, scale bar.
QImage RenderMap(const MapPicture& map);

} // namespace vc::analysis
