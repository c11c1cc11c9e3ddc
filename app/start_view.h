// CVellacornCollectorView: the start view, the first thing the user sees. The start
// picture with a banner naming the board's firmware version and serial number; a tap
// anywhere sounds the alert and moves on to the site view.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

namespace vc {

class CVellacornCollectorView : public QWidget {
    Q_OBJECT
public:
    explicit CVellacornCollectorView(QWidget* parent = nullptr);
    ~CVellacornCollectorView() override;

    // Called on a tap, after the alert (the frame switches to the site view).
    std::function<void()> onTap;

    // A line shown at the bottom of the picture while the program is busy (start-up);
    // empty shows none.
    void SetStatusText(const QString& text);
    const QString& StatusText() const { return status_; }

    // "(Firmware 1.02) (SN VS200731)" from the board state as it is now.
    static QString BannerText();

    // The whole picture as the next paint shows it.
    QImage Render();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void Paint(QPainter& p);
    QString status_;
};

} // namespace vc
