// The coverage map as pixels and the coverage report as the text a reader of the PDF
// gets, both of one small survey on a small plan.
//
// The map is compared with tests/analysis/coverage_map.png, a picture this code made
// once and that was checked by eye: the plan with its walls, the colours strong near
// point 1 and weak near point 2, the three numbered points, the legend and scale bar.
// Text is masked there (its pixels follow the installed fonts); everything else must
// match exactly. VC_MAP_REFERENCE_OUT=DIR writes the picture made now into DIR.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/render.h"
#include "analysis/report.h"
#include "support/pdf_text.h"
#include "support/qt_app.h"
#include "support/tool_run.h"
#include "survey/marker_level.h"
#include "survey/survey_fixtures.h"

namespace vc::analysis {
namespace {

constexpr uint32_t kCh1 = 48240, kCh6 = 48740, kCh36 = 103600;

int16_t S(double dbm) {
    return int16_t(std::lround(dbm * 16));
}

struct Readings {
    uint32_t code;
    std::vector<double> dbm;
};

// One scan: every channel gets as many records as the longest, the missing ones are the
// placeholders a writer puts where no report came.
void AppendScan(std::vector<uint8_t>& v, uint16_t x, uint16_t y, bool deleted,
                const std::vector<Readings>& channels, int16_t firstRange = 0,
                std::optional<std::array<uint8_t, 6>> time = std::nullopt) {
    size_t per = 0;
    for (const Readings& c : channels)
        per = std::max(per, c.dbm.size());
    const size_t head = v.size();
    test::AppendScanHeader(v, x, y, uint16_t(per), uint8_t(channels.size()), deleted ? 1 : 0);
    if (time) // month, day, year since 1980, hour, minute, second
        std::copy(time->begin(), time->end(), v.begin() + ptrdiff_t(head) + 31);
    for (const Readings& c : channels)
        for (size_t j = 0; j < per; ++j)
            test::AppendRecord(v, c.code, uint16_t(j), j < c.dbm.size() ? S(c.dbm[j]) : kPowerFloor,
                               j == 0 && &c == &channels.front() ? firstRange : 0);
}

// Point 1 strong on channel 1 at the top left, point 2 weak at the top right, scan 3
// deleted (it was strong: drawn, it would show), point 4 at the bottom on channels 1
// and 36, the next day.
std::vector<uint8_t> SmallSurvey() {
    std::vector<uint8_t> v = test::FileStart();
    AppendScan(v, 50, 50, false, {{kCh1, {-40, -42, -44, -46}}, {kCh6, {-70, -72}}}, S(-45));
    AppendScan(v, 190, 60, false, {{kCh1, {-88, -90}}, {kCh6, {-80, -82, -84}}});
    AppendScan(v, 60, 140, true, {{kCh1, {-30}}});
    AppendScan(v, 120, 140, false, {{kCh1, {-65, -67, -69}}, {kCh36, {-60}}}, 0,
               std::array<uint8_t, 6>{3, 6, 27, 14, 30, 0});
    return v;
}

constexpr int kPlanW = 240, kPlanH = 180;

// White floor, black outer walls and one inner wall with a door gap.
QImage SmallPlan(int w = kPlanW, int h = kPlanH) {
    QImage plan(w, h, QImage::Format_RGB32);
    plan.fill(Qt::white);
    QPainter p(&plan);
    p.fillRect(0, 0, w, 3, Qt::black);
    p.fillRect(0, h - 3, w, 3, Qt::black);
    p.fillRect(0, 0, 3, h, Qt::black);
    p.fillRect(w - 3, 0, 3, h, Qt::black);
    p.fillRect(w / 2, 0, 3, h / 2 - 15, Qt::black);
    p.fillRect(w / 2, h / 2 + 15, 3, h - h / 2 - 15, Qt::black);
    return plan;
}

class MapAndReport : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        surveyPath = dir.File("small.rsv");
        test::WriteBytes(surveyPath, SmallSurvey());
        survey = SurveySet({surveyPath});
        ASSERT_EQ(survey.Update(), "");
        plan.path = dir.File("small.mpj");
        plan.image = SmallPlan();
        plan.width = plan.image.width();
        plan.height = plan.image.height();
    }
    MapPicture BestChannelMap(const CoverageGrid& grid,
                              const std::vector<const SurveyPoint*>& pts) {
        MapPicture m;
        m.plan = &plan;
        m.grid = &grid;
        m.points = pts;
        m.title = "Best channel, median total power";
        m.thresholdDbm = -67;
        m.accuracy = "Map accuracy: a line of text under the map";
        return m;
    }

