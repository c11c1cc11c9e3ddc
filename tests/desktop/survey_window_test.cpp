// The desktop survey window: measuring, the point dialog, undo and redo of the last
// point, and the same survey file as the handheld window for the same board traffic.
#include <QComboBox>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "analysis/live_coverage.h"
#include "analysis/render.h"
#include "analysis/side_files.h"
#include "analysis/survey_area.h"
#include "desktop/site_floors.h"
#include "desktop/survey_area_edit.h"
#include "desktop/survey_window.h"
#include "link/board_link.h"
#include "sim/sim.h"
#include "survey/info_dialog.h"
#include "view/view_fixture.h"

namespace vc::test {
namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class DesktopWindowTest : public SiteViewTest {
protected:
    void SetUp() override {
        SiteViewTest::SetUp();
        window = std::make_unique<DesktopSurveyWindow>(board, projection);
        window->runDialog = [this](QDialog&) { return dialogAnswer; };
    }
    void TearDown() override {
        window.reset();
        SiteViewTest::TearDown();
    }
    // A survey of points logged by the handheld view's log, then opened in the window.
    std::string Survey(const std::vector<std::tuple<int, int, int16_t>>& points) {
        LogPoints(points);
        const std::string path = view->siteData->GetPath();
        view->siteData.reset();
        EXPECT_TRUE(window->OpenDataFile(path, CSiteData::kOpenExisting));
        return path;
    }

    std::unique_ptr<DesktopSurveyWindow> window;
};

TEST_F(DesktopWindowTest, UndoAndRedoFlipOneByteInPlaceEach) {
    const std::string path = Survey({{100, 100, -320}, {200, 100, -640}, {300, 100, -960}});
    const std::vector<uint8_t> original = Bytes(path);
    _scandata second, third;
    window->OpenLog()->GetScan(1, second);
    window->OpenLog()->GetScan(2, third);
    auto flags = [&](const std::vector<uint8_t>& bytes) {
        std::vector<size_t> differ;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != original[i])
                differ.push_back(i);
        return differ;
    };

    window->UndoLastPoint();
    EXPECT_EQ(flags(Bytes(path)), (std::vector<size_t>{third.fileOffset + kRsvDeletedFlagOffset}));
    window->UndoLastPoint();
    EXPECT_EQ(flags(Bytes(path)), (std::vector<size_t>{second.fileOffset + kRsvDeletedFlagOffset,
                                                       third.fileOffset + kRsvDeletedFlagOffset}));
    EXPECT_EQ(Bytes(path)[third.fileOffset + kRsvDeletedFlagOffset], 1);
    EXPECT_EQ(window->StatusTexts()[1], "Survey survey.rsv: 1 points");

    // Redo brings back the point undone last first.
    window->RedoLastPoint();
    EXPECT_EQ(flags(Bytes(path)), (std::vector<size_t>{third.fileOffset + kRsvDeletedFlagOffset}));
    window->RedoLastPoint();
    EXPECT_EQ(Bytes(path), original);
    window->RedoLastPoint(); // nothing left to redo
    EXPECT_EQ(Bytes(path), original);
    _scandata rec;
    window->OpenLog()->GetScan(2, rec);
    EXPECT_EQ(rec.deleted, 0);
    // Undo and redo say nothing in boxes: the status bar tells.
    EXPECT_TRUE(fake.messages.shown.empty());
}

TEST_F(DesktopWindowTest, ClicksWithoutALogAndHoldsOnAndBesidePoints) {
    window->OnTap({10, 10});
    window->OnHold({10, 10});
    EXPECT_EQ(fake.messages.shown, (std::vector<std::string>{"Please open a log file.",
                                                             "No survey point within range."}));
    fake.messages.shown.clear();

    const std::string path = Survey({{100, 100, -320}, {200, 100, -640}});
    window->OnHold({500, 500});
    dialogAnswer = CInfo::kDeleteConfirmed;
    window->OnHold({190, 120}); // within 40 plan pixels of the second point
    EXPECT_EQ(fake.messages.shown,
              (std::vector<std::string>{"No survey point within range.", "Deleted."}));
    _scandata rec;
    window->OpenLog()->GetScan(1, rec);
    EXPECT_EQ(rec.deleted, 1);
    EXPECT_EQ(Bytes(path)[rec.fileOffset + kRsvDeletedFlagOffset], 1);
}

