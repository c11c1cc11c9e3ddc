// CCapture: what happens between a tap on the plan and a logged scan, for any view that
// captures survey points (it knows no widgets; a view hands it plan positions and shows
// what it answers).
//
// A tap notes where the user stands and sends the board the scan list; the scan that
// this command starts is the one logged, at that place, with the records it delivered,
// once the board says it is over. Everything else is told apart and not logged:
//  - a tap while a scan is awaited replaces it (superseded): only the newer tap's scan
//    counts, whether the older scan is still running or has not even started;
//  - a tap that sends nothing (no survey open, no board, no channels selected) is
//    refused and leaves an awaited scan as it was, to be logged where it was taken;
//  - a scan the board gives up (silent or gone) or whose survey was replaced or closed
//    is abandoned.
//
// Runs on the user-interface thread. The board's I/O thread only keeps the finished
// scan (CBoard::TakeFinishedScan) and posts its end; nothing here waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace vc {

class CBoard;
class CSiteData;

class CCapture {
public:
    enum class Outcome : uint8_t {
        kNone,      // nothing changed for the awaited scan (another scan's end, say)
        kStarted,   // the scan list went out; its scan is awaited
        kRefused,   // nothing was sent (see Refusal); an awaited scan is kept
        kLogged,    // the awaited scan is in the survey file
        kNotLogged, // the awaited scan ended but the file refused it (the user was told)
        kAbandoned, // the awaited scan will not be logged (board silent or lost, survey
                    // replaced or closed)
    };
    enum class Refusal : uint8_t {
        kNone,
        kNoLog,      // "Please open a log file."
        kNoBoard,    // the board check said no (and told the user)
        kNoChannels, // "No Channels Selected. Go to Scan List Dialog."
        kNoLink,     // the board state has nowhere to send commands
    };
    struct Result {
        Outcome outcome = Outcome::kNone;
        Refusal refusal = Refusal::kNone;
        bool superseded = false; // a tap replaced a scan that was still awaited
        bool operator==(const Result&) const = default;
    };

    explicit CCapture(CBoard& board);
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;

    // Asked before a tap sends anything: false (after telling the user) when no board
    // answers. Without one every tap is sent.
    void SetBoardCheck(std::function<bool()> boardAnswers) {
        boardAnswers_ = std::move(boardAnswers);
    }

    // A plain tap at plan position (x, y) with log the open survey (nullptr: none).
    Result Tap(CSiteData* log, int32_t x, int32_t y);
    // The board announced the end of a scan; log is the survey open now.
    Result ScanEnded(CSiteData* log);
    // The board will not finish the awaited scan (the link watch's verdict).
    Result Abandon();
    // The open survey changed (replaced, closed or opened): a scan awaited for another
    // survey is not logged into this one.
    Result SurveyChanged(const CSiteData* log);

    // Whether a tap's scan is awaited.
    bool Pending() const { return pending_.has_value(); }

private:
    struct Request {
        uint32_t command = 0; // the board's number of the scan command sent
        uint64_t log = 0;     // CSiteData::Id() of the survey it is for
        int32_t x = 0, y = 0;
    };

    CBoard& board_;
    std::function<bool()> boardAnswers_;
    std::optional<Request> pending_;
};

} // namespace vc
