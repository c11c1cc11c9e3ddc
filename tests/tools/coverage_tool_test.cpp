// vellacorn-coverage as a surveyor runs it: a simulated walk over the sample office,
// its map, report and exports, and the tool's messages and exit statuses.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/exit_status.h"
#include "site/stream_fixture.h"
#include "support/pdf_text.h"
#include "support/simulated_survey.h"
#include "support/tool_run.h"
#include "survey/survey_fixtures.h"

namespace {

namespace fs = std::filesystem;

using vc::test::ToolRun;

// Runs the built coverage tool with the given arguments. withStderr is passed on to RunTool; the
// tests that parse the output as JSON or CSV pass false.
ToolRun Tool(const std::string& args, bool withStderr = true) {
    return vc::test::RunTool(std::string(VC_BINARY_DIR) + "/tools/coverage/vellacorn-coverage",
                             args, "", withStderr);
}

// Used for every check on a tool's messages, the CSV text and the PDF text.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The plan note the collector keeps beside a survey, naming a plan of that name whose
// content is not the one given to the tools.
bool NoteAnotherPlan(const std::string& surveyPath, const std::string& planName) {
    // The note is written as "<survey>.plan" beside the survey. The function returns false when
    // that file cannot be created.
    std::FILE* f = std::fopen((surveyPath + ".plan").c_str(), "w");
    if (!f)
        return false;
    std::fputs(("vellacorn-survey-plan 1\nplan " + planName +
                "\nsha256 0000000000000000000000000000000000000000000000000000000000000000\n")
                   .c_str(),
               f);
    // The fclose result is checked because a buffered write that fails may only show up when the
    // file is closed.
    return std::fclose(f) == 0;
}

// Each test works in base on its own copy of the sample plan and a fresh simulated walk; plan and
// survey hold full paths there.
class CoverageTool : public ::testing::Test {
protected:
    void SetUp() override {
        // VC_COVERAGE_KEEP=DIR keeps the survey, map and report to look at.
        if (const char* keep = std::getenv("VC_COVERAGE_KEEP")) {
            // With VC_COVERAGE_KEEP set, the folder outlives the run, so files from an earlier run
            // may still be in it.
            base = keep;
            fs::create_directories(base);
        } else {
            base = dir.File("");
        }
        plan = base + "/office.mpj";
        // overwrite_existing lets the copy succeed over a plan kept from an earlier run.
        fs::copy_file(std::string(VC_SOURCE_DIR) + "/res/sample/office.mpj", plan,
                      fs::copy_options::overwrite_existing);
        // Every test starts from a plan with no scale. Tests that need one set it with the scale
        // command or copy the sample's scale.
        fs::remove(plan + ".scale");
        survey = base + "/walk.rsv";
        // The survey is a simulated walk over OfficeWalk's points; if it cannot be made, the test
        // stops here.
        ASSERT_TRUE(vc::test::WalkSimulatedSurvey(survey, vc::test::OfficeWalk()));
    }
    // The temporary folder is created even when VC_COVERAGE_KEEP sends the files elsewhere.
    vc::test::TempFolder dir;
    std::string base, plan, survey;
};

TEST_F(CoverageTool, MapReportAndExportsOfASimulatedWalk) {
    // Before any scale is set, the map is still drawn, but it says there is no scale and gives
    // areas in px².
    ToolRun noScale = Tool("map " + survey + " --plan " + plan + " -o " + base + "/raw.png");
    ASSERT_EQ(noScale.status, 0) << noScale.out;
    EXPECT_TRUE(Has(noScale.out, "no scale")) << noScale.out;
    EXPECT_TRUE(Has(noScale.out, "px²")) << noScale.out;

    // From 100,450 to 1100,450 is 1000 plan pixels. 50 m over them gives 50 / 1000 = 0.05 m per
    // plan pixel, kept beside the plan for the runs that follow.
    ToolRun scale = Tool("scale " + plan + " --from 100,450 --to 1100,450 --metres 50");
    ASSERT_EQ(scale.status, 0) << scale.out;
    EXPECT_TRUE(Has(scale.out, "0.05 m per plan pixel")) << scale.out;

    // With the scale now set, the radius and the areas come out in metres.
    ToolRun map = Tool("map " + survey + " --plan " + plan + " --channel 6 --stat p10 -o " + base +
                       "/map.png");
    ASSERT_EQ(map.status, 0) << map.out;
    EXPECT_TRUE(Has(map.out, "radius 5.0 m")) << map.out;
    EXPECT_TRUE(Has(map.out, "m²")) << map.out;
    EXPECT_TRUE(Has(map.out, "At or above -67 dBm")) << map.out;
    EXPECT_TRUE(Has(map.out, "Map accuracy")) << map.out;
    // A file over 10000 bytes is taken as a drawn map rather than an empty picture.
    EXPECT_GT(fs::file_size(base + "/map.png"), 10000u);

    // --requirement voice adds the requirement's wording, the points that meet it, and the share
    // of the surveyed area that meets it.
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
    // A PDF file begins with the bytes "%PDF-".
    const auto pdf = vc::test::ReadBytes(base + "/report.pdf");
    ASSERT_GT(pdf.size(), 1000u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");

    // This export has no --plan, so positions stay in plan pixels and the units column reads "plan
    // pixels".
    ToolRun csv = Tool("export " + survey + " --format csv -o " + base + "/walk.csv");
    ASSERT_EQ(csv.status, 0) << csv.out;
    const auto bytes = vc::test::ReadBytes(base + "/walk.csv");
    const std::string text(bytes.begin(), bytes.end());
    // After the position columns, each of channels 1, 6 and 11 has the same five columns: count,
    // max, median, p10 and max_range.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "point,plan_x,plan_y,x,y,units,time,best_channel,"
              "ch1_count,ch1_max,ch1_median,ch1_p10,ch1_max_range,"
              "ch6_count,ch6_max,ch6_median,ch6_p10,ch6_max_range,"
              "ch11_count,ch11_max,ch11_median,ch11_p10,ch11_max_range");
    // There is one line per walk point plus the header, each ending in a newline.
    EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')),
              vc::test::OfficeWalk().size() + 1);
    EXPECT_TRUE(Has(text, ",plan pixels,")) << "without --plan there is no scale";
}

