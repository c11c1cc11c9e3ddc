// DesktopGeometry: how the desktop window shows a plan: one magnification for both axes
// (square plan pixels), from the whole plan fitted to the window down to kMaxScale
// screen pixels per plan pixel, and the plan point at the window's top-left corner.
//
// Unlike the handheld's integer view window this works in floating point: a desktop
// window is any size, and zooming about the cursor needs the plan point under it to
// stay put to a fraction of a pixel. Survey positions stay whole plan pixels.
#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>
#include <cstdint>

#include "site/site_plan.h"

namespace vc {

class DesktopGeometry {
public:
    static constexpr double kMaxScale = 8.0;

    // A new plan or a new window size; a plan shown whole stays whole.
    void SetPlan(int32_t width, int32_t height);
    void SetView(QSize size);

    // The whole plan, centred.
    void Fit();
    bool Fitted() const { return scale_ <= MinScale(); }
    // Multiplies the magnification by factor, keeping the plan point under screen
    // point at still under it (as far as the limits allow).
    void ZoomAbout(QPointF at, double factor);
    // Moves the plan by (dx, dy) screen pixels, as a drag does.
    void Pan(double dx, double dy);
    // Puts plan point p at the middle of the window (as far as the plan allows).
    void CenterOn(QPointF p);

    double Scale() const { return scale_; }
    double MinScale() const;
    QPointF Origin() const { return origin_; }
    QSize View() const { return view_; }
    int32_t PlanWidth() const { return width_; }
    int32_t PlanHeight() const { return height_; }
    bool HasPlan() const { return width_ > 0 && height_ > 0; }

    // The plan pixel under a screen pixel (its centre), or the screen position of a
    // plan pixel's centre. Screen points outside the plan give plan pixels outside it.
    PlanPoint ScreenToPlan(QPoint screen) const;
    QPointF PlanToScreen(int32_t x, int32_t y) const;
    // The plan pixels the window shows at least partly, inside the plan (may be empty).
    QRect VisiblePlan() const;
    // Where the plan rectangle r (plan pixels) lands on the screen.
    QRectF ScreenOf(const QRectF& r) const;

    // The same view with a margin of m screen pixels around the window (nothing moves).
    DesktopGeometry Grown(QPoint m) const;

private:
    // Keeps the plan on screen: centred along an axis where it is smaller than the
    // window, else with no empty band at either edge.
    void Clamp();

    int32_t width_ = 0, height_ = 0;
    QSize view_{1, 1};
    double scale_ = 1.0;
    QPointF origin_{0, 0};
};

} // namespace vc
