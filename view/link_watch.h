// CLinkWatch: keeps the surveyor told about the board link while walking a site.
//
// A scan started by a tap is watched: when nothing has come from the board for
// ScanSilence() the scan is abandoned (the board's I/O thread takes its state back to
// idle, the view drops the pending point), with one message that the point was not
// logged. A board
// that has gone away altogether (CCom noticed that its device went) is reported once,
// and a scan in progress at that moment is abandoned the same way. The board comes
// back by itself: CCom opens the port again and greets the board; the watch only
// reports the link's state as it changes.
//
// Everything here runs on the user-interface thread; it reads the link's status (plain
// values that the I/O thread publishes) and leaves a request for the I/O thread to end
// a scan, so the I/O thread never waits for it.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <string>

#include "link/com.h"
#include "survey/capture.h"

namespace vc {

class CBoard;

class CLinkWatch : public QObject {
    Q_OBJECT
public:
    // A working board is never silent this long during a scan. At 115200 baud a report
    // frame (39 bytes) takes 3.4 ms, so even the longest list the board accepts (1000
    // reports on one channel) is on the wire in 3.4 s, and the board sends its reports
    // as it measures them; 5 s of silence is a board that has stopped, not a slow one.
    static constexpr std::chrono::milliseconds kScanSilence{5000};
    static constexpr std::chrono::milliseconds kPollPeriod{250};

    CLinkWatch(const CCom& com, CBoard& board, QObject* parent = nullptr);

    // The site view's scan: started by a tap that sent the scan list, finished when it
    // is logged. A new tap starts the silence afresh.
    void ScanStarted();
    void ScanFinished();
    // Starts or finishes watching as a capture result says (a scan started; logged, not
    // logged or abandoned).
    void Follow(const CCapture::Result& result);
    bool ScanRunning() const { return scanRunning_; }

    void SetScanSilence(std::chrono::milliseconds silence) { silence_ = silence; }
    std::chrono::milliseconds ScanSilence() const { return silence_; }

    LinkStatus Status() const { return com_.Status(); }
    // "Board answers on /dev/ttyUSB0" and the like (DescribeLink).
    QString StateText() const;
    // The status panel's value when no board answers ("disconnected", ...); empty
    // while one does.
    QString PanelText() const;
    // What a tap tells the surveyor when no board answers.
    QString NoBoardMessage() const;
    // A tap's check: true when a board answers, else false after telling the user.
    bool BoardAnswersTap() const;

    // Looks at the link once (the watch's timer does so every kPollPeriod).
    void Poll();
    // No more looking (the link is being taken down).
    void Stop() { timer_.stop(); }

signals:
    // The running scan was given up: its point is not to be logged.
    void scanAbandoned();
    // StateText() changed.
    void linkChanged();

private:
    void Abandon();

    const CCom& com_;
    CBoard& board_;
    QTimer timer_;
    std::chrono::milliseconds silence_ = kScanSilence;
    bool scanRunning_ = false;
    std::chrono::steady_clock::time_point scanStart_{};
    uint32_t lossesSeen_ = 0;
    std::string lastText_;
    bool polling_ = false;
};

} // namespace vc
