#include "app/app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStatusBar>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "app/about_dlg.h"
#include "app/snapshot.h"
#include "board/board.h"
#include "desktop/survey_window.h"
#include "platform/exit_status.h"
#include "platform/qt_platform.h"
#include "platform/settings_store.h"
#include "sim/sim.h"
#include "site/projection.h"
#include "survey/site_data.h"
#include "ui/resources.h"

#ifndef VC_VERSION
#define VC_VERSION "0.0.0"
#endif
#ifndef VC_INSTALLED_SAMPLE_PLAN
#define VC_INSTALLED_SAMPLE_PLAN "share/vellacorn-collector/sample/office.mpj"
#endif

namespace vc {

namespace {

constexpr const char* kProgram = "vellacorn-collector";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The port a user may keep in the settings file: section "Link", entry "Port".
std::optional<std::string> PortFromSettings(IniSettings& settings) {
    std::optional<std::string> port = settings.GetString("Link", "Port");
    if (port && port->empty())
        return std::nullopt;
    return port;
}

// Ctrl+C or a SIGTERM ends the program the way closing the window does, so the I/O
// thread stops before the port closes. The handler only writes a byte to a pipe; the event
// loop reads it and quits.
int g_signalPipe[2] = {-1, -1};
// Set on the user-interface thread once a signal asked to quit: a quit that arrives while
// start-up shows a message only closes that message, so the start-up looks here before
// the main loop begins.
bool g_quitAsked = false;

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

void QuitOnSignals(QObject* parent) {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte;
        while (read(g_signalPipe[0], &byte, 1) > 0) {
        }
        g_quitAsked = true;
        // exit() rather than quit(): it also ends a message box's loop, and quit() does
        // nothing before the main loop has started.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The sample plan to name in hints: the installed one when the program runs from an
// installation (bin/ beside share/), else the one in a checkout of the source tree.
std::string SamplePlan() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path installed =
            program.parent_path().parent_path() / VC_INSTALLED_SAMPLE_PLAN;
        if (std::filesystem::is_regular_file(installed, error))
            return installed.string();
    }
    return "res/sample/office.mpj";
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Radio site survey with the 802.11 a/b/g measurement board: load a "
                       "site plan, tap where you stand, and every scan is logged to a "
                       "survey data file (.rsv)."));
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Shows this help."));
    const QCommandLineOption version({"v", "version"}, QStringLiteral("Shows the version."));
    const QCommandLineOption port(
        "port",
        QStringLiteral("The board's serial device, e.g. /dev/ttyUSB0 (default: settings entry "
                       "[Link] Port, else a search of the system's serial devices)."),
        QStringLiteral("path"));
    const QCommandLineOption simulate(
        "simulate", QStringLiteral("Runs against a simulated board on a pseudo-terminal."));
    const QCommandLineOption projection(
        "projection", QStringLiteral("Opens this site plan (.mpj) once the board has answered."),
        QStringLiteral("file"));
    const QCommandLineOption data(
        "data",
        QStringLiteral("Opens this survey data file (.rsv), or creates it when it does not exist."),
        QStringLiteral("file"));
    const QCommandLineOption scale(
        "scale",
        QStringLiteral("Scales the whole window by a whole factor from 1 to 4 (default 1), "
                       "for desktop screens. QT_SCALE_FACTOR works too."),
        QStringLiteral("n"));
    const QCommandLineOption desktop(
        "desktop",
        QStringLiteral("Opens the desktop survey window (resizable, the whole plan at once) "
                       "instead of the handheld one."));
    parser.addOptions({help, version, port, simulate, projection, data, scale, desktop});

    CommandLine result;
    auto fail = [&](const QString& text, int status = kExitUsage) {
        result.exitCode = status;
        result.output = QStringLiteral("%1: %2\nTry '%1 --help'.\n")
                            .arg(QLatin1String(kProgram), text)
                            .toStdString();
        return result;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        result.exitCode = kExitOk;
        QString text = parser.helpText();
        // The usage line names the program, however it was started.
        const qsizetype end = text.indexOf('\n');
        text.replace(0, end, QStringLiteral("Usage: %1 [options]").arg(QLatin1String(kProgram)));
        result.output = text.toStdString() + "\n" + kExitStatusHelp;
        return result;
    }
    if (parser.isSet(version)) {
        result.exitCode = kExitOk;
        result.output = (ProductLine() + '\n').toStdString();
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]));

    AppOptions& o = result.options;
    o.simulate = parser.isSet(simulate);
    o.desktop = parser.isSet(desktop);
    if (parser.isSet(port)) {
        if (o.simulate)
            return fail(QStringLiteral("--port and --simulate exclude each other"));
        o.port = parser.value(port).toStdString();
        if (o.port->empty())
            return fail(QStringLiteral("--port needs a device path"));
    }
    if (parser.isSet(projection)) {
        const QString file = parser.value(projection);
        if (!QFileInfo::exists(file))
            return fail(QStringLiteral("projection file '%1' not found").arg(file), kExitFailure);
        if (!QFileInfo(file).isFile())
            return fail(QStringLiteral("projection file '%1' is not a regular file").arg(file),
                        kExitBadInput);
        o.projection = QFileInfo(file).absoluteFilePath().toStdString();
    }
    if (parser.isSet(data)) {
        const QString file = parser.value(data);
        if (file.isEmpty())
            return fail(QStringLiteral("--data needs a file name"));
        o.data = QFileInfo(file).absoluteFilePath().toStdString();
    }
    if (parser.isSet(scale)) {
        bool ok = false;
        o.scale = parser.value(scale).toInt(&ok);
        if (!ok || o.scale < 1 || o.scale > 4)
            return fail(QStringLiteral("--scale needs a whole number from 1 to 4"));
    }
    return result;
}

