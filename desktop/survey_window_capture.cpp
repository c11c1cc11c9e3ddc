// Measuring in the desktop window: a click sets the position and starts a scan, the
// scan's end is logged; a hold shows the nearest point and offers to delete it; the
// undo and redo of the last point.
#include "desktop/survey_window.h"

#include <QStatusBar>

#include "board/board.h"
#include "platform/platform.h"
#include "survey/info_dialog.h"
#include "survey/site_data.h"
#include "view/link_watch.h"

namespace vc {

void DesktopSurveyWindow::OnScanNotify(uint32_t wParam, uint32_t lParam) {
    // Only the end of a scan that the latest click started is logged: a stray end, or
    // the end of a scan that was running when the user clicked again, belongs to no
    // position the user chose. lParam counts the ended scan in scan starts.
    const bool startedAfterTap = int32_t(lParam - scanStartsAtTap_) > 0;
    if (wParam == 1 && pending_ && startedAfterTap && siteData_) {
        pending_.reset();
        if (linkWatch_)
            linkWatch_->ScanFinished();
        siteData_->LogScan(board_);
        // A new point ends what can be redone: redo brings back the last point only.
        undone_.clear();
        UpdateStatus();
    }
    UpdateReadings();
}

void DesktopSurveyWindow::OnTap(PlanPoint at) {
    if (!siteData_) {
        Messages().Show("Please open a log file.", MsgButtons::Ok);
        return;
    }
    siteData_->SetPosition(at.x, at.y);
    if (scanPositionHook)
        scanPositionHook(at.x, at.y);
    if (!BoardAnswersTap())
        return;
    // Noted before the command goes out: every scan that starts from here on answers
    // this click (or a later one).
    const uint32_t startsBefore = board_.scanStarts.load();
    if (board_.SendScanList() >= 0) {
        pending_ = at;
        scanStartsAtTap_ = startsBefore;
        if (linkWatch_)
            linkWatch_->ScanStarted();
    }
    UpdateReadings();
}

bool DesktopSurveyWindow::BoardAnswersTap() {
    if (!linkWatch_ || linkWatch_->Status().BoardAnswers())
        return true;
    Messages().Show(linkWatch_->NoBoardMessage().toStdString(), MsgButtons::Ok);
    return false;
}

void DesktopSurveyWindow::OnHold(PlanPoint at) {
    _scandata found;
    if (!siteData_ || siteData_->FindNearest(at.x, at.y, found) != 0) {
        Messages().Show("No survey point within range.", MsgButtons::Ok);
        return;
    }
    // The point's own readings; when the file cannot give them the user has been told
    // why, and the dialog still shows the position and offers the delete.
    std::vector<RsvChannelStats> channels;
    siteData_->ReadChannels(found, channels);
    CInfo dialog(this);
    dialog.SetPoint(found);
    dialog.SetChannels(std::move(channels));
    if (runDialog(dialog) == CInfo::kDeleteConfirmed) {
        siteData_->DeleteCurrent();
        UpdateStatus();
        planView_->update();
    }
}

void DesktopSurveyWindow::UndoLastPoint() {
    if (!siteData_)
        return;
    _scandata rec;
    for (int32_t i = siteData_->GetCount() - 1; i >= 0; --i) {
        siteData_->GetScan(i, rec);
        if (rec.deleted)
            continue;
        if (siteData_->SetDeleted(i, true)) {
            undone_.push_back(i);
            statusBar()->showMessage(tr("Point %1 marked deleted.").arg(i + 1), 4000);
        }
        break;
    }
    UpdateStatus();
    planView_->update();
}

void DesktopSurveyWindow::RedoLastPoint() {
    if (!siteData_ || undone_.empty())
        return;
    const int32_t i = undone_.back();
    if (siteData_->SetDeleted(i, false)) {
        undone_.pop_back();
        statusBar()->showMessage(tr("Point %1 restored.").arg(i + 1), 4000);
    }
    UpdateStatus();
    planView_->update();
}

} // namespace vc
