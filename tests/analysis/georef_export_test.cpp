// Powers as users read them, the plan's georeference and the exports a GIS reads.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <filesystem>
#include <sys/stat.h>

#include "analysis/georef.h"
#include "analysis/number_format.h"
#include "analysis/point_export.h"
#include "board/report.h"
#include "support/no_wait.h"
#include "survey/survey_fixtures.h"

namespace vc::analysis {
namespace {

// Checks how powers are rounded for display, fitting an affine plan-to-longitude/latitude map from
// control points, reading and writing that georeference as text and as a side file beside the
// plan, and exporting survey points as CSV and GeoJSON. kTrue defines an exact map, At places
// control points on it, and the fitted GeoFit then feeds the exports' coordinates. Functions
// returning Error give a false value on success, and Describe turns a failure into the text
// checked here.
constexpr uint32_t kCh1 = 48240, kCh6 = 48740;

TEST(NumberFormat, PowersReadAsTheCollectorShowsThem) {
    const struct {
        double dbm;
        const char* shown;
    } cases[] = {
        {-76.7, "-76"},          {-1227 / 16.0, "-76"}, // a maximum: whole sixteenths
        {-1224.5 / 16.0, "-76"},                        // a median between two of them
        {-30.0625, "-30"},       {-0.5, "0"},           {5.9, "5"}, {-125, "-125"}, {NAN, "0"},
    };
    // Display truncates toward zero, so -76.7 and -30.0625 lose their fraction and -0.5 shows as
    // 0, as does NaN; the loop below walks all 65536 int16 values and requires both paths to
    // agree, stopping at the first mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(FormatDbm(c.dbm), c.shown) << c.dbm;
    // Every power the board can send reads as the collector's own screens show it.
    for (int s = -32768; s <= 32767; ++s)
        ASSERT_EQ(FormatDbm(ExactDbm(s)), std::to_string(WholeDbm(s))) << s;
}

// A plan tilted against north and stretched: lon and lat as affine maps of x and y.
constexpr std::array<double, 6> kTrue = {8.54, 1.1e-6, 2.0e-7, 47.378, 1.5e-7, -9.0e-7};

// The point lies exactly on the kTrue map, so a fit through such points should recover kTrue.
GeoControlPoint At(double x, double y) {
    return {x, y, kTrue[0] + kTrue[1] * x + kTrue[2] * y, kTrue[3] + kTrue[4] * x + kTrue[5] * y};
}

TEST(Georef, FitRecoversAKnownAffineAndMeasuresItsResiduals) {
    PlanGeoref g{{At(0, 0), At(1200, 0), At(0, 900), At(1200, 900), At(600, 450)}};
    GeoFit fit;
    // Five points on an exact affine map leave nothing to spread, so coefficients match to 1e-12
    // and residuals stay under a micrometre.
    ASSERT_FALSE(FitGeoref(g, fit));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(fit.c[i], kTrue[i], 1e-12) << i;
    EXPECT_LT(fit.maxMetres, 1e-6);
    EXPECT_NEAR(fit.Lon(300, 200), At(300, 200).lon, 1e-10);

    // One place taken 1e-5 degrees of latitude (1.11 m) too far north: the fit spreads
    // it, and that point stands out.
    g.points[4].lat += 1e-5;
    ASSERT_FALSE(FitGeoref(g, fit));
    ASSERT_EQ(fit.residualMetres.size(), 5u);
    EXPECT_NEAR(fit.maxMetres, fit.residualMetres[4], 1e-9);
    // The centre point sits at the mean of the five plan positions, so its leverage in the
    // least-squares fit is 1/5 and it keeps 4/5 of its 1.1119 m error.
    EXPECT_NEAR(fit.residualMetres[4], 1.1119 * 4 / 5, 0.01); // the centre point
    EXPECT_GT(fit.rmsMetres, 0.1);
    EXPECT_LT(fit.rmsMetres, fit.maxMetres);

    // The sliver's third point is 0.2 pixels off the line, a triangle of 100 square pixels, and is
    // still refused as one line; the last case has plan points spread but longitudes and latitudes
    // on one line.
    const struct {
        const char* why;
        PlanGeoref g;
        const char* says;
    } refused[] = {
        {"two points", {{At(0, 0), At(10, 10)}}, "at least 3"},
        {"one line on the plan", {{At(0, 0), At(500, 500), At(1000, 1000)}}, "one line"},
        {"a sliver", {{At(0, 0), At(1000, 0), At(500, 0.2)}}, "one line"},
        {"places on one line",
         {{{0, 0, 8.5, 47}, {100, 0, 8.6, 47.1}, {0, 100, 8.7, 47.2}}},
         "longitudes and latitudes lie on one line"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.why);
        const Error err = FitGeoref(r.g, fit);
        ASSERT_TRUE(err);
        EXPECT_NE(Describe(err).find(r.says), std::string::npos) << Describe(err);
    }
}

TEST(Georef, TextRoundTripAndRefusals) {
    PlanGeoref g{{At(0, 0), At(1200, 0), At(0, 900)}};
    PlanGeoref back;
    ASSERT_FALSE(ParsePlanGeoref(FormatPlanGeoref(g), back));
    ASSERT_EQ(back.points.size(), 3u);
    EXPECT_EQ(back.points[1].lon, g.points[1].lon) << "shortest text reads back exactly";

    // The parser skips '#' comments and blank lines and accepts CRLF endings, a datum line, and
    // tabs or several spaces between fields.
    ASSERT_FALSE(ParsePlanGeoref("# made by hand\r\nvellacorn-plan-georef 1\r\n\r\n"
                                 "datum WGS84\npoint 0,0 8.5,47\npoint 10,0 \t 8.6,47\n"
                                 "point 0,10 8.5,47.1\n",
                                 back));
    EXPECT_EQ(back.points[1].x, 10);

    const std::string head = "vellacorn-plan-georef 1\n";
    const std::string three = "point 0,0 8.5,47\npoint 10,0 8.6,47\npoint 0,10 8.5,47.1\n";
    const struct {
        std::string text;
        const char* says;
    } refused[] = {
        {"", "empty"},
        {"point 0,0 8.5,47\n", "does not start"},
        {"vellacorn-plan-georef 2\n" + three, "version '2'"},
        {head + "point 0,0\n" + three, "line 2: a point needs"},
        {head + "point 0;0 8.5,47\n", "not a plan point"},
        {head + "point 0,0 8.5\n", "not a longitude,latitude"},
        {head + "point 0,0 190,47\n", "no place on earth"},
        {head + "point 0,0 8.5,-91\n", "no place on earth"},
        {head + "point 1e300,0 8.5,47\n", "far outside"},
        {head + "point 0,0 nan,47\n", "not a longitude"},
        {head + "point 0,0 8.5,47\npoint 10,0 8.6,47\n", "at least 3"},
        {head + std::string(4097, '#'), "larger than"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text.substr(0, 60));
        const Error err = ParsePlanGeoref(r.text, back);
        ASSERT_TRUE(err);
        EXPECT_NE(Describe(err).find(r.says), std::string::npos) << Describe(err);
    }
    // kMaxGeoPoints + 1 points must be refused; x cycles through 0..6 while y climbs, so the
    // points do not lie on one line.
    std::string many = head;
    for (int i = 0; i <= int(kMaxGeoPoints); ++i)
        many += "point " + std::to_string(i % 7) + "," + std::to_string(i) + " 8.5,47\n";
    EXPECT_TRUE(ParsePlanGeoref(many, back));

    GeoControlPoint p;
    // A control point is written 'x,y=lon,lat'; a missing half, a non-number, a second '=' or an
    // empty text are refused.
    ASSERT_FALSE(ParseGeoControlPoint("120,340=-1.2577305,51.7520184", p));
    EXPECT_EQ(p.y, 340);
    EXPECT_EQ(p.lon, -1.2577305);
    for (const char* bad : {"120,340", "120,340=51.75", "x,340=1,2", "1,2=1,2=3,4", ""})
        EXPECT_TRUE(ParseGeoControlPoint(bad, p)) << bad;
}

TEST(Georef, SideFileBesideThePlan) {
    test::TempFolder dir;
    const std::string plan = dir.File("office.mpj");
    std::optional<PlanGeoref> read;
    // A missing side file means no georeference rather than an error, and clearing one that is
    // absent also succeeds.
    ASSERT_FALSE(ReadPlanGeoref(plan, read));
    EXPECT_FALSE(read) << "no file, no georeference, no error";
    EXPECT_FALSE(ClearPlanGeoref(plan));

    const PlanGeoref g{{At(0, 0), At(1200, 0), At(0, 900)}};
    ASSERT_FALSE(WritePlanGeoref(plan, g));
    ASSERT_FALSE(ReadPlanGeoref(plan, read));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->points.size(), 3u);
    ASSERT_FALSE(ClearPlanGeoref(plan));
    EXPECT_FALSE(std::filesystem::exists(PlanGeorefPath(plan)));