namespace {

// How to run the program where there is no desktop session to show it.
std::string HowToRunWithoutADesktop() {
    // Opening a plan writes side files beside it, so the hint works on a copy.
    return std::string("Start it from a desktop session, or under a virtual display, for "
                       "example:\n"
                       "  cp ") +
           SamplePlan() +
           " /tmp/office.mpj\n"
           "  xvfb-run -s '-screen 0 1024x768x24' " +
           kProgram +
           " --simulate --projection /tmp/office.mpj\n"
           "or without any window system: QT_QPA_PLATFORM=offscreen " +
           kProgram + " ...\n";
}

// Set while the window system is being opened: a fatal error of Qt's then means it could
// not be, and the program says so in its own words instead of aborting.
std::atomic<bool> g_openingDisplay{false};
QtMessageHandler g_qtHandler = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && g_openingDisplay.load()) {
        std::fputs(UnreachableDisplayMessage().c_str(), stderr);
        std::fflush(stderr);
        // Nothing has been opened or written yet; leave without the abort Qt would take.
        std::_Exit(kExitFailure);
    }
    if (g_qtHandler)
        g_qtHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

std::optional<std::string> NoDisplayMessage() {
    if (!Env("QT_QPA_PLATFORM").empty() || !Env("DISPLAY").empty() ||
        !Env("WAYLAND_DISPLAY").empty())
        return std::nullopt;
    return std::string(kProgram) +
           ": no display found (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are all unset).\n" +
           HowToRunWithoutADesktop();
}

std::string UnreachableDisplayMessage() {
    std::string where;
    if (!Env("QT_QPA_PLATFORM").empty())
        where += " QT_QPA_PLATFORM=" + Env("QT_QPA_PLATFORM");
    if (!Env("WAYLAND_DISPLAY").empty())
        where += " WAYLAND_DISPLAY=" + Env("WAYLAND_DISPLAY");
    if (!Env("DISPLAY").empty())
        where += " DISPLAY=" + Env("DISPLAY");
    return std::string(kProgram) + ": cannot open a window on the display named by" + where +
           ": no display server answers there, or it refuses this program.\n" +
           HowToRunWithoutADesktop();
}

CVellacornCollectorApp::CVellacornCollectorApp(AppOptions options) : options_(std::move(options)) {}

CVellacornCollectorApp::~CVellacornCollectorApp() {
    // The link and the simulated board stop before anything they use goes.
    desktop_.reset();
    link_.reset();
    frame_.reset();
    simulator_.reset();
    if (services_)
        ResetPlatform();
}

std::string CVellacornCollectorApp::SettingsFile() const {
    return settings_ ? settings_->FileName() : std::string();
}