// The sample office tied to the earth by its four corners, near Zurich: 60 x 45 m.
constexpr double kWest = 8.54, kEast = 8.5407965, kNorth = 47.378, kSouth = 47.3775953;

TEST_F(CoverageTool, GeoJsonOnlyWithAGeoreferenceAndThenOnTheBuilding) {
    // GeoJSON needs a georeference as well as a scale. With only the scale, export is refused with
    // status 3, the message points to --format csv, and nothing is written.
    ASSERT_EQ(Tool("scale " + plan + " --from 100,450 --to 1100,450 --metres 50").status, 0);
    ToolRun none = Tool("export " + survey + " --plan " + plan + " --format geojson -o " + base +
                        "/walk.geojson");
    EXPECT_EQ(none.status, 3) << none.out;
    EXPECT_TRUE(Has(none.out, "has no georeference")) << none.out;
    EXPECT_TRUE(Has(none.out, "--format csv")) << none.out;
    EXPECT_FALSE(fs::exists(base + "/walk.geojson"));

    // georef with no --point only shows the plan's current state.
    ToolRun show = Tool("georef " + plan);
    EXPECT_EQ(show.status, 0) << show.out;
    EXPECT_TRUE(Has(show.out, "has no georeference")) << show.out;
    // Plan pixels 0,0, 1200,0 and 0,900 are three corners of the 1200 x 900 plan. They are tied to
    // kWest/kNorth, kEast/kNorth and kWest/kSouth.
    const std::string corners = " --point 0,0=8.54,47.378 --point 1200,0=8.5407965,47.378"
                                " --point 0,900=8.54,47.3775953";
    // The fourth corner makes 4 control points. All four lie on the same rectangle, so the fit's
    // error is 0.00 m.
    ToolRun set = Tool("georef " + plan + corners + " --point 1200,900=8.5407965,47.3775953");
    ASSERT_EQ(set.status, 0) << set.out;
    EXPECT_TRUE(Has(set.out, "4 control points")) << set.out;
    EXPECT_TRUE(Has(set.out, "Fit: 0.00 m root mean square")) << set.out;
    // Shown afterwards, the stored points include the fourth corner just as it was given.
    EXPECT_TRUE(Has(Tool("georef " + plan).out, "1200,900 = 8.5407965,47.3775953"));

    // With no -o the GeoJSON is read from the run's output. Only standard output is kept, so the
    // text parses as JSON.
    ToolRun geo = Tool("export " + survey + " --plan " + plan + " --format geojson", false);
    ASSERT_EQ(geo.status, 0) << geo.out;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(geo.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << geo.out;
    const QJsonArray features = doc.object()["features"].toArray();
    // There is one feature per walk point.
    ASSERT_EQ(features.size(), qsizetype(vc::test::OfficeWalk().size()));
    // Every point must fall strictly inside the building's box of longitudes and latitudes.
    for (const QJsonValue f : features) {
        const QJsonArray lonLat = f.toObject()["geometry"].toObject()["coordinates"].toArray();
        EXPECT_GT(lonLat[0].toDouble(), kWest);
        EXPECT_LT(lonLat[0].toDouble(), kEast);
        EXPECT_GT(lonLat[1].toDouble(), kSouth);
        EXPECT_LT(lonLat[1].toDouble(), kNorth);
    }
    const QJsonObject props = features[0].toObject()["properties"].toObject();
    const auto [x0, y0] = vc::test::OfficeWalk()[0];
    // Metres are plan pixels times 0.05 m, with y negated: a point at plan row y0 has y = -y0 *
    // 0.05.
    EXPECT_DOUBLE_EQ(props["x"].toDouble(), x0 * 0.05);
    EXPECT_DOUBLE_EQ(props["y"].toDouble(), -y0 * 0.05);
    EXPECT_EQ(props["ch1_count"].toDouble(), 500);
    EXPECT_TRUE(props["ch6_median"].isDouble());

    // The CSV carries the same positions, and longitude and latitude too.
    ToolRun csv = Tool("export " + survey + " --plan " + plan + " --format csv", false);
    ASSERT_EQ(csv.status, 0) << csv.out;
    // With a georeference, the CSV header gains lon and lat between units and time.
    EXPECT_TRUE(Has(csv.out, "point,plan_x,plan_y,x,y,units,lon,lat,time")) << csv.out;
    char row[80];
    // Builds the first data row as it should appear just after the header's newline. It holds
    // point 1, its plan pixels, its metres to three places and "metres" as the unit. 80 bytes is
    // enough for these fields.
    std::snprintf(row, sizeof row, "\n1,%d,%d,%.3f,%.3f,metres,", int(x0), int(y0), x0 * 0.05,
                  -y0 * 0.05);
    EXPECT_TRUE(Has(csv.out, row)) << row << csv.out;

    // --clear removes the georeference, and with it the office.mpj.geo file beside the plan.
    ToolRun clear = Tool("georef " + plan + " --clear");
    EXPECT_EQ(clear.status, 0) << clear.out;
    EXPECT_FALSE(fs::exists(plan + ".geo"));
}

// The report of one channel, for a customer, from the command line.
TEST_F(CoverageTool, ReportOfOneChannelForACustomer) {
    const std::string pdf = base + "/ch6.pdf";
    // The shell hands each quoted value with a space, such as "Acme Ltd", to the tool as a single
    // argument.
    ToolRun r =
        Tool("report " + survey + " --plan " + plan +
             " --channel 6 --customer \"Acme Ltd\" --site \"Level 1\" --surveyor Jo -o " + pdf);
    ASSERT_EQ(r.status, 0) << r.out;
    // pdftotext with "-" as its output writes the PDF's text, laid out, to standard output for the
    // checks below.
    ToolRun text = vc::test::RunTool("pdftotext", "-layout " + pdf + " -");
    ASSERT_EQ(text.status, 0) << text.out;
    for (const char* part : {"Customer: Acme Ltd", "Site: Level 1", "Surveyor: Jo", "Channel 6"})
        EXPECT_TRUE(Has(text.out, part)) << part << "\n" << text.out;
    // With --channel 6, the other channels and the best-channel view are left out of the report.
    EXPECT_FALSE(Has(text.out, "Channel 1, median")) << "the other channels are left out";
    EXPECT_FALSE(Has(text.out, "Best channel")) << text.out;
}

// A scanned sheet past the image reader's 128 MB (33.5 million pixels) is drawn from a
// reduced picture of it, read in pieces.
TEST_F(CoverageTool, PlansPastTheImageReadersLimitAreDrawnReduced) {
    // 6000 x 6000 is 36,000,000 pixels, past the 33.5 million in the note above.
    constexpr uint32_t kSide = 6000; // 36 million pixels, black: a hole in a sparse file
    // A 54-byte BMP header, all little-endian: "BM", pixel data from byte 54, a 40-byte info
    // header, width and height of kSide, one plane and 24 bits per pixel.
    std::vector<uint8_t> bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    vc::PutLe32(bmp.data() + 10, 54);
    vc::PutLe32(bmp.data() + 14, 40);
    vc::PutLe32(bmp.data() + 18, kSide);
    vc::PutLe32(bmp.data() + 22, kSide);
    vc::PutLe16(bmp.data() + 26, 1);
    vc::PutLe16(bmp.data() + 28, 24);
    const std::string big = base + "/scan.mpj";
    // The size is summed in 64 bits and then narrowed; 6000 * 6000 * 3 = 108,000,000 bytes of
    // pixels fits in 32 bits. Only the header is written, and the pixels are left as a hole that
    // reads back as zero bytes, which is black.
    vc::test::WriteSparseProjection(big, uint32_t(1032 + 54 + uint64_t(kSide) * kSide * 3), bmp);

    const std::string png = base + "/scan.png";
    ToolRun map = Tool("map " + survey + " --plan " + big + " -o " + png);
    ASSERT_EQ(map.status, 0) << map.out;
    // The plan 4096 pixels a side, with the title, the legend and the scale bar around it.
    const std::vector<uint8_t> head = vc::test::ReadFile(png);
    ASSERT_GE(head.size(), 24u);
    // A PNG stores its width and height big-endian at bytes 16 and 20, in the IHDR chunk after the
    // 8-byte signature.
    auto be32 = [&](size_t at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 |
               uint32_t(head[at + 2]) << 8 | head[at + 3];
    };
    // The width is the plan reduced to 4096 pixels plus what lies beside it. The height is 4096
    // plus the title above and the accuracy lines below.
    EXPECT_EQ(be32(16), 4096u + 200 + 2 * 12);
    EXPECT_EQ(be32(20), 4096u + 36 + 66) << "and the map's accuracy under it";

    // The report must also manage to draw the same oversized plan.
    ToolRun report = Tool("report " + survey + " --plan " + big + " -o " + base + "/scan.pdf");
    EXPECT_EQ(report.status, 0) << report.out;
}

TEST_F(CoverageTool, ClearErrorsAndExitStatus) {
    // A survey whose points lie beyond the plan's 1200 x 900 pixels.
    const std::string far = base + "/far.rsv";
    // The point 3000,2500 lies off the 1200 x 900 plan, so the first map case below reports "1 of
    // the 2 points".
    ASSERT_TRUE(vc::test::WalkSimulatedSurvey(far, {{100, 100}, {3000, 2500}}, {0}));
    // Every case that could write a picture aims at the same out, so the one check after the loop
    // covers them all.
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
    // In these cases, status 1 means a file could not be opened or written, 2 a mistake on the
    // command line, and 3 inputs that were read but cannot be used. For example, --channel 15 is
    // refused as an argument (2), while --channel 36 is accepted and then finds no readings (3).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    }
    // Every case above fails, so none may leave out behind.
    EXPECT_FALSE(fs::exists(out)) << "a failed map leaves no picture";

    ToolRun help = Tool("--help");
    EXPECT_EQ(help.status, 0);
    const std::string tail = vc::kExitStatusHelp;
    // This guards the substr below: with output shorter than the tail, its start position would
    // wrap around.
    ASSERT_GE(help.out.size(), tail.size());
    EXPECT_EQ(help.out.substr(help.out.size() - tail.size()), tail);
}

TEST_F(CoverageTool, NeverWritesOverItsInputs) {
    // The scale is set first so that office.mpj.scale exists and is one of the inputs guarded.
    ASSERT_EQ(Tool("scale " + plan + " --from 100,450 --to 1100,450 --metres 50").status, 0);
    // link.rsv points at the survey, so writing through it would change walk.rsv.
    fs::create_symlink(survey, base + "/link.rsv");
    // The bytes of each input are compared again after all the refused runs.
    const auto surveyBytes = vc::test::ReadBytes(survey);
    const auto planBytes = vc::test::ReadBytes(plan);
    const auto scaleBytes = vc::test::ReadBytes(plan + ".scale");
    const std::string job = survey + " --plan " + plan;
    // Each output names an input or a file kept beside one: directly, through the symlink, or
    // through a ../ path back into base, built from base's own folder name. The side files are
    // .scale, .plan, .area and .geo. plan + "b" is refused as well and must not be created.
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
        "map " + job + " -o " + plan + ".area",
        "export " + survey + " --plan " + plan + " --format csv -o " + plan + ".geo",
    };
    // Every refusal has status 3 and the same message.
    for (const std::string& args : refused) {
        SCOPED_TRACE(args);
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_TRUE(Has(r.out, "name another output file (nothing written)")) << r.out;
    }
    EXPECT_EQ(vc::test::ReadBytes(survey), surveyBytes);
    EXPECT_EQ(vc::test::ReadBytes(plan), planBytes);
    EXPECT_EQ(vc::test::ReadBytes(plan + ".scale"), scaleBytes);
    // The link must still be a link afterwards, not replaced by a file.
    EXPECT_TRUE(fs::is_symlink(base + "/link.rsv"));
    EXPECT_FALSE(fs::exists(plan + "b"));
    EXPECT_FALSE(fs::exists(survey + ".plan"));
    EXPECT_FALSE(fs::exists(plan + ".area"));

    // Scales its readers would refuse are not written, and the good one stays.
    for (const std::string& args : {std::string("--from 1,1 --to 2,1 --metres 2e6"),
                                    std::string("--from -1e308,0 --to 1e308,0 --metres 5")}) {
        SCOPED_TRACE(args);
        // 2e6 m over a single pixel is refused. So is a span from -1e308 to 1e308, whose length of
        // 2e308 is past the largest double. Both have status 2 and leave the stored scale byte for
        // byte as it was.
        ToolRun r = Tool("scale " + plan + " " + args);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_TRUE(Has(r.out, "scale: ")) << r.out;
    }
    EXPECT_EQ(vc::test::ReadBytes(plan + ".scale"), scaleBytes);

    // A radius of 1e308 m is refused as too large, with status 2.
    ToolRun radius = Tool("map " + job + " --radius 1e308 -o " + base + "/r.png");
    EXPECT_EQ(radius.status, 2) << radius.out;
    EXPECT_TRUE(Has(radius.out, "--radius 1e308: too large")) << radius.out;
}

