// SiteClient: the site view's client area. It paints the view's picture and turns
// presses into taps: a quick press is a plain tap, a press held still for half a second
// (or a right click) a tap-and-hold.
#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>

namespace vc {

class CSiteView;

class SiteClient final : public QWidget {
public:
    explicit SiteClient(CSiteView& view);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    CSiteView& view_;
    QTimer hold_;
    bool pressed_ = false;
    QPoint pressAt_;
};

} // namespace vc
