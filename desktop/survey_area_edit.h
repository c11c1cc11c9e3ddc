// DesktopAreaEditing: the plan's survey area (PLAN.mpj.area) on the desktop window's plan
// view: shown over the plan, and drawn there as the coverage window draws it (see
// ui/survey_area_editor.h). While a polygon is being drawn the window hands its clicks
// here instead of measuring.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "site/site_plan.h"
#include "ui/survey_area_editor.h"

class QStatusBar;
class QWidget;

namespace vc {

class DesktopPlanView;

class DesktopAreaEditing final : public QObject {
public:
    // planPath: the plan shown now, empty for none.
    DesktopAreaEditing(DesktopPlanView* view, QStatusBar* status,
                       std::function<std::string()> planPath);
    ~DesktopAreaEditing() override;

    void Start(SurveyAreaEditor::Part part);
    // Asks, then removes the outline and every exclusion.
    void Clear();
    bool Drawing() const { return editor_.Drawing(); }
    // A click on the plan while drawing.
    void Tap(PlanPoint at);
    const SurveyAreaEditor& Editor() const { return editor_; }
    // Told when the area shown changes: saved, cleared, or another plan's read.
    std::function<void()> onChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Reads the area of the plan shown, when it is another plan than last time.
    void Follow();
    void Handle(const SurveyAreaEditor::Outcome& outcome);
    void End();

    DesktopPlanView* view_;
    QStatusBar* status_;
    std::function<std::string()> planPath_;
    std::string shownFor_;
    SurveyAreaEditor editor_;
    QWidget* overlay_;
};

} // namespace vc
