// The coverage window as a surveyor drives it, offscreen: the channel and statistic
// pickers, the threshold slider, zoom to fit and the readings under the mouse, each
// checked for what it changes. The window runs through the tool's own entry point; the
// checks run from inside its event loop and close it at the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "analysis/number_format.h"
#include "support/qt_app.h"
#include "support/simulated_survey.h"
#include "survey/survey_fixtures.h"
#include "tools/coverage/coverage_window.h"

namespace vc::coverage {
namespace {

namespace fs = std::filesystem;
using namespace vc::analysis;

constexpr uint32_t kCh6 = 48740;

// What the driver is handed when the window's application starts.
std::function<void()> gDriver;

void StartDriver() {
    if (gDriver)
        QTimer::singleShot(0, qApp, [] { std::exchange(gDriver, nullptr)(); });
}

QMainWindow* TheWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible())
            return main;
    return nullptr;
}

// The window's controls, found by what they show.
struct Controls {
    QComboBox* channel = nullptr;
    QComboBox* statistic = nullptr;
    QSlider* threshold = nullptr;
    QLabel* thresholdLabel = nullptr;
    QPushButton* fit = nullptr;
    QGraphicsView* view = nullptr;
    QGraphicsPixmapItem* overlay = nullptr;
    QLabel* readings = nullptr;
    QLabel* figures = nullptr;
    QWidget* legend = nullptr; // the first thing in the side panel

    explicit Controls(QMainWindow& w) {
        for (QComboBox* c : w.findChildren<QComboBox*>())
            (c->itemText(0) == "best" ? channel : statistic) = c;
        threshold = w.findChild<QSlider*>();
        for (QLabel* l : w.findChildren<QLabel*>()) {
            if (l->text().endsWith(" dBm") && l->text().startsWith(" "))
                thresholdLabel = l;
            if (l->text().startsWith("Point the mouse"))
                readings = l;
        }
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == "Zoom to fit")
                fit = b;
        view = w.findChild<QGraphicsView*>();
        for (QGraphicsItem* item : view->scene()->items())
            if (item->zValue() == 1)
                overlay = qgraphicsitem_cast<QGraphicsPixmapItem*>(item);
        figures = w.statusBar()->findChild<QLabel*>();
        if (auto* dock = w.findChild<QDockWidget*>(); dock && dock->widget()->layout())
            legend = dock->widget()->layout()->itemAt(0)->widget();
    }
    bool Complete() const {
        return channel && statistic && threshold && thresholdLabel && fit && view && overlay &&
               readings && figures && legend;
    }
    std::vector<QGraphicsEllipseItem*> Points() const {
        std::vector<QGraphicsEllipseItem*> out;
        for (QGraphicsItem* item : view->scene()->items())
            if (auto* e = qgraphicsitem_cast<QGraphicsEllipseItem*>(item))
                out.push_back(e);
        return out;
    }
    QImage Overlay() const {
        return overlay->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    void Hover(QPointF scenePos) const {
        const QPoint at = view->mapFromScene(scenePos);
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
};

class CoverageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        plan = dir.File("office.mpj");
        fs::copy_file(std::string(VC_SOURCE_DIR) + "/res/sample/office.mpj", plan);
        fs::copy_file(std::string(VC_SOURCE_DIR) + "/res/sample/office.mpj.scale", plan + ".scale");
        survey = dir.File("walk.rsv");
        ASSERT_TRUE(test::WalkSimulatedSurvey(survey, test::OfficeWalk()));
        static const bool hooked = (qAddPreRoutine(StartDriver), true);
        (void)hooked;
    }

    // The figures line the window must show for these settings, worked out here.
    std::string ExpectedFigures(const Job& loaded, std::optional<uint32_t> code, Statistic s,
                                double threshold) {
        CoverageSettings settings = SettingsOf(loaded);
        settings.code = code;
        settings.statistic = s;
        const auto points = loaded.survey.LivePoints();
        const CoverageGrid grid =
            CoverageOf(points, loaded.plan.image.width(), loaded.plan.image.height(), settings);
        const std::vector<double> levels{threshold};
        std::string text = std::to_string(points.size()) + " points";
        for (const std::string& l : FigureLines(ComputeFigures(grid, levels), grid.Cell(),
                                                PlanUnits{loaded.plan.scale->metresPerPixel}))
            text += "   |   " + l;
        return text;
    }

    // Runs the window through the tool's entry point with checks from inside its event
    // loop; whatever fails in them, the window closes and the tool returns.
    void Drive(const std::function<void(QMainWindow* window, Controls& c)>& checks) {
        gDriver = [&] {
            struct Closer {
                ~Closer() {
                    QTimer::singleShot(0, qApp, [] { QApplication::closeAllWindows(); });
                }
            } closer;
            QMainWindow* window = nullptr;
            ASSERT_TRUE(test::Eventually([&] { return (window = TheWindow()) != nullptr; }));
            Controls c(*window);
            ASSERT_TRUE(c.Complete());
            checks(window, c);
        };
        std::string name = "vellacorn-coverage";
        char* argv[] = {name.data(), nullptr};
        int argc = 1;
        Job job;
        job.surveyPath = survey;
        job.planPath = plan;
        EXPECT_EQ(RunWindow(job, argc, argv), 0);
        EXPECT_FALSE(gDriver) << "the window never ran";
    }

    test::TempFolder dir;
    std::string plan, survey;
};

