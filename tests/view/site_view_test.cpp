#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "analysis/side_files.h"
#include "link/board_link.h"
#include "sim/sim.h"
#include "support/scripted_board.h"
#include "survey/info_dialog.h"
#include "survey/rsv_format.h"
#include "view_fixture.h"

namespace vc::test {
namespace {

using Texts = std::vector<QString>;

// The simulated board behind a real serial link to the board state, the view
// registered for its scan notifications, and taps moving the simulated surveyor.
void Connect(CSiteView& view, CBoard& state, sim::BoardSimulator& simulator, CCom& com,
             std::unique_ptr<CBoardLink>& link) {
    ASSERT_TRUE(simulator.Start());
    link = std::make_unique<CBoardLink>(com, state);
    link->AtStop([&simulator] { simulator.Stop(); });
    ASSERT_EQ(link->Open(simulator.DevicePath()), 0);
    link->Start(false);
    view.OnInitialUpdate();
    view.scanPositionHook = [&simulator](int32_t x, int32_t y) { simulator.SetPosition(x, y); };
}

void Disconnect(CBoardLink& link, CBoard& state, IFrameSink& sink) {
    link.Stop();
    state.SetFrameSink(&sink);
}

Texts TextsOf(const std::vector<CSiteView::TextItem>& items) {
    Texts out;
    for (const auto& i : items)
        out.push_back(i.text);
    return out;
}

TEST_F(SiteViewTest, ClientAreaSitsInsideTheScrollBars) {
    EXPECT_EQ(view->ClientRect(), (Rect{0, 0, 228, 256}));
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
    board.scanActive = 1;
    board.currentChannel = 48240;
    board.reportsPerChannel = 1000;
    board.scanChannelCount = 1;
    board.reportCount = 550;
    board.lastTotalPower = -1000;
    board.lastRangePower = -2000;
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
    board.scanChannelCount = 0;
    EXPECT_EQ(view->ProgressPercent(), 0);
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

// A plan narrower or lower than the view keeps the window setup gives it: putting the
// bars at the centre (beyond their range) is no move of the user's.
TEST_F(SiteViewTest, PlansSmallerThanTheViewAreNotMovedByTheirBars) {
    struct Case {
        int width, height;
    } cases[] = {{37, 23}, {3000, 30}, {30, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        LoadPlan(c.width, c.height);
        EXPECT_EQ(plan.viewLeft, 0);
        EXPECT_EQ(plan.viewRight, 228);
        EXPECT_EQ(plan.viewTop, 0);
        EXPECT_EQ(plan.viewBottom, 228);
        EXPECT_EQ(plan.CenterX(), 114);
        EXPECT_EQ(plan.CenterY(), 114);
        EXPECT_EQ(view->HorizontalBar()->value(), std::min(c.width, 114));
        EXPECT_EQ(view->VerticalBar()->value(), std::min(c.height, 114));
    }
    // Dragging the thumb still moves the plan.
    view->HorizontalBar()->setSliderPosition(3);
    EXPECT_EQ(plan.CenterX(), 3);
}

// While a large plan opens, its progress dialog runs the event loop; a second open
// asked for from there (the start-up's --projection) waits for the first instead of
// pulling the expansion's progress out from under it.
TEST_F(SiteViewTest, ASecondOpenDuringAnOpenWaitsItsTurn) {
    QDir(dir.path()).mkdir("second");
    const std::string second = WriteProjection(dir.path() + "/second", 37, 23);
    const std::string first = WriteProjection(dir.path(), 4000, 3000);
    std::vector<bool> seen; // what each second ask returned
    auto askAgain = [&] {
        seen.push_back(view->OpenProjectionFile(second));
        // The open commands do nothing meanwhile: no dialog is asked for.
        view->OnCommand(ID_OPEN_PROJECTION);
        view->OnCommand(ID_OPEN_DATA);
    };
    // Asked again from the event loop the open runs (how often depends on the machine's
    // speed), and in any case once as soon as the first open has begun.
    std::vector<bool> signalled;
    QTimer again;
    again.setInterval(1);
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (view->Opening() && signalled.size() == 1) // the first open runs
            askAgain();
    });
    QObject::connect(view.get(), &CSiteView::openingChanged, [&](bool opening) {
        signalled.push_back(opening);
        if (opening && signalled.size() == 1)
            askAgain();
    });
    again.start();
    EXPECT_TRUE(view->OpenProjectionFile(first));
    again.stop();
    EXPECT_EQ(seen, std::vector<bool>(seen.size(), false));
    // The first plan, then the one asked for meanwhile, each opened once.
    EXPECT_EQ(signalled, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(projection.Path(), second);
    EXPECT_EQ(plan.maxX, 37);
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_TRUE(fake.files.requests.empty());
    EXPECT_FALSE(view->Opening());
}

// The plan is read from its bitmap file for as long as it is shown. Written over in
// place meanwhile, it is read again; no longer a picture of the plan's size, the user
// is told once instead of being left with a grey plan.
TEST_F(SiteViewTest, APlanBitmapWrittenOverWhileShown) {
    LoadPlan(300, 300);
    EXPECT_EQ(Pixel(view->Render(), 20, 100), kPlanColour);
    auto writeInPlace = [&](const std::vector<uint8_t>& bytes) {
        std::ofstream out(projection.BitmapPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    std::vector<uint8_t> blue(300 * 300 * 3);
    for (size_t i = 2; i < blue.size(); i += 3)
        blue[i] = 200;
    writeInPlace(EncodeBitmap24(300, 300, blue.data(), 300 * 3));
    EXPECT_EQ(Pixel(view->Render(), 20, 100), QColor(0, 0, 200));

    std::vector<uint8_t> cut = EncodeBitmap24(300, 300, blue.data(), 300 * 3);
    cut.resize(cut.size() / 2);
    writeInPlace(cut);
    view->OnHScroll(SB_LINERIGHT, 0); // a window not read yet
    view->Render();
    view->Render();
    QCoreApplication::processEvents();
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_NE(fake.messages.shown[0].find("'" + projection.BitmapPath() + "' was changed"),
              std::string::npos)
        << fake.messages.shown[0];
}

// The same projection opened again with a plan that cannot be shown: its new side file
// replaces the one the view reads, which is no change to the plan still shown.
TEST_F(SiteViewTest, APlanReplacedByABadOneOfTheSameNameStaysShown) {
    LoadPlan(300, 300);
    const std::string path = projection.Path();
    const std::vector<uint8_t> junk(4000, 0x5A);
    const auto header = EncodeProjectionHeader(ProjectionHeader{10, 10, 24, 4000});
    const auto stream = CompressStream(junk);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
        out.write(reinterpret_cast<const char*>(stream->data()), std::streamsize(stream->size()));
    }
    EXPECT_TRUE(view->OpenProjectionFile(path));
    view->OnHScroll(SB_LINERIGHT, 0); // a window not read yet
    EXPECT_EQ(Pixel(view->Render(), 20, 100), kPlanColour);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.messages.shown, std::vector<std::string>{"Cannot Load Bitmap"});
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
        points.emplace_back(16 + 24 * int(i), 160, cases[i].power); // below the target
    LogPoints(points);
    view->logOpen = true;
    // Joining lines would cross the centres; this test looks at the fills only.
    plan.showPath = 0;
    QImage img = view->Render();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].power);
        auto at = plan.PlanToScreen(16 + 24 * int(i), 160, view->ClientRect());
        ASSERT_TRUE(at);
        EXPECT_EQ(Pixel(img, at->x, at->y), cases[i].colour);
        EXPECT_EQ(Pixel(img, at->x + 3, at->y - 2), cases[i].colour);
        // The marker fills the box (cx - 10, cy - 10)-(cx + 10, cy + 10): 20 pixels.
        int left = 99, right = -99, top = 99, bottom = -99;
        for (int dy = -12; dy <= 12; ++dy) {
            for (int dx = -12; dx <= 12; ++dx) {
                if (!img.valid(at->x + dx, at->y + dy) ||
                    Pixel(img, at->x + dx, at->y + dy) == kPlanColour)
                    continue;
                left = std::min(left, dx);
                right = std::max(right, dx);
                top = std::min(top, dy);
                bottom = std::max(bottom, dy);
            }
        }
        EXPECT_EQ(std::tuple(left, right, top, bottom), std::tuple(-10, 9, -10, 9));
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
    const Rect c = view->ClientRect();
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
    board.scanActive = 1;
    view->OnTimer();
    EXPECT_TRUE(sink.frames.empty());
    board.scanActive = 0;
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
    const Rect c = view->ClientRect();
    auto at = *plan.PlanToScreen(100, 57, c);
    ASSERT_EQ(plan.ScreenToPlan(at.x, at.y, c), (PlanPoint{100, 57}));
    view->OnTap({at.x + 40, at.y}, true);
    EXPECT_TRUE(fake.messages.shown.empty()) << "the dialog opened instead";
    view->OnTap({at.x + 41, at.y}, true);
    EXPECT_EQ(fake.messages.shown, std::vector<std::string>{"No survey point within range."});
    // The dialog shows the point's own readings, whatever the board measured since.
    board.slotMaxTotalPower[0] = -880;
    QStringList lines;
    view->runDialog = [&](QDialog& d) {
        lines = dynamic_cast<CInfo&>(d).Lines();
        return dialogAnswer;
    };
    // Confirming the delete in the dialog deletes exactly that point.
    dialogAnswer = CInfo::kDeleteConfirmed;
    view->OnTap({at.x + 2, at.y}, true);
    EXPECT_EQ(lines.mid(1),
              (QStringList{"  100       57", "", "Channel           Max Pwr  Max Range Pwr",
                           "01                    -43         -125"}));
    _scandata rec;
    view->siteData->GetScan(0, rec);
    EXPECT_EQ(rec.deleted, 1);
    EXPECT_EQ(fake.messages.shown.back(), "Deleted.");
}

TEST_F(SiteViewTest, APlanWhoseBitmapCannotBeLoaded) {
    // A projection whose plan stream expands to something that is no picture.
    const std::vector<uint8_t> junk(4000, 0x5A);
    auto stream = CompressStream(junk);
    ASSERT_TRUE(stream);
    const auto header = EncodeProjectionHeader(ProjectionHeader{10, 10, 24, uint32_t(junk.size())});
    const std::string bad = (dir.path() + "/junk.mpj").toStdString();
    {
        std::ofstream out(bad, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
        out.write(reinterpret_cast<const char*>(stream->data()), std::streamsize(stream->size()));
    }
    // Without a plan before it: the message, and still no plan.
    EXPECT_FALSE(view->OpenProjectionFile(bad));
    EXPECT_EQ(fake.messages.shown, std::vector<std::string>{"Cannot Load Bitmap"});
    EXPECT_FALSE(view->planLoaded);
    EXPECT_EQ(Pixel(view->Render(), 20, 100), palette::kBlack);
    // With one: the view goes on with the plan it held, its geometry set up afresh.
    LoadPlan();
    plan.SetCenterX(700);
    EXPECT_TRUE(view->OpenProjectionFile(bad));
    EXPECT_EQ(fake.messages.shown.size(), 2u);
    EXPECT_EQ(fake.messages.shown.back(), "Cannot Load Bitmap");
    EXPECT_TRUE(view->planLoaded);
    EXPECT_EQ(plan.CenterX(), 114);
    EXPECT_EQ(plan.maxX, 1000);
    EXPECT_EQ(Pixel(view->Render(), 20, 100), kPlanColour);
}

// A projection that cannot be read is told once, by its own error. The view goes on
// with the plan of the projection before it, read again and set up afresh, and the
// status still names that projection; with none before it, there is no plan to show.
TEST_F(SiteViewTest, AProjectionThatCannotBeReadLeavesThePreviousPlan) {
    const std::string missing = (dir.path() + "/missing.mpj").toStdString();
    EXPECT_FALSE(view->OpenProjectionFile(missing));
    ASSERT_EQ(fake.messages.shown.size(), 2u);
    EXPECT_NE(fake.messages.shown[0].find(missing), std::string::npos) << fake.messages.shown[0];
    EXPECT_EQ(fake.messages.shown[1], "Cannot Load Bitmap");
    EXPECT_FALSE(view->planLoaded);

    LoadPlan(300, 300);
    const std::string shown = projection.Path();
    const auto status = view->StatusTexts();
    plan.SetCenterX(200);
    fake.messages.shown.clear();
    EXPECT_TRUE(view->OpenProjectionFile(missing));
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_NE(fake.messages.shown[0].find(missing), std::string::npos) << fake.messages.shown[0];
    EXPECT_TRUE(view->planLoaded);
    EXPECT_EQ(projection.Path(), shown);
    EXPECT_EQ(view->StatusTexts(), status);
    EXPECT_EQ(plan.CenterX(), 114);
    EXPECT_EQ(plan.maxX, 300);
    EXPECT_EQ(Pixel(view->Render(), 20, 100), kPlanColour);
}

// Opening a survey with a plan shown, or a plan with a survey open, notes beside the
// survey which plan it is taken on, so the coverage tools can warn of another plan.
TEST_F(SiteViewTest, ASurveyNotesThePlanItIsTakenOn) {
    const std::string survey = (dir.path() + "/survey.rsv").toStdString();
    ASSERT_TRUE(view->OpenDataFile(survey, 0));
    std::optional<analysis::SurveyPlan> noted;
    ASSERT_EQ(analysis::ReadSurveyPlan(survey, noted), "");
    EXPECT_FALSE(noted) << "no plan yet, nothing to note";

    LoadPlan();
    ASSERT_EQ(analysis::ReadSurveyPlan(survey, noted), "");
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted->planName, std::filesystem::path(projection.Path()).filename().string());
    EXPECT_EQ(noted->firmware, "") << "the screens' placeholders are no board's answer";
    EXPECT_EQ(noted->serial, "");
    EXPECT_EQ(analysis::CheckSurveyPlan(survey, projection.Path()), "");

    const std::string second = (dir.path() + "/second.rsv").toStdString();
    ASSERT_TRUE(view->OpenDataFile(second, 0));
    EXPECT_EQ(analysis::ReadSurveyPlan(second, noted), "");
    EXPECT_TRUE(noted);

    // A note that cannot be written is said, and the survey goes on.
    const std::string third = (dir.path() + "/third.rsv").toStdString();
    std::filesystem::create_directory(analysis::SurveyPlanPath(third));
    fake.messages.shown.clear();
    ASSERT_TRUE(view->OpenDataFile(third, 0));
    EXPECT_TRUE(view->logOpen);
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_NE(fake.messages.shown[0].find(analysis::SurveyPlanPath(third)), std::string::npos)
        << fake.messages.shown[0];
    EXPECT_NE(fake.messages.shown[0].find("The survey goes on"), std::string::npos);
}

// The simulated board answers every command at once, but its packets reach the
// dispatch only when the test hands them on: the timelines of a surveyor who taps again
// before the board has done what the first tap asked.
class CaptureTimeline : public SiteViewTest {
protected:
    void SetUp() override {
        SiteViewTest::SetUp();
        board.SetFrameSink(&scripted);
        view->OnInitialUpdate();
        LoadPlan();
        ASSERT_TRUE(view->OpenDataFile(path, 0));
        for (int i = 0; i < kPlanChannels; ++i)
            SetChannelSelected(i, i == 0 || i == 5);
    }
    // Taps at a client point; returns the plan position the scan is for.
    std::pair<int32_t, int32_t> TapAt(int sx, int sy) {
        view->OnTap({sx, sy}, false);
        scripted.engine.SetPosition(plan.CenterX(), plan.CenterY());
        return {plan.CenterX(), plan.CenterY()};
    }
    // The file after its header: the scans (by the board's count) logged at positions.
    std::vector<uint8_t>
    Expected(std::initializer_list<std::pair<size_t, std::pair<int, int>>> scans) {
        std::vector<uint8_t> out;
        for (const auto& [scan, at] : scans) {
            const auto block = scripted.Block(scan, at.first, at.second, *fake.clock.local);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
    std::vector<uint8_t> Scans() const {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        return bytes.size() < 33 ? bytes : std::vector<uint8_t>(bytes.begin() + 33, bytes.end());
    }

    ScriptedBoard scripted{board};
    const std::string path = (dir.path() + "/timeline.rsv").toStdString();
};

TEST_F(CaptureTimeline, ARetapBeforeTheBoardStartsLogsTheSecondScanAtTheSecondPlace) {
    TapAt(20, 60);
    const auto b = TapAt(200, 200);
    // The board runs both scans, back to back; the view sees the first one end.
    scripted.Deliver(ScriptedBoard::Until::kScanEnd);
    QCoreApplication::processEvents();
    scripted.Deliver(ScriptedBoard::Until::kAll);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->siteData->GetCount(), 1);
    EXPECT_TRUE(Scans() == Expected({{1, b}})) << "the first scan was stored";
}

TEST_F(CaptureTimeline, ARetapWithNoChannelsLeavesTheRunningScanItsOwnPlace) {
    const auto a = TapAt(20, 60);
    scripted.Deliver(ScriptedBoard::Until::kScanStart);
    scripted.Deliver(50);
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, false);
    TapAt(200, 200);
    EXPECT_EQ(fake.messages.shown,
              std::vector<std::string>{"No Channels Selected. Go to Scan List Dialog."});
    scripted.Deliver(ScriptedBoard::Until::kAll);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->siteData->GetCount(), 1);
    EXPECT_TRUE(Scans() == Expected({{0, a}})) << "not the scan where it was taken";
}