    // Three bytes that do not parse make the read fail with a message naming the side file.
    test::WriteBytes(PlanGeorefPath(plan), {'v', 'e', 'l'});
    Error err = ReadPlanGeoref(plan, read);
    EXPECT_NE(Describe(err).find("office.mpj.geo' cannot be used"), std::string::npos)
        << Describe(err);
    std::filesystem::remove(PlanGeorefPath(plan));

    // A pipe in its place is refused, never waited on.
    ASSERT_EQ(::mkfifo(PlanGeorefPath(plan).c_str(), 0600), 0);
    // read must also stay empty after the refusal.
    EXPECT_TRUE(test::RunsWithoutWaitingOn(PlanGeorefPath(plan),
                                           [&] { err = ReadPlanGeoref(plan, read); }));
    EXPECT_TRUE(err);
    EXPECT_FALSE(read);
}

ChannelFigures Ch(uint32_t code, unsigned channel, uint32_t count, double max, double median,
                  double p10, std::optional<double> range) {
    ChannelFigures c;
    c.code = code;
    c.channel = channel;
    c.count = count;
    c.maxDbm = max;
    c.medianDbm = median;
    c.p10Dbm = p10;
    c.maxRangeDbm = range;
    return c;
}

SurveyPoint Point(size_t scan, int32_t x, int32_t y, std::vector<ChannelFigures> channels) {
    SurveyPoint p;
    p.scan = scan;
    p.x = x;
    p.y = y;
    p.time = "2026-12-01 09:12:03";
    p.channels = std::move(channels);
    return p;
}

class Export : public ::testing::Test {
protected:
    const SurveyPoint a = Point(0, 100, 200,
                                {Ch(kCh1, 1, 500, -40.0625, -43.5, -46, -45.5),
                                 Ch(kCh6, 6, 3, -70.9375, -72, -74, std::nullopt)});
    const SurveyPoint b = Point(2, 300, 40, {Ch(kCh6, 6, 10, -80, -81.25, -83, -80)});
    PointExport e = [&] {
        PointExport out;
        // The quote and backslash check that the GeoJSON escapes the name.
        out.surveyName = "w\"a\\lk.rsv";
        out.planName = "office.mpj";
        out.points = {&a, &b};
        out.codes = {kCh1, kCh6};
        // At 0.05 m per pixel, point a at (100, 200) exports as (5, -10).
        out.metresPerPixel = 0.05;
        return out;
    }();
};

TEST_F(Export, CsvHasNumericFieldsPerChannelAndYUp) {
    std::string csv = ExportCsv(e);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "point,plan_x,plan_y,x,y,units,time,best_channel,"
                                             "ch1_count,ch1_max,ch1_median,ch1_p10,ch1_max_range,"
                                             "ch6_count,ch6_max,ch6_median,ch6_p10,ch6_max_range");
    // The point column is scan + 1, x and y are scaled with y negated, best_channel is 1 because
    // channel 1's max and median are higher, and a missing max range leaves an empty field.
    EXPECT_NE(csv.find("\n1,100,200,5.000,-10.000,metres,2026-12-01 09:12:03,1,"
                       "500,-40.0625,-43.5,-46,-45.5,3,-70.9375,-72,-74,\n"),
              std::string::npos)
        << csv;
    // b never heard channel 1: its count is 0 and its other four fields are empty.
    EXPECT_NE(csv.find("\n3,300,40,15.000,-2.000,metres,2026-12-01 09:12:03,6,0,,,,,10,"),
              std::string::npos)
        << csv;

