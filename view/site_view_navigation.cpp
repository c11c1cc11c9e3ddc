// Moving about the plan: the scroll bars, the arrow keys, the mouse wheel and the zoom
// commands.
#include "view/site_view.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>

namespace vc {

void CSiteView::ConnectScrollBars() {
    for (QScrollBar* bar : {hbar_, vbar_}) {
        bar->setRange(0, 0);
        bar->setSingleStep(10);
        const bool horizontal = bar == hbar_;
        // The action arrives before the bar moves; the handler moves the plan and then
        // puts the slider where the plan's centre is.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, horizontal](int action) {
            int code = -1;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                code = SB_LINELEFT;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                code = SB_LINERIGHT;
                break;
            case QAbstractSlider::SliderPageStepSub:
                code = SB_PAGELEFT;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                code = SB_PAGERIGHT;
                break;
            case QAbstractSlider::SliderMove:
                code = SB_THUMBTRACK;
                break;
            default:
                break;
            }
            if (horizontal)
                OnHScroll(code, bar->sliderPosition());
            else
                OnVScroll(code, bar->sliderPosition());
        });
    }
}

void CSiteView::OnZoomIn() {
    // At the deepest zoom the command does nothing: there is nothing more to magnify.
    plan.ZoomIn();
    Repaint();
}

void CSiteView::OnZoomOut() {
    plan.ZoomOut();
    Repaint();
}

void CSiteView::FitBarsToPlan(int32_t width, int32_t height, const Rect& client) {
    hbar_->setRange(0, width);
    vbar_->setRange(0, height);
    hbar_->setPageStep(std::max(1, client.Width()));
    vbar_->setPageStep(std::max(1, client.Height()));
    SyncBars(true, true);
}

void CSiteView::SyncBars(bool horizontal, bool vertical) {
    // Putting the slider where the plan is must not count as the user moving it: the
    // bar would fire its move action with the position clamped to its range, and a plan
    // narrower or lower than the view would be pulled off its window.
    auto place = [](QScrollBar* bar, int32_t at) {
        const QSignalBlocker quiet(bar);
        bar->setSliderPosition(at);
    };
    if (horizontal)
        place(hbar_, plan.CenterX());
    if (vertical)
        place(vbar_, plan.CenterY());
}

void CSiteView::OnHScroll(int code, int position) {
    const int32_t w = ClientRect().Width();
    switch (code) {
    case SB_LINELEFT:
        plan.ScrollLeft(10);
        break;
    case SB_LINERIGHT:
        plan.ScrollRight(10);
        break;
    case SB_PAGELEFT:
        plan.ScrollLeft(w);
        break;
    case SB_PAGERIGHT:
        plan.ScrollRight(w);
        break;
    case SB_THUMBTRACK:
        plan.SetCenterX(position);
        break;
    default:
        break;
    }
    SyncBars(true, false);
    Repaint();
}

void CSiteView::OnVScroll(int code, int position) {
    const int32_t h = ClientRect().Height();
    switch (code) {
    case SB_LINEUP:
        plan.ScrollUp(10);
        break;
    case SB_LINEDOWN:
        plan.ScrollDown(10);
        break;
    case SB_PAGEUP:
        plan.ScrollUp(h);
        break;
    case SB_PAGEDOWN:
        plan.ScrollDown(h);
        break;
    case SB_THUMBTRACK:
        plan.SetCenterY(position);
        break;
    default:
        break;
    }
    SyncBars(false, true);
    Repaint();
}

void CSiteView::keyPressEvent(QKeyEvent* e) {
    // An arrow key is a line step of its scroll bar.
    switch (e->key()) {
    case Qt::Key_Left:
        OnHScroll(SB_LINELEFT, 0);
        break;
    case Qt::Key_Right:
        OnHScroll(SB_LINERIGHT, 0);
        break;
    case Qt::Key_Up:
        OnVScroll(SB_LINEUP, 0);
        break;
    case Qt::Key_Down:
        OnVScroll(SB_LINEDOWN, 0);
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

void CSiteView::wheelEvent(QWheelEvent* e) {
    // On a desktop the wheel scrolls the plan up and down, and with Shift (or a tilt of
    // the wheel) left and right: one line step a notch, as the arrow keys step it.
    QPoint turn = e->angleDelta();
    if ((e->modifiers() & Qt::ShiftModifier) && turn.x() == 0)
        turn = QPoint(turn.y(), 0);
    auto steps = [](int& rest, int delta) {
        constexpr int kNotch = 120; // one notch of a mouse wheel, in eighths of a degree
        if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0))
            rest = 0; // turning back starts afresh
        rest += delta;
        const int n = rest / kNotch;
        rest -= n * kNotch;
        return n;
    };
    // Turning the wheel away from you scrolls towards the top (or the left).
    for (int n = steps(wheelRest_.rx(), turn.x()); n != 0; n += n > 0 ? -1 : 1)
        OnHScroll(n > 0 ? SB_LINELEFT : SB_LINERIGHT, 0);
    for (int n = steps(wheelRest_.ry(), turn.y()); n != 0; n += n > 0 ? -1 : 1)
        OnVScroll(n > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    e->accept();
}

} // namespace vc
