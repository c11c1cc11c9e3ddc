// Measuring in the desktop window: a click sets the position and starts a scan, the
// scan's end is logged; a hold shows the nearest point and offers to delete it; the
// undo and redo of the last point.
#include "desktop/survey_window.h"

#include <QStatusBar>

#include "board/board.h"
#include "platform/platform.h"
#include "survey/site_data.h"
#include "view/link_watch.h"
#include "view/point_info.h"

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
        RefreshCoverage();
        if (!boardNoted_ && board_.IdentityAnswered())
            NoteSurveyPlan();
    }
    UpdateReadings();
}

bool DesktopSurveyWindow::BoardAnswersTap() {
    return !linkWatch_ || linkWatch_->BoardAnswersTap();
}

void DesktopSurveyWindow::OnHold(PlanPoint at) {
    if (ShowPointNear(this, siteData_.get(), at.x, at.y, runDialog)) {
        UpdateStatus();
        planView_->update();
        RefreshCoverage();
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
    RefreshCoverage();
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
    RefreshCoverage();
}

} // namespace vc
