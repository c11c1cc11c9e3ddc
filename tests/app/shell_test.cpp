// The application shell without a board: command line, the display check, the frame's
// toolbar and view area, view switching, commands per view, the about box, the repaint
// message, minimising, and the start view's picture.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>

#include "app/about_dlg.h"
#include "app/app.h"
#include "app/main_frame.h"
#include "app/start_view.h"
#include "link/com.h"
#include "platform/exit_status.h"
#include "platform/pty.h"
#include "support/fake_platform.h"
#include "support/qt_app.h"
#include "support/tool_run.h"
#include "ui/draw.h"
#include "view/site_view.h"

namespace vc {
namespace {

CommandLine Parse(QStringList args) {
    args.prepend("vellacorn-collector");
    return ParseCommandLine(args);
}

TEST(CommandLine, OptionsAndRefusals) {
    const CommandLine plain = Parse({});
    EXPECT_FALSE(plain.exitCode);
    EXPECT_FALSE(plain.options.port);
    EXPECT_FALSE(plain.options.simulate);
    EXPECT_EQ(plain.options.scale, 1);

    const std::string mpj = std::string(VC_SOURCE_DIR "/res/sample/office.mpj");
    const CommandLine full =
        Parse({"--port", "/dev/ttyUSB3", "--projection", QString::fromStdString(mpj), "--data",
               "/tmp/x.rsv", "--scale", "3"});
    ASSERT_FALSE(full.exitCode) << full.output;
    EXPECT_EQ(full.options.port, "/dev/ttyUSB3");
    EXPECT_EQ(full.options.projection, mpj);
    EXPECT_EQ(full.options.data, "/tmp/x.rsv");
    EXPECT_EQ(full.options.scale, 3);
    EXPECT_TRUE(Parse({"--simulate"}).options.simulate);
    EXPECT_FALSE(plain.options.desktop);
    EXPECT_TRUE(Parse({"--desktop"}).options.desktop);
    const CommandLine turnedDown =
        Parse({"--simulate", "--ap-power", "6=-10", "--ap-power", "1=20"});
    ASSERT_FALSE(turnedDown.exitCode) << turnedDown.output;
    ASSERT_EQ(turnedDown.options.apPowers.size(), 2u);
    EXPECT_EQ(turnedDown.options.apPowers[0].channel, 6);
    EXPECT_EQ(turnedDown.options.apPowers[0].txPowerDbm, -10.0);

    for (const char* ok : {"--help", "--version"}) {
        const CommandLine c = Parse({ok});
        EXPECT_EQ(c.exitCode, 0) << ok;
        EXPECT_NE(c.output.find(ok == std::string("--help") ? "--simulate" : "VellacornCollector"),
                  std::string::npos)
            << c.output;
    }
    const QStringList refused[] = {{"--port", "/dev/ttyS0", "--simulate"},
                                   {"--scale", "5"},
                                   {"--scale", "0"},
                                   {"--scale", "x"},
                                   {"--bogus"},
                                   {"stray"},
                                   {"--port"},
                                   {"--ap-power", "6=-10"}, // without --simulate
                                   {"--simulate", "--ap-power", "3=0"},
                                   {"--simulate", "--ap-power", "6"}};
    for (const QStringList& args : refused) {
        const CommandLine c = Parse(args);
        EXPECT_EQ(c.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_NE(c.output.find("--help"), std::string::npos) << c.output;
    }
    // A plan that is not there failed to be read (1); a folder or a pipe is refused (3).
    EXPECT_EQ(Parse({"--projection", "/no/such/plan.mpj"}).exitCode, 1);
    EXPECT_EQ(Parse({"--projection", VC_SOURCE_DIR}).exitCode, 3);
    EXPECT_NE(Parse({"--help"}).output.find("Exit status:\n  0  success"), std::string::npos);
}

TEST(CommandLine, NoDisplayIsExplainedWithHowToRun) {
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    std::string saved[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        saved[i] = v ? v : "";
        unsetenv(names[i]);
    }
    const auto message = NoDisplayMessage();
    setenv("DISPLAY", ":5", 1);
    EXPECT_FALSE(NoDisplayMessage());
    unsetenv("DISPLAY");
    for (int i = 0; i < 3; ++i) {
        if (!saved[i].empty())
            setenv(names[i], saved[i].c_str(), 1);
    }
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("xvfb-run"), std::string::npos);
    EXPECT_NE(message->find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
}

// A display that is named but cannot be reached (no X server there) once ended the
// program in Qt's abort (status 134); it is told like a missing one, with how to run.
TEST(CommandLine, AnUnreachableDisplayIsExplainedWithoutAnAbort) {
    const test::ToolRun r =
        test::RunTool("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=:4711 " VC_BINARY_DIR
                      "/app/vellacorn-collector",
                      "");
    EXPECT_EQ(r.status, kExitFailure) << r.out;
    EXPECT_NE(r.out.find("vellacorn-collector: cannot open a window on the display named by "
                         "DISPLAY=:4711"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("xvfb-run"), std::string::npos) << r.out;
}

// The settings file is a pipe: start-up says it cannot be read, without waiting on it,
// and a SIGTERM while that message is up ends the program.
TEST(StartUp, ASettingsPipeIsNotWaitedOnAndSigtermStillEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string d = dir.path().toStdString();
    const std::string folder = d + "/Local AppWizard-Generated Applications";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ASSERT_EQ(::mkfifo((folder + "/VellacornCollector.ini").c_str(), 0600), 0);
    // Up to 10 s for the start and the message, then SIGTERM; 99 if it does not end.
    const std::string script = d + "/run.sh";
    std::ofstream(script) << "XDG_CONFIG_HOME='" << d << "' XDG_DATA_HOME='" << d
                          << "' QT_QPA_PLATFORM=offscreen '" << VC_BINARY_DIR
                          << "/app/vellacorn-collector' "
                             "> '"
                          << d << "/out' 2>&1 &\n"
                          << "pid=$!; sleep 3; kill -TERM $pid\n"
                          << "for i in $(seq 50); do kill -0 $pid 2>/dev/null || "
                             "{ wait $pid; exit $?; }; sleep 0.2; done\n"
                          << "kill -KILL $pid; exit 99\n";
    const int raw = std::system(("/bin/sh '" + script + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_NE(WEXITSTATUS(raw), 99) << "still running after SIGTERM";
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        FrameOptions options;
        options.snapshotCounterPath = "/nonexistent-dir/dcimgcnt.cnt";
        frame = std::make_unique<CMainFrame>(options);
        frame->show();
    }
    void TearDown() override {
        frame.reset();
        QApplication::processEvents();
    }
    CAboutDlg* About() const { return frame->findChild<CAboutDlg*>(); }

    test::FakePlatform fake;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(Shell, ToolbarOrderIconsAndAFixedViewAreaBelowIt) {
    const int expected[] = {
        ID_OPEN_PROJECTION, ID_OPEN_DATA, ID_SCAN_LIST, ID_ZOOM_IN, ID_ZOOM_OUT, ID_SNAPSHOT, 0,
        ID_APP_ABOUT};
    const QList<QAction*> actions = frame->ToolBar()->actions();
    ASSERT_EQ(actions.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        if (expected[i] == 0) {
            EXPECT_TRUE(actions[qsizetype(i)]->isSeparator());
            continue;
        }
        EXPECT_EQ(actions[qsizetype(i)]->data().toInt(), expected[i]);
        EXPECT_FALSE(actions[qsizetype(i)]->icon().isNull()) << expected[i];
        EXPECT_FALSE(actions[qsizetype(i)]->toolTip().isEmpty()) << expected[i];
    }
    QWidget* area = frame->centralWidget();
    EXPECT_EQ(area->size(), QSize(kViewWidth, kViewHeight));
    EXPECT_EQ(frame->ActiveView()->size(), QSize(240, 268));
    EXPECT_EQ(frame->windowTitle(), "Vellacorn Zeredizez");
    EXPECT_FALSE(frame->ToolBar()->geometry().intersects(area->geometry()));
}

TEST_F(Shell, SwitchViewCreatesTheSiteViewOnceAndKeepsTheStartView) {
    CVellacornCollectorView* start = frame->StartView();
    EXPECT_EQ(frame->ActiveView(), start);
    EXPECT_EQ(frame->SiteView(), nullptr);
    EXPECT_EQ(frame->SwitchView(CMainFrame::ViewKind::Start), start); // already active
    EXPECT_EQ(frame->SiteView(), nullptr);

    // A tap anywhere, banner or picture, alerts and switches.
    QTest::mouseClick(start, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(fake.sound.alerts, 1);
    CSiteView* site = frame->SiteView();
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(frame->ActiveView(), site);
    EXPECT_FALSE(start->isVisible());
    EXPECT_EQ(site->size(), QSize(240, 268));
    EXPECT_EQ(site->ClientRect().Width(), 228);
    EXPECT_EQ(site->ClientRect().Height(), 256);

    EXPECT_EQ(frame->SwitchView(CMainFrame::ViewKind::Site), site);
    EXPECT_EQ(frame->SwitchView(CMainFrame::ViewKind::Start), start);
    EXPECT_EQ(frame->SwitchView(CMainFrame::ViewKind::Site), site); // reused, not remade
    EXPECT_EQ(frame->findChildren<CSiteView*>().size(), 1);
}

TEST_F(Shell, SiteCommandsWaitForTheSiteViewAboutWorksEverywhere) {
    for (int id : {ID_OPEN_PROJECTION, ID_OPEN_DATA, ID_SCAN_LIST, ID_ZOOM_IN, ID_ZOOM_OUT})
        EXPECT_FALSE(frame->OnCommand(id)) << id;
    EXPECT_TRUE(fake.files.requests.empty());
    EXPECT_TRUE(fake.messages.shown.empty());

    frame->CommandAction(ID_APP_ABOUT)->trigger();
    ASSERT_NE(About(), nullptr);
    EXPECT_TRUE(About()->Text().contains("VellacornCollector"));
    EXPECT_TRUE(About()->Text().contains("XXXXXX"));
    About()->accept();
    ASSERT_TRUE(test::Eventually([&] { return About() == nullptr; }));

    frame->SwitchView(CMainFrame::ViewKind::Site);
    fake.files.answers = {std::nullopt};
    EXPECT_TRUE(frame->OnCommand(ID_OPEN_PROJECTION)); // now the site view's
    ASSERT_EQ(fake.files.requests.size(), 1u);
    EXPECT_EQ(fake.files.requests[0].defaultExt, "MPJ");
    EXPECT_TRUE(frame->OnCommand(ID_APP_ABOUT));
    EXPECT_NE(About(), nullptr);
}

// While a plan opens, the commands that open files wait for it; the others stay.
TEST_F(Shell, OpenCommandsAreDisabledWhileAPlanOpens) {
    CSiteView* site = static_cast<CSiteView*>(frame->SwitchView(CMainFrame::ViewKind::Site));
    auto enabled = [&] {
        std::vector<bool> out;
        for (int id : {ID_OPEN_PROJECTION, ID_OPEN_DATA, ID_SCAN_LIST, ID_ZOOM_IN, ID_SNAPSHOT})
            out.push_back(frame->CommandAction(id)->isEnabled());
        return out;
    };
    emit site->openingChanged(true);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true, true}));
    emit site->openingChanged(false);
    EXPECT_EQ(enabled(), std::vector<bool>(5, true));
}

TEST_F(Shell, RepaintMessageReachesTheActiveViewAndMinimisingEnds) {
    int paints = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* n) : n(n) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++*n;
            return false;
        }
    } counter(&paints);
    QApplication::processEvents();
    frame->StartView()->installEventFilter(&counter);
    QApplication::postEvent(frame.get(), new QEvent(CMainFrame::kRepaintEvent));
    ASSERT_TRUE(test::Eventually([&] { return paints > 0; }));