    // The small survey's report: median maps, radius 60 and cells of 4 plan pixels.
    ReportInput Input() {
        ReportInput in;
        in.plan = &plan;
        in.survey = &survey;
        in.radius = 60;
        in.cell = 4;
        return in;
    }

    test::TempFolder dir;
    std::string surveyPath;
    SurveySet survey;
    PlanImage plan;
    const CoverageSettings settings{std::nullopt, Statistic::Median, 60, 4};
};

// Where the legend's colour bar and its strip of marker levels lie in the picture of the
// 240 x 180 plan's map (the legend 188 pixels wide, units of 15 pixels).
constexpr double kBarTop = 36 + 27, kBarHeight = 155;
constexpr int kStripLeft = 264, kBarLeft = 283, kBarRight = 307;
int RowOf(double dbm) {
    return int(kBarTop + kBarHeight * (kScaleHighDbm - dbm) / (kScaleHighDbm - kScaleLowDbm));
}

// Where the map holds text: the title, the legend's words and numbers, the scale bar's
// words, the points' numbers, the accuracy line. Picture coordinates.
bool InText(int x, int y, const std::vector<const SurveyPoint*>& points) {
    const int left = 12, top = 36; // where the plan lies in the picture
    const QRect areas[] = {
        {0, 0, 464, top},              // title
        {264, top, 200, 26},           // legend heading
        {kBarRight + 1, 50, 157, 175}, // legend numbers and the threshold's
        {292, 225, 172, 80},           // the swatches' words
        {264, 303, 200, 40},           // what the strip's numbers are
        {34, top + kPlanH, 230, 80},   // scale bar length
        {0, 236, 34, 60},              // and its 0
        {0, 390, 464, 30},             // accuracy
    };
    for (const QRect& r : areas)
        if (r.contains(x, y))
            return true;
    // The marker levels' numbers, in the middle of their bands.
    for (double mid : {-81.0, -61.0, -41.0})
        if (QRect(kStripLeft + 1, RowOf(mid) - 9, 17, 18).contains(x, y))
            return true;
    for (const SurveyPoint* p : points)
        if (QRect(left + p->x + 5, top + p->y - 18, 17, 16).contains(x, y))
            return true;
    return false;
}

