#include "desktop/plan_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/draw.h"
#include "desktop/plan_pyramid.h"
#include "survey/site_data.h"
#include "view/marker_level.h"
#include "view/plan_layer.h"

namespace vc {

namespace {

constexpr int kHoldMs = 500;   // a press held this long is a press-and-hold
constexpr int kSlopPixels = 6; // further than this a press becomes a drag
// One wheel notch (120 eighths of a degree) zooms by this factor; touchpads send less.
constexpr double kNotchZoom = 1.25;

} // namespace

DesktopPlanView::DesktopPlanView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setMinimumSize(200, 150);
    hold_.setSingleShot(true);
    hold_.setInterval(kHoldMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        if (!pressed_ || dragging_)
            return;
        pressed_ = false; // the release that follows is not a click
        emit held(geometry_.ScreenToPlan(pressAt_));
    });
}

void DesktopPlanView::SetPlan(const PlanPixels* pixels, const PlanPyramid* pyramid) {
    pixels_ = pixels;
    pyramid_ = pyramid;
    ++plan_;
    region_ = QImage();
    regionLevel_ = -1;
    geometry_.SetView(size());
    geometry_.SetPlan(pixels ? pixels->Width() : 0, pixels ? pixels->Height() : 0);
    Changed();
}

void DesktopPlanView::SetData(const CSiteData* data) {
    data_ = data;
    update();
}

void DesktopPlanView::SetScan(std::optional<PlanPoint> at, std::optional<uint16_t> percent) {
    scanAt_ = at;
    scanPercent_ = percent;
    update();
}

void DesktopPlanView::Changed() {
    update();
    emit viewChanged();
}

void DesktopPlanView::ZoomIn() {
    geometry_.ZoomAbout(QPointF(width(), height()) / 2, 2.0);
    Changed();
}

void DesktopPlanView::ZoomOut() {
    geometry_.ZoomAbout(QPointF(width(), height()) / 2, 0.5);
    Changed();
}

void DesktopPlanView::Fit() {
    geometry_.Fit();
    Changed();
}

int DesktopPlanView::MarkerRadius() const {
    // The handheld's 10-pixel markers at one screen pixel per plan pixel, growing and
    // shrinking with the zoom only as far as they stay readable and do not hide the plan.
    return std::clamp(int(std::lround(kMarkerHalf * geometry_.Scale())), 6, 20);
}

void DesktopPlanView::resizeEvent(QResizeEvent*) {
    geometry_.SetView(size());
    Changed();
}

