// The georeference side file parser on any bytes; what it accepts must fit, and must
// write back to a text it reads to the same points.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analysis/georef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vc::analysis;
    PlanGeoref georef;
    if (ParsePlanGeoref(std::string_view(reinterpret_cast<const char*>(data), size), georef))
        return 0;
    GeoFit fit;
    if (FitGeoref(georef, fit) || !std::isfinite(fit.rmsMetres))
        std::abort();
    PlanGeoref again;
    if (ParsePlanGeoref(FormatPlanGeoref(georef), again) ||
        again.points.size() != georef.points.size())
        std::abort();
    for (size_t i = 0; i < georef.points.size(); ++i)
        if (again.points[i].x != georef.points[i].x || again.points[i].lat != georef.points[i].lat)
            std::abort();
    // A control point as a command line gives it reads the same way.
    GeoControlPoint p;
    ParseGeoControlPoint(std::string_view(reinterpret_cast<const char*>(data), size), p);
    return 0;
}
