// The desktop window's plan area: markers and path over the plan, clicks and the wheel.
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

#include "desktop/plan_pyramid.h"
#include "desktop/plan_view.h"
#include "survey/site_data.h"
#include "view/marker_level.h"
#include "view/plan_layer.h"
#include "view/view_fixture.h"

namespace vc::test {
namespace {

class DesktopPlanViewTest : public SiteViewTest {
protected:
    void SetUp() override {
        SiteViewTest::SetUp();
        QImage image(1200, 900, QImage::Format_RGB32);
        image.fill(kPlanColour);
        pixels = std::make_unique<ImagePixels>(image);
        ASSERT_TRUE(pyramid.Build(*pixels));
        areaWidget = std::make_unique<DesktopPlanView>();
        areaWidget->resize(800, 600);
        areaWidget->SetPlan(pixels.get(), &pyramid);
    }
    std::unique_ptr<ImagePixels> pixels;
    void TearDown() override {
        areaWidget.reset();
        SiteViewTest::TearDown();
    }

    std::unique_ptr<DesktopPlanView> areaWidget;
    DesktopPlanView& area() { return *areaWidget; }
    PlanPyramid pyramid;
};

TEST_F(DesktopPlanViewTest, LivePointsAreDrawnInTheirLevelColoursAndDeletedOnesAreNot) {
    // -20, -40, -60 dBm: white, blue, green.
    const PlanPoint points[] = {{300, 300}, {600, 200}, {900, 600}};
    const int16_t powers[] = {-320, -640, -960};
    LogPoints({{300, 300, -320}, {600, 200, -640}, {900, 600, -960}});
    area().SetData(view->siteData.get());
    const DesktopGeometry& g = area().Geometry();
    auto screen = [&](PlanPoint p) {
        const QPointF at = g.PlanToScreen(p.x, p.y);
        return QPoint(int(std::floor(at.x())), int(std::floor(at.y())));
    };
    // How much of the dashed line from a to b the picture shows.
    auto shownOfLine = [&](const QImage& img, PlanPoint a, PlanPoint b) {
        int on = 0, shown = 0;
        WalkDashedLine(screen(a), screen(b), [&](int x, int y) {
            ++on;
            shown += img.pixel(x, y) == qRgb(0, 0, 0);
        });
        return double(shown) / on;
    };
    QImage img = area().Render();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Pixel(img, screen(points[i]).x() + 2, screen(points[i]).y() + 2),
                  LevelColour(LevelOf(powers[i])));
    EXPECT_GT(shownOfLine(img, points[0], points[1]), 0.9);
    EXPECT_GT(shownOfLine(img, points[1], points[2]), 0.9);
    EXPECT_LT(shownOfLine(img, points[0], points[2]), 0.2);

    // The middle point deleted: no marker, and the path runs from the first to the last.
    _scandata found;
    ASSERT_EQ(view->siteData->FindNearest(600, 200, found), 0);
    view->siteData->DeleteCurrent();
    img = area().Render();
    EXPECT_EQ(Pixel(img, screen(points[1]).x() + 2, screen(points[1]).y() + 2), kPlanColour);
    EXPECT_GT(shownOfLine(img, points[0], points[2]), 0.9);
    EXPECT_LT(shownOfLine(img, points[0], points[1]), 0.2);
}

TEST_F(DesktopPlanViewTest, AProgressRepaintDrawsOnlyTheMark) {
    LogPoints({{300, 300, -320}});
    area().SetData(view->siteData.get());
    area().Render();
    const uint64_t before = area().Rebuilds();
    for (uint16_t pct : {0, 40, 100}) {
        area().SetScan(PlanPoint{600, 450}, pct);
        area().Render();
    }
    EXPECT_EQ(area().Rebuilds(), before);
}

TEST_F(DesktopPlanViewTest, ClicksHoldsAndTheWheelActAtThePlanPointUnderTheMouse) {
    QSignalSpy taps(&area(), &DesktopPlanView::tapped);
    QSignalSpy holds(&area(), &DesktopPlanView::held);
    const DesktopGeometry& g = area().Geometry();
    const QPoint at(250, 180);
    const PlanPoint under = g.ScreenToPlan(at);
    QTest::mouseClick(&area(), Qt::LeftButton, {}, at);
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0][0].value<PlanPoint>(), under);
    QTest::mouseClick(&area(), Qt::RightButton, {}, at);
    ASSERT_EQ(holds.size(), 1);
    EXPECT_EQ(holds[0][0].value<PlanPoint>(), under);

    // Two notches towards the screen zoom in about the cursor.
    const QPointF plan = g.Origin() + QPointF(at) / g.Scale();
    const double scale = g.Scale();
    QWheelEvent wheel(QPointF(at), QPointF(area().mapToGlobal(at)), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&area(), &wheel);
    EXPECT_NEAR(g.Scale(), scale * 1.5625, 1e-9);
    EXPECT_NEAR((g.Origin() + QPointF(at) / g.Scale()).x(), plan.x(), 1e-9);
    EXPECT_NEAR((g.Origin() + QPointF(at) / g.Scale()).y(), plan.y(), 1e-9);

    // A drag pans and is no click; Home shows the whole plan again.
    const QPointF origin = g.Origin();
    QTest::mousePress(&area(), Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(40, 0)),
                     QPointF(area().mapToGlobal(at + QPoint(40, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&area(), &move);
    QTest::mouseRelease(&area(), Qt::LeftButton, {}, at + QPoint(40, 0));
    EXPECT_EQ(taps.size(), 1);
    EXPECT_NEAR(g.Origin().x(), origin.x() - 40 / g.Scale(), 1e-9);
    QTest::keyClick(&area(), Qt::Key_Home);
    EXPECT_TRUE(g.Fitted());
}

} // namespace
} // namespace vc::test
