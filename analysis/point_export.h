// The points of a survey for a spreadsheet or a GIS: one CSV row or one GeoJSON feature
// per live point, each channel's figures in numeric fields of their own (ch6_median).
//
// Both carry the plan position (plan_x, plan_y: plan pixels, y down as on the plan) and
// the local position (x, y: metres when the plan has a scale, else plan pixels, from the
// plan's top-left corner, x to the right and y up, as a map is read). GeoJSON is only
// written with a georeference of the plan: its coordinates are longitude and latitude
// (RFC 7946, WGS84), never plan numbers a GIS would take for degrees.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/georef.h"
#include "analysis/survey_points.h"

namespace vc::analysis {

struct PointExport {
    std::string surveyName; // file names, no folder
    std::string planName;   // empty when no plan was given
    std::vector<const SurveyPoint*> points;
    std::vector<uint32_t> codes; // the channels, in column order
    std::optional<double> metresPerPixel;
    std::optional<GeoFit> geo; // with it, lon and lat too

    // Of several surveys, or of a site's floors: per point (in the order of points), the
    // survey it comes from and its floor, each a column of its own when given; and the
    // scale and georeference of the point's own plan, in place of the two above.
    std::string siteName;
    std::vector<std::string> surveyOf, floorOf;
    std::vector<std::optional<double>> metresPerPixelOf;
    std::vector<std::optional<GeoFit>> geoOf;

    std::optional<double> MetresPerPixel(size_t i) const {
        return i < metresPerPixelOf.size() ? metresPerPixelOf[i] : metresPerPixel;
    }
    std::optional<GeoFit> Geo(size_t i) const { return i < geoOf.size() ? geoOf[i] : geo; }
    // Whether every point has longitude and latitude, as GeoJSON needs.
    bool AllPlaced() const;
};

// The prefix of a channel's fields: "ch6_", or "code48245_" for a code outside the plan.
std::string ChannelFieldPrefix(uint32_t code);

std::string ExportCsv(const PointExport& e);
// Needs every point placed (AllPlaced).
std::string ExportGeoJson(const PointExport& e);

} // namespace vc::analysis
