#include "view/site_client.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/draw.h"
#include "view/site_view.h"

namespace vc {

namespace {

constexpr int kTapHoldMs = 500;   // a press held this long is a tap-and-hold
constexpr int kTapSlopPixels = 6; // a hold may wander this far and still count

} // namespace

SiteClient::SiteClient(CSiteView& view) : QWidget(&view), view_(view) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    hold_.setSingleShot(true);
    hold_.setInterval(kTapHoldMs);
    QObject::connect(&hold_, &QTimer::timeout, this, [this] {
        if (!pressed_)
            return;
        pressed_ = false; // the release that follows is not a plain tap
        view_.OnTap(pressAt_, true);
    });
}

void SiteClient::paintEvent(QPaintEvent*) {
    PaintOffscreen(*this, Fonts::System(), [this](QPainter& p, const Rect& client) {
        view_.Paint(p, client.Width(), client.Height());
    });
}

// A quick tap is a plain tap (on release, when it is known not to be a hold); a press
// held still for half a second, or a right click, is a tap-and-hold. Touch screens
// deliver taps as the same mouse events.
void SiteClient::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        view_.OnTap(at, true);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    pressAt_ = at;
    hold_.start();
}

void SiteClient::mouseMoveEvent(QMouseEvent* e) {
    if (pressed_ && (e->position().toPoint() - pressAt_).manhattanLength() > kTapSlopPixels)
        hold_.stop(); // a drag is still a tap where it started, never a hold
}

void SiteClient::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    hold_.stop();
    view_.OnTap(pressAt_, false);
}

} // namespace vc
