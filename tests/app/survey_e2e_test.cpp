// A survey through the real application against the simulated board on a pseudo-terminal:
// start-up exchange, the start view, the switch to the site view, a projection and a new
// survey file chosen through the toolbar, three scans logged and drawn, one point deleted
// by tap-and-hold, and a snapshot. Dialogs answer from scripts; nothing waits a fixed time.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "app/app.h"
#include "app/start_view.h"
#include "board/board.h"
#include "link/com.h"
#include "support/fake_platform.h"
#include "support/qt_app.h"
#include "survey/info_dialog.h"
#include "view/site_view.h"

namespace vc {
namespace {

constexpr int kDeadlineMs = 60000;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SurveyEndToEnd, StartViewToLoggedScansDeleteAndSnapshot) {
    test::EnsureQtApp();
    test::FakePlatform fake;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    // Loading a projection writes its side files beside it: work on a copy.
    const std::string mpj = path("office.mpj");
    ASSERT_TRUE(
        QFile::copy(QString(VC_SOURCE_DIR "/res/sample/office.mpj"), QString::fromStdString(mpj)));

    AppOptions options;
    options.simulate = true;
    options.systemServices = false; // keep the scripted dialogs
    options.startPauseMs = 50;
    options.simulatePaced = false;
    options.snapshotCounterPath = path("dcimgcnt.cnt");
    CVellacornCollectorApp app(options);
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.MainFrame();

    // Start-up: the board's answers reach the banner.
    ASSERT_TRUE(test::Eventually([&] { return frame->StartupDone(); }, kDeadlineMs));
    EXPECT_TRUE(TheCom().IoThreadRunning());
    ASSERT_TRUE(test::Eventually(
        [&] {
            return CVellacornCollectorView::BannerText() ==
                   QString("(Firmware 1.02) (SN VS200731)");
        },
        kDeadlineMs));
    ASSERT_TRUE(test::Eventually(
        [&] { return frame->StartView()->StatusText().startsWith("Board answers on /dev/pts/"); },
        kDeadlineMs));
    EXPECT_EQ(fake.messages.shown, std::vector<std::string>{});

    QTest::mouseClick(frame->StartView(), Qt::LeftButton, {}, QPoint(120, 150));
    CSiteView* site = frame->SiteView();
    ASSERT_NE(site, nullptr);
    ASSERT_EQ(frame->ActiveView(), site);
    EXPECT_EQ(fake.sound.alerts, 1);

    // Channels 1, 6 and 11 (plan positions 0, 5, 10): 500 reports per channel.
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, i == 0 || i == 5 || i == 10);
    const uint64_t scanBytes = 45 + 37 * 3 * ReportsPerChannelFor(3);

    fake.files.answers = {mpj, path("survey.rsv")};
    fake.messages.answers = {kIdNo}; // no existing data file: create one
    frame->CommandAction(ID_OPEN_PROJECTION)->trigger();
    ASSERT_TRUE(site->planLoaded);
    frame->CommandAction(ID_OPEN_DATA)->trigger();
    ASSERT_TRUE(site->logOpen);
    const std::string rsv = path("survey.rsv");
    const uint64_t headerBytes = std::filesystem::file_size(rsv);

    // Three points, each logged whole before the next tap.
    const QPoint taps[] = {{60, 100}, {170, 110}, {120, 190}};
    QImage before = site->Render();
    for (int n = 1; n <= 3; ++n) {
        site->OnTap(taps[n - 1], false);
        ASSERT_TRUE(test::Eventually([&] { return site->siteData->GetCount() == n; }, kDeadlineMs));
        EXPECT_EQ(std::filesystem::file_size(rsv), headerBytes + uint64_t(n) * scanBytes);
        _scandata point;
        site->siteData->GetScan(n - 1, point);
        EXPECT_GT(point.maxTotalPower, kPowerFloor) << "scan " << n;
        const QImage after = site->Render();
        EXPECT_NE(after, before) << "scan " << n << " left the picture as it was";
        before = after;
    }
    EXPECT_EQ(fake.messages.shown.size(), 1u) << ::testing::PrintToString(fake.messages.shown);

    // Tap-and-hold on the last point (the view is centred on it): delete it.
    site->runDialog = [](QDialog& dialog) {
        auto* info = dynamic_cast<CInfo*>(&dialog);
        EXPECT_NE(info, nullptr);
        if (info)
            info->DeleteButton()->click(); // "Delete?" is answered Yes by the script
        return dialog.result();
    };
    const std::string kept = Slurp(rsv);
    const Rect client = site->ClientRect();
    site->OnTap(QPoint(client.Width() / 2, client.Height() / 2), true);
    const std::string edited = Slurp(rsv);
    ASSERT_EQ(edited.size(), kept.size());
    int changed = 0;
    for (size_t i = 0; i < kept.size(); ++i)
        changed += kept[i] != edited[i];
    EXPECT_EQ(changed, 1);
    _scandata last;
    site->siteData->GetScan(2, last);
    EXPECT_EQ(last.deleted, 1);

    // Snapshot of the site view: a 240 x 265 JPEG, and the counter moves on.
    fake.files.answers = {path("shot.jpg")};
    frame->CommandAction(ID_SNAPSHOT)->trigger();
    ASSERT_FALSE(fake.files.requests.empty());
    EXPECT_EQ(fake.files.requests.back().initialName, "dc000001.jpg");
    EXPECT_EQ(QImageReader(QString::fromStdString(path("shot.jpg"))).size(), QSize(240, 265));
    EXPECT_EQ(Slurp(path("dcimgcnt.cnt")), "2\n");
    ASSERT_FALSE(fake.sound.waves.empty());
    EXPECT_EQ(fake.sound.waves.back(), "CAMERA");

    // Closing stops the link before the port goes.
    frame->close();
    EXPECT_FALSE(TheCom().IoThreadRunning());
}

} // namespace
} // namespace vc
