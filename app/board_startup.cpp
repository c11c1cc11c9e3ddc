#include "app/board_startup.h"

#include "app/about_dlg.h"
#include "board/board.h"
#include "link/board_link.h"
#include "link/com.h"
#include "platform/platform.h"
#include "view/link_watch.h"

namespace vc {

CBoardStartup::CBoardStartup(LinkOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CBoardStartup::Step);
}

CBoardStartup::~CBoardStartup() {
    Shutdown();
}

std::string CBoardStartup::PortHint() const {
    std::string hint = "Name the board's port with --port PATH, or with Port=PATH in section "
                       "[Link] of the settings file";
    if (!options_.settingsFile.empty())
        hint += " " + options_.settingsFile;
    return hint + ".";
}

void CBoardStartup::Start() {
    if (stage_ != 0 || shutDown_)
        return;
    // Packets go to the board state, the board's commands to the link.
    link_ = std::make_unique<CBoardLink>(TheCom(), TheBoard());
    link_->AtStop(options_.onShutdown);
    TheCom().SetPortHint(PortHint());
    // A board that comes back gets the same settle time as at start-up.
    CCom::ReconnectTiming timing;
    timing.settle = std::chrono::milliseconds(options_.startPauseMs);
    TheCom().SetReconnectTiming(timing);
    watch_ = new CLinkWatch(TheCom(), TheBoard(), this);
    stage_ = 1;
    emit stepChanged(tr("Opening the connection to the board..."));
    timer_.start(0);
}

void CBoardStartup::Step() {
    if (shutDown_)
        return;
    switch (stage_) {
    case 1:
        // Failures are told to the user by Open; start-up goes on without a port.
        link_->Open(options_.port);
        stage_ = 2;
        emit stepChanged(tr("Waiting for the board..."));
        timer_.start(options_.startPauseMs);
        break;
    case 2:
        link_->Start();
        stage_ = 3;
        timer_.start(options_.startPauseMs);
        break;
    case 3: {
        stage_ = 4;
        done_ = true;
        // The port opened but nothing answered the firmware request: most likely the
        // search settled on a port without the board (the first serial port opens on
        // most PCs). Say so now, not at the first tap.
        const LinkStatus link = TheCom().Status();
        if (link.state == LinkState::kOpen && !link.answered)
            Messages().Show("No board answered on " + PortDisplayName(link.port) + ".\n" +
                                PortHint(),
                            MsgButtons::Ok);
        emit finished();
        break;
    }
    default:
        break;
    }
}

void CBoardStartup::Shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    timer_.stop();
    if (watch_)
        watch_->Stop();
    if (link_)
        link_->Stop(); // ends with the options' onShutdown
    else if (options_.onShutdown)
        options_.onShutdown();
}

void ShowAbout(QWidget* over, const CLinkWatch* watch) {
    QString port, state;
    if (watch) {
        port = QString::fromStdString(PortDisplayName(TheCom().PortName()));
        state = watch->StateText();
        if (const int error = TheCom().Status().error)
            state +=
                QStringLiteral(" (%1)").arg(QString::fromStdString(Describe(Error::System(error))));
    }
    auto* about = new CAboutDlg(over, port, state);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

} // namespace vc
