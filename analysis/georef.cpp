/*
 * Reads, writes and fits the georeference side file that ties plan pixels to longitude and
 * latitude. Each point line is split into a plan half and a place half, read by ParseHalves and
 * range-checked by CheckPoint; the command-line form goes through the same two steps.
 * ParsePlanGeoref also runs FitGeoref, so a file whose points cannot be fitted is rejected as a
 * whole. FitGeoref solves the least-squares affine map about the points' centre and measures each
 * point's residual in metres on the ground.
 */
#include "analysis/georef.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "analysis/number_format.h"
#include "analysis/side_files.h"
#include "platform/file_io.h"
#include "platform/format.h"

namespace vc::analysis {

namespace {

// FormatPlanGeoref writes this tag followed by " 1" as the first line, and parsing hands it to
// EachSideFileLine as the tag to expect.
constexpr std::string_view kGeoTag = "vellacorn-plan-georef";
// Fifty points fit in the size our side files are held to.
constexpr size_t kMaxGeoFile = 4096;
// The bound CheckPoint puts on the size of a plan pixel coordinate, either sign.
constexpr double kMaxPlanCoordinate = 1e7;
// Metres per degree of latitude (mean earth radius); a degree of longitude is this
// times the cosine of the latitude.
constexpr double kMetresPerDegree = 6371008.8 * std::numbers::pi / 180.0;

// Splits at the first comma and parses each trimmed half as a whole number, so "12,5,3" fails: its
// second half "5,3" is not a number.
bool ParseTwo(std::string_view text, double& a, double& b) {
    const size_t comma = text.find(',');
    return comma != std::string_view::npos && ParseNumber(TrimLine(text.substr(0, comma)), a) &&
           ParseNumber(TrimLine(text.substr(comma + 1)), b);
}

// A plan pixel and its place, each checked for range; empty when they are fine.
std::string CheckPoint(const GeoControlPoint& p) {
    if (std::fabs(p.x) > kMaxPlanCoordinate || std::fabs(p.y) > kMaxPlanCoordinate)
        return "the plan point " + FormatShortest(p.x) + "," + FormatShortest(p.y) +
               " is far outside any plan";
    if (std::fabs(p.lon) > 180 || std::fabs(p.lat) > 90)
        return "longitude " + FormatShortest(p.lon) + ", latitude " + FormatShortest(p.lat) +
               " is no place on earth (longitude -180 to 180, latitude -90 to 90)";
    return {};
}

// Both halves of a control point, the plan pixel in the first and the place in the
// second; empty when they read.
std::string ParseHalves(std::string_view plan, std::string_view place, GeoControlPoint& out) {
    // Built in a local so that out is left untouched when either half or its range is wrong.
    GeoControlPoint p;
    if (!ParseTwo(plan, p.x, p.y))
        return "'" + std::string(plan) + "' is not a plan point X,Y";
    if (!ParseTwo(place, p.lon, p.lat))
        return "'" + std::string(place) + "' is not a longitude,latitude in degrees";
    if (std::string err = CheckPoint(p); !err.empty())
        return err;
    out = p;
    return {};
}

} // namespace

std::string PlanGeorefPath(const std::string& planPath) {
    return planPath + ".geo";
}

// Each of lon and lat is fitted on its own as a linear function of the centred x and y: the 2x2
// normal equations are solved by Cramer's rule with det, and the constant term then comes from the
// means.
Error FitGeoref(const PlanGeoref& georef, GeoFit& out) {
    const auto& pts = georef.points;
    if (pts.size() < kMinGeoPoints)
        return Error::Other("it takes at least " + std::to_string(kMinGeoPoints) +
                            " control points, " + std::to_string(pts.size()) + " given");
    // About the points' centre, so that degrees of a place far from 0,0 keep their
    // digits through the sums.
    const double n = double(pts.size());
    // Dividing each term by n as it is added yields the means directly.
    double mx = 0, my = 0, mlon = 0, mlat = 0;
    for (const GeoControlPoint& p : pts) {
        mx += p.x / n;
        my += p.y / n;
        mlon += p.lon / n;
        mlat += p.lat / n;
    }
    double sxx = 0, sxy = 0, syy = 0, sxlon = 0, sylon = 0, sxlat = 0, sylat = 0;
    for (const GeoControlPoint& p : pts) {
        const double dx = p.x - mx, dy = p.y - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
        sxlon += dx * (p.lon - mlon);
        sylon += dy * (p.lon - mlon);
        sxlat += dx * (p.lat - mlat);
        sylat += dy * (p.lat - mlat);
    }
    // For points (0,0), (10,0), (0,10): sxx = syy = 66.7, sxy = -33.3, det = 3333, trace = 133.3,
    // det / trace = 25, which passes; points on one line give det 0. The negated comparisons also
    // reject NaN.
    const double det = sxx * syy - sxy * sxy, trace = sxx + syy;
    // The narrower spread of the points, in square plan pixels: under a pixel's worth,
    // they lie on one line and say nothing about the other direction.
    if (!(trace > 0) || !(det / trace >= 1.0) || !(det >= 1e-9 * trace * trace))
        return Error::Other("the control points lie on one line on the plan; take three or "
                            "more around the building");
    GeoFit f;
    // c[1] and c[2] solve sxx a + sxy b = sxlon, sxy a + syy b = sylon; c[4] and c[5] do the same
    // with the latitude sums.
    f.c[1] = (sxlon * syy - sylon * sxy) / det;
    f.c[2] = (sylon * sxx - sxlon * sxy) / det;
    f.c[4] = (sxlat * syy - sylat * sxy) / det;
    f.c[5] = (sylat * sxx - sxlat * sxy) / det;
    // Makes the fit pass through the centre of the points, both in the plan and on the earth.
    f.c[0] = mlon - f.c[1] * mx - f.c[2] * my;
    f.c[3] = mlat - f.c[4] * mx - f.c[5] * my;
    // One cosine at the mean latitude scales every longitude difference to metres; over a building
    // the latitude barely changes.
    const double cosLat = std::cos(mlat * std::numbers::pi / 180.0);
    // In metres on the ground, the plan's two axes must span an area: places all on one
    // line (or one place) for points spread over the plan are a mistake in the places.
    const double ex = f.c[1] * cosLat, nx = f.c[4], ey = f.c[2] * cosLat, ny = f.c[5];
    // ex,nx and ey,ny are the ground steps of one plan pixel along x and along y. area over
    // lengths is the sine of the angle between them: 1 when they are at right angles, 0 when
    // parallel, so the test asks for more than 1e-6 of that.
    const double area = std::fabs(ex * ny - ey * nx) * kMetresPerDegree * kMetresPerDegree;
    const double lengths =
        (std::hypot(ex, nx) * std::hypot(ey, ny)) * kMetresPerDegree * kMetresPerDegree;
    // isfinite catches coefficients so large that the products overflow.
    if (!std::isfinite(area) || !(area > 1e-6 * lengths) || !(area > 0))
        return Error::Other("the control points' longitudes and latitudes lie on one line "
                            "although their plan points do not; check the places");
    double sum = 0;
    for (const GeoControlPoint& p : pts) {
        // Each residual is the distance from the measured place to the fitted one, east scaled by
        // the same cosine as above.
        const double east = (f.Lon(p.x, p.y) - p.lon) * cosLat * kMetresPerDegree;
        const double north = (f.Lat(p.x, p.y) - p.lat) * kMetresPerDegree;
        const double r = std::hypot(east, north);
        f.residualMetres.push_back(r);
        sum += r * r;
        f.maxMetres = std::max(f.maxMetres, r);
    }
    // Root mean square over all n points; maxMetres has kept the largest along the way.
    f.rmsMetres = std::sqrt(sum / n);
    out = std::move(f);
    return {};
}

std::string FormatPlanGeoref(const PlanGeoref& georef) {
    // FormatShortest reads back to the same double, so a written file parses back to the same
    // points.
    std::string t = std::string(kGeoTag) + " 1\n";
    for (const GeoControlPoint& p : georef.points)
        t += "point " + FormatShortest(p.x) + "," + FormatShortest(p.y) + " " +
             FormatShortest(p.lon) + "," + FormatShortest(p.lat) + "\n";
    return t;
}

Error ParsePlanGeoref(std::string_view text, PlanGeoref& out) {
    PlanGeoref g;
    const std::string err =
        EachSideFileLine(text, kGeoTag, [&](std::string_view key, std::string_view value) {
            // Unknown keys give no error and are skipped.
            if (key != "point")
                return std::string();
            // The plan half runs up to the first blank or tab; the rest, trimmed, is the place
            // half.
            const size_t gap = value.find_first_of(" \t");
            if (gap == std::string_view::npos)
                return std::string("a point needs a plan point X,Y and a longitude,latitude");
            // Checked before the line is parsed, so the line after the fiftieth point line is the
            // one reported.
            if (g.points.size() == kMaxGeoPoints)
                return "more than " + std::to_string(kMaxGeoPoints) + " control points";
            GeoControlPoint p;
            std::string wrong = ParseHalves(value.substr(0, gap), TrimLine(value.substr(gap)), p);
            if (wrong.empty())
                g.points.push_back(p);
            return wrong;
        });
    if (!err.empty())
        return Error::Other(err);
    GeoFit fit;
    // The fit is worked out only to test the points; out is set only when every line read and the
    // fit succeeded.
    if (Error fitErr = FitGeoref(g, fit))
        return fitErr;
    out = std::move(g);
    return {};
}

Error ReadPlanGeoref(const std::string& planPath, std::optional<PlanGeoref>& out) {
    // Reset first so that out is empty on every error and when the file is missing.
    out.reset();
    const std::string path = PlanGeorefPath(planPath);
    InputFile file;
    if (!file.Open(path)) {
        if (file.Error() == ENOENT)
            return {};
        return Error::Read(path, file.Error());
    }
    // Checked before reading, so an oversized file is never read into memory.
    if (file.Size() > kMaxGeoFile)
        return Error::Other("The georeference file '" + path + "' is not one of ours: it is " +
                                "larger than " + std::to_string(kMaxGeoFile) + " bytes.",
                            path);
    std::vector<uint8_t> bytes;
    if (Error err = ReadWholeFile(path, bytes))
        return err;
    PlanGeoref g;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (Error err = ParsePlanGeoref(text, g))
        return Error::Other(
            "The georeference file '" + path + "' cannot be used: " + Describe(err) + ".", path);
    out = std::move(g);
    return {};
}

// The points are not fitted here; fewer than three are written as given, and ReadPlanGeoref would
// then return the fit's error.
Error WritePlanGeoref(const std::string& planPath, const PlanGeoref& georef) {
    const std::string text = FormatPlanGeoref(georef);
    return WriteFileAtomically(
        PlanGeorefPath(planPath),
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Error ClearPlanGeoref(const std::string& planPath) {
    const std::string path = PlanGeorefPath(planPath);
    // errno is read only when remove failed; a file already gone counts as cleared.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT)
        return Error::Write(path, errno);
    return {};
}

Error ParseGeoControlPoint(std::string_view text, GeoControlPoint& out) {
    // Split at the first '='; ParseTwo trims each number, so blanks around '=' or the commas are
    // accepted.
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return Error::Other("'" + std::string(text) + "' is not X,Y=LON,LAT");
    if (std::string err = ParseHalves(text.substr(0, eq), text.substr(eq + 1), out); !err.empty())
        return Error::Other(err);
    return {};
}

} // namespace vc::analysis