TEST_F(CoverageTool, RefusesAPipeForAScaleAndFailsCleanlyOnAFileSizeLimit) {
    // office.mpj.scale is made a named pipe. Opening a pipe for reading waits for a writer, so the
    // map must refuse it with status 3 and name the path.
    ASSERT_EQ(::mkfifo((plan + ".scale").c_str(), 0600), 0);
    ToolRun pipe = Tool("map " + survey + " --plan " + plan + " -o " + base + "/m.png");
    EXPECT_EQ(pipe.status, 3) << pipe.out;
    EXPECT_TRUE(Has(pipe.out, plan + ".scale")) << pipe.out;
    // The pipe is removed so the second run reads no scale at all.
    fs::remove(plan + ".scale");

    // The plan's scratch expansion and the map are both far larger than 8 blocks: the
    // first write to reach the limit fails with its reason, nothing is left behind.
    ToolRun r = vc::test::RunTool(std::string(VC_BINARY_DIR) + "/tools/coverage/vellacorn-coverage",
                                  "map " + survey + " --plan " + plan + " -o " + base + "/big.png",
                                  "ulimit -f 8; ");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "File too large")) << r.out;
    // No scratch file whose name starts ".big.png." may be left in base, and there must be no map
    // either.
    for (const auto& e : fs::directory_iterator(base))
        EXPECT_NE(e.path().filename().string().rfind(".big.png.", 0), 0u) << e.path();
    EXPECT_FALSE(fs::exists(base + "/big.png"));
}

