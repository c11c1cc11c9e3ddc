/*
 * Exports survey points as CSV or GeoJSON. FieldsOf is the one source of columns for both formats:
 * each row is built from it, and the CSV header is its names for an out-of-range index. Positions
 * are plan pixels, or metres when the plan's scale is known; longitude and latitude come from each
 * point's GeoFit via Geo.
 */
#include "analysis/point_export.h"

#include <algorithm>
#include <cstdio>

#include "analysis/number_format.h"
#include "board/board.h"

namespace vc::analysis {

namespace {

// Longitude and latitude to 1e-7 degree: about a centimetre, far below what a survey
// position means.
constexpr int kDegreeDecimals = 7;

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A CSV field: quoted when it holds a separator, a quote or a line end.
std::string CsvText(const std::string& s) {
    // Quotes are doubled inside a quoted field: a"b becomes "a""b".
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// One point's fields, in order, as numbers or texts; null (empty in CSV) where none.
struct Field {
    std::string name;
    std::optional<std::string> value;
    // Tells GeoJSON to quote the value; numbers go out bare.
    bool text = false;
};

// The fields of the i-th point; i out of range gives the names alone (for a header).
std::vector<Field> FieldsOf(const PointExport& e, const SurveyPoint& p, size_t i) {
    // With a scale of 0.05 m per pixel, plan y 200 gives y "-10.000"; without one the factor is 1
    // and no decimals are written, so x and y are plan pixels.
    const std::optional<double> mpp = e.MetresPerPixel(i);
    const double f = mpp.value_or(1.0);
    const int decimals = mpp ? 3 : 0;
    std::vector<Field> out;
    // A column appears only when its list is non-empty; an index past the list gives null, which
    // is what the header call uses.
    auto label = [&](const char* name, const std::vector<std::string>& of) {
        if (!of.empty())
            out.push_back({name, i < of.size() ? std::optional(of[i]) : std::nullopt, true});
    };
    label("floor", e.floorOf);
    label("survey", e.surveyOf);
    // The point number is one-based from the scan index.
    out.insert(out.end(), {
                              {"point", std::to_string(p.scan + 1)},
                              {"plan_x", std::to_string(p.x)},
                              {"plan_y", std::to_string(p.y)},
                              {"x", FormatFixed(p.x * f, decimals)},
                              {"y", FormatFixed(-p.y * f, decimals)},
                              {"units", mpp ? "metres" : "plan pixels", true},
                          });
    // Longitude and latitude columns when any point's plan has them.
    const bool anyGeo =
        e.geo || std::any_of(e.geoOf.begin(), e.geoOf.end(), [](const auto& g) { return bool(g); });
    if (anyGeo) {
        const std::optional<GeoFit> g = e.Geo(i);
        auto deg = [&](double v) {
            return g ? std::optional(FormatFixed(v, kDegreeDecimals)) : std::nullopt;
        };
        // A point without a fit gets null longitude and latitude; the 0 passed then is never
        // written.
        out.push_back({"lon", deg(g ? g->Lon(p.x, p.y) : 0)});
        out.push_back({"lat", deg(g ? g->Lat(p.x, p.y) : 0)});
    }
    out.push_back({"time", p.time.empty() ? std::nullopt : std::optional(p.time), true});
    const ChannelFigures* best = p.Best(Statistic::Median);
    // No best channel, or a best whose channel is 0, gives null.
    out.push_back({"best_channel", best && best->channel
                                       ? std::optional(std::to_string(best->channel))
                                       : std::nullopt});
    // Five columns per code; a point lacking that channel gets count 0 and nulls.
    for (uint32_t code : e.codes) {
        const std::string ch = ChannelFieldPrefix(code);
        const ChannelFigures* c = p.Channel(code);
        auto dbm = [&](std::optional<double> v) {
            return v ? std::optional(FormatShortest(*v)) : std::nullopt;
        };
        out.push_back({ch + "count", std::to_string(c ? c->count : 0)});
        out.push_back({ch + "max", dbm(c ? std::optional(c->maxDbm) : std::nullopt)});
        out.push_back({ch + "median", dbm(c ? std::optional(c->medianDbm) : std::nullopt)});
        out.push_back({ch + "p10", dbm(c ? std::optional(c->p10Dbm) : std::nullopt)});
        out.push_back({ch + "max_range", dbm(c ? c->maxRangeDbm : std::nullopt)});
    }
    return out;
}

} // namespace

std::string ChannelFieldPrefix(uint32_t code) {
    const unsigned ch = CBoard::ChannelFromCode(code);
    return ch ? "ch" + std::to_string(ch) + "_" : "code" + std::to_string(code) + "_";
}

// True for an export with no points.
bool PointExport::AllPlaced() const {
    for (size_t i = 0; i < points.size(); ++i)
        if (!Geo(i))
            return false;
    return true;
}

std::string ExportCsv(const PointExport& e) {
    // The header comes from the fields themselves, so it cannot drift from the rows.
    const SurveyPoint none;
    std::string text;
    for (const Field& f : FieldsOf(e, none, e.points.size()))
        text += (text.empty() ? "" : ",") + f.name;
    text += "\n";
    for (size_t i = 0; i < e.points.size(); ++i) {
        const SurveyPoint* p = e.points[i];
        std::string row;
        bool first = true;
        for (const Field& f : FieldsOf(e, *p, i)) {
            row += (first ? "" : ",") + (f.value ? CsvText(*f.value) : std::string());
            first = false;
        }
        text += row + "\n";
    }
    return text;
}

std::string ExportGeoJson(const PointExport& e) {
    std::string text = "{\n  \"type\": \"FeatureCollection\",\n";
    // The site name when there is one, otherwise the survey name.
    if (!e.siteName.empty())
        text += "  \"site\": " + JsonText(e.siteName) + ",\n";
    else
        text += "  \"survey\": " + JsonText(e.surveyName) + ",\n";
    if (!e.planName.empty())
        text += "  \"plan\": " + JsonText(e.planName) + ",\n";
    text += "  \"features\": [";
    for (size_t i = 0; i < e.points.size(); ++i) {
        const SurveyPoint& p = *e.points[i];
        // Every point needs a fit here, as AllPlaced reports, since the optional is dereferenced
        // without a check.
        const GeoFit g = *e.Geo(i);
        text += std::string(i ? "," : "") +
                "\n    {\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", "
                "\"coordinates\": [" +
                FormatFixed(g.Lon(p.x, p.y), kDegreeDecimals) + ", " +
                FormatFixed(g.Lat(p.x, p.y), kDegreeDecimals) + "]},\n     \"properties\": {";
        bool first = true;
        for (const Field& f : FieldsOf(e, p, i)) {
            text += std::string(first ? "" : ", ") + JsonText(f.name) + ": " +
                    (!f.value ? std::string("null")
                     : f.text ? JsonText(*f.value)
                              : *f.value);
            first = false;
        }
        text += "}}";
    }
    // The closing newline and indent are added only after features, so no points gives "[]".
    text += std::string(e.points.empty() ? "" : "\n  ") + "]\n}\n";
    return text;
}

} // namespace vc::analysis
