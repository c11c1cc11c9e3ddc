/*
 * Joins a SurveyAreaEditor to the plan view. A transparent child widget paints the area using the
 * view's scale and origin. An event filter on the view passes mouse moves, double clicks and keys
 * to the editor while a polygon is being drawn, and the window passes clicks in through Tap.
 * Follow reads the area again whenever the plan path has changed; it runs on every view change and
 * before Start and Clear. Each editor outcome goes through Handle, which updates the status bar
 * and ends the drawing. The editor saves through a callback that writes beside whatever plan is
 * shown at that moment.
 */
#include "desktop/survey_area_edit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QWidget>

#include "analysis/survey_area.h"
#include "desktop/plan_view.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace vc {

namespace {

// How near the first corner a click closes the polygon, in screen pixels.
constexpr double kSnapPixels = 8;

// Paints the area over the plan view; the view keeps its mouse.
class AreaOverlay final : public QWidget {
public:
    // Transparent to the mouse, so every click still reaches the view; with no system background
    // the plan shows through. The geometry follows the view's rect, and eventFilter keeps it
    // matched on each resize.
    AreaOverlay(DesktopPlanView* view, const SurveyAreaEditor& editor)
        : QWidget(view), view_(view), editor_(editor) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(view->rect());
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const DesktopGeometry& g = view_->Geometry();
        if (!g.HasPlan())
            return;
        QPainter p(this);
        const double s = g.Scale();
        // Maps plan to screen as (plan - origin) * scale. With scale 2 and origin (100, 50), the
        // plan point (110, 60) is drawn at (20, 20).
        editor_.Draw(p, QTransform(s, 0, 0, s, -g.Origin().x() * s, -g.Origin().y() * s));
    }

private:
    DesktopPlanView* view_;
    const SurveyAreaEditor& editor_;
};

} // namespace

DesktopAreaEditing::DesktopAreaEditing(DesktopPlanView* view, QStatusBar* status,
                                       std::function<std::string()> planPath)
    : view_(view), status_(status), planPath_(std::move(planPath)),
      editor_([this](const analysis::SurveyArea& area) {
          return analysis::WriteSurveyArea(planPath_(), area);
      }),
      overlay_(new AreaOverlay(view, editor_)) {
    // The filter sees the view's events before the view handles them; returning true from
    // eventFilter keeps an event from the view.
    view_->installEventFilter(this);
    // Each zoom or pan is also a chance to notice that a different plan is shown, before the
    // overlay repaints.
    connect(view_, &DesktopPlanView::viewChanged, this, [this] {
        Follow();
        overlay_->update();
    });
}

DesktopAreaEditing::~DesktopAreaEditing() {
    view_->removeEventFilter(this);
    // The overlay is a child of the view but holds a reference to editor_, so it is deleted
    // together with this object.
    delete overlay_;
}

// Does nothing while the plan path is the same as last time. An empty path means no plan and gives
// no area. A read error is shown on the status bar for ten seconds.
void DesktopAreaEditing::Follow() {
    const std::string path = planPath_();
    if (path == shownFor_)
        return;
    shownFor_ = path;
    std::optional<analysis::SurveyArea> area;
    if (!path.empty())
        if (const Error e = analysis::ReadSurveyArea(path, area))
            status_->showMessage(QString::fromStdString(Describe(e)), 10000);
    editor_.SetArea(area);
    End();
    if (onChanged)
        onChanged();
}

// Follow runs first, so drawing starts from the area of the plan shown now. Mouse tracking lets
// moves arrive without a button held, which is what the hover feedback needs.
void DesktopAreaEditing::Start(SurveyAreaEditor::Part part) {
    Follow();
    if (planPath_().empty()) {
        Messages().Show("Open a site plan first: the survey area belongs to a plan.",
                        MsgButtons::Ok);
        return;
    }
    editor_.Start(part);
    view_->setMouseTracking(true);
    view_->setFocus();
    status_->showMessage(editor_.Prompt());
    overlay_->update();
}

void DesktopAreaEditing::Clear() {
    Follow();
    editor_.Cancel();
    End();
    if (editor_.Area().Empty()) {
        status_->showMessage(QStringLiteral("The plan has no survey area to clear."), 6000);
        return;
    }
    if (Messages().Show("Remove the building outline and every excluded zone of " +
                            BaseName(planPath_()) + "?",
                        MsgButtons::YesNo) != kIdYes)
        return;
    Handle(editor_.Clear());
}

void DesktopAreaEditing::Tap(PlanPoint at) {
    // The snap distance is converted to plan units: at scale 0.5 it is 16 plan pixels, at scale 4
    // it is 2.
    Handle(editor_.Click(QPointF(at.x, at.y), kSnapPixels / view_->Geometry().Scale()));
}

// Resizes are handled before the Drawing check, so the overlay keeps the view's size even when no
// polygon is being drawn.
bool DesktopAreaEditing::eventFilter(QObject* watched, QEvent* e) {
    if (watched == view_ && e->type() == QEvent::Resize)
        overlay_->setGeometry(view_->rect());
    if (!editor_.Drawing())
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonDblClick:
        Handle(editor_.Close());
        return true;
    // Not consumed, so the view still receives the move for its own dragging.
    case QEvent::MouseMove: {
        const PlanPoint at =
            view_->Geometry().ScreenToPlan(static_cast<QMouseEvent*>(e)->position().toPoint());
        editor_.Hover(QPointF(at.x, at.y));
        overlay_->update();
        return false;
    }
    // A key is kept from the view only when the editor acts on it.
    case QEvent::KeyPress:
        if (const auto o = editor_.Key(static_cast<QKeyEvent*>(e)->key());
            o.kind != SurveyAreaEditor::Outcome::Ignored) {
            Handle(o);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The overlay is repainted whatever the outcome. On Saved, End clears the status bar first, so the
// save note shown after it stays visible.
void DesktopAreaEditing::Handle(const SurveyAreaEditor::Outcome& o) {
    overlay_->update();
    switch (o.kind) {
    case SurveyAreaEditor::Outcome::Ignored:
        return;
    case SurveyAreaEditor::Outcome::Refused:
        status_->showMessage(QString::fromStdString(o.problem) + "  " + editor_.Prompt());
        return;
    case SurveyAreaEditor::Outcome::Drawn:
        if (editor_.Drawing())
            status_->showMessage(editor_.Prompt());
        else
            End();
        return;
    case SurveyAreaEditor::Outcome::Saved:
        End();
        if (onChanged)
            onChanged();
        status_->showMessage(
            editor_.Area().Empty()
                ? QStringLiteral("The survey area is cleared.")
                : "The survey area is saved in " +
                      QString::fromStdString(analysis::SurveyAreaPath(planPath_())) + ".",
            8000);
        return;
    }
}

// Stops the hover line and the move events that feed it; the editor's drawing state is left as the
// editor set it.
void DesktopAreaEditing::End() {
    view_->setMouseTracking(false);
    editor_.Hover(std::nullopt);
    status_->clearMessage();
    overlay_->update();
}

} // namespace vc
