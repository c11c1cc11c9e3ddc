#include <QKeyEvent>
#include <QTest>
#include <filesystem>

#include "link/board_link.h"
#include "survey/info_dialog.h"
#include "tools/sim/sim.h"
#include "view_fixture.h"

namespace vc::test {
namespace {

using Texts = std::vector<QString>;

Texts TextsOf(const std::vector<CSiteView::TextItem>& items) {
    Texts out;
    for (const auto& i : items)
        out.push_back(i.text);
    return out;
}

TEST_F(SiteViewTest, ClientAreaSitsInsideTheScrollBars) {
    EXPECT_EQ(view->ClientRect(), (PlanRect{0, 0, 228, 256}));
}

TEST_F(SiteViewTest, WithoutAProjectionTheNoticeAndBothPanelsShow) {
    QImage img = view->Render();
    EXPECT_EQ(Pixel(img, 3, 100), palette::kBlack);
    // The notice: white pixels in the middle rows, nothing white far left of it.
    int white = 0;
    for (int x = 0; x < 228; ++x)
        white +=
            Pixel(img, x, 128 + 1) == palette::kWhite || Pixel(img, x, 128 - 1) == palette::kWhite;
    EXPECT_GT(white, 10);
    EXPECT_EQ(Pixel(img, 5, 5), palette::kTeal);   // readings panel face
    EXPECT_EQ(Pixel(img, 5, 222), palette::kTeal); // status panel face
    EXPECT_TRUE(view->StatusTexts().empty());
    // Not scanning: no bar, and only the always-shown lines.
    EXPECT_FALSE(view->ProgressPercent());
    EXPECT_EQ(TextsOf(view->ReadingsTexts()),
              (Texts{"Tot Pwr", "= 0 dBm", "Range Pwr", "= 0 dBm", "ZOOM", "= 100%"}));
    // The Log line shows without a projection too.
    ASSERT_TRUE(view->OpenDataFile((dir.path() + "/a.rsv").toStdString(), 0));
    EXPECT_EQ(TextsOf(view->StatusTexts()), (Texts{"Log", "= a.rsv (33 bytes)"}));
}

TEST_F(SiteViewTest, ReadingsPanelFormats) {
    CBoard& b = TheBoard();
    b.scanActive = 1;
    b.currentChannel = 48240;
    b.reportsPerChannel = 1000;
    b.scanChannelCount = 1;
    b.reportCount = 550;
    b.lastTotalPower = -1000;
    b.lastRangePower = -2000;
    plan.zoom = 4;
    EXPECT_EQ(TextsOf(view->ReadingsTexts()),
              (Texts{"Freq.", "= 2412.0000", "Rpts/Ch", "= 1000", "Tot Pwr", "= -62 dBm",
                     "Range Pwr", "= -125 dBm", "ZOOM", "= 400%"}));
    EXPECT_EQ(view->ReadingsTexts()[1].rect, (Rect{60, 5, 120, 15}));
    ASSERT_EQ(view->ProgressPercent(), 55);
    // The bar: 55 % of the 88-pixel inside is 48 pixels of blue from x = 126.
    QImage img = view->Render();
    EXPECT_EQ(Pixel(img, 126, 7), palette::kBarBlue);
    EXPECT_EQ(Pixel(img, 173, 7), palette::kBarBlue);
    EXPECT_EQ(Pixel(img, 174, 7), palette::kWhite);
    EXPECT_EQ(Pixel(img, 125, 5), palette::kBlack); // frame
    // A scan list that expects nothing shows an empty bar instead of dividing by zero.
    b.scanChannelCount = 0;
    EXPECT_EQ(view->ProgressPercent(), 0);
    b.scanActive = 0;
}

TEST_F(SiteViewTest, PlanTargetAndStatusAfterLoadingAProjection) {
    LoadPlan();
    EXPECT_TRUE(view->planLoaded);
    EXPECT_EQ(plan.viewRight, 228);
    EXPECT_EQ(plan.CenterX(), 114);
    EXPECT_EQ(view->HorizontalBar()->maximum(), 1000);
    EXPECT_EQ(view->HorizontalBar()->value(), 114);
    EXPECT_EQ(view->VerticalBar()->maximum(), 800);
    auto status = TextsOf(view->StatusTexts());
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0], "Projection");
    EXPECT_TRUE(status[1].startsWith("= plan.mpj (")) << status[1].toStdString();
    QImage img = view->Render();
    EXPECT_EQ(Pixel(img, 20, 100), kPlanColour);
    // The target's ring (teal under AND with the plan) around the centre (114, 128).
    bool ring = false;
    for (int x = 114 - 16; x < 114 + 16; ++x)
        ring |= Pixel(img, x, 128) != kPlanColour;
    EXPECT_TRUE(ring);
}

