/*
 * Builds the about box: one word-wrapped label holding the product line, a description, the
 * board's firmware and serial number read from TheBoard(), then the port and link lines only when
 * they are non-empty, above one OK button that accepts the dialog. Text() hands back that label's
 * text.
 */
#include "app/about_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "board/board.h"

#ifndef VC_VERSION
#define VC_VERSION "0.0.0"
#endif

namespace vc {

QString ProductLine() {
    // VC_VERSION must be a string literal, since it is joined to the text at compile time.
    return QStringLiteral("VellacornCollector Version " VC_VERSION);
}

CAboutDlg::CAboutDlg(QWidget* parent, const QString& portName, const QString& linkState)
    : QDialog(parent) {
    setWindowTitle(tr("About VellacornCollector"));
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(this);
    QString text = ProductLine() + '\n' +
                   tr("Radio site survey with the 802.11 a/b/g measurement board") + '\n' +
                   tr("Board firmware %1, serial number %2")
                       .arg(QString::fromStdString(TheBoard().FirmwareVersion()),
                            QString::fromStdString(TheBoard().SerialNumber()));
    if (!portName.isEmpty())
        text += '\n' + tr("Port %1").arg(portName);
    if (!linkState.isEmpty())
        text += '\n' + linkState;
    text_->setText(text);
    text_->setWordWrap(true);
    // 220 pixels keeps the label inside a 240-pixel-wide screen.
    text_->setMaximumWidth(220);
    layout->addWidget(text_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CAboutDlg::Text() const {
    return text_->text();
}

} // namespace vc