TEST_F(CoverageTool, WarnsWhenTheSurveyIsShownOnAnotherPlan) {
    // The collector notes the plan beside the survey; here the note names another plan.
    ASSERT_TRUE(NoteAnotherPlan(survey, "floor2.mpj"));
    // A plan that differs from the note is only a warning: the map is still drawn, with status 0.
    ToolRun r = Tool("map " + survey + " --plan " + plan + " -o " + base + "/m.png");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "was taken on the plan 'floor2.mpj', not on 'office.mpj'")) << r.out;
}

// A floor surveyed on two days, the second with a channel set of its own, is drawn and
// exported as one; a survey of another plan among them is refused by name.
TEST_F(CoverageTool, SeveralSurveysOfOnePlanAreOne) {
    const std::string wing = base + "/wing.rsv";
    const std::vector<std::pair<int, int>> wingWalk = {{1000, 200}, {1050, 600}, {980, 700}};
    // The wing survey has three points of its own on the same plan.
    ASSERT_TRUE(vc::test::WalkSimulatedSurvey(wing, wingWalk, {0, 5}));
    // Points from both surveys are counted together as one survey.
    const size_t total = vc::test::OfficeWalk().size() + wingWalk.size();

    ToolRun map =
        Tool("map " + survey + " " + wing + " --plan " + plan + " -o " + base + "/both.png");
    ASSERT_EQ(map.status, 0) << map.out;
    EXPECT_TRUE(Has(map.out, ", " + std::to_string(total) + " points,")) << map.out;
    // Channel 11 is heard only in the office walk, and the map names that survey by its path.
    EXPECT_TRUE(Has(map.out, "Channel 11 was heard only in '" + survey + "'")) << map.out;

    ToolRun csv = Tool("export " + survey + " " + wing + " --format csv", false);
    ASSERT_EQ(csv.status, 0) << csv.out;
    // There is one row per point of both surveys, plus the header.
    EXPECT_EQ(size_t(std::count(csv.out.begin(), csv.out.end(), '\n')), total + 1);
    // With several surveys, a survey column comes first.
    EXPECT_EQ(csv.out.rfind("survey,point,plan_x,", 0), 0u) << csv.out.substr(0, 80);
    // The survey column holds the file name alone, here for wing.rsv's third point at 980,700.
    EXPECT_TRUE(Has(csv.out, "\nwing.rsv,3,980,700,")) << csv.out;

    ToolRun report =
        Tool("report " + survey + " " + wing + " --plan " + plan + " -o " + base + "/both.pdf");
    ASSERT_EQ(report.status, 0) << report.out;
    ToolRun text = vc::test::RunTool("pdftotext", base + "/both.pdf -");
    ASSERT_EQ(text.status, 0) << text.out;
    text.out = vc::test::Normalised(text.out);
    // The report lists each survey with its point count.
    EXPECT_TRUE(Has(text.out, "Survey: " + wing + " (3 points, ")) << text.out;
    EXPECT_TRUE(Has(text.out, "Channel 11 was heard only in")) << text.out;

    const std::string elsewhere = base + "/warehouse.rsv";
    ASSERT_TRUE(vc::test::WalkSimulatedSurvey(elsewhere, {{100, 100}}, {0}));
    // The note ties elsewhere to warehouse.mpj, so using it with office.mpj is refused by name.
    ASSERT_TRUE(NoteAnotherPlan(elsewhere, "warehouse.mpj"));
    // For each command, one survey of three that belongs to another plan stops the run with status
    // 3 and leaves no output file.
    for (const std::string command : {"map", "report", "export"}) {
        const std::string out = base + "/refused." + command;
        ToolRun r =
            Tool(std::string(command) + " " + survey + " " + elsewhere + " " + wing + " --plan " +
                 plan + (command == std::string("export") ? " --format csv" : "") + " -o " + out);
        EXPECT_EQ(r.status, 3) << command << r.out;
        EXPECT_TRUE(Has(r.out, "1 of the 3 surveys")) << r.out;
        EXPECT_TRUE(
            Has(r.out, "The survey '" + elsewhere + "' was taken on the plan 'warehouse.mpj'"))
            << r.out;
        EXPECT_FALSE(fs::exists(out)) << command;
    }
}

