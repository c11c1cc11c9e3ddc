/*
 * Tests CSitePlan, which keeps a window of plan coordinates (edges, centre and zoom factor) over a
 * plan image. The tests cover zooming, scrolling and centring, mapping points between screen and
 * plan, and the blit rectangles that keep drawing on the image. Most cases start from
 * SetUp1000x800, which sets the zoom first and then calls Clear, SetClient, SetImage and SetView
 * in that order. Table-driven cases run under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "site/site_plan.h"

namespace vc {
namespace {

// The client is 268 tall but the window is 240 plan pixels square, so screen y scales by 268/240:
// plan y 120 shows at screen y 134.
const Rect kClient{0, 0, 240, 268};

// The setup the site view runs after loading a 1000 x 800 plan into a 240 x 268 view.
CSitePlan SetUp1000x800(int16_t zoom = 1) {
    CSitePlan p;
    // The zoom is set before Clear, which keeps it, yet the window still comes out 240 wide and
    // unzoomed.
    p.zoom = zoom;
    p.Clear();
    p.SetClient(kClient);
    p.SetImage(1000, 800);
    p.SetView(240);
    return p;
}

// Groups the seven navigation values so one EXPECT_EQ compares them all memberwise.
struct Window {
    int32_t left, right, top, bottom, cx, cy;
    int16_t zoom;
    bool operator==(const Window&) const = default;
};

Window Of(const CSitePlan& p) {
    return {p.viewLeft, p.viewRight, p.viewTop, p.viewBottom, p.centerX, p.centerY, p.zoom};
}

// Lets GoogleTest print a mismatched Window as its edges, centre and zoom instead of raw bytes.
void PrintTo(const Window& w, std::ostream* os) {
    *os << "[" << w.left << "," << w.right << "]x[" << w.top << "," << w.bottom << "] c(" << w.cx
        << "," << w.cy << ") zoom " << w.zoom;
}

TEST(SitePlan, NavigationCases) {
    struct Case {
        std::string name;
        std::function<void(CSitePlan&)> act;
        Window expect;
    };
    // The centre is clamped to the image (0..1000 by 0..800) but the window is not: scrolling left
    // 500 stops the centre at 0 and leaves the window at -120..120. Zoom 2 halves the 240 window
    // around centre 120, giving 60..180.
    const std::vector<Case> cases = {
        {"setup", [](CSitePlan&) {}, {0, 240, 0, 240, 120, 120, 1}},
        {"zoom in", [](CSitePlan& p) { p.ZoomIn(); }, {60, 180, 60, 180, 120, 120, 2}},
        {"zoom in and out",
         [](CSitePlan& p) {
             p.ZoomIn();
             p.ZoomOut();
         },
         {0, 240, 0, 240, 120, 120, 1}},
        {"scroll right 10",
         [](CSitePlan& p) { p.ScrollRight(10); },
         {10, 250, 0, 240, 130, 120, 1}},
        {"scroll left past the edge",
         [](CSitePlan& p) { p.ScrollLeft(500); },
         {-120, 120, 0, 240, 0, 120, 1}},
        {"scroll down past the bottom",
         [](CSitePlan& p) { p.ScrollDown(5000); },
         {0, 240, 680, 920, 120, 800, 1}},
        {"scroll up", [](CSitePlan& p) { p.ScrollUp(20); }, {0, 240, -20, 220, 120, 100, 1}},
        {"centre beyond the width",
         [](CSitePlan& p) { p.SetCenterX(5000); },
         {880, 1120, 0, 240, 1000, 120, 1}},
        {"negative centre", [](CSitePlan& p) { p.SetCenterY(-7); }, {0, 240, -120, 120, 120, 0, 1}},
        {"odd width loses a pixel on rebuild",
         [](CSitePlan& p) {
             // SetView(241) makes both spans 241; the rebuild from centre 120 with a half-width of
             // 120 brings x back to 0..240, while y keeps 241.
             p.SetView(241);
             p.ScrollRight(0);
         },
         {0, 240, 0, 241, 120, 120, 1}},
        {"zoom out from a scrolled zoom",
         [](CSitePlan& p) {
             p.ZoomIn();
             p.ScrollRight(5);
             p.ZoomOut();
         },
         {5, 245, 0, 240, 125, 120, 1}},
        {"zoom out at 1 squares the window from its top-left with the stored client",
         [](CSitePlan& p) {
             // At zoom 1, zooming out rebuilds a square window from the current top-left, sized by
             // the stored client width of 100: x 10..110, y 0..100. The centre is left at 130,120.
             p.ScrollRight(10);
             p.SetClient(0, 0, 100, 300);
             p.ZoomOut();
         },
         {10, 110, 0, 100, 130, 120, 1}},
        {"zoom out clamps the window to the image",
         [](CSitePlan& p) {
             // The zoomed window around x 0 would start left of the image; after zooming out it is
             // expected at 0..240, with the reported centre at 60.
             p.SetCenterX(0);
             p.ZoomIn();
             p.ZoomOut();
         },
         {0, 240, 0, 240, 60, 120, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh plan, so no case sees another's scrolling.
        CSitePlan p = SetUp1000x800();
        c.act(p);
        EXPECT_EQ(Of(p), c.expect);
    }
}

TEST(SitePlan, SetupKeepsZoomAndClearKeepsClient) {
    CSitePlan p = SetUp1000x800(4);
    EXPECT_EQ(Of(p), (Window{0, 240, 0, 240, 120, 120, 4}));
    p.Clear();
    EXPECT_EQ(Of(p), (Window{0, 0, 0, 0, 0, 0, 4}));
    EXPECT_EQ(p.client, kClient);
    EXPECT_EQ(p.showPath, 1);
    EXPECT_EQ(p.maxX, 0);
}

TEST(SitePlan, MapsBetweenScreenAndPlan) {
    CSitePlan p = SetUp1000x800();
    // Screen y 134 times 240/268 gives plan y 120.
    EXPECT_EQ(p.ScreenToPlan(120, 134, kClient), (PlanPoint{120, 120}));
    EXPECT_EQ(p.PlanToScreen(120, 120, kClient), (PlanPoint{120, 134}));
    // The window's edges are inside, one pixel beyond is not.
    EXPECT_EQ(p.PlanToScreen(240, 240, kClient), (PlanPoint{240, 268}));
    EXPECT_EQ(p.PlanToScreen(0, 0, kClient), (PlanPoint{0, 0}));
    EXPECT_FALSE(p.PlanToScreen(241, 120, kClient));
    EXPECT_FALSE(p.PlanToScreen(120, -1, kClient));
    // Truncation toward zero, also left of the image.
    p.ScrollLeft(500);
    // With the window at -120, screen 1 maps to -120 + 1 = -119; y 1 * 240/268 = 0.89 truncates to
    // 0.
    EXPECT_EQ(p.ScreenToPlan(1, 1, kClient), (PlanPoint{-119, 0}));
    EXPECT_EQ(p.PlanToScreen(-1, 1, kClient), (PlanPoint{119, 1}));

    CSitePlan q = SetUp1000x800();
    // The screen corner (240, 268) maps to plan (240, 240), which becomes the centre, so the
    // window is 120..360.
    q.CenterOn(240, 268, kClient);
    EXPECT_EQ(Of(q), (Window{120, 360, 120, 360, 240, 240, 1}));
}

TEST(SitePlan, BlitShowsOnlyTheImage) {
    struct Case {
        std::string name;
        int32_t width, height;
        std::function<void(CSitePlan&)> act;
        Rect dest, source;
    };
    // The destination shrinks to where the image lands and the source to the visible part of the
    // image. A 150-row image fills 168 screen rows.
    const std::vector<Case> cases = {
        {"window inside the image",
         1000,
         800,
         [](CSitePlan&) {},
         {0, 0, 240, 268},
         {0, 0, 240, 240}},
        // Plan x = 0 lands at screen x = 120: the left half of the screen is empty.
        {"centre at the left edge",
         1000,
         800,
         [](CSitePlan& p) { p.ScrollLeft(500); },
         {120, 0, 240, 268},
         {0, 0, 120, 240}},
        {"centre at the top edge",
         1000,
         800,
         [](CSitePlan& p) { p.ScrollUp(500); },
         {0, 134, 240, 268},
         {0, 0, 240, 120}},
        {"small image", 200, 150, [](CSitePlan&) {}, {0, 0, 200, 168}, {0, 0, 200, 150}},
        {"right edge uses the shifted left",
         100,
         150,
         [](CSitePlan& p) { p.SetCenterX(0); },
         {120, 0, 230, 168},
         {0, 0, 100, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSitePlan p;
        p.SetClient(kClient);
        p.SetImage(c.width, c.height);
        p.SetView(240);
        c.act(p);
        Rect dest = kClient, source;
        p.ComputeBlit(dest, source);
        EXPECT_EQ(dest, c.dest);
        EXPECT_EQ(source, c.source);
    }
}

TEST(SitePlan, ZoomInStopsAtOnePlanPixel) {
    // Centres at the image edge and corner check that halving never leaves an empty window.
    for (int32_t centre : {0, 1, 120, 239, 240}) {
        SCOPED_TRACE(centre);
        CSitePlan p = SetUp1000x800();
        p.SetCenterX(centre);
        p.SetCenterY(centre);
        int zooms = 0;
        while (p.ZoomIn())
            ++zooms;
        EXPECT_GE(p.viewRight - p.viewLeft, 1);
        EXPECT_GE(p.viewBottom - p.viewTop, 1);
        EXPECT_GT(p.zoom, 0);
        EXPECT_LE(p.zoom, CSitePlan::kMaxZoom);
        // Each accepted zoom doubles the factor, so three zooms from 1 give 8.
        EXPECT_EQ(p.zoom, 1 << zooms);
        // Refused zooms change nothing, and the mapping stays defined.
        const Window before = Of(p);
        EXPECT_FALSE(p.ZoomIn());
        EXPECT_EQ(Of(p), before);
        Rect dest = kClient, source;
        p.ComputeBlit(dest, source);
        (void)p.ScreenToPlan(239, 267, kClient);
        // Zooming back down to 1 must restore the full 240-pixel width.
        while (p.zoom > 1)
            p.ZoomOut();
        EXPECT_EQ(p.viewRight - p.viewLeft, 240);
    }
}

TEST(SitePlan, EmptyGeometryNeverDividesByZero) {
    // Every divisor in the mapping is zero here, and the calls must still return zeros.
    CSitePlan p; // before any plan: window, bounds and client all 0
    Rect dest{}, source;
    p.ComputeBlit(dest, source);
    EXPECT_EQ(dest, Rect{});
    EXPECT_EQ(p.ScreenToPlan(10, 10, Rect{}), (PlanPoint{0, 0}));
    EXPECT_EQ(p.PlanToScreen(0, 0, kClient), (PlanPoint{0, 0}));
}

// The zoom commands still change the factor before the first plan, and the plan set up
// afterwards keeps it, showing the unzoomed window until the next zoom command.
TEST(SitePlan, ZoomCommandsCountBeforeTheFirstPlan) {
    CSitePlan p;
    EXPECT_TRUE(p.ZoomIn());
    EXPECT_TRUE(p.ZoomIn());
    EXPECT_EQ(p.zoom, 4);
    p.ZoomOut();
    EXPECT_EQ(p.zoom, 2);
    EXPECT_EQ(Of(p), (Window{0, 0, 0, 0, 0, 0, 2})) << "no window to change yet";
    // Never past the largest factor, never dividing by zero on the way.
    while (p.ZoomIn())
        ;
    EXPECT_EQ(p.zoom, CSitePlan::kMaxZoom);
    Rect dest = kClient, source;
    p.ComputeBlit(dest, source);
    EXPECT_EQ(p.ScreenToPlan(10, 10, kClient), (PlanPoint{0, 0}));
    // Resets the factor to 4 to show that a new plan keeps whatever zoom was set before it.
    p.zoom = 4;

    p.Clear();
    p.SetClient(kClient);
    p.SetImage(1000, 800);
    p.SetView(240);
    EXPECT_EQ(p.zoom, 4);
    EXPECT_EQ(p.viewRight, 240);
    // Zoom 4 → 8 halves the still-unzoomed 240 window to 60..180.
    EXPECT_TRUE(p.ZoomIn());
    EXPECT_EQ(p.zoom, 8);
    EXPECT_EQ(p.viewLeft, 60);
    EXPECT_EQ(p.viewRight, 180);
}

} // namespace
} // namespace vc
