// The desktop window through the real application against the simulated board:
// --desktop with a plan and a survey shows the whole plan, three clicks log three scans
// where they were made, a right click shows a point's figures, Ctrl+Z and Ctrl+Shift+Z
// mark the last point deleted and live again.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "app/app.h"
#include "board/board.h"
#include "desktop/survey_window.h"
#include "support/fake_platform.h"
#include "support/qt_app.h"
#include "survey/info_dialog.h"
#include "survey/rsv_format.h"
#include "survey/site_data.h"
#include "view/site_view.h"

namespace vc {
namespace {

constexpr int kDeadlineMs = 60000;

// The program on a copy of the sample office (with its scale) against the simulated
// board at full speed, channels 1, 6 and 11 selected, its dialogs scripted.
class DesktopEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        ASSERT_TRUE(dir.isValid());
        for (const char* ext : {"", ".scale"})
            ASSERT_TRUE(QFile::copy(QString(VC_SOURCE_DIR "/res/sample/office.mpj") + ext,
                                    QString::fromStdString(mpj) + ext));
        for (int i = 0; i < kPlanChannels; ++i)
            SetChannelSelected(i, i == 0 || i == 5 || i == 10);
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    AppOptions Options(bool desktop, const std::string& data) const {
        AppOptions o;
        o.simulate = true;
        o.desktop = desktop;
        o.systemServices = false;
        o.startPauseMs = 50;
        o.simulatePaced = false;
        o.projection = mpj;
        o.data = data;
        return o;
    }