    ASSERT_TRUE(frame->isVisible());
    frame->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(test::Eventually([&] { return !frame->isVisible(); }));
}

TEST_F(Shell, StartViewShowsThePictureUnderTheBanner) {
    CVellacornCollectorView* start = frame->StartView();
    EXPECT_EQ(CVellacornCollectorView::BannerText(), "(Firmware 0.00) (SN XXXXXX)");
    const QImage shown = start->Render();
    ASSERT_EQ(shown.size(), QSize(240, 268));
    const QImage picture = LoadBitmap(138).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(240, 265));
    // Banner rows are lavender at the edges with white text in the middle...
    const QRgb lavender = qRgb(128, 128, 192);
    EXPECT_EQ(shown.pixel(0, 0), lavender);
    EXPECT_EQ(shown.pixel(239, 19), lavender);
    int white = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 240; ++x)
            white += shown.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_GT(white, 50);
    // ...and below it bitmap 138 pixel for pixel, placed five rows down.
    for (int y : {20, 100, 200, 262})
        for (int x : {0, 119, 239})
            EXPECT_EQ(shown.pixel(x, y), picture.pixel(x, y - 5)) << x << "," << y;

    // The start-up status line shows over the foot of the picture, then goes again.
    start->SetStatusText("Waiting for the board...");
    EXPECT_NE(start->Render().copy(0, 246, 240, 18), picture.copy(0, 241, 240, 18));
    start->SetStatusText(QString());
    EXPECT_EQ(start->Render(), shown);
}

