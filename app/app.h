// CVellacornCollectorApp: the program as one object: its command line, the platform
// services it installs, the simulated board of --simulate and the main frame.
#pragma once

#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "app/board_startup.h"
#include "app/main_frame.h"

namespace vc {

namespace sim {
class BoardSimulator;
}
class DesktopSurveyWindow;
class IniSettings;
class QtPlatform;

struct AppOptions {
    std::optional<std::string> port; // --port
    bool simulate = false;           // --simulate
    std::string projection;          // --projection
    std::string data;                // --data
    int scale = 1;                   // --scale
    bool desktop = false;            // --desktop: the desktop survey window
    // Install the Qt message boxes, file dialogs, sounds and the INI settings store.
    // Tests keep their scripted fakes instead.
    bool systemServices = true;
    int startPauseMs = 2000;
    // The simulated board sends at the real line rate (115200 baud), so a scan takes as
    // long as with a board and its progress shows; tests turn it off for speed.
    bool simulatePaced = true;
    std::string snapshotCounterPath; // empty: the user's data folder
};

// The outcome of reading the command line: either options to run with, or an exit code
// with what to print (help, version or an error).
struct CommandLine {
    AppOptions options;
    std::optional<int> exitCode;
    std::string output; // for stdout when exitCode is 0, for stderr otherwise
};
CommandLine ParseCommandLine(const QStringList& arguments);

// Why the program cannot open a window here, with how to run it; nullopt when a display
// (or a Qt platform) is configured.
std::optional<std::string> NoDisplayMessage();
// Why the program cannot open a window on the display it was given (none answers there,
// or it refuses the program), with how to run it.
std::string UnreachableDisplayMessage();

class CVellacornCollectorApp {
public:
    explicit CVellacornCollectorApp(AppOptions options);
    ~CVellacornCollectorApp();
    CVellacornCollectorApp(const CVellacornCollectorApp&) = delete;
    CVellacornCollectorApp& operator=(const CVellacornCollectorApp&) = delete;

    // Installs the services, starts the simulated board if asked, creates the main
    // frame (or the desktop window), shows it and starts the board link. False (after
    // telling the user) when the program cannot go on.
    bool InitInstance();

    // The handheld main frame, else nullptr (with --desktop).
    CMainFrame* MainFrame() const { return frame_.get(); }
    // The desktop survey window with --desktop, else nullptr.
    DesktopSurveyWindow* DesktopWindow() const { return desktop_.get(); }
    // The settings store in use (the INI file's path), empty with systemServices off.
    std::string SettingsFile() const;

private:
    void StartDesktop(const FrameOptions& frame);

    AppOptions options_;
    std::unique_ptr<QtPlatform> services_;
    std::unique_ptr<IniSettings> settings_;
    std::unique_ptr<sim::BoardSimulator> simulator_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<DesktopSurveyWindow> desktop_;
    // The desktop window's board link (the handheld frame has its own).
    std::unique_ptr<CBoardStartup> link_;
};

// main(): the whole program.
int RunCollector(int argc, char** argv);

} // namespace vc
