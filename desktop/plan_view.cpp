/*
 * A widget that shows a plan through DesktopGeometry and turns the mouse, the wheel and keys into
 * pans, zooms, taps and holds. Picture caches the plan, the overlay and the survey points in one
 * image, keyed on every input that changes them; the scan ring and the guide are painted over it
 * on each paint. Setters only change state and call update, or Changed, which also emits
 * viewChanged. The plan comes from pyramid levels when the zoom is coarse enough, else from a
 * region read from the file and kept between paints.
 */
#include "desktop/plan_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "desktop/plan_pyramid.h"
#include "survey/site_data.h"
#include "ui/draw.h"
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
    // Picture covers the whole widget, so no background is painted first. Strong focus lets the
    // arrow and zoom keys arrive.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, mouseMoveEvent comes only while a button is down.
    setMouseTracking(false);
    setMinimumSize(200, 150);
    hold_.setSingleShot(true);
    hold_.setInterval(kHoldMs);
    // Acts only for a press that has been neither released nor turned into a drag.
    connect(&hold_, &QTimer::timeout, this, [this] {
        if (!pressed_ || dragging_)
            return;
        pressed_ = false; // the release that follows is not a click
        emit held(geometry_.ScreenToPlan(pressAt_));
    });
}

DesktopPlanView::~DesktopPlanView() = default;

void DesktopPlanView::SetPlan(const PlanPixels* pixels, const PlanPyramid* pyramid) {
    pixels_ = pixels;
    pyramid_ = pyramid;
    // A new plan serial invalidates both the picture key and the cached file region.
    ++plan_;
    region_ = QImage();
    regionLevel_ = -1;
    // The view size is set first so that the fit SetPlan performs uses the current widget size.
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

void DesktopPlanView::SetOverlay(QImage overlay) {
    // Swapping no overlay for no overlay would only bump the serial and force a rebuild.
    if (overlay.isNull() && overlay_.isNull())
        return;
    overlay_ = std::move(overlay);
    ++overlaySerial_;
    update();
}

void DesktopPlanView::SetGuide(std::vector<PlanPoint> points) {
    guide_ = std::move(points);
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

// The radius is clamped to 6..20, so at scale 0.05 markers keep a radius of 6.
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
    // The copy keeps the ring and the guide out of the cached picture, which Picture returns by
    // reference.
    QImage out = Picture(size().expandedTo(QSize(1, 1))).copy();
    QPainter p(&out);
    DrawScan(p);
    DrawGuide(p);
    return out;
}

void DesktopPlanView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Picture(size().expandedTo(QSize(1, 1))));
    DrawScan(p);
    DrawGuide(p);
}

const QImage& DesktopPlanView::Picture(QSize size) {
    // Everything the cached image depends on. The scan position and the guide are left out because
    // they are painted over it.
    Key key{size,
            geometry_.Scale(),
            geometry_.Origin(),
            plan_,
            data_,
            data_ ? data_->Revision() : 0,
            overlaySerial_};
    if (valid_ && key == key_)
        return picture_;
    ++rebuilds_;
    picture_ = QImage(size, QImage::Format_RGB32);
    picture_.fill(kOutsidePlan);
    {
        QPainter p(&picture_);
        if (pixels_) {
            DrawPlan(p);
            DrawOverlay(p);
        } else {
            p.setPen(palette::kWhite);
            p.drawText(picture_.rect(), Qt::AlignCenter,
                       tr("Open a site plan (File > Open Plan...)"));
        }
    }
    // The painter's scope has ended, so DrawPoints writes into picture_ with no painter open on
    // it.
    if (pixels_ && data_)
        DrawPoints(picture_);
    key_ = key;
    valid_ = true;
    return picture_;
}