// The new log may be allocated where the old one was.
TEST_F(CaptureTimeline, ANewSurveyOpenedMidScanReceivesNothingAndNotesItsPlan) {
    TapAt(20, 60);
    scripted.Deliver(ScriptedBoard::Until::kScanStart);
    const std::string second = (dir.path() + "/second.rsv").toStdString();
    fake.messages.answers.push_back(kIdNo); // create a new file
    fake.files.answers.push_back(second);
    view->OnOpenData();
    ASSERT_EQ(view->OpenLog()->GetPath(), second);
    scripted.Deliver(ScriptedBoard::Until::kAll);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->siteData->GetCount(), 0);
    EXPECT_EQ(std::filesystem::file_size(second), 33u);
    std::optional<analysis::SurveyPlan> noted;
    ASSERT_EQ(analysis::ReadSurveyPlan(second, noted), "");
    EXPECT_TRUE(noted);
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
    sim::BoardSimulator simulator;
    CCom com;
    std::unique_ptr<CBoardLink> link;
    ASSERT_NO_FATAL_FAILURE(Connect(*view, board, simulator, com, link));
    const std::string path = (dir.path() + "/walk.rsv").toStdString();
    ASSERT_TRUE(view->OpenDataFile(path, 0));
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, i == 0 || i == 5);
    // The board says which it is only now, after the survey was opened.
    // Its start-up exchange runs to its end (the byte command) before the tap.
    board.RequestFirmwareVersion();
    ASSERT_TRUE(test::Eventually(
        [&] {
            const auto sent = simulator.Commands();
            return !sent.empty() && sent.back().type == CMD_BYTE;
        },
        10000));

    view->OnTap({60, 120}, false);
    const Rect c = view->ClientRect();
    EXPECT_EQ(view->HorizontalBar()->value(), plan.CenterX());
    EXPECT_EQ(view->VerticalBar()->value(), plan.CenterY());
    ASSERT_TRUE(test::Eventually([&] { return view->siteData->GetCount() == 1; }, 10000));
    auto cmds = simulator.Commands();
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
    EXPECT_EQ(Pixel(img, at.x + 2, at.y + 2), LevelColour(LevelOf(rec.maxTotalPower)));
    // The point logged, the survey's note names the board that measured it.
    std::optional<analysis::SurveyPlan> noted;
    ASSERT_EQ(analysis::ReadSurveyPlan(path, noted), "");
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted->firmware, "1.02");
    EXPECT_EQ(noted->serial, "VS200731");

    Disconnect(*link, board, sink);
}