// Before and after with the simulated board: the same survey twice changes nothing; the
// channel 6 access point turned down 20 dB makes the points near it worse on channel 6
// and nothing else.
TEST_F(CoverageTool, CompareFindsTheAccessPointTurnedDown) {
    // A survey compared with itself leaves every point unchanged on every channel.
    ToolRun self = Tool("compare " + survey + " " + survey + " --plan " + plan);
    ASSERT_EQ(self.status, 0) << self.out;
    for (int ch : {1, 6, 11})
        EXPECT_TRUE(Has(self.out, "Channel " + std::to_string(ch) + ": 0 better, 0 worse, " +
                                      std::to_string(vc::test::OfficeWalk().size()) + " unchanged"))
            << self.out;

    // Near the channel 6 access point (880,420), and far from it at the west end.
    const std::vector<std::pair<int, int>> walk = {
        {860, 450}, {800, 400}, {940, 460}, {150, 700}, {120, 150}};
    const std::string before = base + "/before.rsv", after = base + "/after.rsv";
    ASSERT_TRUE(vc::test::WalkSimulatedSurvey(before, walk));
    ASSERT_TRUE(vc::test::WalkSimulatedSurvey(after, walk, {0, 5, 10}, 7, {{6, -10.0}}));
    const std::string png = base + "/compare.png";
    ToolRun r = Tool("compare " + before + " " + after + " --plan " + plan + " -o " + png);
    ASSERT_EQ(r.status, 0) << r.out;
    // The five points of each walk pair up one to one.
    EXPECT_TRUE(Has(r.out, "Pairs: 5")) << r.out;
    EXPECT_TRUE(Has(r.out, "Channel 1: 0 better, 0 worse, 5 unchanged")) << r.out;
    EXPECT_TRUE(Has(r.out, "Channel 11: 0 better, 0 worse, 5 unchanged")) << r.out;
    EXPECT_TRUE(Has(r.out, "Channel 6: 0 better, 3 worse, 2 unchanged")) << r.out;
    // The table's rows: before point, after point, distance, channel, ..., verdict. The
    // three points near the access point are the worse ones.
    std::istringstream table(r.out);
    size_t rows = 0;
    for (std::string line; std::getline(table, line);) {
        std::istringstream row(line);
        int before = 0, after = 0, channel = 0;
        std::string apart, unit, verdict;
        // Lines that do not start with two point numbers, a distance, its unit and a channel are
        // skipped, so headings and summary lines are not counted.
        if (!(row >> before >> after >> apart >> unit >> channel))
            continue;
        // This reads to the end of the row, leaving the row's last word, the verdict, in verdict.
        while (row >> verdict) {
        }
        ++rows;
        // Points are numbered from 1, so before <= 3 picks the three points near the access point.
        EXPECT_EQ(verdict, channel == 6 && before <= 3 ? "worse" : "unchanged") << line;
    }
    // 5 pairs x 3 channels = 15 rows.
    EXPECT_EQ(rows, 15u) << r.out;
    EXPECT_GT(fs::file_size(png), 10000u);
}

