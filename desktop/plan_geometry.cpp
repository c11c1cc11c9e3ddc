/*
 * Maps between window pixels and plan pixels through one scale and the plan point at the window's
 * top-left corner (origin_). Every change of plan, window, zoom or position ends in Clamp,
 * directly or through Fit or CenterOn, so a plan smaller than the window is centred along that
 * axis and a larger one leaves no empty band at either edge. Grown alone skips Clamp.
 */
#include "desktop/plan_geometry.h"

#include <algorithm>
#include <cmath>

namespace vc {

void DesktopGeometry::SetPlan(int32_t width, int32_t height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    Fit();
}

void DesktopGeometry::SetView(QSize size) {
    // Whether the plan was fitted, and which plan point sits mid-window, are taken with the old
    // view. With a view of 800 x 600 at scale 2 and origin (100, 50), the middle is (300, 200),
    // and it stays mid-window after the resize.
    const bool whole = Fitted();
    const QPointF middle = origin_ + QPointF(view_.width(), view_.height()) / (2 * scale_);
    view_ = size.expandedTo(QSize(1, 1));
    if (whole) {
        Fit();
        return;
    }
    scale_ = std::clamp(scale_, MinScale(), kMaxScale);
    CenterOn(middle);
}

double DesktopGeometry::MinScale() const {
    // With no plan the scale is 1. A 20000 x 14000 plan in a 1000 x 700 window fits at 0.05; a 50
    // x 50 plan would fit at 14 and is capped at 8.
    if (!HasPlan())
        return 1.0;
    const double fit = std::min(double(view_.width()) / width_, double(view_.height()) / height_);
    // A plan smaller than the window at the deepest zoom is shown at that zoom.
    return std::min(fit, kMaxScale);
}

void DesktopGeometry::Fit() {
    scale_ = MinScale();
    origin_ = {0, 0};
    Clamp();
}

void DesktopGeometry::ZoomAbout(QPointF at, double factor) {
    const QPointF under = origin_ + at / scale_;
    scale_ = std::clamp(scale_ * factor, MinScale(), kMaxScale);
    origin_ = under - at / scale_;
    Clamp();
}

void DesktopGeometry::Pan(double dx, double dy) {
    origin_ -= QPointF(dx, dy) / scale_;
    Clamp();
}

void DesktopGeometry::CenterOn(QPointF p) {
    origin_ = p - QPointF(view_.width(), view_.height()) / (2 * scale_);
    Clamp();
}

void DesktopGeometry::Clamp() {
    auto axis = [this](double& origin, int32_t plan, int view) {
        const double shown = view / scale_;
        // shown is the plan span that the window covers. A 1000-pixel plan in 800 screen pixels at
        // scale 0.5 shows 1600, so origin becomes -300 and the plan sits in the middle.
        if (shown >= plan)
            origin = (plan - shown) / 2;
        else
            origin = std::clamp(origin, 0.0, plan - shown);
    };
    axis(origin_.rx(), width_, view_.width());
    axis(origin_.ry(), height_, view_.height());
}

PlanPoint DesktopGeometry::ScreenToPlan(QPoint screen) const {
    // The half pixel takes the screen pixel's centre. floor, not truncation, keeps points left of
    // or above the plan negative.
    const QPointF p = origin_ + (QPointF(screen) + QPointF(0.5, 0.5)) / scale_;
    return PlanPoint{int32_t(std::floor(p.x())), int32_t(std::floor(p.y()))};
}

QPointF DesktopGeometry::PlanToScreen(int32_t x, int32_t y) const {
    return (QPointF(x + 0.5, y + 0.5) - origin_) * scale_;
}

QRect DesktopGeometry::VisiblePlan() const {
    const int32_t left = std::max(0, int32_t(std::floor(origin_.x())));
    const int32_t top = std::max(0, int32_t(std::floor(origin_.y())));
    const int32_t right =
        std::min(width_, int32_t(std::ceil(origin_.x() + view_.width() / scale_)));
    const int32_t bottom =
        std::min(height_, int32_t(std::ceil(origin_.y() + view_.height() / scale_)));
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(left, top, right - left, bottom - top);
}

DesktopGeometry DesktopGeometry::Grown(QPoint m) const {
    DesktopGeometry g = *this;
    g.view_ = view_ + QSize(2 * m.x(), 2 * m.y());
    g.origin_ = origin_ - QPointF(m) / scale_;
    return g;
}

QRectF DesktopGeometry::ScreenOf(const QRectF& r) const {
    return QRectF((r.topLeft() - origin_) * scale_, r.size() * scale_);
}

} // namespace vc