TEST_F(CoverageWindowTest, ControlsChangeWhatTheWindowShows) {
    Job expected;
    expected.surveyPath = survey;
    expected.planPath = plan;
    std::string err;
    std::vector<std::string> warnings;
    ASSERT_EQ(LoadJob(expected, err, warnings), 0) << err;
    const size_t pointCount = expected.survey.LivePoints().size();

    Drive([&](QMainWindow*, Controls& c) {
        // As it opens: the best channel, median, -67 dBm, every point on the plan.
        QStringList channels;
        for (int i = 0; i < c.channel->count(); ++i)
            channels << c.channel->itemText(i);
        EXPECT_EQ(channels.join(","), "best,1,6,11");
        EXPECT_EQ(c.statistic->currentText(), "median");
        EXPECT_EQ(c.thresholdLabel->text(), " -67 dBm");
        EXPECT_EQ(c.Points().size(), pointCount);
        EXPECT_EQ(c.overlay->pixmap().size(), QSize(1200, 900));
        EXPECT_EQ(c.figures->text().toStdString(),
                  ExpectedFigures(expected, std::nullopt, Statistic::Median, -67));

        // The threshold slider: its label, the figures and the line that marks it follow;
        // the colours are the one scale of the maps whatever the threshold.
        const QRgb line = ThresholdLineColour().rgba();
        auto lineIn = [&](const QImage& img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += img.pixel(x, y) == line;
            return n;
        };
        const QImage at67 = c.Overlay();
        EXPECT_GT(lineIn(at67), 0);
        const QImage legendAt67 = c.legend->grab().toImage();
        c.threshold->setValue(-75);
        EXPECT_TRUE(c.legend->grab().toImage() != legendAt67) << "the legend marks the threshold";
        EXPECT_EQ(c.thresholdLabel->text(), " -75 dBm");
        EXPECT_EQ(c.figures->text().toStdString(),
                  ExpectedFigures(expected, std::nullopt, Statistic::Median, -75));
        const QImage at75 = c.Overlay();
        EXPECT_GT(lineIn(at75), 0);
        int moved = 0, recoloured = 0;
        for (int y = 0; y < at67.height(); ++y)
            for (int x = 0; x < at67.width(); ++x) {
                const QRgb a = at67.pixel(x, y), b = at75.pixel(x, y);
                moved += (a == line) != (b == line);
                recoloured += a != line && b != line && a != b;
            }
        EXPECT_GT(moved, 0) << "the line follows the threshold";
        EXPECT_EQ(recoloured, 0) << "and nothing else changes";
        c.threshold->setValue(-67);

        // The channel picker: the window shows channel 6's coverage, and keeps the points.
        const QImage bestOverlay = c.overlay->pixmap().toImage();
        c.channel->setCurrentIndex(c.channel->findText("6"));
        EXPECT_EQ(c.figures->text().toStdString(),
                  ExpectedFigures(expected, kCh6, Statistic::Median, -67));
        EXPECT_TRUE(c.overlay->pixmap().toImage() != bestOverlay);
        EXPECT_EQ(c.Points().size(), pointCount);

        // The statistic picker: the strongest report of each point instead of the median.
        c.statistic->setCurrentIndex(c.statistic->findText("max"));
        EXPECT_EQ(c.figures->text().toStdString(),
                  ExpectedFigures(expected, kCh6, Statistic::Max, -67));
        c.statistic->setCurrentIndex(c.statistic->findText("p10"));
        EXPECT_EQ(c.figures->text().toStdString(),
                  ExpectedFigures(expected, kCh6, Statistic::P10, -67));

        // Zoom to fit: after zooming in with the wheel, the whole plan is in view again,
        // filling the view one way (less a scroll bar's width: fitting from a zoomed view
        // measures the view while its scroll bars are still there).
        auto wholePlanShown = [&] {
            const QRect viewport = c.view->viewport()->rect();
            const QRect plan = c.view->mapFromScene(c.view->sceneRect()).boundingRect();
            return viewport.adjusted(-1, -1, 1, 1).contains(plan) &&
                   (plan.width() >= viewport.width() * 0.95 ||
                    plan.height() >= viewport.height() * 0.95);
        };
        ASSERT_TRUE(test::Eventually(wholePlanShown)) << "fitted as it opens";
        const double fitted = c.view->transform().m11();
        const QPointF middle = c.view->viewport()->rect().center();
        QWheelEvent wheel(middle, c.view->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 480),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.view->viewport(), &wheel);
        const double zoomed = c.view->transform().m11();
        EXPECT_GT(zoomed, fitted * 1.5);
        EXPECT_TRUE(test::Eventually([&] { return !wholePlanShown(); }));
        c.fit->click();
        EXPECT_TRUE(test::Eventually(wholePlanShown));
        EXPECT_LT(c.view->transform().m11(), zoomed / 1.5);

        // The readings of the point under the mouse, and they stay when it moves off.
        const auto points = expected.survey.LivePoints();
        for (const SurveyPoint* p : {points[3], points[10]}) {
            SCOPED_TRACE(p->scan);
            c.Hover(QPointF(p->x, p->y));
            const std::string shown = c.readings->text().toStdString();
            EXPECT_NE(shown.find("Point " + std::to_string(p->scan + 1) + "</b> at " +
                                 std::to_string(p->x) + ", " + std::to_string(p->y)),
                      std::string::npos)
                << shown;
            ASSERT_EQ(p->channels.size(), 3u);
            for (const ChannelFigures& f : p->channels)
                EXPECT_NE(shown.find("<td>" + std::to_string(f.channel) + "</td><td align=right>" +
                                     std::to_string(f.count) + "</td><td align=right>" +
                                     FormatDbm(f.maxDbm) + "</td><td align=right>" +
                                     FormatDbm(f.medianDbm)),
                          std::string::npos)
                    << f.channel << " in " << shown;
            c.Hover(QPointF(p->x + 40, p->y + 40));
            EXPECT_EQ(c.readings->text().toStdString(), shown);
        }
    });
}