TEST_F(MapAndReport, MapMatchesItsReferencePicture) {
    const auto points = survey.LivePoints();
    ASSERT_EQ(points.size(), 3u);
    const CoverageGrid grid = CoverageOf(points, kPlanW, kPlanH, settings);
    const QImage map = RenderMap(BestChannelMap(grid, points));
    ASSERT_EQ(map.size(), QSize(kPlanW + 224, 36 + 320 + 66)) << "grown to hold the legend";
    if (const char* out = std::getenv("VC_MAP_REFERENCE_OUT"))
        map.save(QString(out) + "/coverage_map.png");

    // What the picture must show, whatever the reference says.
    const int left = 12, top = 36;
    auto at = [&](int x, int y) { return QColor(map.pixel(left + x, top + y)); };
    for (const SurveyPoint* p : points) {
        SCOPED_TRACE(p->scan);
        EXPECT_EQ(at(p->x, p->y), QColor(Qt::white)) << "a point is a white dot at its place";
        EXPECT_LT(at(p->x + 4, p->y).lightness(), 110) << "with a dark rim";
    }
    EXPECT_NE(at(60, 140), QColor(Qt::white)) << "the deleted scan is not drawn";
    // Strong coverage reads blue-green, weak reads red: the scale is not upside down.
    const QColor strong = at(40, 60), weak = at(200, 75);
    EXPECT_GT(strong.blue(), strong.red()) << strong.name().toStdString();
    EXPECT_GT(weak.red(), weak.blue() + 60) << weak.name().toStdString();
    EXPECT_GT(weak.red(), weak.green() + 60) << weak.name().toStdString();
    // Beyond the radius of every point nothing is painted: the floor stays white under
    // the grey hatch that says "not surveyed".
    EXPECT_EQ(at(230, 170), QColor(Qt::white));
    const QColor hatch = at(228, 168); // (x + y) % 12 == 0
    EXPECT_LT(hatch.red(), 250);
    EXPECT_TRUE(hatch.red() == hatch.green() && hatch.green() == hatch.blue())
        << hatch.name().toStdString();

    const QString refPath = QString(VC_SOURCE_DIR) + "/tests/analysis/coverage_map.png";
    const QImage ref = QImage(refPath).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(ref.isNull()) << refPath.toStdString();
    ASSERT_EQ(ref.size(), map.size());
    QImage diff = map.copy();
    int differ = 0, firstX = -1, firstY = -1;
    bool titleInk = false;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const QRgb a = map.pixel(x, y), b = ref.pixel(x, y);
            if (InText(x, y, points)) {
                titleInk |= y < top && qGray(a) < 100;
                diff.setPixel(x, y, qRgb(255, 255, 255));
                continue;
            }
            if (a == b) {
                diff.setPixel(x, y, qRgb(255, 255, 255));
                continue;
            }
            diff.setPixel(x, y, qRgb(255, 0, 0));
            if (differ++ == 0)
                firstX = x, firstY = y;
        }
    EXPECT_TRUE(titleInk) << "the title is written";
    if (differ) {
        const std::string saved = std::string(VC_BINARY_DIR) + "/coverage_map.";
        map.save(QString::fromStdString(saved + "actual.png"));
        diff.save(QString::fromStdString(saved + "diff.png"));
        ADD_FAILURE() << differ << " pixels outside the text differ from " << refPath.toStdString()
                      << ", the first at " << firstX << "," << firstY << "; see " << saved
                      << "actual.png and " << saved << "diff.png";
    }
}

// A long thin plan (a corridor) is lower than the legend: the picture grows to hold
// the whole scale down to -95 dBm and the "not surveyed" swatch below it.
TEST_F(MapAndReport, LegendIsWholeBesideALowPlan) {
    plan.image = SmallPlan(400, 100);
    plan.width = plan.image.width();
    plan.height = plan.image.height();
    std::vector<const SurveyPoint*> none;
    const CoverageGrid grid = CoverageOf(none, 400, 100, settings);
    const QImage map = RenderMap(BestChannelMap(grid, none));
    const int barX = 12 * 2 + 400 + 31;    // the middle of the legend's colour bar
    const int swatchX = 12 * 2 + 400 + 12; // and of its swatches
    const QColor lowest = ColourForDbm(kScaleLowDbm);
    int lowestRow = -1, swatchGrey = 0;
    for (int y = 36; y < map.height(); ++y) {
        const QColor c(map.pixel(barX, y));
        if (std::abs(c.red() - lowest.red()) + std::abs(c.green() - lowest.green()) +
                std::abs(c.blue() - lowest.blue()) <=
            6)
            lowestRow = y;
        else if (lowestRow >= 0 && QColor(map.pixel(swatchX, y)) == QColor(0x80, 0x80, 0x80))
            ++swatchGrey;
    }
    EXPECT_GE(lowestRow, 0) << "the bottom of the scale is in the picture";
    EXPECT_GT(swatchGrey, 0) << "the hatched swatch is below it";
}