QImage DesktopPlanView::Render() {
    QImage out(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    Compose(out);
    return out;
}

void DesktopPlanView::paintEvent(QPaintEvent*) {
    QImage picture(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    Compose(picture);
    QPainter p(this);
    p.drawImage(0, 0, picture);
}

void DesktopPlanView::Compose(QImage& out) {
    Key key{out.size(),
            geometry_.Scale(),
            geometry_.Origin(),
            plan_,
            data_,
            data_ ? data_->Revision() : 0};
    if (!valid_ || !(key == key_)) {
        ++rebuilds_;
        picture_ = QImage(out.size(), QImage::Format_RGB32);
        picture_.fill(kOutsidePlan);
        {
            QPainter p(&picture_);
            if (pixels_) {
                DrawPlan(p);
            } else {
                p.setPen(palette::kWhite);
                p.drawText(picture_.rect(), Qt::AlignCenter,
                           tr("Open a site plan (File > Open Plan...)"));
            }
        }
        if (pixels_ && data_)
            DrawPoints(picture_);
        key_ = key;
        valid_ = true;
    }
    out = picture_.copy();
    QPainter p(&out);
    DrawScan(p);
}

void DesktopPlanView::DrawPlan(QPainter& p) {
    const QRect visible = geometry_.VisiblePlan();
    if (visible.isEmpty())
        return;
    // The level whose pixels are closest to, and no smaller than, a screen pixel.
    int k = 0;
    while (k < 30 && geometry_.Scale() * double(int64_t(1) << (k + 1)) <= 1.0)
        ++k;
    p.setRenderHint(QPainter::SmoothPixmapTransform, geometry_.Scale() < 1.0);
    const QRectF target = geometry_.ScreenOf(QRectF(visible));
    if (pyramid_ && pyramid_->FirstLevel() > 0 && k >= pyramid_->FirstLevel()) {
        k = std::min(k, pyramid_->LastLevel());
        const double f = double(int64_t(1) << k);
        p.drawImage(
            target, *pyramid_->Level(k),
            QRectF(visible.x() / f, visible.y() / f, visible.width() / f, visible.height() / f));
        return;
    }
    const int step = 1 << k;
    if (regionPlan_ != plan_ || regionLevel_ != k || !regionRect_.contains(visible)) {
        // Read a margin of half a window around what shows, so a short pan or a small
        // zoom step needs no read.
        QRect want = visible.adjusted(-visible.width() / 2, -visible.height() / 2,
                                      visible.width() / 2, visible.height() / 2);
        want.setLeft(want.left() / step * step);
        want.setTop(want.top() / step * step);
        want = want.intersected(QRect(0, 0, pixels_->Width(), pixels_->Height()));
        want.setLeft(std::max(0, want.left()));
        want.setTop(std::max(0, want.top()));
        region_ = PlanPyramid::ReadReduced(*pixels_, want, k);
        regionRect_ = region_.isNull() ? QRect() : want;
        regionLevel_ = k;
        regionPlan_ = plan_;
    }
    if (region_.isNull())
        return;
    const double f = step;
    p.drawImage(target, region_,
                QRectF((visible.x() - regionRect_.x()) / f, (visible.y() - regionRect_.y()) / f,
                       visible.width() / f, visible.height() / f));
}

void DesktopPlanView::MakeSprites(int radius) {
    if (radius == spriteRadius_)
        return;
    spriteRadius_ = radius;
    for (int level = 0; level < 5; ++level) {
        QImage img(2 * radius, 2 * radius, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(MarkerOutlinePen());
        p.setBrush(LevelColour(level));
        p.drawEllipse(QRectF(0.5, 0.5, 2 * radius - 1, 2 * radius - 1));
        sprites_[level] = img;
    }
}

void DesktopPlanView::DrawPoints(QImage& picture) {
    // As the handheld draws them, in survey order: each live point's marker, then the
    // dashed line that joins it to the live point before it. Deleted points are neither
    // drawn nor joined; the path runs past them.
    const int r = MarkerRadius();
    MakeSprites(r);
    const QRectF bounds = QRectF(picture.rect()).adjusted(-r, -r, r, r);
    QPainter p(&picture);
    std::optional<QPoint> last;
    _scandata rec;
    for (int32_t i = 0; i < data_->GetCount(); ++i) {
        data_->GetScan(i, rec);
        if (rec.deleted)
            continue;
        const QPointF at = geometry_.PlanToScreen(rec.x, rec.y);
        const QPoint c(int(std::floor(at.x())), int(std::floor(at.y())));
        if (bounds.contains(at))
            p.drawImage(c.x() - r, c.y() - r, sprites_[LevelOf(rec.maxTotalPower)]);
        if (last && QRect(*last, c).normalized().intersects(picture.rect()))
            DrawDashedLine(picture, *last, c, qRgb(0, 0, 0));
        last = c;
    }
}

void DesktopPlanView::DrawScan(QPainter& p) const {
    if (!scanAt_ || !pixels_)
        return;
    const QPointF at = geometry_.PlanToScreen(scanAt_->x, scanAt_->y);
    const double ring = MarkerRadius() + 6;
    const QRectF box(at.x() - ring, at.y() - ring, 2 * ring, 2 * ring);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(160, 160, 160, 200), 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box);
    const int percent = scanPercent_ ? std::min<int>(*scanPercent_, 100) : 0;
    p.setPen(QPen(palette::kBarBlue, 5, Qt::SolidLine, Qt::FlatCap));
    // Clockwise from twelve o'clock, in sixteenths of a degree.
    p.drawArc(box, 90 * 16, -percent * 360 * 16 / 100);
    const QString text = QStringLiteral("%1%").arg(percent);
    const QRectF label(at.x() + ring + 4, at.y() - 9, 60, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRoundedRect(label.adjusted(-2, 0, -60 + p.fontMetrics().horizontalAdvance(text) + 4, 0),
                      3, 3);
    p.setPen(palette::kBlack);
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void DesktopPlanView::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        if (pixels_)
            emit held(geometry_.ScreenToPlan(at));
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    dragging_ = false;
    pressAt_ = lastAt_ = at;
    hold_.start();
}

void DesktopPlanView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_)
        return;
    const QPoint at = e->position().toPoint();
    if (!dragging_ && (at - pressAt_).manhattanLength() > kSlopPixels) {
        dragging_ = true;
        hold_.stop();
        setCursor(Qt::ClosedHandCursor);
    }
    if (dragging_) {
        geometry_.Pan(at.x() - lastAt_.x(), at.y() - lastAt_.y());
        lastAt_ = at;
        Changed();
    }
}

void DesktopPlanView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    hold_.stop();
    if (dragging_) {
        dragging_ = false;
        unsetCursor();
        return;
    }
    if (pixels_)
        emit tapped(geometry_.ScreenToPlan(pressAt_));
}

void DesktopPlanView::wheelEvent(QWheelEvent* e) {
    const double notches = e->angleDelta().y() / 120.0;
    if (notches != 0 && pixels_) {
        geometry_.ZoomAbout(e->position(), std::pow(kNotchZoom, notches));
        Changed();
    }
    e->accept();
}

void DesktopPlanView::keyPressEvent(QKeyEvent* e) {
    // An arrow key moves an eighth of the window, whatever the zoom.
    const double dx = width() / 8.0, dy = height() / 8.0;
    switch (e->key()) {
    case Qt::Key_Left:
        geometry_.Pan(dx, 0);
        break;
    case Qt::Key_Right:
        geometry_.Pan(-dx, 0);
        break;
    case Qt::Key_Up:
        geometry_.Pan(0, dy);
        break;
    case Qt::Key_Down:
        geometry_.Pan(0, -dy);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomIn();
        return;
    case Qt::Key_Minus:
        ZoomOut();
        return;
    case Qt::Key_Home:
        Fit();
        return;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    Changed();
}

} // namespace vc
