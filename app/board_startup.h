// CBoardStartup: the board link's start-up and shut-down, in their one order, for
// whichever window the program shows (the handheld frame or the desktop survey window).
//
// Start-up: open the port, let the board settle for one pause, start the I/O thread,
// ask for the firmware version (command 1 is queued only once the thread runs), give the
// board a second pause to answer. The pauses are timer steps, so the window stays
// responsive. Shut-down: stop watching, stop the I/O thread, close the port, then run the
// options' onShutdown (the simulated board stops there).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace vc {

class CBoardLink;
class CLinkWatch;

struct LinkOptions {
    // The board's port; nullopt searches the system's serial devices.
    std::optional<std::string> port;
    // Each of the two start-up pauses. The board needs the first to settle after the
    // port opens and the second to answer; only tests have reason to shorten them.
    int startPauseMs = 2000;
    // The settings file that may name the port, for the messages that say how to.
    std::string settingsFile;
    // Runs at shut-down once the link is stopped.
    std::function<void()> onShutdown;
};

class CBoardStartup final : public QObject {
    Q_OBJECT
public:
    explicit CBoardStartup(LinkOptions options, QObject* parent = nullptr);
    ~CBoardStartup() override;

    // Begins the start-up (once); the port opens from the event loop, so the window
    // that asked is up before any message about it. The link and its watch exist when
    // this returns.
    void Start();
    bool Started() const { return stage_ != 0; }
    bool Done() const { return done_; }

    CBoardLink* Link() const { return link_.get(); }
    CLinkWatch* Watch() const { return watch_; }
    // How the user names another port: --port and the settings entry.
    std::string PortHint() const;

    // Takes the link down in its safe order; safe to call more than once, also before
    // Start.
    void Shutdown();

signals:
    // What the start-up is doing, for a window to show while it waits.
    void stepChanged(const QString& text);
    // The start-up is over (the board answered, or the time for it has passed).
    void finished();

private:
    void Step();

    LinkOptions options_;
    std::unique_ptr<CBoardLink> link_;
    CLinkWatch* watch_ = nullptr;
    QTimer timer_;
    int stage_ = 0;
    bool done_ = false;
    bool shutDown_ = false;
};

// The about box over a window, with the port and the link's state when there is a link.
// Window-modal without blocking the caller: the board keeps being served meanwhile.
void ShowAbout(QWidget* over, const CLinkWatch* watch);

} // namespace vc