    test::FakePlatform fake;
    QTemporaryDir dir;
    const std::string mpj = Path("office.mpj");
};

TEST_F(DesktopEndToEnd, WholePlanThreeClicksPointFiguresUndoAndRedo) {
    CVellacornCollectorApp app(Options(true, Path("walk.rsv")));
    ASSERT_TRUE(app.InitInstance());
    DesktopSurveyWindow* window = app.DesktopWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(app.MainFrame(), nullptr); // no handheld window, not even a hidden one
    ASSERT_TRUE(test::Eventually([&] { return window->OpenLog() != nullptr; }, kDeadlineMs));
    const DesktopGeometry& g = window->PlanView()->Geometry();
    EXPECT_EQ(g.VisiblePlan(), QRect(0, 0, 1200, 900));
    EXPECT_TRUE(g.Fitted());
    EXPECT_TRUE(window->StatusTexts()[0].startsWith("Board answers on /dev/pts/"));
    EXPECT_EQ(window->StatusTexts()[2], "Plan office.mpj: 1200 x 900 px, 0.025 m/px");

    // Office 102, the kitchen, the open office; with the coverage overlay on.
    const PlanPoint rooms[] = {{360, 260}, {600, 620}, {1000, 620}};
    CSiteData* log = window->OpenLog();
    window->SetCoverageShown(true);
    QImage overlay;
    for (int i = 0; i < 3; ++i) {
        const QPointF at = g.PlanToScreen(rooms[i].x, rooms[i].y);
        QTest::mouseClick(window->PlanView(), Qt::LeftButton, {},
                          QPoint(int(std::floor(at.x())), int(std::floor(at.y()))));
        ASSERT_TRUE(test::Eventually([&] { return log->GetCount() == i + 1; }, kDeadlineMs));
        _scandata rec;
        log->GetScan(i, rec);
        EXPECT_NEAR(rec.x, rooms[i].x, 1);
        EXPECT_NEAR(rec.y, rooms[i].y, 1);
        // The overlay follows every logged scan.
        ASSERT_TRUE(test::Eventually([&] { return window->CoverageCurrent(); }, kDeadlineMs));
        EXPECT_NE(window->PlanView()->Overlay(), overlay);
        overlay = window->PlanView()->Overlay();
    }
    EXPECT_EQ(window->StatusTexts()[1], "Survey walk.rsv: 3 points");

    QStringList lines;
    window->runDialog = [&](QDialog& d) {
        lines = static_cast<CInfo&>(d).Lines();
        return 1;
    };
    const QPointF kitchen = g.PlanToScreen(rooms[1].x, rooms[1].y);
    QTest::mouseClick(window->PlanView(), Qt::RightButton, {}, kitchen.toPoint());
    // The position, then one line per channel scanned.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.join("\n").contains("600")) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^(01|06|11)\\s")).size(), 3)
        << lines.join("\n").toStdString();

    window->activateWindow();
    QApplication::setActiveWindow(window);
    _scandata last;
    QTest::keyClick(window->PlanView(), Qt::Key_Z, Qt::ControlModifier);
    log->GetScan(2, last);
    EXPECT_EQ(last.deleted, 1);
    QTest::keyClick(window->PlanView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    log->GetScan(2, last);
    EXPECT_EQ(last.deleted, 0);
    EXPECT_TRUE(fake.messages.shown.empty()) << fake.messages.shown[0];
}

// A survey file with its times blanked: the file's creation time and each scan's.
std::vector<uint8_t> WithoutTimes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> v(std::istreambuf_iterator<char>(in), {});
    if (v.size() < kRsvFirstScanOffset)
        return v;
    std::fill(v.begin() + 13, v.begin() + 21, 0);
    for (size_t at = kRsvFirstScanOffset; at + kRsvScanHeaderSize <= v.size();) {
        const RsvScanHeader h = RsvScanHeader::Decode(v.data() + at);
        std::fill(v.begin() + long(at) + 31, v.begin() + long(at) + 37, 0);
        at += h.BlockSize();
    }
    return v;
}

// The same taps through the real program, once in the handheld window and once in the
// desktop window, each against its own simulated board: the same survey file, times
// apart. The desktop window's scans go to the plan points the handheld logged.
TEST_F(DesktopEndToEnd, ASurveyIsTheHandheldsSurveyByteForByte) {
    std::vector<PlanPoint> at;
    {
        CVellacornCollectorApp app(Options(false, Path("handheld.rsv")));
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = app.MainFrame();
        ASSERT_TRUE(test::Eventually(
            [&] { return frame->SiteView() && frame->SiteView()->logOpen; }, kDeadlineMs));
        CSiteView* site = frame->SiteView();
        for (const QPoint tap : {QPoint(60, 100), QPoint(170, 110), QPoint(120, 190)}) {
            site->OnTap(tap, false);
            const int n = int(at.size()) + 1;
            ASSERT_TRUE(
                test::Eventually([&] { return site->siteData->GetCount() == n; }, kDeadlineMs));
            _scandata rec;
            site->siteData->GetScan(n - 1, rec);
            at.push_back({rec.x, rec.y});
        }
        frame->close();
    }
    {
        CVellacornCollectorApp app(Options(true, Path("desktop.rsv")));
        ASSERT_TRUE(app.InitInstance());
        DesktopSurveyWindow* window = app.DesktopWindow();
        ASSERT_TRUE(test::Eventually([&] { return window->OpenLog() != nullptr; }, kDeadlineMs));
        for (size_t i = 0; i < at.size(); ++i) {
            window->OnTap(at[i]);
            ASSERT_TRUE(test::Eventually(
                [&] { return window->OpenLog()->GetCount() == int(i) + 1; }, kDeadlineMs));
        }
        window->close();
    }
    const std::vector<uint8_t> handheld = WithoutTimes(Path("handheld.rsv"));
    const std::vector<uint8_t> desktop = WithoutTimes(Path("desktop.rsv"));
    EXPECT_GT(handheld.size(), kRsvFirstScanOffset + 3 * kRsvScanHeaderSize);
    EXPECT_TRUE(handheld == desktop) << handheld.size() << " and " << desktop.size() << " bytes";
    EXPECT_EQ(fake.messages.shown, std::vector<std::string>{});
}

} // namespace
} // namespace vc