// One colour scale for every map, the report and the coverage window: the threshold is a
// line where coverage crosses it (not another colour below it), the same line on the
// legend, and the collector's marker levels tick the legend where they begin.
TEST(ColourScale, ThresholdLineAndMarkerLevelTicks) {
    test::EnsureQtApp();
    // Four cells of 10 px: -60 -60 | -70, then no signal; threshold -67.
    CoverageGrid grid(4, 1, 10);
    grid.Set(0, 0, -60), grid.Set(1, 0, -60), grid.Set(2, 0, -70), grid.Set(3, 0, kNoSignal);
    const QImage marked = RenderOverlay(grid, 40, 10, -67.0);
    const QImage plain = RenderOverlay(grid, 40, 10);
    const QRgb line = ThresholdLineColour().rgba();
    for (int x = 0; x < 40; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(marked.pixel(x, 5) == line, x == 19 || x == 20) << "the line lies between";
        EXPECT_NE(plain.pixel(x, 5), line);
        if (x != 19 && x != 20) {
            EXPECT_EQ(marked.pixel(x, 5), plain.pixel(x, 5)) << "the colours are the scale's";
        }
    }
    EXPECT_EQ(QColor(plain.pixel(5, 5)).rgb(), ColourForDbm(-60).rgb());
    EXPECT_EQ(QColor(plain.pixel(25, 5)).rgb(), ColourForDbm(-70).rgb()) << "not greyed out";
    EXPECT_EQ(QColor(plain.pixel(35, 5)).rgb(), NoSignalColour().rgb());
    // No signal is below the threshold but no line is drawn between it and -70.
    EXPECT_NE(marked.pixel(29, 5), line);

    // The legend, as RenderMap lays it beside the small plan.
    QImage legend(464, 356, QImage::Format_RGB32);
    legend.fill(Qt::white);
    {
        QPainter p(&legend);
        DrawLegend(p, QRectF(264, 36, 188, 320), -67.0);
    }
    const int mid = (kBarLeft + kBarRight) / 2;
    EXPECT_EQ(QColor(legend.pixel(mid, RowOf(-67))), ThresholdLineColour()) << "threshold marked";
    EXPECT_EQ(QColor(legend.pixel(mid, RowOf(-50))).rgb(), ColourForDbm(-50).rgb());
    for (int level = 1; level < kMarkerLevels; ++level) {
        SCOPED_TRACE(level);
        // Where the level begins on the scale is where LevelOf changes.
        const double at = LevelBoundaryDbm(level);
        EXPECT_EQ(LevelOf(int16_t(at * 16)), level - 1);
        EXPECT_EQ(LevelOf(int16_t(at * 16 + 1)), level);
        EXPECT_EQ(QColor(legend.pixel(kStripLeft + 3, RowOf(at))), QColor(Qt::black))
            << "a tick across the strip";
        EXPECT_EQ(QColor(legend.pixel(kStripLeft + 3, RowOf(at) + 4)), QColor(Qt::white));
    }
}

// The 2.4 GHz channels heard: a ramp that darkens with the count up to the channels
// scanned, with no warning colour, and a legend that stops at the channels scanned.
TEST(ColourScale, ChannelsHeardUpToTheChannelsScanned) {
    test::EnsureQtApp();
    for (int k = 1; k <= 3; ++k)
        EXPECT_LT(OverlapColour(k, 3).lightness(), OverlapColour(k - 1, 3).lightness()) << k;
    for (int k = 0; k <= 3; ++k) {
        const QColor c = OverlapColour(k, 3);
        EXPECT_GE(c.blue(), c.red()) << k << ": blue to grey, never red or orange";
    }
    QImage legend(200, 200, QImage::Format_RGB32);
    legend.fill(Qt::white);
    {
        QPainter p(&legend);
        DrawOverlapLegend(p, QRectF(0, 0, 188, 200), 3);
    }
    // Swatches one row (24 px) apart from y = 45: 0, 1, 2, 3, then "not surveyed".
    for (int k = 0; k <= 3; ++k)
        EXPECT_EQ(QColor(legend.pixel(10, 45 + 24 * k + 8)).rgb(), OverlapColour(k, 3).rgb()) << k;
    const QColor fifth(legend.pixel(10, 45 + 24 * 4 + 6));
    EXPECT_TRUE(fifth.red() == fifth.green() && fifth.green() == fifth.blue())
        << "the hatched swatch, not a fifth count: " << fifth.name().toStdString();
}

using vc::test::Normalised;

std::string Literal(const std::string& text) {
    return QRegularExpression::escape(QString::fromStdString(text)).toStdString();
}

// Whether a whole line of text matches the pattern.
bool HasLine(const std::string& text, const std::string& pattern) {
    return QRegularExpression("^" + QString::fromStdString(pattern) + "$",
                              QRegularExpression::MultilineOption)
        .match(QString::fromStdString(text))
        .hasMatch();
}