// A building of two floors (the sample office twice under two names): one PDF with a
// summary page and a section per floor, and one export with each floor's name.
TEST_F(CoverageTool, SiteOfTwoFloors) {
    fs::create_directories(base + "/upstairs");
    const std::string upstairs = base + "/upstairs/first.rsv";
    ASSERT_TRUE(vc::test::WalkSimulatedSurvey(upstairs, {{300, 300}, {700, 600}}));
    const std::string sitePath = base + "/harbour.vsite";
    std::FILE* f = std::fopen(sitePath.c_str(), "w");
    ASSERT_TRUE(f);
    // The site file names the site, then each floor with its plan and survey. The paths are
    // relative and found inside base, where the site file lies, and both floors use office.mpj.
    std::fputs("vellacorn-site 1\nsite Harbour House\n"
               "floor Ground floor\nplan office.mpj\nsurvey walk.rsv\n"
               "floor First floor\nplan office.mpj\nsurvey upstairs/first.rsv\n",
               f);
    std::fclose(f);

    const std::string pdf = base + "/harbour.pdf";
    ToolRun report = Tool("report " + sitePath + " -o " + pdf);
    ASSERT_EQ(report.status, 0) << report.out;
    // The tool reports that it made a report of both floors.
    EXPECT_TRUE(Has(report.out, "report: 2 floors")) << report.out;
    // -f 1 -l 1 limits pdftotext to the first page, which is the site summary.
    ToolRun first = vc::test::RunTool("pdftotext", "-f 1 -l 1 " + pdf + " -");
    ASSERT_EQ(first.status, 0) << first.out;
    first.out = vc::test::Normalised(first.out);
    EXPECT_TRUE(Has(first.out, "Site report: Harbour House")) << first.out;
    EXPECT_TRUE(Has(first.out, "Ground floor")) << first.out;
    EXPECT_TRUE(Has(first.out, "First floor")) << first.out;
    EXPECT_FALSE(Has(first.out, "Floor: ")) << "the summary page is a page of its own";
    // The whole document has one section per floor.
    ToolRun all = vc::test::RunTool("pdftotext", pdf + " -");
    all.out = vc::test::Normalised(all.out);
    EXPECT_TRUE(Has(all.out, "Floor: Ground floor")) << all.out;
    EXPECT_TRUE(Has(all.out, "Floor: First floor")) << all.out;
    EXPECT_TRUE(Has(all.out, "upstairs/first.rsv (2 points")) << all.out;

    ToolRun csv = Tool("export " + sitePath + " --format csv", false);
    ASSERT_EQ(csv.status, 0) << csv.out;
    // A site export adds a floor column before the survey column.
    EXPECT_EQ(csv.out.rfind("floor,survey,point,", 0), 0u) << csv.out.substr(0, 80);
    EXPECT_TRUE(Has(csv.out, "\nFirst floor,first.rsv,2,700,600,")) << csv.out;
    // The office walk, the two upstairs points and the header make up the lines.
    EXPECT_EQ(size_t(std::count(csv.out.begin(), csv.out.end(), '\n')),
              vc::test::OfficeWalk().size() + 3);
    // GeoJSON needs every floor's plan tied to the earth.
    ToolRun unplaced = Tool("export " + sitePath + " --format geojson");
    EXPECT_EQ(unplaced.status, 3) << unplaced.out;
    EXPECT_TRUE(Has(unplaced.out, "has no georeference")) << unplaced.out;
    // Both floors use office.mpj, so one georeference by three corners ties every floor to the
    // earth.
    ASSERT_EQ(Tool("georef " + plan +
                   " --point 0,0=8.54,47.378 --point 1200,0=8.5407965,47.378"
                   " --point 0,900=8.54,47.3775953")
                  .status,
              0);
    ToolRun geo = Tool("export " + sitePath + " --format geojson", false);
    ASSERT_EQ(geo.status, 0) << geo.out;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(geo.out));
    EXPECT_EQ(doc.object()["site"].toString(), "Harbour House");
    const QJsonArray features = doc.object()["features"].toArray();
    ASSERT_FALSE(features.isEmpty());
    // The last feature comes from the second floor in the site file.
    EXPECT_EQ(features.last().toObject()["properties"].toObject()["floor"].toString(),
              "First floor");

    // Neither writes over the site file it reads.
    for (const std::string& args : {"report " + sitePath, "export " + sitePath + " --format csv"}) {
        // An -o that names the site file is refused with status 3.
        ToolRun over = Tool(args + " -o " + sitePath);
        EXPECT_EQ(over.status, 3) << over.out;
        EXPECT_TRUE(Has(over.out, "is the site file")) << over.out;
    }

    // A floor whose survey is missing stops the report before anything is written.
    fs::remove(upstairs);
    // With first.rsv removed, the report fails, names the floor and the missing survey, and writes
    // no PDF.
    ToolRun missing = Tool("report " + sitePath + " -o " + base + "/none.pdf");
    EXPECT_NE(missing.status, 0);
    EXPECT_TRUE(Has(missing.out, "Floor 'First floor'")) << missing.out;
    EXPECT_TRUE(Has(missing.out, "upstairs/first.rsv")) << missing.out;
    EXPECT_FALSE(fs::exists(base + "/none.pdf"));
    // map does not take a site file: status 2.
    ToolRun map = Tool("map " + sitePath + " --plan " + plan + " -o " + base + "/none.png");
    EXPECT_EQ(map.status, 2) << map.out;
    EXPECT_TRUE(Has(map.out, "is a site file")) << map.out;
}

