// CMainFrame: the main window. It has the board link brought up and down (CBoardStartup),
// carries the toolbar,
// shows one view at a time in a fixed 240 x 268 area (the handheld's screen below its
// command bar) and switches from the start view to the site view.
#pragma once

#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/board_startup.h"

class QAction;
class QImage;
class QStackedWidget;
class QToolBar;

namespace vc {

class CSiteView;
class CVellacornCollectorView;

constexpr int kViewWidth = 240;
constexpr int kViewHeight = 268;

struct FrameOptions {
    // The board's port; nullopt searches the system's serial devices.
    std::optional<std::string> port;
    // Opened in the site view once the start-up exchange is over (empty: none).
    std::string projection;
    std::string data;
    // Each of the two start-up pauses. The board needs the first to settle after the
    // port opens and the second to answer; only tests have reason to shorten them.
    int startPauseMs = 2000;
    // The settings file that may name the port, for the messages that say how to.
    std::string settingsFile;
    // Where the snapshot counter lives (empty: the user's data folder).
    std::string snapshotCounterPath;
    // Told each tapped survey position (the simulated board follows the surveyor).
    std::function<void(int32_t x, int32_t y)> scanPositionHook;
    // Runs at shut-down once the link is stopped (the simulated board stops here).
    std::function<void()> onShutdown;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    enum class ViewKind { Start, Site };
    static constexpr QEvent::Type kRepaintEvent = QEvent::Type(QEvent::User + 1);

    explicit CMainFrame(FrameOptions options = {});
    ~CMainFrame() override;

    // Brings the board link up (CBoardStartup) with the window responsive throughout;
    // then opens the files named in the options. startupFinished() is emitted at the end.
    void StartLink();
    bool StartupDone() const { return startup_.Done(); }

    // Makes the start view or the site view the visible one; the other stays alive,
    // hidden. The site view is created on first use.
    QWidget* SwitchView(ViewKind kind);
    QWidget* ActiveView() const;
    CVellacornCollectorView* StartView() const { return startView_; }
    CSiteView* SiteView() const { return siteView_; } // nullptr until first used

    // A toolbar command: the frame's own (snapshot, about) or the site view's.
    // False when nobody carried it out (the site view's commands on the start view).
    bool OnCommand(int id);
    QAction* CommandAction(int id) const;
    QToolBar* ToolBar() const { return toolBar_; }

    void OnSnapshot();
    void OnAbout();

    // The board link; null until StartLink.
    CBoardLink* Link() const { return startup_.Link(); }
    // The link's watch; null until StartLink.
    CLinkWatch* LinkWatch() const { return startup_.Watch(); }
    // How the user names another port: --port and the settings entry.
    std::string PortHint() const { return startup_.PortHint(); }

    // Takes the board link down in its safe order (the I/O thread stopped, the port
    // closed), then runs the options' onShutdown. Safe to call more than once.
    void Shutdown() { startup_.Shutdown(); }

signals:
    void startupFinished();

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void CreateToolBar();
    void StartupOver();
    void OpenStartFiles();
    void ShowLinkState();

    FrameOptions options_;
    std::string counterPath_;
    QToolBar* toolBar_ = nullptr;
    std::map<int, QAction*> actions_;
    QStackedWidget* stack_ = nullptr;
    CVellacornCollectorView* startView_ = nullptr;
    CSiteView* siteView_ = nullptr;
    CBoardStartup startup_;
};

} // namespace vc