// The text of a report as pdftotext reads it, one string per page.
std::vector<std::string> PagesOf(const std::string& pdf) {
    const test::ToolRun text = test::RunTool("pdftotext", "-layout -enc UTF-8 " + pdf + " -");
    EXPECT_EQ(text.status, 0) << "pdftotext (poppler-utils, scripts/install-deps.sh): " << text.out;
    std::vector<std::string> pages;
    for (const QString& p : QString::fromStdString(text.out).split('\f'))
        pages.push_back(Normalised(p.toStdString()));
    if (!pages.empty() && pages.back().find_first_not_of('\n') == std::string::npos)
        pages.pop_back(); // after the last page's form feed
    return pages;
}

// Per page, whether it lies landscape (pdfinfo's page sizes).
std::vector<bool> Landscape(const std::string& pdf) {
    const test::ToolRun info = test::RunTool("pdfinfo", "-f 1 -l 99 " + pdf);
    EXPECT_EQ(info.status, 0) << info.out;
    std::vector<bool> out;
    const QRegularExpression size(R"(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)");
    for (auto it = size.globalMatch(QString::fromStdString(info.out)); it.hasNext();) {
        const auto m = it.next();
        out.push_back(m.captured(1).toDouble() > m.captured(2).toDouble());
    }
    return out;
}

void ExpectLines(const std::string& page, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        EXPECT_TRUE(HasLine(page, line)) << line << "\n--- page:\n" << page;
}

// Which pages hold pictures (pdfimages), 1-based.
std::set<int> PagesWithImages(const std::string& pdf) {
    const test::ToolRun images = test::RunTool("pdfimages", "-list " + pdf);
    EXPECT_EQ(images.status, 0) << images.out;
    std::set<int> with;
    for (const QString& l : QString::fromStdString(images.out).split('\n').mid(2))
        if (!l.trimmed().isEmpty())
            with.insert(l.simplified().section(' ', 0, 0).toInt());
    return with;
}

// The maps lie on landscape pages, one each, and every other page stands upright.
size_t LandscapeMaps(const std::string& pdf, size_t pages) {
    const std::vector<bool> landscape = Landscape(pdf);
    EXPECT_EQ(landscape.size(), pages);
    const std::set<int> pictures = PagesWithImages(pdf);
    size_t maps = 0;
    for (size_t i = 0; i < landscape.size(); ++i) {
        EXPECT_EQ(landscape[i], pictures.count(int(i) + 1) == 1) << "page " << i + 1;
        maps += landscape[i];
    }
    return maps;
}

std::string Joined(const std::vector<std::string>& pages) {
    std::string all;
    for (const std::string& p : pages)
        all += p + "\n";
    return all;
}

