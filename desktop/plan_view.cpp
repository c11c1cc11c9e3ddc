#include "desktop/plan_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <thread>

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

DesktopPlanView::~DesktopPlanView() = default;

void DesktopPlanView::SetPlan(const PlanPixels* pixels, const PlanPyramid* pyramid) {
    pixels_ = pixels;
    pyramid_ = pyramid;
    ++plan_;
    planCache_ = PlanCache{};
    region_ = QImage();
    regionLevel_ = -1;
    geometry_.SetView(size());
    geometry_.SetPlan(pixels ? pixels->Width() : 0, pixels ? pixels->Height() : 0);
    Changed();
}

void DesktopPlanView::SetData(const CSiteData* data) {
    data_ = data;
    liveValid_ = false;
    update();
}

void DesktopPlanView::SetScan(std::optional<PlanPoint> at, std::optional<uint16_t> percent) {
    // Progress repaints (about thirty a second) touch the mark alone, not the window.
    const QRect before = ScanMarkRect();
    scanAt_ = at;
    scanPercent_ = percent;
    const QRect after = ScanMarkRect();
    if (!before.isEmpty() || !after.isEmpty())
        update(before.united(after));
}

QRect DesktopPlanView::ScanMarkRect() const {
    if (!scanAt_ || !pixels_)
        return QRect();
    // The ring with its pen, and the label to its right (see DrawScan).
    const QPointF at = geometry_.PlanToScreen(scanAt_->x, scanAt_->y);
    const double ring = MarkerRadius() + 6;
    return QRectF(at.x() - ring - 4, at.y() - ring - 4, 2 * ring + 8 + 4 + 64, 2 * ring + 8)
        .toAlignedRect()
        .united(QRectF(at.x() + ring, at.y() - 12, 72, 24).toAlignedRect());
}

void DesktopPlanView::SetOverlay(QImage overlay) {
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
    QImage out = Picture(size().expandedTo(QSize(1, 1))).copy();
    QPainter p(&out);
    DrawScan(p);
    DrawGuide(p);
    return out;
}

void DesktopPlanView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect part = e->rect();
    p.drawImage(part.topLeft(), Picture(size().expandedTo(QSize(1, 1))), part);
    DrawScan(p);
    DrawGuide(p);
}

const QImage& DesktopPlanView::Picture(QSize size) {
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
    if (picture_.size() != size)
        picture_ = QImage(size, QImage::Format_RGB32);
    picture_.fill(kOutsidePlan);
    {
        QPainter p(&picture_);
        if (pixels_) {
            DrawPlanCached(p);
            DrawOverlay(p);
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
    return picture_;
}

void DesktopPlanView::DrawPlanCached(QPainter& p) {
    const double s = geometry_.Scale();
    const QSize view = geometry_.View();
    QPoint margin(0, 0);
    if (planCache_.plan == plan_ && planCache_.scale == s && !planCache_.image.isNull()) {
        // Dragged by whole screen pixels, the window's pixels are the cache's pixels.
        const QPointF at =
            (geometry_.Origin() - planCache_.origin) * s + QPointF(planCache_.margin);
        const QPoint whole(int(std::lround(at.x())), int(std::lround(at.y())));
        if (std::abs(at.x() - whole.x()) < 1e-3 && std::abs(at.y() - whole.y()) < 1e-3 &&
            planCache_.image.rect().contains(QRect(whole, view))) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), planCache_.image, QRect(whole, view));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            return;
        }
        margin = QPoint(view.width() / 4, view.height() / 4);
    }
    // The first picture at a magnification is of the window alone (a zoom step costs no
    // more than before); one with a margin is made once the view moves at it.
    planCache_ = PlanCache{};
    QImage image(view + QSize(2 * margin.x(), 2 * margin.y()), QImage::Format_RGB32);
    if (image.isNull())
        return;
    image.fill(kOutsidePlan);
    {
        QPainter c(&image);
        DrawPlan(c, geometry_.Grown(margin));
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), image, QRect(margin, view));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    planCache_ = PlanCache{std::move(image), geometry_.Origin(), margin, s, plan_};
}