// "Surveyed area: 430.5 m²" from the figure lines of a map or a report's text; -1 when
// there is none.
double SurveyedSquareMetres(const std::string& text) {
    const std::string label = "Surveyed area: ";
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return -1;
    const size_t end = text.find(" m²", at);
    // stod reads the number from just after the label and stops at the first character that is not
    // part of a number, so the text after it is ignored.
    return end == std::string::npos ? -1 : std::stod(text.substr(at + label.size(), end));
}

// The sample office is 27 x 18 m (486 m²) inside a sheet of paper with a title, a scale
// bar and margins; with the outline it ships with, the surveyed area stays inside its
// walls, and the shares and holes are of that area.
TEST_F(CoverageTool, TheSampleOutlineBoundsTheSurveyedArea) {
    const std::string sample = std::string(VC_SOURCE_DIR) + "/res/sample/office.mpj";
    // Only the sample's scale is copied at first, so areas are in m² but no outline is set.
    fs::copy_file(sample + ".scale", plan + ".scale");
    const std::string job = "map " + survey + " --plan " + plan + " -o " + base + "/m.png";

    ToolRun open = Tool(job);
    ASSERT_EQ(open.status, 0) << open.out;
    // Without an outline, the 5 m circles around the points spill past the walls, so the area is
    // more than 486 m².
    EXPECT_GT(SurveyedSquareMetres(open.out), 486.0) << "the 5 m radius runs past the walls";
    EXPECT_TRUE(Has(open.out, "wherever they fall on the plan: no building outline is set"))
        << open.out;

    // Copying the sample's outline bounds the surveyed area by the walls.
    fs::copy_file(sample + ".area", plan + ".area");
    ToolRun map = Tool(job);
    ASSERT_EQ(map.status, 0) << map.out;
    const double inside = SurveyedSquareMetres(map.out);
    EXPECT_GT(inside, 300.0) << map.out;
    // Inside the outline, the area can be at most the 486 m² floor.
    EXPECT_LE(inside, 486.0) << map.out;
    EXPECT_TRUE(Has(map.out, "The surveyed area is the cells within 5.0 m of a survey point and "
                             "inside the building outline, a floor area of 486.0 m²."))
        << map.out;

    const std::string pdf = base + "/report.pdf";
    ToolRun report = Tool("report " + survey + " --plan " + plan + " -o " + pdf);
    ASSERT_EQ(report.status, 0) << report.out;
    const ToolRun text = vc::test::RunTool("pdftotext", "-enc UTF-8 " + pdf + " -");
    ASSERT_EQ(text.status, 0) << text.out;
    // The report's text, read as UTF-8 so that "m²" matches, must give exactly the map's figure.
    EXPECT_DOUBLE_EQ(SurveyedSquareMetres(text.out), inside) << text.out;
    EXPECT_TRUE(Has(text.out, "inside the building outline")) << text.out;
}