bool CVellacornCollectorApp::InitInstance() {
    // The handheld initialised its socket layer at this point although nothing used it;
    // Linux has no such step, so there is nothing to do (or to fail) here.
    InitResources();
    if (options_.systemServices) {
        services_ = std::make_unique<QtPlatform>();
        settings_ = std::make_unique<IniSettings>();
        Platform services = services_->Services();
        services.settings = settings_.get();
        InstallPlatform(services);
    }

    FrameOptions frame;
    frame.port = options_.port;
    if (!frame.port && !options_.simulate && settings_)
        frame.port = PortFromSettings(*settings_);
    frame.projection = options_.projection;
    frame.data = options_.data;
    frame.startPauseMs = options_.startPauseMs;
    frame.snapshotCounterPath = options_.snapshotCounterPath;
    frame.settingsFile = SettingsFile();
    if (options_.simulate) {
        sim::SimOptions simOptions;
        simOptions.paced = options_.simulatePaced;
        simulator_ = std::make_unique<sim::BoardSimulator>(simOptions);
        if (!simulator_->Start()) {
            Messages().Show("Cannot start the simulated board: no pseudo-terminal (" +
                                Describe(Error::System(errno)) + ").",
                            MsgButtons::Ok);
            return false;
        }
        sim::BoardSimulator* board = simulator_.get();
        frame.port = board->DevicePath();
        // The simulated surveyor walks to every tapped point, so readings follow the plan.
        frame.scanPositionHook = [board](int32_t x, int32_t y) { board->SetPosition(x, y); };
        frame.onShutdown = [board] { board->Stop(); };
    }

    if (options_.desktop) {
        StartDesktop(frame);
        return true;
    }
    frame_ = std::make_unique<CMainFrame>(std::move(frame));
    frame_->show();
    frame_->StartLink();
    return true;
}

void CVellacornCollectorApp::StartDesktop(const FrameOptions& frame) {
    // The desktop window is the program's only window; it brings up the same board link
    // in the same order as the handheld frame, and opens the start files once it is up.
    link_ = std::make_unique<CBoardStartup>(
        LinkOptions{frame.port, frame.startPauseMs, frame.settingsFile, frame.onShutdown});
    desktop_ = std::make_unique<DesktopSurveyWindow>(TheBoard(), projection);
    DesktopSurveyWindow* window = desktop_.get();
    window->scanPositionHook = frame.scanPositionHook;
    CBoardStartup* link = link_.get();
    window->onAbout = [link, window] { ShowAbout(window, link->Watch()); };
    const std::string counter = frame.snapshotCounterPath.empty() ? DefaultSnapshotCounterPath()
                                                                  : frame.snapshotCounterPath;
    window->onSnapshot = [counter](const QImage& picture) { TakeSnapshot(picture, counter); };
    QObject::connect(link, &CBoardStartup::stepChanged, window,
                     [window](const QString& text) { window->statusBar()->showMessage(text); });
    QObject::connect(link, &CBoardStartup::finished, window,
                     [window, projection = options_.projection, data = options_.data] {
                         window->unsetCursor();
                         window->statusBar()->clearMessage();
                         if (!projection.empty())
                             window->OpenProjectionFile(projection);
                         if (!data.empty())
                             window->OpenDataFile(data,
                                                  QFileInfo::exists(QString::fromStdString(data))
                                                      ? CSiteData::kOpenExisting
                                                      : CSiteData::kCreate);
                     });
    window->show();
    window->OnInitialUpdate();
    window->setCursor(Qt::WaitCursor);
    link->Start();
    window->SetLinkWatch(link->Watch());
}

int RunCollector(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("VellacornCollector"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VC_VERSION));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = ParseCommandLine(arguments);
    if (command.exitCode) {
        std::fputs(command.output.c_str(), *command.exitCode == 0 ? stdout : stderr);
        return *command.exitCode;
    }
    if (const auto message = NoDisplayMessage()) {
        std::fputs(message->c_str(), stderr);
        return kExitFailure;
    }
    if (command.options.scale != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(command.options.scale));

    // A file-size limit (ulimit -f) makes a write fail with EFBIG, which is reported
    // like any other write error, instead of killing the program mid-survey.
    std::signal(SIGXFSZ, SIG_IGN);
    g_qtHandler = qInstallMessageHandler(OnQtMessage);
    g_openingDisplay.store(true);
    QApplication qt(argc, argv);
    g_openingDisplay.store(false);
    QuitOnSignals(&qt);
    CVellacornCollectorApp app(command.options);
    if (!app.InitInstance())
        return kExitFailure;
    if (g_quitAsked)
        return kExitOk;
    return qt.exec();
}

} // namespace vc
