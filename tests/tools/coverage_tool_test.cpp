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
#include <sys/wait.h>

#include "platform/exit_status.h"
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
    EXPECT_GT(fs::file_size(base + "/map.png"), 10000u);

    ToolRun report = Tool("report " + survey + " --plan " + plan + " -o " + base + "/report.pdf");
    ASSERT_EQ(report.status, 0) << report.out;
    const auto pdf = vc::test::ReadBytes(base + "/report.pdf");
    ASSERT_GT(pdf.size(), 1000u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");

    ToolRun geo = Tool("export " + survey + " --plan " + plan + " --format geojson", false);
    ASSERT_EQ(geo.status, 0) << geo.out;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(geo.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << geo.out;
    const QJsonObject root = doc.object();
    EXPECT_EQ(root["type"].toString(), "FeatureCollection");
    EXPECT_EQ(root["units"].toString(), "metres");
    const QJsonArray features = root["features"].toArray();
    ASSERT_EQ(features.size(), qsizetype(vc::test::OfficeWalk().size()));
    const QJsonObject first = features[0].toObject();
    const auto [x0, y0] = vc::test::OfficeWalk()[0];
    const QJsonArray xy = first["geometry"].toObject()["coordinates"].toArray();
    EXPECT_DOUBLE_EQ(xy[0].toDouble(), x0 * 0.05);
    EXPECT_DOUBLE_EQ(xy[1].toDouble(), -y0 * 0.05);
    const QJsonArray channels = first["properties"].toObject()["channels"].toArray();
    ASSERT_EQ(channels.size(), 3);
    EXPECT_EQ(channels[0].toObject()["channel"].toInt(), 1);
    EXPECT_EQ(channels[0].toObject()["reports"].toInt(), 500);

    ToolRun csv = Tool("export " + survey + " --format csv -o " + base + "/walk.csv");
    ASSERT_EQ(csv.status, 0) << csv.out;
    const auto bytes = vc::test::ReadBytes(base + "/walk.csv");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "point,plan_x,plan_y,x,y,units,time,best_channel,"
              "ch1_reports,ch1_max_dbm,ch1_median_dbm,ch1_p10_dbm,ch1_max_range_dbm,"
              "ch6_reports,ch6_max_dbm,ch6_median_dbm,ch6_p10_dbm,ch6_max_range_dbm,"
              "ch11_reports,ch11_max_dbm,ch11_median_dbm,ch11_p10_dbm,ch11_max_range_dbm");
    EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')),
              vc::test::OfficeWalk().size() + 1);
    EXPECT_TRUE(Has(text, ",plan pixels,")) << "without --plan there is no scale";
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
        {"map " + survey + " --plan " + plan + " --radius 5m -o " + out, 2, "has no scale"},
        {"map " + survey + " --plan " + plan, 2, "-o MAP.png"},
        {"map " + survey + " -o " + out, 2, "--plan"},
        {"export " + survey + " --format xml", 2, "geojson"},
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