TEST_F(SiteViewTest, MarkerColoursFollowTheLevelBoundaries) {
    struct Case {
        int16_t power;
        QColor colour;
    } cases[] = {
        {-1456, palette::kBlack}, {-1455, palette::kRed},   {-1136, palette::kRed},
        {-1135, palette::kGreen}, {-1000, palette::kGreen}, {-700, palette::kBarBlue},
        {-481, palette::kWhite},  {-480, palette::kWhite},  {-2000, palette::kBlack},
    };
    LoadPlan();
    std::vector<std::tuple<int, int, int16_t>> points;
    for (size_t i = 0; i < std::size(cases); ++i)
        points.emplace_back(20 + 25 * int(i), 100, cases[i].power);
    LogPoints(points);
    view->logOpen = true;
    // Joining lines would cross the centres; this test looks at the fills only.
    plan.showPath = 0;
    QImage img = view->Render();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].power);
        auto at = plan.PlanToScreen(20 + 25 * int(i), 100, view->ClientRect());
        ASSERT_TRUE(at);
        EXPECT_EQ(Pixel(img, at->x, at->y), cases[i].colour);
        EXPECT_EQ(Pixel(img, at->x + 3, at->y - 2), cases[i].colour);
    }
}

TEST_F(SiteViewTest, DeletedAndOffWindowPointsAreNeitherDrawnNorJoined) {
    LoadPlan();
    // A, B (to be deleted), C in a row; D far outside the window; E visible again.
    LogPoints(
        {{40, 150, -700}, {100, 150, -700}, {160, 150, -700}, {900, 150, -700}, {160, 60, -700}});
    _scandata found;
    ASSERT_EQ(view->siteData->FindNearest(100, 150, found), 0);
    fake.messages.answers.push_back(kIdOk);
    view->siteData->DeleteCurrent();
    QImage img = view->Render();
    const PlanRect c = view->ClientRect();
    auto a = *plan.PlanToScreen(40, 150, c), b = *plan.PlanToScreen(100, 150, c),
         cc = *plan.PlanToScreen(160, 150, c), e = *plan.PlanToScreen(160, 60, c);
    EXPECT_FALSE(plan.PlanToScreen(900, 150, c));
    EXPECT_EQ(Pixel(img, b.x, b.y - 5), kPlanColour) << "no marker at the deleted point";
    // The A-C line runs through B's place: some of its dashes are black.
    int dashes = 0;
    for (int x = b.x - 9; x <= b.x + 9; ++x)
        dashes += Pixel(img, x, b.y) == palette::kBlack;
    EXPECT_GT(dashes, 3);
    // No line from C towards D, nor from the hidden D to E: the path breaks there.
    int stray = 0;
    for (int t = 12; t < 30; ++t)
        stray += Pixel(img, cc.x, cc.y - t) == palette::kBlack; // C straight up towards E
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(Pixel(img, e.x, e.y), palette::kBarBlue);
    EXPECT_EQ(Pixel(img, a.x, a.y + 4), palette::kBarBlue);
}

TEST_F(SiteViewTest, ArrowKeysAndScrollCodesMoveThePlanAsTabled) {
    LoadPlan();
    auto key = [&](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &e);
    };
    plan.SetCenterX(5);
    key(Qt::Key_Left);
    EXPECT_EQ(plan.CenterX(), 0);
    EXPECT_EQ(view->HorizontalBar()->value(), 0);
    key(Qt::Key_Down);
    EXPECT_EQ(plan.CenterY(), 124);
    EXPECT_EQ(view->VerticalBar()->value(), 124);
    key(Qt::Key_A); // not an arrow: nothing moves
    EXPECT_EQ(plan.CenterX(), 0);

    struct Case {
        int code, position, expected;
    } cases[] = {
        {SB_LINERIGHT, 0, 10},     {SB_PAGERIGHT, 0, 238},      {SB_LINELEFT, 0, 228},
        {SB_THUMBTRACK, 555, 555}, {SB_THUMBPOSITION, 20, 555}, {SB_PAGERIGHT, 0, 783},
        {SB_PAGERIGHT, 0, 1000},   {SB_PAGELEFT, 0, 772},       {7, 0, 772},
    };
    plan.SetCenterX(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        view->OnHScroll(c.code, c.position);
        EXPECT_EQ(plan.CenterX(), c.expected);
        EXPECT_EQ(view->HorizontalBar()->value(), c.expected);
    }
    // Page steps are one client height of plan pixels, whatever the zoom.
    plan.SetCenterY(0);
    view->OnZoomIn();
    view->OnVScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(plan.CenterY(), 256);
    // Zooming leaves the bars where they were.
    int before = view->HorizontalBar()->value();
    view->OnZoomOut();
    EXPECT_EQ(view->HorizontalBar()->value(), before);
}