// The overlay is the coverage tool's picture of the survey with the tool's defaults,
// worked out off the window's thread, kept up with the points and drawn under them.
TEST_F(DesktopWindowTest, CoverageOverlayIsTheToolsPictureKeptUpWithThePoints) {
    const std::string mpj = WriteProjection(dir.path(), 1000, 800);
    ASSERT_TRUE(window->OpenProjectionFile(mpj));
    const std::string path = Survey({{100, 100, -320}, {300, 100, -960}});
    window->resize(1000, 700);
    const QImage without = window->PlanView()->Render();
    auto expected = [&] {
        analysis::SurveyReader reader(path);
        EXPECT_EQ(reader.Update(), "");
        const analysis::CoverageGrid grid = analysis::CoverageOf(
            reader.LivePoints(), 1000, 800, analysis::DefaultCoverageSettings(1000, 800, 0));
        return analysis::RenderOverlay(grid, 1000, 800, analysis::kDefaultThresholdDbm);
    };

    window->SetCoverageShown(true);
    ASSERT_TRUE(Eventually([&] { return window->CoverageCurrent(); }, 20000));
    const QImage both = window->PlanView()->Overlay();
    EXPECT_EQ(both, expected());
    const QImage with = window->PlanView()->Render();
    const DesktopGeometry& g = window->PlanView()->Geometry();
    auto pixel = [&](const QImage& picture, int x, int y) {
        const QPointF at = g.PlanToScreen(x, y);
        return picture.pixel(int(at.x()), int(at.y()));
    };
    EXPECT_EQ(pixel(with, 100, 100), pixel(without, 100, 100)); // the marker stays on top
    EXPECT_NE(pixel(with, 100, 160), pixel(without, 100, 160)); // the plan is coloured
    EXPECT_EQ(pixel(with, 700, 600), pixel(without, 700, 600)); // nobody measured here

    window->UndoLastPoint();
    ASSERT_TRUE(Eventually([&] { return window->CoverageCurrent(); }, 20000));
    EXPECT_EQ(window->PlanView()->Overlay(), expected());
    EXPECT_NE(window->PlanView()->Overlay(), both);

    window->SetCoverageShown(false);
    EXPECT_TRUE(window->PlanView()->Overlay().isNull());
    EXPECT_EQ(pixel(window->PlanView()->Render(), 100, 160), pixel(without, 100, 160));
}

// Set Scale: two clicks pick the ends of a known distance (they measure nothing), the
// distance asked for gives the plan's scale file; Esc or a cancel leave none.
TEST_F(DesktopWindowTest, TwoClicksAndADistanceSetThePlansScale) {
    const std::string mpj = WriteProjection(dir.path(), 1000, 800);
    ASSERT_TRUE(window->OpenProjectionFile(mpj));
    std::optional<double> metres = 10.0;
    std::vector<double> asked;
    window->askDistance = [&](double pixels) {
        asked.push_back(pixels);
        return metres;
    };
    const std::string scaleFile = mpj + ".scale";

    window->OnSetScale();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    window->PlanView()->tapped({60, 830}); // measures again: there is no survey to log to
    EXPECT_EQ(fake.messages.shown, std::vector<std::string>{"Please open a log file."});
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(std::filesystem::exists(scaleFile));
    Survey({{100, 100, -320}});

    metres.reset(); // the user cancels the distance
    window->OnSetScale();
    window->PlanView()->tapped({60, 830});
    window->PlanView()->tapped({460, 830});
    EXPECT_FALSE(std::filesystem::exists(scaleFile));

    metres = 10.0;
    window->OnSetScale();
    window->PlanView()->tapped({60, 830});
    window->PlanView()->tapped({460, 830});
    EXPECT_EQ(asked, (std::vector<double>{400.0, 400.0}));
    std::optional<analysis::PlanScale> scale;
    ASSERT_EQ(analysis::ReadPlanScale(mpj, scale), "");
    ASSERT_TRUE(scale);
    EXPECT_DOUBLE_EQ(scale->metresPerPixel, 0.025);
    EXPECT_EQ(window->StatusTexts()[2], "Plan plan.mpj: 1000 x 800 px, 0.025 m/px");
    EXPECT_EQ(window->OpenLog()->GetCount(), 1); // no click of the pick was a scan
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(fake.messages.shown.size(), 1u);
}

