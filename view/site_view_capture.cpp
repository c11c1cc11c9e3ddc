// Survey point capture: a tap sets the position and starts a scan, the scan's end is
// logged (both through the capture engine); a tap-and-hold shows the nearest point and
// offers to delete it.
#include "view/site_view.h"

#include "board/board.h"
#include "platform/platform.h"
#include "view/point_info.h"

namespace vc {

void CSiteView::OnScanNotify(uint32_t wParam, uint32_t) {
    if (wParam == 1)
        CaptureDone(capture_.ScanEnded(OpenLog()));
    Repaint();
}

void CSiteView::CaptureDone(const CCapture::Result& result) {
    if (linkWatch_)
        linkWatch_->Follow(result);
    // Only once the board has answered: before, there is nothing new to note.
    if (result.outcome == CCapture::Outcome::kLogged && !boardNoted_ && board_.IdentityAnswered())
        NoteSurveyPlan();
}

void CSiteView::OnTap(QPoint at, bool hold) {
    const int32_t sx = at.x(), sy = at.y();
    if (sx < tapArea.left || sx >= tapArea.right || sy < tapArea.top || sy >= tapArea.bottom)
        return;
    const Rect client = ClientRect();
    if (hold) {
        const PlanPoint p = plan_.ScreenToPlan(sx, sy, client);
        if (ShowPointNear(this, siteData.get(), p.x, p.y, runDialog)) {
            // Without this the deleted marker would stay on screen until something
            // else repaints, looking as if the delete had not worked.
            Repaint();
        }
        return;
    }
    CSiteData* log = OpenLog();
    int32_t x = 0, y = 0;
    if (log) {
        plan_.CenterOn(sx, sy, client);
        SyncBars(true, true);
        Repaint();
        x = plan_.CenterX();
        y = plan_.CenterY();
        if (scanPositionHook)
            scanPositionHook(x, y);
    }
    CaptureDone(capture_.Tap(log, x, y));
    Repaint();
}

bool CSiteView::BoardAnswersTap() {
    return !linkWatch_ || linkWatch_->BoardAnswersTap();
}

} // namespace vc
