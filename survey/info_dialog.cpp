#include "survey/info_dialog.h"

#include <QEvent>
#include <QFont>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>

#include "board/board.h"
#include "platform/format.h"
#include "platform/platform.h"

namespace vc {

namespace {
// The handheld's layout in pixels: the list's least width, its height, the margins.
constexpr int kListWidth = 216;
constexpr int kListHeight = 180;
constexpr int kMargin = 8;
} // namespace

CInfo::CInfo(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Location Information");
    setObjectName("137");
    // Pixel layout for the small screen: the handheld's dialog text size. The list
    // widens to its longest line under any font (FitToLines).
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    list_ = new QListWidget(this);
    list_->setObjectName("1000");
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    delete_ = new QPushButton("Delete This Point", this);
    delete_->setObjectName("1028");
    delete_->setAutoDefault(false);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("IDOK");
    connect(delete_, &QPushButton::clicked, this, &CInfo::OnDelete);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    FitToLines();
}

QStringList CInfo::Lines() const {
    QStringList lines;
    lines << "    X           Y";
    lines << QString::fromStdString(FormatC("  %d       %d", point_.x, point_.y));
    lines << "";
    lines << "Channel           Max Pwr  Max Range Pwr";
    // The point's own readings, from its scan in the survey file.
    for (const RsvChannelStats& ch : channels_) {
        lines << QString::fromStdString(
            FormatC("%02d                    %d         %d", int(CBoard::ChannelFromCode(ch.code)),
                    WholeDbm(ch.maxTotalPower), WholeDbm(ch.maxRangePower)));
    }
    return lines;
}

// Every line shows whole: the list is as wide as its longest line needs under the font
// in use, never narrower than the handheld's, so no line is cut behind a scroll bar.
void CInfo::FitToLines() {
    const int content = list_->count() ? list_->sizeHintForColumn(0) : 0;
    const int listWidth =
        std::max(kListWidth, content + 2 * list_->frameWidth() +
                                 list_->verticalScrollBar()->sizeHint().width() + 4);
    list_->setGeometry(kMargin, kMargin, listWidth, kListHeight);
    const int width = listWidth + 2 * kMargin;
    const int buttonHeight = std::max(24, delete_->sizeHint().height());
    const int deleteWidth = std::max(148, delete_->sizeHint().width());
    delete_->setGeometry((width - deleteWidth) / 2, kMargin + kListHeight + 10, deleteWidth,
                         buttonHeight);
    const int okTop = delete_->y() + buttonHeight + 12;
    ok_->setGeometry((width - 80) / 2, okTop, 80, buttonHeight);
    setFixedSize(width, okTop + buttonHeight + 12);
}

void CInfo::showEvent(QShowEvent* event) {
    // Filled once, when the dialog opens.
    if (!filled_) {
        list_->addItems(Lines());
        filled_ = true;
        FitToLines();
    }
    QDialog::showEvent(event);
}

void CInfo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange && ok_) // not while the constructor sets the font
        FitToLines();
    QDialog::changeEvent(event);
}

void CInfo::OnDelete() {
    if (Messages().Show("Delete?", MsgButtons::YesNo) == kIdYes)
        done(kDeleteConfirmed);
}

} // namespace vc
