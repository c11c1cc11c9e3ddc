// CSitePlan: the geometry of the site view. Which square of the plan bitmap fills the
// client area, how far it is magnified, and how screen points map to plan pixels and
// back. Survey points are stored in plan pixels, so they stay on the same spot of the
// plan whatever the zoom and scroll position.
//
// All coordinates are signed 32-bit; divisions truncate toward zero. Products are
// formed in 64 bits and the results saturated to 32 bits, so extreme values can
// neither overflow nor wrap into nonsense; for every realistic plan the results are
// exactly those of plain 32-bit arithmetic. Used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/rect.h"

namespace vc {

struct PlanPoint {
    int32_t x = 0, y = 0;
    bool operator==(const PlanPoint&) const = default;
};

class CSitePlan {
public:
    // Zoom stops here: one more doubling would overflow the 16-bit zoom factor.
    static constexpr int16_t kMaxZoom = 16384;

    CSitePlan() = default;
    virtual ~CSitePlan() = default;

    // Setup after a new plan bitmap is loaded: Clear, SetClient, SetImage, SetView with
    // the smaller client dimension. The zoom factor is deliberately kept.
    void Clear();
    void SetClient(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetClient(const Rect& r) { SetClient(r.left, r.top, r.right, r.bottom); }
    void SetImage(int32_t width, int32_t height);
    void SetView(int32_t side);

    // Halves the window around the centre. Refused (returns false, nothing changes) when
    // the window would become narrower or lower than one plan pixel or the zoom factor
    // would overflow: at that point there is nothing more to magnify. Before the first
    // plan (an empty window) only the zoom factor changes.
    bool ZoomIn();
    bool CanZoomIn() const;
    void ZoomOut();

    void ScrollLeft(int32_t n);
    void ScrollRight(int32_t n);
    void ScrollUp(int32_t n);
    void ScrollDown(int32_t n);
    void SetCenterX(int32_t x);
    void SetCenterY(int32_t y);
    int32_t CenterX() const { return centerX; }
    int32_t CenterY() const { return centerY; }

    bool Contains(int32_t px, int32_t py) const;
    PlanPoint ScreenToPlan(int32_t sx, int32_t sy, const Rect& clientRect) const;
    // The screen point of a plan point, or nullopt when it lies outside the window.
    std::optional<PlanPoint> PlanToScreen(int32_t px, int32_t py, const Rect& clientRect) const;
    void CenterOn(int32_t sx, int32_t sy, const Rect& clientRect);
    // dest enters as the client rectangle and leaves as the part of the screen that
    // shows bitmap pixels; source receives the bitmap rectangle stretched onto it.
    void ComputeBlit(Rect& dest, Rect& source) const;

    uint8_t showPath = 1;
    int32_t minX = 0, maxX = 0;
    int32_t minY = 0, maxY = 0;
    int32_t viewLeft = 0, viewRight = 0;
    int32_t viewTop = 0, viewBottom = 0;
    int32_t centerX = 0, centerY = 0;
    int16_t zoom = 1;
    Rect client;

private:
    bool WindowEmpty() const;
    void RebuildX();
    void RebuildY();
};

// The plan geometry of the running program.
extern CSitePlan plan;

} // namespace vc