void DesktopPlanView::DrawPlan(QPainter& p) {
    const QRect visible = geometry_.VisiblePlan();
    if (visible.isEmpty())
        return;
    // The level whose pixels are closest to, and no smaller than, a screen pixel.
    int k = 0;
    // k stops at the first value where scale * 2^(k+1) exceeds 1, so a level-k pixel spans more
    // than half a screen pixel. Scale 0.3 gives k = 1, each level-1 pixel 0.6 screen pixels; any
    // scale above 0.5 gives k = 0.
    while (k < 30 && geometry_.Scale() * double(int64_t(1) << (k + 1)) <= 1.0)
        ++k;
    // Smoothing is used only when shrinking, so magnified plan pixels stay sharp squares.
    p.setRenderHint(QPainter::SmoothPixmapTransform, geometry_.Scale() < 1.0);
    const QRectF target = geometry_.ScreenOf(QRectF(visible));
    // Held levels serve any k from the first upward. A zoom coarser than the last level draws the
    // thumbnail scaled down further. Level coordinates are plan coordinates divided by 2^k.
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
        // Read a margin of a quarter window around what shows, so a short pan or a small
        // zoom step needs no read; more would cost memory in proportion: at the widest
        // zoom of a level this part is twice the window's pixels along each side already.
        QRect want = visible.adjusted(-visible.width() / 4, -visible.height() / 4,
                                      visible.width() / 4, visible.height() / 4);
        // Left and top move to multiples of 2^k, so the sampled plan rows and columns stay on one
        // grid whenever the region is read again.
        want.setLeft(want.left() / step * step);
        want.setTop(want.top() / step * step);
        want = want.intersected(QRect(0, 0, pixels_->Width(), pixels_->Height()));
        want.setLeft(std::max(0, want.left()));
        want.setTop(std::max(0, want.top()));
        region_ = PlanPyramid::ReadReduced(*pixels_, want, k);
        // A failed read leaves an empty rectangle, which contains nothing, so the next paint tries
        // again.
        regionRect_ = region_.isNull() ? QRect() : want;
        regionLevel_ = k;
        regionPlan_ = plan_;
    }
    if (region_.isNull())
        return;
    const double f = step;
    // The source rectangle is given in region pixels, relative to the region's own top-left
    // corner.
    p.drawImage(target, region_,
                QRectF((visible.x() - regionRect_.x()) / f, (visible.y() - regionRect_.y()) / f,
                       visible.width() / f, visible.height() / f));
}

void DesktopPlanView::DrawOverlay(QPainter& p) const {
    const QRect visible = geometry_.VisiblePlan();
    if (overlay_.isNull() || visible.isEmpty())
        return;
    // Only the part on the screen is scaled.
    const double fx = double(overlay_.width()) / geometry_.PlanWidth();
    const double fy = double(overlay_.height()) / geometry_.PlanHeight();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(
        geometry_.ScreenOf(QRectF(visible)), overlay_,
        QRectF(visible.x() * fx, visible.y() * fy, visible.width() * fx, visible.height() * fy));
}