    GeoFit fit;
    ASSERT_FALSE(FitGeoref({{At(0, 0), At(1200, 0), At(0, 900)}}, fit));
    e.geo = fit;
    e.metresPerPixel.reset();
    csv = ExportCsv(e);
    EXPECT_EQ(csv.substr(0, 40), "point,plan_x,plan_y,x,y,units,lon,lat,ti");
    // With a georeference and no scale, x and y stay in plan pixels (y still negated) and lon and
    // lat follow units: lon = 8.54 + 1.1e-6*100 + 2e-7*200 = 8.54015, lat = 47.378 + 1.5e-7*100 -
    // 9e-7*200 = 47.377835, printed to 7 decimals.
    EXPECT_NE(csv.find("\n1,100,200,100,-200,plan pixels,8.5401500,47.3778350,"), std::string::npos)
        << csv;
}

TEST_F(Export, GeoJsonIsLongitudeLatitudeWithTheCsvFields) {
    GeoFit fit;
    ASSERT_FALSE(FitGeoref({{At(0, 0), At(1200, 0), At(0, 900)}}, fit));
    e.geo = fit;
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(ExportGeoJson(e)), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = doc.object();
    EXPECT_EQ(root["survey"].toString(), "w\"a\\lk.rsv");
    EXPECT_FALSE(root.contains("crs")) << "RFC 7946: WGS84 always, no crs member";
    const QJsonArray features = root["features"].toArray();
    ASSERT_EQ(features.size(), 2);
    const QJsonObject first = features[0].toObject();
    // Coordinates are longitude first; metresPerPixel is still set here, so property y is in
    // metres.
    const QJsonArray lonLat = first["geometry"].toObject()["coordinates"].toArray();
    EXPECT_NEAR(lonLat[0].toDouble(), At(100, 200).lon, 1e-7);
    EXPECT_NEAR(lonLat[1].toDouble(), At(100, 200).lat, 1e-7);
    const QJsonObject props = first["properties"].toObject();
    EXPECT_EQ(props["y"].toDouble(), -10.0) << "y up, as in the CSV";
    EXPECT_EQ(props["ch1_median"].toDouble(), -43.5);
    EXPECT_EQ(props["ch6_count"].toDouble(), 3);
    // Missing values become JSON null, while a channel never heard still has count 0.
    EXPECT_TRUE(props["ch6_max_range"].isNull());
    EXPECT_EQ(props["best_channel"].toDouble(), 1);
    const QJsonObject second = features[1].toObject()["properties"].toObject();
    EXPECT_EQ(second["ch1_count"].toDouble(), 0);
    EXPECT_TRUE(second["ch1_median"].isNull());
}

} // namespace
} // namespace vc::analysis