void DesktopPlanView::DrawPlan(QPainter& p, const DesktopGeometry& g) {
    const QRect visible = g.VisiblePlan();
    if (visible.isEmpty())
        return;
    // The level whose pixels are closest to, and no smaller than, a screen pixel.
    int k = 0;
    while (k < 30 && g.Scale() * double(int64_t(1) << (k + 1)) <= 1.0)
        ++k;
    p.setRenderHint(QPainter::SmoothPixmapTransform, g.Scale() < 1.0);
    const QRectF target = g.ScreenOf(QRectF(visible));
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

const std::vector<DesktopPlanView::LivePoint>& DesktopPlanView::LivePoints() {
    if (liveValid_ && data_->Id() == liveId_ && data_->Revision() == liveRevision_)
        return live_;
    live_.clear();
    live_.reserve(size_t(data_->GetCount()));
    _scandata rec;
    for (int32_t i = 0; i < data_->GetCount(); ++i) {
        data_->GetScan(i, rec);
        // Deleted points are neither drawn nor joined: the path runs past them.
        if (!rec.deleted)
            live_.push_back(LivePoint{rec.x, rec.y, LevelOf(rec.maxTotalPower)});
    }
    liveId_ = data_->Id();
    liveRevision_ = data_->Revision();
    liveValid_ = true;
    return live_;
}

void DesktopPlanView::DrawPoints(QImage& picture) {
    // As the handheld draws them, in survey order, deleted points neither drawn nor
    // joined. Unlike the handheld's window, the path also runs to points off the
    // screen: the surveyor did walk there.
    //
    // Drawn in order, each point over the ones before (there is little to gain from
    // skipping hidden ones on a screen this size), in horizontal bands: a band stays in
    // the processor's cache while its points are drawn, and two threads draw every other
    // band. Each band takes its own part of every marker and line, so the picture is the
    // same as drawn whole.
    const int r = MarkerRadius();
    if (!markers_ || markers_->Radius() != r)
        markers_ = std::make_unique<MarkerPainter>(r);
    std::vector<MarkerPainter::Item>& items = items_;
    items.clear();
    const double s = geometry_.Scale();
    const QPointF o = geometry_.Origin();
    std::optional<QPoint> last;
    for (const LivePoint& pt : LivePoints()) {
        // PlanToScreen, inline: this runs for every point at every redraw.
        const int x = int(std::floor((pt.x + 0.5 - o.x()) * s));
        const int y = int(std::floor((pt.y + 0.5 - o.y()) * s));
        items.push_back(MarkerPainter::Item{x, y, last ? last->x() : 0, last ? last->y() : 0,
                                            pt.level, last.has_value()});
        last = QPoint(x, y);
    }
    constexpr int kBands = 2;
    const int w = picture.width(), h = picture.height();
    const int band = (h + kBands - 1) / kBands;
    uchar* bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const MarkerPainter& markers = *markers_;
    auto drawBands = [&items, &markers, w, h, band, bits, stride](int first) {
        for (int b = first; b < kBands && b * band < h; b += 2) {
            const int top = b * band;
            QImage part(bits + top * stride, w, std::min(band, h - top), stride,
                        QImage::Format_RGB32);
            markers.DrawInOrder(part, items, QPoint(0, top));
        }
    };
    if (items.size() < 2000) {
        drawBands(0);
        drawBands(1);
        return;
    }
    std::thread helper(drawBands, 1);
    drawBands(0);
    helper.join();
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

void DesktopPlanView::DrawGuide(QPainter& p) const {
    if (guide_.empty())
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(220, 0, 0), 2));
    QPointF last;
    for (size_t i = 0; i < guide_.size(); ++i) {
        const QPointF at = geometry_.PlanToScreen(guide_[i].x, guide_[i].y);
        p.drawLine(at - QPointF(8, 8), at + QPointF(8, 8));
        p.drawLine(at - QPointF(8, -8), at + QPointF(8, -8));
        if (i > 0)
            p.drawLine(last, at);
        last = at;
    }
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