// A site of two floors: opening it shows the first floor's plan and carries on with its
// last survey (created when new); the selector switches to the other floor; a site file
// that cannot be used is told and changes nothing.
TEST_F(DesktopWindowTest, ASiteOpensItsFirstFloorAndSwitchesFloors) {
    namespace fs = std::filesystem;
    const std::string base = dir.path().toStdString();
    const std::string ground = WriteProjection(dir.path(), 1000, 800);
    fs::create_directories(base + "/first");
    fs::copy_file(ground, base + "/first/plan.mpj");
    const std::string site = base + "/harbour.vsite";
    std::ofstream(site) << "vellacorn-site 1\nsite Harbour House\n"
                           "floor Ground\nplan plan.mpj\nsurvey ground.rsv\n"
                           "floor First\nplan first/plan.mpj\nsurvey first/a.rsv\n"
                           "survey first/b.rsv\n";
    SiteFloors* floors = window->Floors();
    ASSERT_TRUE(floors);
    ASSERT_TRUE(floors->OpenSite(site));
    EXPECT_TRUE(fs::equivalent(window->OpenPlanPath(), ground));
    ASSERT_TRUE(window->OpenLog());
    EXPECT_EQ(window->OpenLog()->GetPath(), base + "/ground.rsv");
    EXPECT_TRUE(fs::exists(base + "/ground.rsv"));
    ASSERT_EQ(floors->Selector()->count(), 2);
    EXPECT_EQ(floors->Selector()->itemText(1), "First");
    EXPECT_EQ(window->windowTitle(), "Harbour House - VellacornCollector");

    emit floors->Selector()->activated(1);
    EXPECT_EQ(floors->Floor(), 1);
    EXPECT_TRUE(fs::equivalent(window->OpenPlanPath(), base + "/first/plan.mpj"));
    EXPECT_EQ(window->OpenLog()->GetPath(), base + "/first/b.rsv");

    std::ofstream(base + "/broken.vsite") << "vellacorn-site 1\nfloor Lost\n";
    EXPECT_FALSE(floors->OpenSite(base + "/broken.vsite"));
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_NE(fake.messages.shown[0].find("cannot be used: the floor 'Lost' has no plan"),
              std::string::npos)
        << fake.messages.shown[0];
    EXPECT_EQ(floors->Floor(), 1);
    EXPECT_EQ(window->OpenLog()->GetPath(), base + "/first/b.rsv");
}

// Plan > Draw Survey Area Outline: the clicks draw the outline (they measure nothing),
// Enter saves it beside the plan and the plan view shows it; Esc gives a zone up; clearing
// asks first.
TEST_F(DesktopWindowTest, ClicksDrawTheSurveyAreaInsteadOfMeasuring) {
    DesktopAreaEditing* area = window->AreaEditing();
    area->Start(SurveyAreaEditor::Part::Outline);
    EXPECT_EQ(
        fake.messages.shown,
        std::vector<std::string>{"Open a site plan first: the survey area belongs to a plan."});
    EXPECT_FALSE(area->Drawing());
    fake.messages.shown.clear();

    const std::string mpj = WriteProjection(dir.path(), 1000, 800);
    ASSERT_TRUE(window->OpenProjectionFile(mpj));
    Survey({{100, 100, -320}});
    window->PlanView()->resize(500, 400);
    const QImage plain = window->PlanView()->grab().toImage();
    area->Start(SurveyAreaEditor::Part::Outline);
    for (PlanPoint p : {PlanPoint{50, 50}, {950, 50}, {950, 750}, {50, 750}})
        window->PlanView()->tapped(p);
    QTest::keyClick(window->PlanView(), Qt::Key_Return);
    EXPECT_FALSE(area->Drawing());
    std::optional<analysis::SurveyArea> saved;
    ASSERT_FALSE(analysis::ReadSurveyArea(mpj, saved));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->outline, (analysis::AreaPolygon{{50, 50}, {950, 50}, {950, 750}, {50, 750}}));
    EXPECT_EQ(window->OpenLog()->GetCount(), 1);
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_NE(window->PlanView()->grab().toImage(), plain) << "the outline is drawn on the plan";

    area->Start(SurveyAreaEditor::Part::Exclusion);
    window->PlanView()->tapped({100, 100});
    window->PlanView()->tapped({200, 100});
    QTest::keyClick(window->PlanView(), Qt::Key_Escape);
    EXPECT_FALSE(area->Drawing());
    ASSERT_FALSE(analysis::ReadSurveyArea(mpj, saved));
    EXPECT_TRUE(saved && saved->exclusions.empty());

    fake.messages.answers.push_back(kIdNo);
    area->Clear();
    EXPECT_TRUE(std::filesystem::exists(analysis::SurveyAreaPath(mpj)));
    area->Clear();
    EXPECT_FALSE(std::filesystem::exists(analysis::SurveyAreaPath(mpj)));
    EXPECT_EQ(fake.messages.shown.size(), 2u) << "asked before each";
    EXPECT_EQ(fake.messages.buttons.back(), MsgButtons::YesNo);
}