// The survey area drawn with the mouse: saved beside the plan as it is closed, and the
// figures taken over it at once.
TEST_F(CoverageWindowTest, DrawsTheSurveyAreaOnThePlan) {
    const std::string areaFile = SurveyAreaPath(plan);
    Drive([&](QMainWindow* window, Controls& c) {
        std::map<QString, QAction*> actions;
        for (QToolButton* b : window->findChildren<QToolButton*>())
            if (b->text() == "Edit survey area")
                for (QAction* a : b->menu()->actions())
                    actions[a->text()] = a;
        ASSERT_EQ(actions.size(), 3u);
        QWidget* viewport = c.view->viewport();
        auto mouse = [&](QEvent::Type type, QPointF plan) {
            const QPoint at = c.view->mapFromScene(plan);
            QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        };
        auto click = [&](QPointF plan) {
            mouse(QEvent::MouseButtonPress, plan);
            mouse(QEvent::MouseButtonRelease, plan);
        };
        auto key = [&](int k) {
            QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(c.view, &e);
        };
        auto saved = [&] {
            std::optional<SurveyArea> area;
            EXPECT_FALSE(ReadSurveyArea(plan, area));
            return area;
        };
        // Below the legend, the window says what the surveyed area is.
        auto note = [&] { return c.legend->toolTip(); };
        EXPECT_TRUE(note().contains("no building outline is set")) << note().toStdString();
        const QString before = c.figures->text();

        // The outline, one corner taken back with Backspace, closed by a double-click.
        actions["Draw the building outline"]->trigger();
        EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Click the corners"));
        for (QPointF p : {QPointF(60, 60), QPointF(1140, 60), QPointF(600, 400)})
            click(p);
        key(Qt::Key_Backspace);
        for (QPointF p : {QPointF(1140, 780), QPointF(60, 780)})
            click(p);
        EXPECT_FALSE(saved()) << "nothing is saved before the polygon is closed";
        mouse(QEvent::MouseButtonDblClick, QPointF(60, 780));
        mouse(QEvent::MouseButtonRelease, QPointF(60, 780));
        std::optional<SurveyArea> area = saved();
        ASSERT_TRUE(area);
        ASSERT_EQ(area->outline.size(), 4u);
        const QPointF corners[] = {{60, 60}, {1140, 60}, {1140, 780}, {60, 780}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(area->outline[i].x, corners[i].x(), 2) << i;
            EXPECT_NEAR(area->outline[i].y, corners[i].y(), 2) << i;
        }
        EXPECT_TRUE(note().contains("inside the building outline, a floor area of 4"))
            << note().toStdString();
        EXPECT_NE(c.figures->text(), before) << "the figures are of the area inside";

        // An exclusion whose edges cross is refused and can be given up with Esc.
        actions["Add a zone that is not surveyed"]->trigger();
        for (QPointF p :
             {QPointF(200, 500), QPointF(300, 600), QPointF(300, 500), QPointF(200, 600)})
            click(p);
        key(Qt::Key_Return);
        EXPECT_TRUE(window->statusBar()->currentMessage().contains("its edges cross"))
            << window->statusBar()->currentMessage().toStdString();
        key(Qt::Key_Escape);
        EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
        EXPECT_EQ(saved(), area);

        // One closed by a click back on its first corner.
        actions["Add a zone that is not surveyed"]->trigger();
        for (QPointF p : {QPointF(200, 590), QPointF(320, 590), QPointF(320, 750),
                          QPointF(200, 750), QPointF(201, 591)})
            click(p);
        area = saved();
        ASSERT_TRUE(area);
        EXPECT_EQ(area->exclusions.size(), 1u);
        EXPECT_TRUE(note().contains("less one excluded zone")) << note().toStdString();

        // Clearing asks first.
        QTimer::singleShot(0, qApp, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        actions["Clear the survey area..."]->trigger();
        EXPECT_FALSE(fs::exists(areaFile));
        EXPECT_EQ(c.figures->text(), before);
    });
}

} // namespace
} // namespace vc::coverage