// A paced board on a pseudo-terminal, one access point in the plan's top-left corner.
// The user taps near it and, while that scan runs, taps again far away: the board runs
// both scans, and the survey gets exactly one point, at the second place, holding the
// second scan's readings.
TEST_F(SiteViewTest, RetapDuringAScanStoresOnlyTheLatestScanWhereItWasTaken) {
    LoadPlan();
    sim::SimOptions options;
    options.paced = true;
    options.radio.aps = {sim::AccessPoint{0, 0, 1, 20.0}};
    options.radio.walls.clear(); // open space: only the distance tells A from B
    options.radio.shadowSigmaDb = 0;
    options.radio.fadeSigmaDb = 0.5;
    sim::BoardSimulator simulator(options);
    CCom com;
    std::unique_ptr<CBoardLink> link;
    ASSERT_NO_FATAL_FAILURE(Connect(*view, board, simulator, com, link));
    const std::string path = (dir.path() + "/retap.rsv").toStdString();
    ASSERT_TRUE(view->OpenDataFile(path, 0));
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, i == 0); // one channel: 1000 reports, a few seconds a scan
    const uint32_t startsBefore = board.scanStarts.load();

    view->OnTap({20, 60}, false); // A, plan (20, 53), close to the access point
    ASSERT_TRUE(test::Eventually(
        [&] { return board.scanActive.load() && board.reportCount.load() >= 100; }, 20000));
    view->OnHScroll(SB_THUMBTRACK, 700);
    view->OnVScroll(SB_THUMBTRACK, 600);
    view->OnTap({114, 128}, false); // B, 40 metres away, while A's scan runs
    const int32_t bx = plan.CenterX(), by = plan.CenterY();
    ASSERT_GT(bx, 600);

    ASSERT_TRUE(test::Eventually(
        [&] {
            return board.scanStarts.load() == startsBefore + 2 && !board.scanActive.load() &&
                   view->siteData->GetCount() >= 1;
        },
        30000));
    QCoreApplication::processEvents(); // any notification still queued
    ASSERT_EQ(view->siteData->GetCount(), 1);
    _scandata rec;
    view->siteData->GetScan(0, rec);
    EXPECT_EQ(rec.x, bx);
    EXPECT_EQ(rec.y, by);
    // Every record is B's. With the model's path loss the access point gives about
    // -25 dBm at A (1.4 m away) and -65 dBm at B (23 m away); -50 dBm lies between.
    const std::vector<uint8_t> bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_EQ(bytes.size(), 33u + 45u + 37u * 1000u);
    for (size_t k = 0; k < 1000; ++k) {
        const uint8_t* r = bytes.data() + 33 + 45 + 37 * k;
        const int16_t total = RsvRecordReport(r).totalPower;
        ASSERT_LT(total, -50 * 16) << "record " << k << " was measured at A";
    }

    Disconnect(*link, board, sink);
}

} // namespace
} // namespace vc::test
