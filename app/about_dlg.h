// CAboutDlg: the about box. One layout serves portrait and landscape: it is narrow enough
// for the 240-pixel screen and simply centres itself over a wider window.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace vc {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // portName and linkState (DescribeLink's line) are left out when empty.
    explicit CAboutDlg(QWidget* parent = nullptr, const QString& portName = QString(),
                       const QString& linkState = QString());

    // The texts shown, line by line (product, version, board, port, link state).
    QString Text() const;

private:
    QLabel* text_;
};

// The product name and version as the about box and --version show them.
QString ProductLine();

} // namespace vc