// No board at the named port: one message naming the port, its reason and how to name
// another, and the program still comes up on the start view with the board state's start
// values, its I/O thread running without a port, and the link's state beside the banner.
TEST(StartUp, WithoutABoardTheStartViewStillComesUp) {
    test::EnsureQtApp();
    test::FakePlatform fake;
    FrameOptions options;
    options.port = "/nonexistent/ttyVC0";
    options.startPauseMs = 10;
    options.settingsFile = "/home/u/.config/VellacornCollector.ini";
    CMainFrame frame(options);
    frame.show();
    frame.StartLink();
    EXPECT_FALSE(frame.StartView()->StatusText().isEmpty()); // the wait is shown
    ASSERT_TRUE(test::Eventually([&] { return frame.StartupDone(); }, 30000));
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0],
              "Cannot Open Connection To Board.\n"
              "/nonexistent/ttyVC0: No such file or directory.\n"
              "Is the board's adapter plugged in? The port is opened as soon as it appears.\n"
              "Name the board's port with --port PATH, or with Port=PATH in section [Link] of "
              "the settings file /home/u/.config/VellacornCollector.ini.");
    EXPECT_TRUE(TheCom().IoThreadRunning());
    EXPECT_EQ(frame.ActiveView(), frame.StartView());
    EXPECT_EQ(frame.StartView()->StatusText(), "Cannot open /nonexistent/ttyVC0");
    EXPECT_EQ(CVellacornCollectorView::BannerText(), "(Firmware 0.00) (SN XXXXXX)");

    frame.OnAbout();
    auto* about = frame.findChild<CAboutDlg*>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(
        about->Text().endsWith("Port /nonexistent/ttyVC0\n"
                               "Cannot open /nonexistent/ttyVC0 (No such file or directory)"))
        << about->Text().toStdString();
    about->accept();

    // A tap on the plan says that no board answers instead of doing nothing.
    CSiteView* site = static_cast<CSiteView*>(frame.SwitchView(CMainFrame::ViewKind::Site));
    QTemporaryDir dir;
    ASSERT_TRUE(site->OpenDataFile(dir.filePath("s.rsv").toStdString(), 0));
    site->OnTap({100, 100}, false);
    ASSERT_EQ(fake.messages.shown.size(), 2u);
    EXPECT_EQ(fake.messages.shown[1],
              "Cannot open /nonexistent/ttyVC0: the point was not measured.");
    EXPECT_EQ(site->StatusTexts().back().text, "= no port");
    frame.close();
    EXPECT_FALSE(TheCom().IoThreadRunning());
}

// A port that opens but where nothing answers (the first serial port of most PCs): the
// user learns which port was tried and how to name another.
TEST(StartUp, APortWithoutABoardIsNamedWithHowToNameAnother) {
    test::EnsureQtApp();
    test::FakePlatform fake;
    PtyPair silent;
    ASSERT_TRUE(OpenRawPty(silent));
    FrameOptions options;
    options.port = silent.slavePath;
    options.startPauseMs = 10;
    CMainFrame frame(options);
    frame.show();
    frame.StartLink();
    ASSERT_TRUE(test::Eventually([&] { return frame.StartupDone(); }, 30000));
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0], "No board answered on " + silent.slavePath +
                                          ".\nName the board's port with --port PATH, or with "
                                          "Port=PATH in section [Link] of the settings file.");
    EXPECT_EQ(frame.StartView()->StatusText().toStdString(),
              "No board answers on " + silent.slavePath);
    EXPECT_EQ(CVellacornCollectorView::BannerText(), "(Firmware 0.00) (SN XXXXXX)");
    frame.close();
    ClosePty(silent);
}

} // namespace
} // namespace vc