TEST_F(SiteViewTest, BoardPollOnlyWhileNoScanRuns) {
    TheBoard().scanActive = 1;
    view->OnTimer();
    EXPECT_TRUE(sink.frames.empty());
    TheBoard().scanActive = 0;
    view->OnTimer();
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], (std::vector<uint8_t>{0x11, 0x12, 0x08, 0x00, 0x11, 0x13}));
}

TEST_F(SiteViewTest, TapsWithoutALogOrAPoint) {
    LoadPlan();
    view->OnTap({100, 30}, false); // readings panel: not in the tap area
    view->OnTap({100, 100}, false);
    view->OnTap({100, 100}, true);
    EXPECT_EQ(fake.messages.shown, (std::vector<std::string>{"Please open a log file.",
                                                             "No survey point within range."}));
    EXPECT_TRUE(sink.frames.empty());
    // A log with no channel selected: re-centred, position set, nothing sent.
    ASSERT_TRUE(view->OpenDataFile((dir.path() + "/s.rsv").toStdString(), 0));
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, false);
    view->OnTap({50, 150}, false);
    EXPECT_EQ(fake.messages.shown.back(), "No Channels Selected. Go to Scan List Dialog.");
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(plan.CenterX(), 50);
}

TEST_F(SiteViewTest, TapAndHoldReachesFortyPlanPixels) {
    LoadPlan();
    // The window is 228 plan pixels over 228 x 256 screen pixels: x maps one to one,
    // and plan y 57 is screen y 64 both ways.
    LogPoints({{100, 57, -700}});
    const PlanRect c = view->ClientRect();
    auto at = *plan.PlanToScreen(100, 57, c);
    ASSERT_EQ(plan.ScreenToPlan(at.x, at.y, c), (PlanPoint{100, 57}));
    view->OnTap({at.x + 40, at.y}, true);
    EXPECT_TRUE(fake.messages.shown.empty()) << "the dialog opened instead";
    view->OnTap({at.x + 41, at.y}, true);
    EXPECT_EQ(fake.messages.shown, std::vector<std::string>{"No survey point within range."});
    // Confirming the delete in the dialog deletes exactly that point.
    dialogAnswer = CInfo::kDeleteConfirmed;
    view->OnTap({at.x + 2, at.y}, true);
    _scandata rec;
    view->siteData->GetScan(0, rec);
    EXPECT_EQ(rec.deleted, 1);
    EXPECT_EQ(fake.messages.shown.back(), "Deleted.");
}

TEST_F(SiteViewTest, StrayEndOfScanIsNotLogged) {
    LoadPlan();
    ASSERT_TRUE(view->OpenDataFile((dir.path() + "/s.rsv").toStdString(), 0));
    view->OnScanNotify(1, 0);
    EXPECT_EQ(view->siteData->GetCount(), 0);
}

// A plain tap with the simulated board behind a real serial link: the view centres,
// the board sees command 13, and the end of its scan logs a point that is drawn.
TEST_F(SiteViewTest, PlainTapScansLogsAndDrawsThePoint) {
    LoadPlan();
    sim::BoardSimulator board;
    ASSERT_TRUE(board.Start());
    CCom com;
    CBoardLink link(com, TheBoard());
    link.AtStop([&] { board.Stop(); });
    ASSERT_EQ(link.Open(board.DevicePath()), 0);
    link.Start(false);
    view->OnInitialUpdate();
    view->scanPositionHook = [&](int32_t x, int32_t y) { board.SetPosition(x, y); };
    const std::string path = (dir.path() + "/walk.rsv").toStdString();
    ASSERT_TRUE(view->OpenDataFile(path, 0));
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, i == 0 || i == 5);

    view->OnTap({60, 120}, false);
    const PlanRect c = view->ClientRect();
    EXPECT_EQ(view->HorizontalBar()->value(), plan.CenterX());
    EXPECT_EQ(view->VerticalBar()->value(), plan.CenterY());
    ASSERT_TRUE(test::Eventually([&] { return view->siteData->GetCount() == 1; }, 10000));
    auto cmds = board.Commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back().type, CMD_SCAN_LIST);
    _scandata rec;
    view->siteData->GetScan(0, rec);
    EXPECT_EQ(rec.x, plan.CenterX());
    EXPECT_EQ(rec.y, plan.CenterY());
    EXPECT_GT(rec.maxTotalPower, kPowerFloor);
    EXPECT_EQ(std::filesystem::file_size(path), 33u + 45u + 37u * 2u * 750u);
    // The marker sits at the centre of the view, under the target's clear middle.
    QImage img = view->Render();
    auto at = *plan.PlanToScreen(rec.x, rec.y, c);
    img.save(dir.path() + "/tap.png");
    EXPECT_EQ(Pixel(img, at.x + 2, at.y + 2), LevelColour(LevelOf(rec.maxTotalPower)));

    link.Stop();
    TheBoard().SetFrameSink(&sink);
}

} // namespace
} // namespace vc::test
