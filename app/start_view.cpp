/*
 * The start view paints the start picture, a lavender banner with the board's firmware and serial
 * number, and an optional status line over the picture's foot. The same Paint serves the screen
 * through PaintOffscreen and Render through ComposeOffscreen, so both give the same picture. A
 * left press sounds the alert and then calls onTap.
 */
#include "app/start_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "board/board.h"
#include "platform/platform.h"
#include "ui/draw.h"

namespace vc {

namespace {
constexpr Rect kBanner{0, 0, 240, 20};
// The status line sits over the foot of the picture, in the banner's colours.
constexpr Rect kStatus{0, 246, 240, 264};
} // namespace

CVellacornCollectorView::CVellacornCollectorView(QWidget* parent) : QWidget(parent) {
    // Qt skips clearing the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CVellacornCollectorView::~CVellacornCollectorView() = default;

void CVellacornCollectorView::SetStatusText(const QString& text) {
    // Setting the same text again causes no repaint.
    if (text == status_)
        return;
    status_ = text;
    update();
}

QString CVellacornCollectorView::BannerText() {
    // Reads the board on every call, so each paint shows the board's current values.
    return QString::asprintf("(Firmware %s) (SN %s)", TheBoard().FirmwareVersion().c_str(),
                             TheBoard().SerialNumber().c_str());
}

// The order matters: the picture first, then the banner, then the status line drawn over the
// picture.
void CVellacornCollectorView::Paint(QPainter& p) {
    draw.DrawBitmapStretched(p, 138, 0, 5, 240, 265);
    p.fillRect(ToQRect(kBanner), palette::kLavender);
    // Wider lines are cut at both edges, as the centred text of the handheld was.
    DrawTextLine(p, kBanner, BannerText(), TextPlacement::CenterTop, palette::kWhite,
                 palette::kLavender);
    // With no status text, the foot of the picture shows.
    if (!status_.isEmpty()) {
        p.fillRect(ToQRect(kStatus), palette::kLavender);
        DrawTextLine(p, kStatus, status_, TextPlacement::Center, palette::kWhite,
                     palette::kLavender);
    }
}

QImage CVellacornCollectorView::Render() {
    return ComposeOffscreen(size(), Fonts::Arial(), [&](QPainter& p, const Rect&) { Paint(p); });
}

void CVellacornCollectorView::paintEvent(QPaintEvent*) {
    PaintOffscreen(*this, Fonts::Arial(), [&](QPainter& p, const Rect&) { Paint(p); });
}

void CVellacornCollectorView::mousePressEvent(QMouseEvent* e) {
    // Other buttons go straight to the base class, without the alert.
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    Sound().Alert();
    if (onTap)
        onTap();
    QWidget::mousePressEvent(e);
}

} // namespace vc
