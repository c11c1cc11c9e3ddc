#include "view/link_watch.h"

#include <algorithm>

#include "board/board.h"
#include "platform/platform.h"

namespace vc {

CLinkWatch::CLinkWatch(const CCom& com, CBoard& board, QObject* parent)
    : QObject(parent), com_(com), board_(board), lossesSeen_(com.Status().losses) {
    lastText_ = DescribeLink(com_.Status());
    timer_.setInterval(int(kPollPeriod.count()));
    connect(&timer_, &QTimer::timeout, this, &CLinkWatch::Poll);
    timer_.start();
}

void CLinkWatch::ScanStarted() {
    scanRunning_ = true;
    scanStart_ = std::chrono::steady_clock::now();
}

bool CLinkWatch::BoardAnswersTap() const {
    if (Status().BoardAnswers())
        return true;
    // Without this the tap would queue a scan that no board hears, and nothing would
    // ever come of it.
    Messages().Show(NoBoardMessage().toStdString(), MsgButtons::Ok);
    return false;
}

void CLinkWatch::Follow(const CCapture::Result& result) {
    using Outcome = CCapture::Outcome;
    switch (result.outcome) {
    case Outcome::kStarted:
        ScanStarted();
        break;
    case Outcome::kLogged:
    case Outcome::kNotLogged:
    case Outcome::kAbandoned:
        ScanFinished();
        break;
    case Outcome::kNone:
    case Outcome::kRefused:
        break;
    }
}

void CLinkWatch::ScanFinished() {
    scanRunning_ = false;
}

QString CLinkWatch::StateText() const {
    return QString::fromStdString(DescribeLink(Status()));
}

QString CLinkWatch::PanelText() const {
    const LinkStatus s = Status();
    switch (s.state) {
    case LinkState::kOpen:
        return s.answered ? QString() : QStringLiteral("not answering");
    case LinkState::kLost:
        return QStringLiteral("disconnected");
    case LinkState::kNoPort:
        break;
    }
    return QStringLiteral("no port");
}

QString CLinkWatch::NoBoardMessage() const {
    return StateText() + QStringLiteral(": the point was not measured.");
}

void CLinkWatch::Abandon() {
    scanRunning_ = false;
    // The board will not end this scan: the I/O thread, which owns the scan state,
    // takes it back to idle (so the progress bar goes and the view's board poll
    // resumes) unless the board has spoken meanwhile and is still scanning. Should the
    // board still finish it, its end arrives with no point pending and is not logged.
    board_.AbandonScan();
    emit scanAbandoned();
}

void CLinkWatch::Poll() {
    // A message box below runs its own event loop, in which this timer fires again.
    if (polling_)
        return;
    polling_ = true;
    const LinkStatus s = Status();
    const std::string path = PortDisplayName(s.port);
    if (s.losses != lossesSeen_) {
        lossesSeen_ = s.losses;
        const bool scanLost = scanRunning_ || board_.scanActive.load() != 0;
        if (scanLost)
            Abandon();
        std::string text = "The connection to the board on " + path + " was lost (" +
                           Describe(Error::System(s.error)) + ").\n";
        if (scanLost)
            text += "The scan in progress was not logged. ";
        text += "The survey file is kept; the board is used again as soon as it is back.";
        Messages().Show(text, MsgButtons::Ok);
    } else if (scanRunning_) {
        const auto last = std::max(scanStart_, s.lastPacket);
        if (std::chrono::steady_clock::now() - last >= silence_) {
            Abandon();
            Messages().Show("The board on " + path +
                                " stopped answering: the point was not logged.\n"
                                "Tap again to measure it.",
                            MsgButtons::Ok);
        }
    }
    std::string text = DescribeLink(Status());
    if (text != lastText_) {
        lastText_ = std::move(text);
        emit linkChanged();
    }
    polling_ = false;
}

} // namespace vc
