// The desktop window's plan area: markers and path over the plan, clicks and the wheel.
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "survey/survey_fixtures.h"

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

// The shortcuts of a redraw (the plan copied from the last one while dragging, the
// points drawn in bands on two threads) leave the picture a plain redraw leaves: a view
// made afresh at the same place, and the handheld's back-to-front marker drawing.
TEST_F(DesktopPlanViewTest, DraggedAndBandedRedrawsMatchAFreshOne) {
    QImage image(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 7 + y / 5) % 256));
    ImagePixels plan(image);
    PlanPyramid reduced;
    ASSERT_TRUE(reduced.Build(plan));
    std::vector<uint8_t> v = FileStart();
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> step(-40, 40), power(-1600, -300);
    int x = 600, y = 450;
    for (int i = 0; i < 3000; ++i) { // enough for the second thread
        x = std::clamp(x + step(rng), 0, 1199), y = std::clamp(y + step(rng), 0, 899);
        AppendScanHeader(v, uint16_t(x), uint16_t(y), 1, 1, i % 9 == 4);
        AppendRecord(v, 48240, 0, int16_t(power(rng)));
    }
    const std::string path = (dir.path() + "/walk.rsv").toStdString();
    WriteBytes(path, v);
    CSiteData data(path, CSiteData::kOpenExisting);

    auto pan = [](DesktopPlanView& view, int i) {
        view.Geometry().Pan(i % 2 ? -7 : 13, i % 3 ? 5 : -11);
    };
    auto open = [&](DesktopPlanView& view) {
        view.resize(800, 600);
        view.SetPlan(&plan, &reduced);
        view.SetData(&data);
        view.Geometry().ZoomAbout({400, 300}, 1.3); // still reduced: the plan is smoothed
    };
    DesktopPlanView dragged;
    open(dragged);
    for (int n = 0; n <= 6; ++n) {
        SCOPED_TRACE(n);
        if (n > 0)
            pan(dragged, n - 1);
        const QImage shown = dragged.Render();
        DesktopPlanView fresh;
        open(fresh);
        for (int i = 0; i < n; ++i)
            pan(fresh, i);
        ASSERT_EQ(fresh.Geometry().Origin(), dragged.Geometry().Origin());
        // Scaling a larger part of the plan may round a channel the other way.
        const QImage made = fresh.Render();
        int worst = 0;
        for (int py = 0; py < made.height(); ++py)
            for (int px = 0; px < made.width(); ++px) {
                const QRgb a = made.pixel(px, py), b = shown.pixel(px, py);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        ASSERT_LE(worst, 1);

        // The markers as the handheld's painter draws them over the same plan.
        fresh.SetData(nullptr);
        QImage expected = fresh.Render();
        std::vector<MarkerPainter::Item> items;
        std::optional<QPoint> last;
        _scandata rec;
        for (int32_t i = 0; i < data.GetCount(); ++i) {
            data.GetScan(i, rec);
            if (rec.deleted)
                continue;
            const QPointF at = fresh.Geometry().PlanToScreen(rec.x, rec.y);
            const QPoint c(int(std::floor(at.x())), int(std::floor(at.y())));
            items.push_back({c.x(), c.y(), last ? last->x() : 0, last ? last->y() : 0,
                             LevelOf(rec.maxTotalPower), last.has_value()});
            last = c;
        }
        MarkerPainter(fresh.MarkerRadius()).Draw(expected, items);
        ASSERT_EQ(made, expected);
    }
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
