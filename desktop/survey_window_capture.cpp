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

void DesktopSurveyWindow::OnScanNotify(uint32_t wParam, uint32_t) {
    if (wParam == 1)
        CaptureDone(capture_.ScanEnded(siteData_.get()));
    else
        UpdateReadings();
}

void DesktopSurveyWindow::OnTap(PlanPoint at) {
    if (siteData_ && scanPositionHook)
        scanPositionHook(at.x, at.y);
    const CCapture::Result result = capture_.Tap(siteData_.get(), at.x, at.y);
    if (result.outcome == CCapture::Outcome::kStarted)
        pending_ = at;
    CaptureDone(result);
}

void DesktopSurveyWindow::CaptureDone(const CCapture::Result& result) {
    if (linkWatch_)
        linkWatch_->Follow(result);
    if (!capture_.Pending())
        pending_.reset();
    if (result.outcome == CCapture::Outcome::kLogged) {
        // A new point ends what can be redone: redo brings back the last point only.
        undone_.clear();
        UpdateStatus();
    }
    UpdateReadings();
}

bool DesktopSurveyWindow::BoardAnswersTap() {
    return !linkWatch_ || linkWatch_->BoardAnswersTap();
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
        // DeleteCurrent checks that the file still holds the point found above: a scan
        // may have been logged while the dialog was open.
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
