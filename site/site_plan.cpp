#include "site/site_plan.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vc {

CSitePlan plan;

namespace {

int32_t Sat(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int64_t Half(int64_t v) {
    return v / 2;
}

// a * b / c with a truncating division. A zero divisor (an empty window or client
// area, as before the first plan is loaded) maps everything to offset 0 instead of
// trapping.
int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
    if (c == 0)
        return 0;
    __int128 q = __int128(a) * b / c; // two 33-bit factors need more than 64 bits
    return Sat(int64_t(std::clamp<__int128>(q, INT64_MIN, INT64_MAX)));
}

} // namespace

void CSitePlan::Clear() {
    minX = maxX = minY = maxY = 0;
    viewLeft = viewRight = viewTop = viewBottom = 0;
    centerX = centerY = 0;
}

void CSitePlan::SetClient(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    client = Rect{left, top, right, bottom};
}

void CSitePlan::SetImage(int32_t width, int32_t height) {
    minX = 0;
    maxX = width;
    minY = 0;
    maxY = height;
}

void CSitePlan::SetView(int32_t side) {
    viewLeft = 0;
    viewRight = side;
    viewTop = 0;
    viewBottom = side;
    centerX = centerY = int32_t(Half(side));
}

bool CSitePlan::CanZoomIn() const {
    if (zoom > kMaxZoom / 2)
        return false;
    if (WindowEmpty())
        return true; // nothing on screen yet: the command only sets the zoom factor
    int64_t left = Half(int64_t(centerX) + viewLeft), right = Half(int64_t(centerX) + viewRight);
    int64_t top = Half(int64_t(centerY) + viewTop), bottom = Half(int64_t(centerY) + viewBottom);
    return right - left >= 1 && bottom - top >= 1;
}

bool CSitePlan::ZoomIn() {
    if (!CanZoomIn())
        return false;
    if (WindowEmpty()) {
        // Before the first plan there is no window to halve; the factor still counts,
        // as the next plan keeps it.
        zoom = int16_t(zoom * 2);
        return true;
    }
    viewLeft = Sat(Half(int64_t(centerX) + viewLeft));
    viewRight = Sat(Half(int64_t(centerX) + viewRight));
    viewTop = Sat(Half(int64_t(centerY) + viewTop));
    viewBottom = Sat(Half(int64_t(centerY) + viewBottom));
    zoom = int16_t(zoom * 2);
    return true;
}

void CSitePlan::ZoomOut() {
    if (zoom > 1) {
        zoom = int16_t(zoom / 2);
        viewLeft = Sat(std::max<int64_t>(2 * int64_t(viewLeft) - centerX, minX));
        viewRight = Sat(std::min<int64_t>(2 * int64_t(viewRight) - centerX, maxX));
        viewTop = Sat(std::max<int64_t>(2 * int64_t(viewTop) - centerY, minY));
        viewBottom = Sat(std::min<int64_t>(2 * int64_t(viewBottom) - centerY, maxY));
        centerX = Sat(Half(int64_t(viewLeft) + viewRight));
        centerY = Sat(Half(int64_t(viewTop) + viewBottom));
    }
    if (zoom == 1) {
        // Back at full view the window is square again, from its current top-left
        // corner, with the side the client area had at setup.
        int64_t w = int64_t(client.right) - client.left;
        int64_t h = int64_t(client.bottom) - client.top;
        int64_t side = w <= h ? w : h;
        viewRight = Sat(viewLeft + side);
        viewBottom = Sat(viewTop + side);
    }
}

// An odd window width loses one plan pixel per rebuild; that drift is part of how the
// view has always scrolled and is kept.
void CSitePlan::RebuildX() {
    int64_t h = Half(int64_t(viewRight) - viewLeft);
    viewLeft = Sat(centerX - h);
    viewRight = Sat(centerX + h);
}

void CSitePlan::RebuildY() {
    int64_t h = Half(int64_t(viewBottom) - viewTop);
    viewTop = Sat(centerY - h);
    viewBottom = Sat(centerY + h);
}

void CSitePlan::ScrollLeft(int32_t n) {
    centerX = Sat(std::max<int64_t>(int64_t(centerX) - n, minX));
    RebuildX();
}

void CSitePlan::ScrollRight(int32_t n) {
    centerX = Sat(std::min<int64_t>(int64_t(centerX) + n, maxX));
    RebuildX();
}

void CSitePlan::ScrollUp(int32_t n) {
    centerY = Sat(std::max<int64_t>(int64_t(centerY) - n, minY));
    RebuildY();
}

void CSitePlan::ScrollDown(int32_t n) {
    centerY = Sat(std::min<int64_t>(int64_t(centerY) + n, maxY));
    RebuildY();
}

void CSitePlan::SetCenterX(int32_t x) {
    centerX = std::max(std::min(x, maxX), 0);
    RebuildX();
}

void CSitePlan::SetCenterY(int32_t y) {
    centerY = std::max(std::min(y, maxY), 0);
    RebuildY();
}

bool CSitePlan::WindowEmpty() const {
    return int64_t(viewRight) - viewLeft < 1 || int64_t(viewBottom) - viewTop < 1;
}

bool CSitePlan::Contains(int32_t px, int32_t py) const {
    return viewLeft <= px && px <= viewRight && viewTop <= py && py <= viewBottom;
}

PlanPoint CSitePlan::ScreenToPlan(int32_t sx, int32_t sy, const Rect& c) const {
    int64_t w = int64_t(c.right) - c.left, h = int64_t(c.bottom) - c.top;
    return PlanPoint{Sat(viewLeft + int64_t(MulDiv(int64_t(viewRight) - viewLeft, sx, w))),
                     Sat(viewTop + int64_t(MulDiv(int64_t(viewBottom) - viewTop, sy, h)))};
}

std::optional<PlanPoint> CSitePlan::PlanToScreen(int32_t px, int32_t py, const Rect& c) const {
    if (!Contains(px, py))
        return std::nullopt;
    int64_t w = int64_t(c.right) - c.left, h = int64_t(c.bottom) - c.top;
    return PlanPoint{MulDiv(int64_t(px) - viewLeft, w, int64_t(viewRight) - viewLeft),
                     MulDiv(int64_t(py) - viewTop, h, int64_t(viewBottom) - viewTop)};
}

void CSitePlan::CenterOn(int32_t sx, int32_t sy, const Rect& c) {
    PlanPoint p = ScreenToPlan(sx, sy, c);
    SetCenterX(p.x);
    SetCenterY(p.y);
}

void CSitePlan::ComputeBlit(Rect& dest, Rect& source) const {
    const Rect c = dest;
    const int64_t vw = int64_t(viewRight) - viewLeft, vh = int64_t(viewBottom) - viewTop;
    if (viewLeft <= 0)
        dest.left = Sat(c.left - int64_t(MulDiv(int64_t(c.right) - c.left, viewLeft, vw)));
    if (viewTop <= 0)
        dest.top = Sat(c.top - int64_t(MulDiv(int64_t(c.bottom) - c.top, viewTop, vh)));
    if (viewRight > maxX)
        dest.right = Sat(
            c.right - int64_t(MulDiv(int64_t(viewRight) - maxX, int64_t(c.right) - dest.left, vw)));
    if (viewBottom > maxY)
        dest.bottom = Sat(c.bottom - int64_t(MulDiv(int64_t(viewBottom) - maxY,
                                                    int64_t(c.bottom) - dest.top, vh)));
    source = Rect{std::max(viewLeft, 0), std::max(viewTop, 0), std::min(viewRight, maxX),
                  std::min(viewBottom, maxY)};
}

} // namespace vc
