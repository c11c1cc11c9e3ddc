#include "survey/capture.h"

#include "board/board.h"
#include "platform/platform.h"
#include "survey/site_data.h"

namespace vc {

CCapture::CCapture(CBoard& board) : board_(board) {}

CCapture::Result CCapture::Tap(CSiteData* log, int32_t x, int32_t y) {
    if (!log) {
        Messages().Show("Please open a log file.", MsgButtons::Ok);
        return {Outcome::kRefused, Refusal::kNoLog};
    }
    log->SetPosition(x, y);
    if (boardAnswers_ && !boardAnswers_())
        return {Outcome::kRefused, Refusal::kNoBoard};
    if (board_.SendScanList() < 0) {
        // Nothing went out, so nothing answers this tap: a scan still awaited keeps
        // its own place.
        const bool noChannels = board_.scanChannelCount.load() == 0;
        return {Outcome::kRefused, noChannels ? Refusal::kNoChannels : Refusal::kNoLink};
    }
    const bool superseded = pending_.has_value();
    pending_ = Request{board_.scanCommands.load(), log->Id(), x, y};
    return {Outcome::kStarted, Refusal::kNone, superseded};
}

CCapture::Result CCapture::ScanEnded(CSiteData* log) {
    if (!pending_)
        return {};
    // Only the scan of the latest tap's command, as it stood at its own end: a scan
    // that ends later (back to back) has not touched it.
    ScanSnapshot scan;
    if (!board_.TakeFinishedScan(pending_->command, scan))
        return {};
    const Request request = *pending_;
    pending_.reset();
    if (!log || log->Id() != request.log)
        return {Outcome::kAbandoned};
    log->SetPosition(request.x, request.y);
    return {log->LogScan(scan) ? Outcome::kLogged : Outcome::kNotLogged};
}

CCapture::Result CCapture::Abandon() {
    if (!pending_)
        return {};
    pending_.reset();
    return {Outcome::kAbandoned};
}

CCapture::Result CCapture::SurveyChanged(const CSiteData* log) {
    if (!pending_ || (log && log->Id() == pending_->log))
        return {};
    pending_.reset();
    return {Outcome::kAbandoned};
}

} // namespace vc