void DesktopPlanView::DrawPoints(QImage& picture) {
    // As the handheld draws them, in survey order, deleted points neither drawn nor
    // joined (the path runs past them). Unlike the handheld's window, the path also runs
    // to points off the screen: the surveyor did walk there.
    const int r = MarkerRadius();
    // The painter is made for one radius and is rebuilt only when the zoom changes it.
    if (!markers_ || markers_->Radius() != r)
        markers_ = std::make_unique<MarkerPainter>(r);
    const QRect screen = picture.rect();
    // Grown by the radius, so a marker whose centre lies just off the picture still shows its
    // visible part.
    const QRect near = screen.adjusted(-r, -r, r, r);
    std::vector<MarkerPainter::Item> items;
    std::optional<QPoint> last;
    _scandata rec;
    for (int32_t i = 0; i < data_->GetCount(); ++i) {
        data_->GetScan(i, rec);
        if (rec.deleted)
            continue;
        const QPointF at = geometry_.PlanToScreen(rec.x, rec.y);
        const QPoint c(int(std::floor(at.x())), int(std::floor(at.y())));
        // Testing the segment's bounding box is generous: any segment that crosses the picture has
        // a box that meets it.
        const bool joined = last && QRect(*last, c).normalized().intersects(screen);
        // Parts off the picture are clipped as they are drawn.
        if (joined || near.contains(c))
            items.push_back(MarkerPainter::Item{c.x(), c.y(), last ? last->x() : 0,
                                                last ? last->y() : 0, LevelOf(rec.maxTotalPower),
                                                joined});
        // last moves on for off-screen points too, so the next segment starts from the right
        // place. Deleted points never reach this line.
        last = c;
    }
    markers_->Draw(picture, items);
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
    // Percent is capped at 100; with no percent the arc is empty and the label reads 0%.
    const int percent = scanPercent_ ? std::min<int>(*scanPercent_, 100) : 0;
    p.setPen(QPen(palette::kBarBlue, 5, Qt::SolidLine, Qt::FlatCap));
    // Clockwise from twelve o'clock, in sixteenths of a degree.
    p.drawArc(box, 90 * 16, -percent * 360 * 16 / 100);
    const QString text = QStringLiteral("%1%").arg(percent);
    const QRectF label(at.x() + ring + 4, at.y() - 9, 60, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    // The white backing is as wide as the text plus a small margin, not the 60-pixel label box.
    p.drawRoundedRect(label.adjusted(-2, 0, -60 + p.fontMetrics().horizontalAdvance(text) + 4, 0),
                      3, 3);
    p.setPen(palette::kBlack);
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void DesktopPlanView::DrawGuide(QPainter& p) const {
    if (guide_.empty())
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(220, 0, 0), 2));
    QPointF last;
    for (size_t i = 0; i < guide_.size(); ++i) {
        const QPointF at = geometry_.PlanToScreen(guide_[i].x, guide_[i].y);
        // Each guide point is a 16-pixel cross, joined by a line to the point before it.
        p.drawLine(at - QPointF(8, 8), at + QPointF(8, 8));
        p.drawLine(at - QPointF(8, -8), at + QPointF(8, -8));
        if (i > 0)
            p.drawLine(last, at);
        last = at;
    }
}

void DesktopPlanView::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // A right click emits held at once, without waiting for the hold timer.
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
    // A Manhattan distance over 6 pixels turns the press into a drag and cancels the hold.
    if (!dragging_ && (at - pressAt_).manhattanLength() > kSlopPixels) {
        dragging_ = true;
        hold_.stop();
        setCursor(Qt::ClosedHandCursor);
    }
    if (dragging_) {
        // Each move pans by the step since the previous move, not since the press.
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
    // A tap reports where the press began, not where the button was released within the slop.
    if (pixels_)
        emit tapped(geometry_.ScreenToPlan(pressAt_));
}

void DesktopPlanView::wheelEvent(QWheelEvent* e) {
    // angleDelta counts eighths of a degree, 120 per notch. Touchpad fractions zoom
    // proportionally, and two notches give 1.25^2 = 1.5625.
    const double notches = e->angleDelta().y() / 120.0;
    if (notches != 0 && pixels_) {
        geometry_.ZoomAbout(e->position(), std::pow(kNotchZoom, notches));
        Changed();
    }
    // Accepted even without a plan, so the wheel event does not pass to the parent.
    e->accept();
}

void DesktopPlanView::keyPressEvent(QKeyEvent* e) {
    // An arrow key moves an eighth of the window, whatever the zoom.
    const double dx = width() / 8.0, dy = height() / 8.0;
    switch (e->key()) {
    case Qt::Key_Left:
        // Pan moves the plan itself, so Left shifts it right and shows more of its left side.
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
        // The zoom keys return early because ZoomIn, ZoomOut and Fit already call Changed.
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
