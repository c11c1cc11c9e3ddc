// DesktopPlanView: the plan area of the desktop survey window. It shows the plan at any
// magnification from the whole plan to 8 screen pixels per plan pixel, the logged points
// and their path, and the running scan's progress at its point; it turns the mouse and
// the keys into zoom and pan, and clicks into taps at plan positions.
//
// The plan and the points are drawn into one cached picture, rebuilt only when the view,
// the plan or the points change: a scan repaints about thirty times a second for its
// progress, and then only the progress mark is drawn over the copy.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/plan_geometry.h"
#include "site/site_plan.h"

namespace vc {

class CSiteData;
class MarkerPainter;
class PlanPixels;
class PlanPyramid;

class DesktopPlanView final : public QWidget {
    Q_OBJECT
public:
    explicit DesktopPlanView(QWidget* parent = nullptr);
    ~DesktopPlanView() override;

    // The plan to show (nullptr: none) with its reduced copies, both owned by the caller
    // and kept alive while shown. Shows the whole plan.
    void SetPlan(const PlanPixels* pixels, const PlanPyramid* pyramid);
    // The survey whose points are drawn (nullptr: none).
    void SetData(const CSiteData* data);
    // Where the running scan is measured and how far it is (nullopt: no scan).
    void SetScan(std::optional<PlanPoint> at, std::optional<uint16_t> percent);
    // A picture over the whole plan (the coverage overlay; any size, stretched to the
    // plan), drawn between the plan and the points; a null image for none.
    void SetOverlay(QImage overlay);
    const QImage& Overlay() const { return overlay_; }
    // Points the user is picking on the plan (the ends of a known distance), drawn as
    // crosses joined by a line; empty for none.
    void SetGuide(std::vector<PlanPoint> points);

    DesktopGeometry& Geometry() { return geometry_; }
    const DesktopGeometry& Geometry() const { return geometry_; }
    void ZoomIn();
    void ZoomOut();
    void Fit();
    // The marker radius at the current magnification, in screen pixels.
    int MarkerRadius() const;

    // The picture as the next paint shows it.
    QImage Render();
    // How many times the plan and points were drawn afresh (a progress repaint must not).
    uint64_t Rebuilds() const { return rebuilds_; }

signals:
    // A plain click, or a press held still for half a second (or a right click).
    void tapped(PlanPoint at);
    void held(PlanPoint at);
    // The magnification or the part of the plan shown changed.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Changed();
    // Plan and points for a window of this size, drawn afresh only when something of
    // them changed.
    const QImage& Picture(QSize size);
    void DrawPlan(QPainter& p);
    void DrawOverlay(QPainter& p) const;
    void DrawPoints(QImage& picture);
    void DrawScan(QPainter& p) const;
    void DrawGuide(QPainter& p) const;

    DesktopGeometry geometry_;
    const PlanPixels* pixels_ = nullptr;
    const PlanPyramid* pyramid_ = nullptr;
    const CSiteData* data_ = nullptr;
    std::optional<PlanPoint> scanAt_;
    std::optional<uint16_t> scanPercent_;
    std::vector<PlanPoint> guide_;
    QImage overlay_;
    uint64_t overlaySerial_ = 0;

    // The picture of plan and points, and what it was drawn for.
    struct Key {
        QSize size;
        double scale = 0;
        QPointF origin;
        uint64_t plan = 0;
        const CSiteData* data = nullptr;
        uint64_t revision = 0;
        uint64_t overlay = 0;
        bool operator==(const Key&) const = default;
    };
    QImage picture_;
    Key key_;
    bool valid_ = false;
    uint64_t plan_ = 0; // bumped for every plan shown
    uint64_t rebuilds_ = 0;

    // The part of the plan last read from its file, at level regionLevel_.
    QImage region_;
    QRect regionRect_;
    int regionLevel_ = -1;
    uint64_t regionPlan_ = 0;

    std::unique_ptr<MarkerPainter> markers_; // of the current radius

    // Mouse: a press is a tap, a hold or the start of a drag.
    QTimer hold_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressAt_, lastAt_;
};

} // namespace vc
