// SurveyAreaEditor: drawing a plan's survey area with the mouse, the same in the coverage
// window and the desktop survey window. The window turns its clicks, double-clicks, keys
// and mouse moves into plan positions and hands them over, and draws the editor over its
// plan; the editor keeps the area, the polygon being drawn, and saves each change.
//
// A polygon is drawn corner by corner; a double-click, Enter, or a click back on the
// first corner closes it, Backspace takes back the last corner, Esc gives the polygon
// up. A closed outline replaces the old one; a closed exclusion is added to the others.
#pragma once

#include <QPainter>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>
#include <string>

#include "analysis/survey_area.h"
#include "platform/error.h"

namespace vc {

class SurveyAreaEditor {
public:
    enum class Part { Outline, Exclusion };
    struct Outcome {
        enum Kind {
            Ignored, // nothing changed
            Drawn,   // the polygon being drawn changed (or was given up)
            Saved,   // the area changed and is saved
            Refused, // nothing changed; problem says why
        };
        Kind kind = Ignored;
        std::string problem;
    };
    // save writes an area beside the plan (an empty one: no area).
    explicit SurveyAreaEditor(std::function<Error(const analysis::SurveyArea&)> save)
        : save_(std::move(save)) {}

    // The area as saved beside the plan; gives up any polygon being drawn.
    void SetArea(const std::optional<analysis::SurveyArea>& area);
    const analysis::SurveyArea& Area() const { return area_; }

    void Start(Part part);
    bool Drawing() const { return drawing_.has_value(); }
    // The corners of the polygon being drawn.
    const analysis::AreaPolygon& Corners() const { return corners_; }

    // A click at a plan position (rounded to whole plan pixels). snap: how near the first
    // corner, in plan pixels, a click closes the polygon.
    Outcome Click(QPointF plan, double snap);
    Outcome Close();
    Outcome Undo();
    void Cancel();
    // Enter and Return close, Backspace undoes, Escape cancels; other keys are Ignored.
    Outcome Key(int qtKey);
    // Where the mouse is, for the edge that follows it; nullopt when it left the plan.
    void Hover(std::optional<QPointF> plan) { hover_ = plan; }
    // Removes the whole area (the caller asks the user first).
    Outcome Clear();

    // What to do next, for the status bar; empty when not drawing.
    QString Prompt() const;
    // The saved area and the polygon being drawn; planToPainter as DrawSurveyArea takes it.
    void Draw(QPainter& p, const QTransform& planToPainter) const;

private:
    Outcome Save(const analysis::SurveyArea& area);

    std::function<Error(const analysis::SurveyArea&)> save_;
    analysis::SurveyArea area_;
    std::optional<Part> drawing_;
    analysis::AreaPolygon corners_;
    std::optional<QPointF> hover_;
};

} // namespace vc