TEST_F(CoverageTool, AreaShowsSetsAndClearsTheOutline) {
    const std::string area = plan + ".area";
    ToolRun none = Tool("area " + plan);
    EXPECT_EQ(none.status, 0) << none.out;
    EXPECT_TRUE(Has(none.out, "No survey area is set for office.mpj")) << none.out;

    // An outline from 60 to 1140 across and 60 to 780 down is 1080 x 720 = 777600 px².
    ToolRun set = Tool("area " + plan + " --outline 60,60,1140,60,1140,780,60,780");
    ASSERT_EQ(set.status, 0) << set.out;
    EXPECT_TRUE(Has(set.out, "outline: 4 corners, 777600 px²")) << set.out;
    // The "--exclude=" form is accepted too. The exclusion is 120 x 160 = 19200 px², leaving
    // 777600 - 19200 = 758400 px².
    ToolRun exclude = Tool("area " + plan + " --exclude=200,590,320,590,320,750,200,750");
    ASSERT_EQ(exclude.status, 0) << exclude.out;
    EXPECT_TRUE(Has(exclude.out, "exclusion 1: 4 corners, 19200 px²")) << exclude.out;
    EXPECT_TRUE(Has(exclude.out, "floor area surveyed over: 758400 px²")) << exclude.out;
    // The file keeps one line per outline or exclusion, with its corners as X,Y pairs separated by
    // spaces.
    auto bytes = vc::test::ReadBytes(area);
    EXPECT_TRUE(Has(std::string(bytes.begin(), bytes.end()),
                    "\noutline 60,60 1140,60 1140,780 60,780\n"
                    "exclude 200,590 320,590 320,750 200,750\n"));

    // Refusals leave the file as it was.
    bytes = vc::test::ReadBytes(area);
    const struct {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"--outline 0,0,1300,0,0,10", 2, "the corner 1300,0 lies off the plan"},
        {"--outline 0,0,10,10,0,10,10,0", 2, "its edges cross"},
        {"--outline 0,0,10,0", 2, "at least three corners"},
        {"--exclude 1,2,x,4,5,6", 2, "'x' is not a number"},
        {"--clear everything", 2, "say outline, exclusions or all"},
        {"--colour red", 2, "unknown option"},
        {"--plan " + plan, 2, "unknown option '--plan' for area"},
    };
    // Each bad input is a usage error with status 2. They are: a corner past the plan's 1200-pixel
    // width, a bow tie whose edges 0,0-10,10 and 0,10-10,0 cross, only two corners, a word among
    // the numbers, an unknown --clear value and unknown options.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = Tool("area " + plan + " " + c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    }
    // None of the refusals changed the area file.
    EXPECT_EQ(vc::test::ReadBytes(area), bytes);
    ToolRun noPlan = Tool("area " + base + "/none.mpj");
    EXPECT_EQ(noPlan.status, 1) << noPlan.out;
    EXPECT_TRUE(Has(noPlan.out, "none.mpj")) << noPlan.out;

    // Clearing only the outline keeps the exclusion.
    ToolRun clearOutline = Tool("area " + plan + " --clear outline");
    ASSERT_EQ(clearOutline.status, 0) << clearOutline.out;
    EXPECT_TRUE(Has(clearOutline.out, "no outline: the whole plan, less the exclusions"))
        << clearOutline.out;

    // A damaged file is refused by every command but the one that clears it.
    std::FILE* f = std::fopen(area.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("vellacorn-survey-area 1\noutline 0,0 5,0\n", f);
    std::fclose(f);
    for (const std::string& args :
         {"area " + plan, "map " + survey + " --plan " + plan + " -o " + base + "/m.png"}) {
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_TRUE(Has(r.out, "The survey area file '" + area + "' cannot be used: line 2:"))
            << r.out;
    }
    // --clear all still works on the damaged file and removes it.
    ToolRun clear = Tool("area " + plan + " --clear all");
    EXPECT_EQ(clear.status, 0) << clear.out;
    EXPECT_TRUE(Has(clear.out, "No survey area is set")) << clear.out;
    EXPECT_FALSE(fs::exists(area));
}

} // namespace
