#include "survey/info_dialog.h"

#include <QFont>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <cstdio>

#include "board/board.h"
#include "platform/platform.h"

namespace vc {

namespace {
QString Format(const char* fmt, auto... args) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return QString::fromLatin1(buf);
}
} // namespace

CInfo::CInfo(QWidget* parent) : CInfo(TheBoard(), parent) {}

CInfo::CInfo(const CBoard& board, QWidget* parent) : QDialog(parent), board_(board) {
    setWindowTitle("Location Information");
    setObjectName("137");
    // Laid out for the 240-pixel-wide screen: the list fills the width, the delete button
    // sits under it and OK closes the dialog.
    setFixedSize(232, 270);
    // Pixel layout for the small screen: the handheld's dialog text size keeps the
    // widest line ("Channel ... Max Range Pwr") inside the list on desktops too.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    list_ = new QListWidget(this);
    list_->setObjectName("1000");
    list_->setGeometry(8, 8, 216, 180);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    delete_ = new QPushButton("Delete This Point", this);
    delete_->setObjectName("1028");
    delete_->setGeometry(42, 198, 148, 24);
    delete_->setAutoDefault(false);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("IDOK");
    ok->setGeometry(76, 234, 80, 24);
    connect(delete_, &QPushButton::clicked, this, &CInfo::OnDelete);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QStringList CInfo::Lines() const {
    QStringList lines;
    lines << "    X           Y";
    lines << Format("  %d       %d", point_.x, point_.y);
    lines << "";
    lines << "Channel           Max Pwr  Max Range Pwr";
    // The channel lines are the board's, from its latest scan, not the point's.
    const int count = std::min<int>(board_.scanChannelCount.load(), kSlotCount);
    for (int i = 0; i < count; ++i) {
        const size_t slot = size_t(i);
        lines << Format("%02d                    %d         %d",
                        int(CBoard::ChannelFromCode(board_.scanChannels[slot].load())),
                        board_.slotMaxTotalPower[slot].load() / 16,
                        board_.slotMaxRangePower[slot].load() / 16);
    }
    return lines;
}

void CInfo::showEvent(QShowEvent* event) {
    // Filled once, when the dialog opens; it does not follow the board afterwards.
    if (!filled_) {
        list_->addItems(Lines());
        filled_ = true;
    }
    QDialog::showEvent(event);
}

void CInfo::OnDelete() {
    if (Messages().Show("Delete?", MsgButtons::YesNo) == kIdYes)
        done(kDeleteConfirmed);
}

} // namespace vc