// The survey's note names the board once the board has said which it is.
TEST_F(DesktopWindowTest, ASurveyNotesTheBoardThatMeasuresIt) {
    ASSERT_TRUE(window->OpenProjectionFile(WriteProjection(dir.path(), 1000, 800)));
    auto noted = [&](const std::string& name) {
        const std::string path = (dir.path() + "/").toStdString() + name;
        EXPECT_TRUE(window->OpenDataFile(path, CSiteData::kCreate));
        std::optional<analysis::SurveyPlan> note;
        EXPECT_EQ(analysis::ReadSurveyPlan(path, note), "");
        return note.value_or(analysis::SurveyPlan{});
    };
    EXPECT_EQ(noted("before.rsv").firmware, "");
    for (const auto& [type, text] :
         {std::pair{PKT_FIRMWARE, "2.10"}, std::pair{PKT_SERIAL, "VS200731"}}) {
        // The packet as the framer hands it on: its check byte last.
        std::vector<uint8_t> packet(text, text + std::strlen(text));
        uint8_t check = uint8_t(type);
        for (uint8_t b : packet)
            check ^= b;
        packet.push_back(check);
        board.HandlePacket(type, packet.data(), uint32_t(packet.size()));
    }
    const analysis::SurveyPlan after = noted("after.rsv");
    EXPECT_EQ(after.firmware, "2.10");
    EXPECT_EQ(after.serial, "VS200731");
}

// The same taps against simulated boards of the same seed, once in the handheld view and
// once in the desktop window, give the same survey file byte for byte (the clock stands
// still, so the times agree too).
TEST_F(DesktopWindowTest, ASurveyIsTheSameFileAsTheHandheldsForTheSameTaps) {
    LoadPlan(1000, 800);
    const QPoint taps[] = {{60, 120}, {150, 80}, {100, 200}};
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, i == 0 || i == 5 || i == 10);

    auto survey = [&](bool desktop, const std::string& path, std::vector<PlanPoint>& at) {
        sim::BoardSimulator simulator;
        CCom com;
        CBoardLink link(com, board);
        link.AtStop([&simulator] { simulator.Stop(); });
        ASSERT_TRUE(simulator.Start());
        ASSERT_EQ(link.Open(simulator.DevicePath()), 0);
        link.Start(false);
        auto follow = [&simulator](int32_t x, int32_t y) { simulator.SetPosition(x, y); };
        if (desktop) {
            window->OnInitialUpdate();
            window->scanPositionHook = follow;
            ASSERT_TRUE(window->OpenDataFile(path, CSiteData::kCreate));
        } else {
            view->OnInitialUpdate();
            view->scanPositionHook = follow;
            ASSERT_TRUE(view->OpenDataFile(path, CSiteData::kCreate));
        }
        CSiteData* log = desktop ? window->OpenLog() : view->siteData.get();
        for (int i = 0; i < 3; ++i) {
            if (desktop) {
                window->OnTap(at[size_t(i)]);
            } else {
                view->OnTap(taps[i], false);
                at.push_back({plan.CenterX(), plan.CenterY()});
            }
            ASSERT_TRUE(Eventually([&] { return log->GetCount() == i + 1; }, 20000));
        }
        link.Stop();
        board.SetFrameSink(&sink);
        board.SetViewWindow(nullptr);
    };
    std::vector<PlanPoint> at;
    const std::string handheld = (dir.path() + "/handheld.rsv").toStdString();
    const std::string desktop = (dir.path() + "/desktop.rsv").toStdString();
    ASSERT_NO_FATAL_FAILURE(survey(false, handheld, at));
    ASSERT_NO_FATAL_FAILURE(survey(true, desktop, at));
    const std::vector<uint8_t> a = Bytes(handheld), b = Bytes(desktop);
    EXPECT_GT(a.size(), 33u + 3 * 45u);
    EXPECT_TRUE(a == b) << a.size() << " and " << b.size() << " bytes";
}

} // namespace
} // namespace vc::test
