// The mouse wheel on a desktop: line steps through the scroll handlers.
#include <QWheelEvent>

#include "view_fixture.h"

namespace vc::test {
namespace {

struct Turn {
    QPoint angle; // eighths of a degree; 120 is one notch
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

void Wheel(QWidget* target, const Turn& t) {
    QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), t.angle, Qt::NoButton,
                  t.modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &e);
}

TEST_F(SiteViewTest, WheelScrollsInLineStepsAsTheScrollBarsDo) {
    const QPoint up(0, 120), down(0, -120);
    struct Case {
        const char* name;
        std::vector<Turn> turns;
        int dx, dy; // plan pixels the centre moves
    } cases[] = {
        {"a notch towards you scrolls down a line", {{down}}, 0, 10},
        {"a notch away scrolls up", {{up}}, 0, -10},
        {"three notches at once", {{QPoint(0, -360)}}, 0, 30},
        {"Shift turns it sideways", {{down, Qt::ShiftModifier}, {down, Qt::ShiftModifier}}, 20, 0},
        {"Shift and away scrolls left", {{up, Qt::ShiftModifier}}, -10, 0},
        {"a tilted wheel scrolls sideways", {{QPoint(-120, 0)}}, 10, 0},
        {"a touchpad's quarter notches add up",
         {{QPoint(0, -30)}, {QPoint(0, -30)}, {QPoint(0, -30)}},
         0,
         0},
        {"...to a line at the fourth",
         {{QPoint(0, -30)}, {QPoint(0, -30)}, {QPoint(0, -30)}, {QPoint(0, -30)}},
         0,
         10},
        {"turning back drops what was left over",
         {{QPoint(0, -90)}, {QPoint(0, 60)}, {QPoint(0, 60)}},
         0,
         -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = MakeView();
        LoadPlan(1000, 800);
        plan.SetCenterX(500);
        plan.SetCenterY(400);
        // The window system hands a wheel turn over the plan on from the client area to
        // the view; an event a test sends goes only where it is sent.
        for (const Turn& t : c.turns)
            Wheel(view.get(), t);
        EXPECT_EQ(plan.CenterX(), 500 + c.dx);
        EXPECT_EQ(plan.CenterY(), 400 + c.dy);
        if (c.dx != 0) {
            EXPECT_EQ(view->HorizontalBar()->value(), plan.CenterX());
        }
        if (c.dy != 0) {
            EXPECT_EQ(view->VerticalBar()->value(), plan.CenterY());
        }
    }
}

TEST_F(SiteViewTest, WheelStopsAtThePlanEdgeLikeTheArrowKeys) {
    LoadPlan(1000, 800);
    plan.SetCenterY(5);
    Wheel(view.get(), {QPoint(0, 120)});
    EXPECT_EQ(plan.CenterY(), 0);
    EXPECT_EQ(view->VerticalBar()->value(), 0);
}

} // namespace
} // namespace vc::test
