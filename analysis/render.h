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

// The longest side of the plan picture maps, reports and the coverage window draw on:
// a larger plan is drawn reduced (its coverage is still worked out in plan pixels).
constexpr int kMaxPlanPictureSide = 4096;

struct PlanImage {
    std::string path;
    QImage image;  // RGB32, the plan reduced by zoom
    int width = 0; // the plan's size in plan pixels
    int height = 0;
    double zoom = 1.0; // picture pixels per plan pixel (1 unless reduced)
    std::optional<PlanScale> scale;
};
// Reads the plan picture in pieces (no side files are written) and its scale file.
// Empty on success, else a sentence naming the file and the problem.
std::string LoadPlanImage(const std::string& path, PlanImage& out);

// The one colour scale of total power, for the maps, the report and the coverage
// window alike: from -95 dBm (dark red) to -30 dBm (blue). Cells with no signal have a
// colour of their own, off the scale.
constexpr double kScaleLowDbm = -95, kScaleHighDbm = -30;
QColor ColourForDbm(double dbm);
QColor NoSignalColour();
// The line that marks the threshold on maps and on the legend.
QColor ThresholdLineColour();

// Coverage colours at plan size: surveyed cells in their colour, cells with no signal
// in theirs, "not surveyed" cells transparent with a light hatch so the plan shows
// through. With a threshold, a line runs between the cells at or above it and those
// below. zoom: picture pixels per plan pixel (the plan picture's, for a reduced plan).
QImage RenderOverlay(const CoverageGrid& grid, int planWidth, int planHeight,
                     std::optional<double> thresholdDbm = std::nullopt, double zoom = 1.0);
// How many 2.4 GHz channels are heard, one colour per count: a light-to-dark ramp up to
// the number of channels scanned, none of them a warning (hearing channels 1, 6 and 11
// everywhere is what a good design does).
QImage RenderOverlapOverlay(const CoverageGrid& counts, int planWidth, int planHeight, int channels,
                            double zoom = 1.0);
QColor OverlapColour(int count, int channels);
// Pass and fail of a requirement: grid values are the share (in %) of the reports at or
// above its level, passing at `requiredPercent`.
QImage RenderRequirementOverlay(const CoverageGrid& shares, int planWidth, int planHeight,
                                double requiredPercent, double zoom = 1.0);
QColor PassColour();
QColor FailColour();

// The legend of the colour scale inside box: the bar in dBm with the threshold marked
// and the collector's marker levels as ticks beside it, the "not surveyed" and
// "no signal" swatches.
void DrawLegend(QPainter& p, const QRectF& box, std::optional<double> thresholdDbm = std::nullopt);
void DrawOverlapLegend(QPainter& p, const QRectF& box, int channels);
void DrawRequirementLegend(QPainter& p, const QRectF& box, const std::string& requirement);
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
    int overlapMax = 0; // the 2.4 GHz channels scanned: the overlap legend's range
    std::vector<const SurveyPoint*> points;
    std::string title;
    bool labelPoints = true;
    std::optional<double> thresholdDbm; // marked on the map and the legend
    std::string accuracy;               // how good the map is, under it
    // A pass/fail map of a requirement: grid holds the passing shares in %.
    std::optional<double> requiredPercent;
    std::string requirement; // its wording for the legend
};
// The whole map as one picture: title, plan with coverage and points, legend, scale bar.
QImage RenderMap(const MapPicture& map);

} // namespace vc::analysis
