// The desktop window's plan geometry and the plan's reduced copies.
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

#include "desktop/plan_geometry.h"
#include "desktop/plan_pyramid.h"
#include "view/plan_layer.h"

namespace vc {
namespace {

DesktopGeometry Shown(int32_t planW, int32_t planH, int viewW, int viewH) {
    DesktopGeometry g;
    g.SetView(QSize(viewW, viewH));
    g.SetPlan(planW, planH);
    return g;
}

TEST(DesktopGeometry, FitShowsTheWholePlanCentredWithSquarePixels) {
    struct Case {
        int32_t planW, planH;
        int viewW, viewH;
        double scale;
    };
    const Case cases[] = {
        {1200, 900, 900, 700, 0.75},        // wider than the window: width fills it
        {300, 2000, 1000, 500, 0.25},       // tall: height fills it
        {20000, 14000, 1920, 1080, 0.0771}, // a scanned sheet
        {100, 50, 1000, 1000, 8.0},         // tiny: shown at the deepest zoom, not beyond
    };
    for (const Case& c : cases) {
        const DesktopGeometry g = Shown(c.planW, c.planH, c.viewW, c.viewH);
        SCOPED_TRACE(testing::Message() << c.planW << "x" << c.planH);
        EXPECT_NEAR(g.Scale(), c.scale, 1e-4);
        EXPECT_TRUE(g.Fitted());
        const QRectF plan = g.ScreenOf(QRectF(0, 0, c.planW, c.planH));
        // Whole, centred, and touching both edges along at least one axis.
        EXPECT_GE(plan.left(), -1e-9);
        EXPECT_GE(plan.top(), -1e-9);
        EXPECT_NEAR(plan.left(), c.viewW - plan.right(), 1e-6);
        EXPECT_NEAR(plan.top(), c.viewH - plan.bottom(), 1e-6);
        EXPECT_TRUE(std::abs(plan.width() - c.viewW) < 1e-6 ||
                    std::abs(plan.height() - c.viewH) < 1e-6 || g.Scale() == 8.0);
        EXPECT_EQ(g.VisiblePlan(), QRect(0, 0, c.planW, c.planH));
    }
}

TEST(DesktopGeometry, WheelZoomKeepsThePlanPointUnderTheCursorWithinItsLimits) {
    DesktopGeometry g = Shown(1200, 900, 800, 600); // the plan fills the window at 2/3
    const QPointF cursors[] = {{10, 10}, {400, 300}, {790, 20}, {123.5, 577.25}};
    for (const QPointF at : cursors) {
        g.Fit();
        for (double factor : {1.25, 2.0, 1.25, 0.8, 3.0}) {
            const QPointF before = g.Origin() + at / g.Scale();
            g.ZoomAbout(at, factor);
            EXPECT_NEAR((g.Origin() + at / g.Scale()).x(), before.x(), 1e-9);
            EXPECT_NEAR((g.Origin() + at / g.Scale()).y(), before.y(), 1e-9);
        }
    }
    for (int i = 0; i < 40; ++i)
        g.ZoomAbout({400, 300}, 2.0);
    EXPECT_EQ(g.Scale(), DesktopGeometry::kMaxScale);
    for (int i = 0; i < 40; ++i)
        g.ZoomAbout({400, 300}, 0.5);
    EXPECT_TRUE(g.Fitted());
    EXPECT_EQ(g.VisiblePlan(), QRect(0, 0, 1200, 900));
}

TEST(DesktopGeometry, ClicksMapToThePlanPixelUnderThemAndPansStayOnThePlan) {
    DesktopGeometry g = Shown(1200, 900, 800, 600);
    g.ZoomAbout({0, 0}, 12); // 8 screen pixels per plan pixel, top-left corner
    ASSERT_EQ(g.Scale(), 8.0);
    g.Pan(-800, -400); // 100 plan pixels right, 50 down
    EXPECT_EQ(g.Origin(), QPointF(100, 50));
    struct Case {
        QPoint screen;
        PlanPoint plan;
    };
    for (const Case& c : {Case{{0, 0}, {100, 50}}, Case{{7, 7}, {100, 50}}, Case{{8, 0}, {101, 50}},
                          Case{{799, 599}, {199, 124}}}) {
        EXPECT_EQ(g.ScreenToPlan(c.screen), c.plan) << c.screen.x() << "," << c.screen.y();
        const QPointF back = g.PlanToScreen(c.plan.x, c.plan.y);
        EXPECT_EQ(g.ScreenToPlan(back.toPoint()), c.plan);
    }
    // Wherever a screen pixel is no smaller than a plan pixel, a plan pixel's centre
    // lands on a screen pixel that maps back to it (away from exact ties, where a screen
    // pixel straddles two plan pixels half and half).
    for (double s : {1.0, 1.7, 2.5, 8.0}) {
        g.Fit();
        g.ZoomAbout({333.3, 222.7}, s / g.Scale());
        for (PlanPoint p : {PlanPoint{0, 0}, PlanPoint{599, 451}, PlanPoint{1199, 899}}) {
            const QPointF at = g.PlanToScreen(p.x, p.y);
            if (!QRectF(0, 0, 800, 600).contains(at))
                continue;
            EXPECT_EQ(g.ScreenToPlan(QPoint(int(std::floor(at.x())), int(std::floor(at.y())))), p)
                << s;
        }
    }
    // A pan never leaves an empty band where the plan could be.
    g.Pan(1e6, 1e6);
    EXPECT_EQ(g.Origin(), QPointF(0, 0));
    g.Pan(-1e6, -1e6);
    EXPECT_NEAR(g.Origin().x() + 800 / g.Scale(), 1200, 1e-9);
    EXPECT_NEAR(g.Origin().y() + 600 / g.Scale(), 900, 1e-9);
}

// A plan far larger than the budget, made up pixel by pixel as it is read: each pixel's
// red is its column mod 256 and its green its row mod 256.
class MadeUpPixels final : public PlanPixels {
public:
    MadeUpPixels(int32_t w, int32_t h) : w_(w), h_(h) {}
    int32_t Width() const override { return w_; }
    int32_t Height() const override { return h_; }
    QImage Region(const Rect& r) const override {
        ++reads;
        QImage out(r.Width(), r.Height(), QImage::Format_RGB32);
        for (int y = 0; y < r.Height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < r.Width(); ++x)
                line[x] = qRgb((r.left + x) % 256, (r.top + y) % 256, 7);
        }
        return out;
    }
    mutable int reads = 0;

private:
    int32_t w_, h_;
};

TEST(PlanPyramid, LevelsAverageTheirBlocksDownToAThumbnailWithinTheBudget) {
    // 4 x 2 blocks of a 5 x 3 plan: the odd column and row average what they have.
    QImage small(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            small.setPixel(x, y, qRgb(x * 40, y * 100, 0));
    PlanPyramid p;
    ASSERT_TRUE(p.Build(ImagePixels(small)));
    EXPECT_EQ(p.FirstLevel(), 1);
    const QImage& one = *p.Level(1);
    ASSERT_EQ(one.size(), QSize(3, 2));
    EXPECT_EQ(QColor(one.pixel(0, 0)), QColor(20, 50, 0));
    EXPECT_EQ(QColor(one.pixel(2, 0)), QColor(160, 50, 0));
    EXPECT_EQ(QColor(one.pixel(2, 1)), QColor(160, 200, 0));
    EXPECT_EQ(p.Level(0), nullptr);

    const MadeUpPixels big(6000, 5000); // 30 M pixels: the halving would still be 7.5 M
    PlanPyramid q;
    ASSERT_TRUE(q.Build(big));
    EXPECT_EQ(q.FirstLevel(), 1);
    const MadeUpPixels bigger(7000, 6000); // 42 M: its halving (10.5 M) is over budget
    ASSERT_TRUE(q.Build(bigger));
    EXPECT_EQ(q.FirstLevel(), 2);
    EXPECT_EQ(q.Level(2)->size(), QSize(1750, 1500));
    // Block (1, 1) covers columns and rows 4..7: red 5.5 and green 5.5, rounded.
    EXPECT_EQ(QColor(q.Level(2)->pixel(1, 1)), QColor(6, 6, 7));
    const QImage& last = *q.Level(q.LastLevel());
    EXPECT_LE(std::max(last.width(), last.height()), 64);
    EXPECT_GT(std::max(last.width(), last.height()), 32);
    for (int k = q.FirstLevel() + 1; k <= q.LastLevel(); ++k)
        EXPECT_EQ(q.Level(k)->width(), (q.Level(k - 1)->width() + 1) / 2);

    // Below the first level held, a region is sampled from the plan one row in 2^k.
    const MadeUpPixels plan(1000, 800);
    const QImage region = PlanPyramid::ReadReduced(plan, QRect(100, 200, 50, 30), 1);
    ASSERT_EQ(region.size(), QSize(25, 15));
    EXPECT_EQ(QColor(region.pixel(3, 4)), QColor(106, 208, 7));
    EXPECT_EQ(plan.reads, 15);
    EXPECT_TRUE(PlanPyramid::ReadReduced(plan, QRect(2000, 0, 5, 5), 0).isNull());
}

} // namespace
} // namespace vc
