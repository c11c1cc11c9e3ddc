// Survey point capture: a tap sets the position and starts a scan, the scan's end is
// logged; a tap-and-hold shows the nearest point and offers to delete it.
#include "view/site_view.h"

#include "board/board.h"
#include "platform/platform.h"
#include "survey/info_dialog.h"

namespace vc {

void CSiteView::OnScanNotify(uint32_t wParam, uint32_t lParam) {
    // Only the end of a scan that the latest tap started is logged. The board also
    // announces an end when nothing was asked of it (a stray or repeated end-of-scan
    // packet), and the end of a scan that was running when the user tapped again
    // belongs to the earlier position; logging either would put readings into the
    // survey at a place where they were not taken. lParam is the number of the scan
    // that ended, counted in scan starts.
    const bool startedAfterTap = int32_t(lParam - scanStartsAtTap_) > 0;
    if (wParam == 1 && scanPending_ && startedAfterTap && OpenLog()) {
        scanPending_ = false;
        if (linkWatch_)
            linkWatch_->ScanFinished();
        siteData->LogScan(board_);
    }
    Repaint();
}

void CSiteView::OnTap(QPoint at, bool hold) {
    const int32_t sx = at.x(), sy = at.y();
    if (sx < tapArea.left || sx >= tapArea.right || sy < tapArea.top || sy >= tapArea.bottom)
        return;
    const Rect client = ClientRect();
    if (hold) {
        const PlanPoint p = plan.ScreenToPlan(sx, sy, client);
        _scandata found;
        if (!siteData || siteData->FindNearest(p.x, p.y, found) != 0) {
            Messages().Show("No survey point within range.", MsgButtons::Ok);
            return;
        }
        // The point's own readings; when the file cannot give them the user has been
        // told why, and the dialog still shows the position and offers the delete.
        std::vector<RsvChannelStats> channels;
        siteData->ReadChannels(found, channels);
        CInfo dialog(this);
        dialog.SetPoint(found);
        dialog.SetChannels(std::move(channels));
        if (runDialog(dialog) == CInfo::kDeleteConfirmed) {
            siteData->DeleteCurrent();
            // Without this the deleted marker would stay on screen until something
            // else repaints, looking as if the delete had not worked.
            Repaint();
        }
        return;
    }
    if (!OpenLog()) {
        Messages().Show("Please open a log file.", MsgButtons::Ok);
        return;
    }
    plan.CenterOn(sx, sy, client);
    SyncBars(true, true);
    Repaint();
    siteData->SetPosition(plan.CenterX(), plan.CenterY());
    if (scanPositionHook)
        scanPositionHook(plan.CenterX(), plan.CenterY());
    if (!BoardAnswersTap())
        return;
    // Noted before the command goes out: every scan that starts from here on answers
    // this tap (or a later one).
    const uint32_t startsBefore = board_.scanStarts.load();
    if (board_.SendScanList() >= 0) {
        scanPending_ = true;
        scanStartsAtTap_ = startsBefore;
        if (linkWatch_)
            linkWatch_->ScanStarted();
    }
    Repaint();
}

bool CSiteView::BoardAnswersTap() {
    if (!linkWatch_ || linkWatch_->Status().BoardAnswers())
        return true;
    // Without this the tap would queue a scan that no board hears, and nothing would
    // ever come of it.
    Messages().Show(linkWatch_->NoBoardMessage().toStdString(), MsgButtons::Ok);
    return false;
}

} // namespace vc
