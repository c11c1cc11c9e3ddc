// vellacorn-coverage as a surveyor runs it: a simulated walk over the sample office,
// its map, report and exports, and the tool's messages and exit statuses.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/exit_status.h"
#include "site/stream_fixture.h"
#include "support/simulated_survey.h"
#include "support/tool_run.h"
#include "survey/survey_fixtures.h"

namespace {

namespace fs = std::filesystem;

using vc::test::ToolRun;

ToolRun Tool(const std::string& args, bool withStderr = true) {
    return vc::test::RunTool(std::string(VC_BINARY_DIR) + "/tools/coverage/vellacorn-coverage",
                             args, "", withStderr);
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CoverageTool : public ::testing::Test {
protected:
    void SetUp() override {
        // VC_COVERAGE_KEEP=DIR keeps the survey, map and report to look at.
        if (const char* keep = std::getenv("VC_COVERAGE_KEEP")) {
            base = keep;
            fs::create_directories(base);
        } else {
            base = dir.File("");
        }
        plan = base + "/office.mpj";
        fs::copy_file(std::string(VC_SOURCE_DIR) + "/res/sample/office.mpj", plan,
                      fs::copy_options::overwrite_existing);
        fs::remove(plan + ".scale");
        survey = base + "/walk.rsv";
        ASSERT_TRUE(vc::test::WalkSimulatedSurvey(survey, vc::test::OfficeWalk()));
    }
    vc::test::TempFolder dir;
    std::string base, plan, survey;
};

TEST_F(CoverageTool, MapReportAndExportsOfASimulatedWalk) {
    ToolRun noScale = Tool("map " + survey + " --plan " + plan + " -o " + base + "/raw.png");
    ASSERT_EQ(noScale.status, 0) << noScale.out;
    EXPECT_TRUE(Has(noScale.out, "no scale")) << noScale.out;
    EXPECT_TRUE(Has(noScale.out, "px²")) << noScale.out;

    ToolRun scale = Tool("scale " + plan + " --from 100,450 --to 1100,450 --metres 50");
    ASSERT_EQ(scale.status, 0) << scale.out;
    EXPECT_TRUE(Has(scale.out, "0.05 m per plan pixel")) << scale.out;

    ToolRun map = Tool("map " + survey + " --plan " + plan + " --channel 6 --stat p10 -o " + base +
                       "/map.png");
    ASSERT_EQ(map.status, 0) << map.out;
    EXPECT_TRUE(Has(map.out, "radius 5.0 m")) << map.out;
    EXPECT_TRUE(Has(map.out, "m²")) << map.out;
    EXPECT_TRUE(Has(map.out, "At or above -67 dBm")) << map.out;
    EXPECT_TRUE(Has(map.out, "Map accuracy")) << map.out;
    EXPECT_GT(fs::file_size(base + "/map.png"), 10000u);

    ToolRun voice = Tool("map " + survey + " --plan " + plan + " --requirement voice -o " + base +
                         "/voice.png");
    ASSERT_EQ(voice.status, 0) << voice.out;
    EXPECT_TRUE(Has(voice.out, "Voice: -67 dBm or more in 90 % of the reports of the best "
                               "channel\nPoints that meet it: "))
        << voice.out;
    EXPECT_TRUE(Has(voice.out, "Share of the surveyed area that meets it: ")) << voice.out;
    EXPECT_GT(fs::file_size(base + "/voice.png"), 10000u);

    ToolRun report = Tool("report " + survey + " --plan " + plan + " -o " + base + "/report.pdf");
    ASSERT_EQ(report.status, 0) << report.out;
    const auto pdf = vc::test::ReadBytes(base + "/report.pdf");
    ASSERT_GT(pdf.size(), 1000u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");

    ToolRun csv = Tool("export " + survey + " --format csv -o " + base + "/walk.csv");
    ASSERT_EQ(csv.status, 0) << csv.out;
    const auto bytes = vc::test::ReadBytes(base + "/walk.csv");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "point,plan_x,plan_y,x,y,units,time,best_channel,"
              "ch1_count,ch1_max,ch1_median,ch1_p10,ch1_max_range,"
              "ch6_count,ch6_max,ch6_median,ch6_p10,ch6_max_range,"
              "ch11_count,ch11_max,ch11_median,ch11_p10,ch11_max_range");
    EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')),
              vc::test::OfficeWalk().size() + 1);
    EXPECT_TRUE(Has(text, ",plan pixels,")) << "without --plan there is no scale";
}

// The sample office tied to the earth by its four corners, near Zurich: 60 x 45 m.
constexpr double kWest = 8.54, kEast = 8.5407965, kNorth = 47.378, kSouth = 47.3775953;

TEST_F(CoverageTool, GeoJsonOnlyWithAGeoreferenceAndThenOnTheBuilding) {
    ASSERT_EQ(Tool("scale " + plan + " --from 100,450 --to 1100,450 --metres 50").status, 0);
    ToolRun none = Tool("export " + survey + " --plan " + plan + " --format geojson -o " + base +
                        "/walk.geojson");
    EXPECT_EQ(none.status, 3) << none.out;
    EXPECT_TRUE(Has(none.out, "has no georeference")) << none.out;
    EXPECT_TRUE(Has(none.out, "--format csv")) << none.out;
    EXPECT_FALSE(fs::exists(base + "/walk.geojson"));

    ToolRun show = Tool("georef " + plan);
    EXPECT_EQ(show.status, 0) << show.out;
    EXPECT_TRUE(Has(show.out, "has no georeference")) << show.out;
    const std::string corners = " --point 0,0=8.54,47.378 --point 1200,0=8.5407965,47.378"
                                " --point 0,900=8.54,47.3775953";
    ToolRun set = Tool("georef " + plan + corners + " --point 1200,900=8.5407965,47.3775953");
    ASSERT_EQ(set.status, 0) << set.out;
    EXPECT_TRUE(Has(set.out, "4 control points")) << set.out;
    EXPECT_TRUE(Has(set.out, "Fit: 0.00 m root mean square")) << set.out;
    EXPECT_TRUE(Has(Tool("georef " + plan).out, "1200,900 = 8.5407965,47.3775953"));

    ToolRun geo = Tool("export " + survey + " --plan " + plan + " --format geojson", false);
    ASSERT_EQ(geo.status, 0) << geo.out;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(geo.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << geo.out;
    const QJsonArray features = doc.object()["features"].toArray();
    ASSERT_EQ(features.size(), qsizetype(vc::test::OfficeWalk().size()));
    for (const QJsonValue f : features) {
        const QJsonArray lonLat = f.toObject()["geometry"].toObject()["coordinates"].toArray();
        EXPECT_GT(lonLat[0].toDouble(), kWest);
        EXPECT_LT(lonLat[0].toDouble(), kEast);
        EXPECT_GT(lonLat[1].toDouble(), kSouth);
        EXPECT_LT(lonLat[1].toDouble(), kNorth);
    }
    const QJsonObject props = features[0].toObject()["properties"].toObject();
    const auto [x0, y0] = vc::test::OfficeWalk()[0];
    EXPECT_DOUBLE_EQ(props["x"].toDouble(), x0 * 0.05);
    EXPECT_DOUBLE_EQ(props["y"].toDouble(), -y0 * 0.05);
    EXPECT_EQ(props["ch1_count"].toDouble(), 500);
    EXPECT_TRUE(props["ch6_median"].isDouble());

    // The CSV carries the same positions, and longitude and latitude too.
    ToolRun csv = Tool("export " + survey + " --plan " + plan + " --format csv", false);
    ASSERT_EQ(csv.status, 0) << csv.out;
    EXPECT_TRUE(Has(csv.out, "point,plan_x,plan_y,x,y,units,lon,lat,time")) << csv.out;
    char row[80];
    std::snprintf(row, sizeof row, "\n1,%d,%d,%.3f,%.3f,metres,", int(x0), int(y0), x0 * 0.05,
                  -y0 * 0.05);
    EXPECT_TRUE(Has(csv.out, row)) << row << csv.out;

    ToolRun clear = Tool("georef " + plan + " --clear");
    EXPECT_EQ(clear.status, 0) << clear.out;
    EXPECT_FALSE(fs::exists(plan + ".geo"));
}

// The report of one channel, for a customer, from the command line.
TEST_F(CoverageTool, ReportOfOneChannelForACustomer) {
    const std::string pdf = base + "/ch6.pdf";
    ToolRun r =
        Tool("report " + survey + " --plan " + plan +
             " --channel 6 --customer \"Acme Ltd\" --site \"Level 1\" --surveyor Jo -o " + pdf);
    ASSERT_EQ(r.status, 0) << r.out;
    ToolRun text = vc::test::RunTool("pdftotext", "-layout " + pdf + " -");
    ASSERT_EQ(text.status, 0) << text.out;
    for (const char* part : {"Customer: Acme Ltd", "Site: Level 1", "Surveyor: Jo", "Channel 6"})
        EXPECT_TRUE(Has(text.out, part)) << part << "\n" << text.out;
    EXPECT_FALSE(Has(text.out, "Channel 1, median")) << "the other channels are left out";
    EXPECT_FALSE(Has(text.out, "Best channel")) << text.out;
}

// A scanned sheet past the image reader's 128 MB (33.5 million pixels) is drawn from a
// reduced picture of it, read in pieces.
TEST_F(CoverageTool, PlansPastTheImageReadersLimitAreDrawnReduced) {
    constexpr uint32_t kSide = 6000; // 36 million pixels, black: a hole in a sparse file
    std::vector<uint8_t> bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    vc::PutLe32(bmp.data() + 10, 54);
    vc::PutLe32(bmp.data() + 14, 40);
    vc::PutLe32(bmp.data() + 18, kSide);
    vc::PutLe32(bmp.data() + 22, kSide);
    vc::PutLe16(bmp.data() + 26, 1);
    vc::PutLe16(bmp.data() + 28, 24);
    const std::string big = base + "/scan.mpj";
    vc::test::WriteSparseProjection(big, uint32_t(1032 + 54 + uint64_t(kSide) * kSide * 3), bmp);

    const std::string png = base + "/scan.png";
    ToolRun map = Tool("map " + survey + " --plan " + big + " -o " + png);
    ASSERT_EQ(map.status, 0) << map.out;
    // The plan 4096 pixels a side, with the title, the legend and the scale bar around it.
    const std::vector<uint8_t> head = vc::test::ReadFile(png);
    ASSERT_GE(head.size(), 24u);
    auto be32 = [&](size_t at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 |
               uint32_t(head[at + 2]) << 8 | head[at + 3];
    };
    EXPECT_EQ(be32(16), 4096u + 200 + 2 * 12);
    EXPECT_EQ(be32(20), 4096u + 36 + 66) << "and the map's accuracy under it";

    ToolRun report = Tool("report " + survey + " --plan " + big + " -o " + base + "/scan.pdf");
    EXPECT_EQ(report.status, 0) << report.out;
}

TEST_F(CoverageTool, ClearErrorsAndExitStatus) {
    // A survey whose points lie beyond the plan's 1200 x 900 pixels.
    const std::string far = base + "/far.rsv";
    ASSERT_TRUE(vc::test::WalkSimulatedSurvey(far, {{100, 100}, {3000, 2500}}, {0}));
    const std::string out = base + "/x.png";
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"map " + survey + " --plan " + base + "/none.mpj -o " + out, 1, "none.mpj"},
        {"map " + far + " --plan " + plan + " -o " + out, 3, "1 of the 2 points"},
        {"map " + base + "/none.rsv --plan " + plan + " -o " + out, 1, "none.rsv"},
        {"map " + plan + " --plan " + plan + " -o " + out, 3, "not a survey data file"},
        {"map " + survey + " --plan " + survey + " -o " + out, 3, "not hold a plan picture"},
        {"map " + survey + " --plan " + plan + " --channel 36 -o " + out, 3,
         "no readings on channel 36"},
        {"map " + survey + " --plan " + plan + " --channel 15 -o " + out, 2, "--channel 15"},
        {"map " + survey + " --plan " + plan + " --stat mean -o " + out, 2, "--stat mean"},
        {"map " + survey + " --plan " + plan + " --requirement loud -o " + out, 2,
         "--requirement loud"},
        {"report " + survey + " --plan " + plan + " --requirement voice -o " + out, 2,
         "unknown option '--requirement' for report"},
        {"map " + survey + " --plan " + plan + " --radius 5m -o " + out, 2, "has no scale"},
        {"map " + survey + " --plan " + plan, 2, "-o MAP.png"},
        {"map " + survey + " -o " + out, 2, "--plan"},
        {"export " + survey + " --format xml", 2, "geojson"},
        {"export " + survey + " --format geojson", 2, "--format csv"},
        {"report " + survey + " --plan " + plan + " --channel 36 -o " + out, 3,
         "no readings on channel 36"},
        {"map " + survey + " --plan " + plan + " --customer X -o " + out, 2,
         "unknown option '--customer' for map"},
        {"georef " + plan + " --point 0,0=8.5,47 --point 9,9=8.6,47.1", 2, "at least 3"},
        {"georef " + plan + " --point 0,0=8.5,47 --clear", 2, "not both"},
        {"georef " + plan + " --point 0,0", 2, "--point 0,0: '0,0' is not X,Y=LON,LAT"},
        {"georef " + plan + " --point 0,0=8,47 --point 5,5=8.1,47 --point 9,9=8,47.1", 2,
         "one line"},
        {"georef " + base + "/none.mpj", 1, "none.mpj"},
        {"map " + survey + " --plan " + plan + " --clear -o " + out, 2,
         "unknown option '--clear' for map"},
        {"scale " + plan + " --from 1,1 --to 1,1 --metres 3", 2, "one plan pixel apart"},
        {"scale " + plan + " --from 1,1 --to 9,1", 2, "--metres"},
        {"map " + survey + " --plan " + plan + " -o /nonexistent/dir/map.png", 1, "cannot write"},
        {"frobnicate", 2, "unknown command"},
        {"", 2, "no command given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    }
    EXPECT_FALSE(fs::exists(out)) << "a failed map leaves no picture";

    ToolRun help = Tool("--help");
    EXPECT_EQ(help.status, 0);
    const std::string tail = vc::kExitStatusHelp;
    ASSERT_GE(help.out.size(), tail.size());
    EXPECT_EQ(help.out.substr(help.out.size() - tail.size()), tail);
}

TEST_F(CoverageTool, NeverWritesOverItsInputs) {
    ASSERT_EQ(Tool("scale " + plan + " --from 100,450 --to 1100,450 --metres 50").status, 0);
    fs::create_symlink(survey, base + "/link.rsv");
    const auto surveyBytes = vc::test::ReadBytes(survey);
    const auto planBytes = vc::test::ReadBytes(plan);
    const auto scaleBytes = vc::test::ReadBytes(plan + ".scale");
    const std::string job = survey + " --plan " + plan;
    const std::string refused[] = {
        "export " + survey + " --format csv -o " + survey,
        "export " + survey + " --plan " + plan + " --format geojson -o " + plan,
        "map " + job + " -o " + plan,
        "map " + job + " -o " + survey,
        "map " + job + " -o " + plan + ".scale",
        "map " + job + " -o " + plan + "b",
        "report " + job + " -o " + survey,
        "report " + job + " -o " + base + "/link.rsv",
        "report " + job + " -o " + base + "/../" + fs::canonical(base).filename().string() +
            "/walk.rsv",
        "map " + job + " -o " + survey + ".plan",
        "export " + survey + " --plan " + plan + " --format csv -o " + plan + ".geo",
    };
    for (const std::string& args : refused) {
        SCOPED_TRACE(args);
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_TRUE(Has(r.out, "name another output file (nothing written)")) << r.out;
    }
    EXPECT_EQ(vc::test::ReadBytes(survey), surveyBytes);
    EXPECT_EQ(vc::test::ReadBytes(plan), planBytes);
    EXPECT_EQ(vc::test::ReadBytes(plan + ".scale"), scaleBytes);
    EXPECT_TRUE(fs::is_symlink(base + "/link.rsv"));
    EXPECT_FALSE(fs::exists(plan + "b"));
    EXPECT_FALSE(fs::exists(survey + ".plan"));

    // Scales its readers would refuse are not written, and the good one stays.
    for (const std::string& args : {std::string("--from 1,1 --to 2,1 --metres 2e6"),
                                    std::string("--from -1e308,0 --to 1e308,0 --metres 5")}) {
        SCOPED_TRACE(args);
        ToolRun r = Tool("scale " + plan + " " + args);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_TRUE(Has(r.out, "scale: ")) << r.out;
    }
    EXPECT_EQ(vc::test::ReadBytes(plan + ".scale"), scaleBytes);

    ToolRun radius = Tool("map " + job + " --radius 1e308 -o " + base + "/r.png");
    EXPECT_EQ(radius.status, 2) << radius.out;
    EXPECT_TRUE(Has(radius.out, "--radius 1e308: too large")) << radius.out;
}

TEST_F(CoverageTool, RefusesAPipeForAScaleAndFailsCleanlyOnAFileSizeLimit) {
    ASSERT_EQ(::mkfifo((plan + ".scale").c_str(), 0600), 0);
    ToolRun pipe = Tool("map " + survey + " --plan " + plan + " -o " + base + "/m.png");
    EXPECT_EQ(pipe.status, 3) << pipe.out;
    EXPECT_TRUE(Has(pipe.out, plan + ".scale")) << pipe.out;
    fs::remove(plan + ".scale");

    // The plan's scratch expansion and the map are both far larger than 8 blocks: the
    // first write to reach the limit fails with its reason, nothing is left behind.
    ToolRun r = vc::test::RunTool(std::string(VC_BINARY_DIR) + "/tools/coverage/vellacorn-coverage",
                                  "map " + survey + " --plan " + plan + " -o " + base + "/big.png",
                                  "ulimit -f 8; ");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "File too large")) << r.out;
    for (const auto& e : fs::directory_iterator(base))
        EXPECT_NE(e.path().filename().string().rfind(".big.png.", 0), 0u) << e.path();
    EXPECT_FALSE(fs::exists(base + "/big.png"));
}

TEST_F(CoverageTool, WarnsWhenTheSurveyIsShownOnAnotherPlan) {
    // The collector notes the plan beside the survey; here the note names another plan.
    std::FILE* f = std::fopen((survey + ".plan").c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("vellacorn-survey-plan 1\nplan floor2.mpj\nsha256 "
               "0000000000000000000000000000000000000000000000000000000000000000\n",
               f);
    std::fclose(f);
    ToolRun r = Tool("map " + survey + " --plan " + plan + " -o " + base + "/m.png");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "was taken on the plan 'floor2.mpj', not on 'office.mpj'")) << r.out;
}

} // namespace