TEST_F(MapAndReport, ReportTextHasEveryChannelAndPoint) {
    const std::string pdf = dir.File("report.pdf");
    ReportInput in = Input();
    in.notes = {"Note: a test note."};
    in.title = {"Acme Ltd", "Head office, level 1", "J. Smith"};
    in.board = {"2.10", "00417"};
    ASSERT_EQ(WriteReport(in, pdf), "");
    const std::vector<std::string> pages = PagesOf(pdf);
    // Best channel, channels 1, 6 and 36, the 2.4 GHz channels heard, three requirements.
    EXPECT_EQ(LandscapeMaps(pdf, pages.size()), 8u);

    // The title page: whom for, when, with what, and the summary.
    ExpectLines(pages[0], {
                              "Coverage report",
                              "Customer: Acme Ltd",
                              "Site: Head office, level 1",
                              "Surveyor: J. Smith",
                              "Surveyed: 2007-03-05 09:07 to 2007-03-06 14:30",
                              "Measuring board: firmware 2\\.10, serial number 00417",
                              "Survey: " + Literal(surveyPath) + R"( \(3 points(, .*)?\))",
                              "Plan: " + Literal(plan.path) + R"( \(240 x 180 pixels\))",
                              "Points: 3 live \\(1 deleted\\)",
                              "Note: a test note\\.",
                              "Summary",
                              "Requirement voice: -67 dBm [0-9.]+ % of the surveyed area FAIL",
                              "Requirement data: -70 dBm [0-9.]+ % of the surveyed area FAIL",
                              "Map accuracy: not known; .*",
                          });
    // Powers in whole dBm cut toward zero, as the collector shows them: channel 6's
    // median of the medians is -76.5.
    ExpectLines(Joined(pages),
                {
                    "Channel Points Reports Max dBm Median dBm ≥ -67 dBm ≥ -75 dBm",
                    // Point 2 hears channel 1 only at its floor.
                    R"(1 2 7 -40 -55 [0-9.]+ % [0-9.]+ %)",
                    R"(6 2 5 -70 -76 [0-9.]+ % [0-9.]+ %)",
                    R"(36 1 1 -60 -60 [0-9.]+ % [0-9.]+ %)",
                    "Surveyed area: [0-9]+ px²",
                    "At or above -67 dBm: [0-9.]+ % of the surveyed area",
                    "2\\.4 GHz channels heard above -82 dBm .*",
                    "Channel 1: noise floor about -90\\.0 dBm \\(estimated from the survey's "
                    "lowest reports\\)",
                    R"(voice -67 90 % 2 of 3 [0-9.]+ % fail)",
                    "Points and their readings \\(dBm\\)",
                    Literal("Point x (px) y (px) Channel Reports Max Median P10 SNR Range max"),
                    Literal("1 50 50 1 4 -40 -43 -46 47 -45 best"),
                    Literal("1 50 50 6 2 -70 -71 -72 - -"),
                    Literal("2 190 60 1 2 -88 -89 -90 1 - not heard"),
                    Literal("2 190 60 6 3 -80 -82 -84 - - best"),
                    Literal("4 120 140 1 3 -65 -67 -69 23 -"),
                    Literal("4 120 140 36 1 -60 -60 -60 - - best"),
                    "Appendix: how the figures were made",
                    "Map accuracy: not known; .*",
                });
    EXPECT_FALSE(HasLine(Joined(pages), "3 60 140 .*")) << "the deleted scan has no rows";
}

// The report of one channel, with a plan scale, a summary and accuracy given, and a
// survey whose board was not noted.
TEST_F(MapAndReport, ReportOfOneChannelInMetres) {
    const std::string pdf = dir.File("ch6.pdf");
    plan.scale.emplace().metresPerPixel = 0.05;
    ReportInput in = Input();
    in.channel = kCh6;
    in.summary = {{"Voice: -67 dBm", "12.5 % of the surveyed area", false},
                  {"Second channel: -75 dBm", "97.0 % of the surveyed area", true}};
    in.accuracy = {"Map accuracy: mean error 2.1 dB, 90 % within 4.0 dB (leave-one-out)."};
    ASSERT_EQ(WriteReport(in, pdf), "");
    const std::vector<std::string> pages = PagesOf(pdf);
    EXPECT_EQ(LandscapeMaps(pdf, pages.size()), 1u) << "channel 6's map alone";
    ExpectLines(
        pages[0],
        {
            "Channel 6",
            "Measuring board: not recorded with the survey",
            "Voice: -67 dBm 12\\.5 % of the surveyed area FAIL",
            "Second channel: -75 dBm 97\\.0 % of the surveyed area pass",
            "Map accuracy: mean error 2\\.1 dB, 90 % within 4\\.0 dB \\(leave-one-out\\)\\.",
        });
    EXPECT_FALSE(HasLine(pages[0], "Customer:.*")) << "nothing given, nothing shown";
    const std::string all = Joined(pages);
    ExpectLines(all, {
                         R"(6 2 5 -70 -76 [0-9.]+ % [0-9.]+ %)",
                         Literal("Point x (m) y (m) Channel Reports Max Median P10 SNR Range max"),
                         Literal("1 2.5 2.5 6 2 -70 -71 -72 - -"),
                         Literal("2 9.5 3.0 6 3 -80 -82 -84 - - best"),
                         Literal("4 6.0 7.0 none 0"),
                         "Map accuracy: mean error 2\\.1 dB.*",
                     });
    EXPECT_FALSE(HasLine(all, "1 3 9 .*")) << "no other channel's row";
    EXPECT_FALSE(HasLine(all, "voice -67 .*")) << "no requirements in one channel's report";
}

} // namespace
} // namespace vc::analysis
