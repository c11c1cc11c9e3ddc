// Where a plan lies on the earth: control points that tie plan pixels to longitude and
// latitude, kept in a side file of our own beside the plan: PLAN.mpj.geo
//
//   vellacorn-plan-georef 1
//   point 60,830 -1.2577305,51.7520184
//   point 1060,830 -1.2573711,51.7520184
//   point 60,110 -1.2577305,51.7523423
//
// Each point line is a plan pixel X,Y and its longitude,latitude in WGS84 degrees. At
// least three points that do not lie on one line; lines starting with '#', blank lines
// and unknown keys are ignored, as in the other side files.
//
// The plan is tied to the earth by the affine map (least squares over all the points)
// from plan pixels to longitude and latitude: over a building the earth is flat enough
// for it, and a plan scanned a little askew or stretched still fits.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace vc::analysis {

struct GeoControlPoint {
    double x = 0, y = 0;     // plan pixels
    double lon = 0, lat = 0; // WGS84 degrees
};

struct PlanGeoref {
    std::vector<GeoControlPoint> points;
};

struct GeoFit {
    // lon = c[0] + c[1] x + c[2] y; lat = c[3] + c[4] x + c[5] y
    std::array<double, 6> c{};
    // How far each control point lies from where the fit puts it, in metres on the
    // ground, in the order of the points; and their root mean square and largest.
    std::vector<double> residualMetres;
    double rmsMetres = 0, maxMetres = 0;

    double Lon(double x, double y) const { return c[0] + c[1] * x + c[2] * y; }
    double Lat(double x, double y) const { return c[3] + c[4] * x + c[5] * y; }
};

constexpr size_t kMinGeoPoints = 3;
constexpr size_t kMaxGeoPoints = 50;

std::string PlanGeorefPath(const std::string& planPath); // planPath + ".geo"

// The least-squares affine fit of the points; an error when there are fewer than three
// or they lie on one line.
Error FitGeoref(const PlanGeoref& georef, GeoFit& out);

std::string FormatPlanGeoref(const PlanGeoref& georef);
// Reads the text and checks that its points fit. The error's text says what is wrong.
Error ParsePlanGeoref(std::string_view text, PlanGeoref& out);
// A missing side file is no error: out stays empty.
Error ReadPlanGeoref(const std::string& planPath, std::optional<PlanGeoref>& out);
Error WritePlanGeoref(const std::string& planPath, const PlanGeoref& georef);
// Removes the side file; no error when there is none.
Error ClearPlanGeoref(const std::string& planPath);

// "X,Y=LON,LAT" as given on a command line; the error's text says what is wrong.
Error ParseGeoControlPoint(std::string_view text, GeoControlPoint& out);

} // namespace vc::analysis
