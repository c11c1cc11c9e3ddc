/*
 * Turns a window's plan clicks and keys into the corners of one polygon, kept in corners_ while
 * drawing_ says whether it is the outline or an exclusion. Close checks the corners with
 * CheckPolygon, puts them into a copy of the saved area and hands that copy to Save. Save calls
 * the save_ callback and replaces area_ only when the write succeeds, and only then is the drawn
 * polygon cleared. Draw paints the saved area first and the polygon in progress over it.
 */
#include "ui/survey_area_editor.h"

#include <Qt>

#include <cmath>

#include "analysis/survey_area_render.h"

namespace vc {

using analysis::AreaPoint;
using analysis::SurveyArea;

// An absent area becomes an empty SurveyArea, and any polygon in progress is dropped so its
// corners cannot end up in the new area.
void SurveyAreaEditor::SetArea(const std::optional<SurveyArea>& area) {
    area_ = area.value_or(SurveyArea{});
    Cancel();
}

void SurveyAreaEditor::Start(Part part) {
    drawing_ = part;
    corners_.clear();
}

void SurveyAreaEditor::Cancel() {
    drawing_.reset();
    corners_.clear();
}

SurveyAreaEditor::Outcome SurveyAreaEditor::Click(QPointF plan, double snap) {
    if (!drawing_)
        return {};
    // Corners are rounded to whole plan pixels, so (10.4, 7.6) becomes (10, 8) and the
    // repeated-click test compares exact values.
    const AreaPoint at{std::round(plan.x()), std::round(plan.y())};
    // The second click of a double-click lands where the first put its corner.
    if (!corners_.empty() && corners_.back() == at)
        return {};
    // Snapping starts once three corners exist: with the first at (0, 0) and snap 5, a click at
    // (3, 4) is 5 away and closes the polygon instead of adding a corner.
    if (corners_.size() >= 3 &&
        std::hypot(at.x - corners_.front().x, at.y - corners_.front().y) <= snap)
        return Close();
    // This limit is checked after the snap test, so a polygon at the limit can still be closed by
    // clicking its first corner.
    if (corners_.size() >= analysis::kMaxAreaCorners)
        return {Outcome::Refused, "a polygon may have at most " +
                                      std::to_string(analysis::kMaxAreaCorners) + " corners"};
    corners_.push_back(at);
    return {Outcome::Drawn, {}};
}

SurveyAreaEditor::Outcome SurveyAreaEditor::Close() {
    if (!drawing_)
        return {};
    if (const Error e = analysis::CheckPolygon(corners_))
        return {Outcome::Refused, "The polygon was not closed: " + Describe(e) + "."};
    // Working on a copy means a refused exclusion or a failed write leaves area_ as it was.
    SurveyArea changed = area_;
    if (*drawing_ == Part::Outline) {
        changed.outline = corners_;
    } else {
        if (changed.exclusions.size() >= analysis::kMaxAreaExclusions)
            return {Outcome::Refused, "The plan has as many excluded zones as it may have."};
        changed.exclusions.push_back(corners_);
    }
    // On a refusal the corners stay, so the user can try to close the polygon again without
    // redrawing it.
    const Outcome saved = Save(changed);
    if (saved.kind == Outcome::Saved)
        Cancel();
    return saved;
}

SurveyAreaEditor::Outcome SurveyAreaEditor::Undo() {
    if (!drawing_ || corners_.empty())
        return {};
    corners_.pop_back();
    return {Outcome::Drawn, {}};
}

SurveyAreaEditor::Outcome SurveyAreaEditor::Key(int qtKey) {
    if (!drawing_)
        return {};
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Close();
    case Qt::Key_Backspace:
        return Undo();
    case Qt::Key_Escape:
        Cancel();
        return {Outcome::Drawn, {}};
    default:
        return {};
    }
}

SurveyAreaEditor::Outcome SurveyAreaEditor::Clear() {
    Cancel();
    // An area that is already empty is not written again, and the result is Ignored.
    if (area_.Empty())
        return {};
    return Save(SurveyArea{});
}

SurveyAreaEditor::Outcome SurveyAreaEditor::Save(const SurveyArea& area) {
    // area_ changes only after save_ reports no error, so a failed write leaves the area shown as
    // it was.
    if (const Error e = save_(area))
        return {Outcome::Refused, "The survey area was not saved: " + Describe(e)};
    area_ = area;
    return {Outcome::Saved, {}};
}

QString SurveyAreaEditor::Prompt() const {
    if (!drawing_)
        return {};
    const QString what = *drawing_ == Part::Outline
                             ? QStringLiteral("Click the corners of the building's outline in turn")
                             : QStringLiteral("Click the corners of a zone that is not surveyed");
    return what + QStringLiteral("; double-click, Enter or a click on the first corner closes "
                                 "it, Backspace takes back a corner, Esc cancels.");
}

void SurveyAreaEditor::Draw(QPainter& p, const QTransform& planToPainter) const {
    analysis::DrawSurveyArea(p, area_, planToPainter);
    if (!drawing_ || corners_.empty())
        return;
    // Handles and lines keep their size on screen: drawn in device pixels.
    p.save();
    // Folding the painter's own transform into the mapping and then resetting it makes pen widths
    // and the 7-pixel handles device pixels at any zoom.
    const QTransform toDevice = planToPainter * p.transform();
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF line = analysis::PolygonOnPainter(corners_, toDevice);
    const QColor ink =
        *drawing_ == Part::Outline ? QColor(0xd0, 0x30, 0x10) : QColor(0x90, 0x20, 0xa0);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
    if (hover_) {
        const QPointF at = toDevice.map(*hover_);
        p.setPen(QPen(ink, 1.5, Qt::DashLine));
        p.drawLine(line.back(), at);
        // The faint line back to the first corner needs at least two corners, since with one it
        // would only retrace the dashed edge.
        if (corners_.size() >= 2) {
            p.setPen(QPen(QColor(ink.red(), ink.green(), ink.blue(), 110), 1, Qt::DotLine));
            p.drawLine(at, line.front());
        }
    }
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(ink);
    for (const QPointF& c : line)
        p.drawRect(QRectF(c - QPointF(3.5, 3.5), QSizeF(7, 7)));
    // The first corner is the one to click back on to close.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2));
    p.drawEllipse(line.front(), 8, 8);
    p.restore();
}

} // namespace vc
