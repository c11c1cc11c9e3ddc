// The desktop window through the real application against the simulated board:
// --desktop with a plan and a survey shows the whole plan, three clicks log three scans
// where they were made, a right click shows a point's figures, Ctrl+Z and Ctrl+Shift+Z
// mark the last point deleted and live again.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "app/app.h"
#include "board/board.h"
#include "desktop/survey_window.h"
#include "support/fake_platform.h"
#include "support/qt_app.h"
#include "survey/info_dialog.h"
#include "survey/site_data.h"

namespace vc {
namespace {

constexpr int kDeadlineMs = 60000;

TEST(DesktopEndToEnd, WholePlanThreeClicksPointFiguresUndoAndRedo) {
    test::EnsureQtApp();
    test::FakePlatform fake;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    const std::string mpj = path("office.mpj");
    for (const char* ext : {"", ".scale"})
        ASSERT_TRUE(QFile::copy(QString(VC_SOURCE_DIR "/res/sample/office.mpj") + ext,
                                QString::fromStdString(mpj) + ext));
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, i == 0 || i == 5 || i == 10);

    AppOptions options;
    options.simulate = true;
    options.desktop = true;
    options.systemServices = false;
    options.startPauseMs = 50;
    options.simulatePaced = false;
    options.projection = mpj;
    options.data = path("walk.rsv");
    CVellacornCollectorApp app(options);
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

    // Office 102, the kitchen, the open office.
    const PlanPoint rooms[] = {{360, 260}, {600, 620}, {1000, 620}};
    CSiteData* log = window->OpenLog();
    for (int i = 0; i < 3; ++i) {
        const QPointF at = g.PlanToScreen(rooms[i].x, rooms[i].y);
        QTest::mouseClick(window->PlanView(), Qt::LeftButton, {},
                          QPoint(int(std::floor(at.x())), int(std::floor(at.y()))));
        ASSERT_TRUE(test::Eventually([&] { return log->GetCount() == i + 1; }, kDeadlineMs));
        _scandata rec;
        log->GetScan(i, rec);
        EXPECT_NEAR(rec.x, rooms[i].x, 1);
        EXPECT_NEAR(rec.y, rooms[i].y, 1);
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

} // namespace
} // namespace vc
