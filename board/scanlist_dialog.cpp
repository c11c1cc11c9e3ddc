#include "board/scanlist_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "board/board.h"

namespace vc {

namespace {
// Left and top of each box in the dialog's original units, in box order.
struct BoxPlace {
    int left, top;
};
constexpr BoxPlace kPlaces[kPlanChannels] = {
    {19, 18}, {19, 28}, {19, 38},  {19, 48},  {19, 58},  {19, 68},  {19, 78},
    {19, 88}, {19, 98}, {19, 108}, {19, 118}, {19, 128}, {19, 138}, {19, 148},
    {89, 18}, {89, 29}, {89, 39},  {89, 49},  {89, 58},  {89, 69},  {89, 79},
    {89, 89}, {89, 98}, {89, 109}, {89, 119}, {89, 129},
};
// Dialog units to pixels for the 240-pixel-wide screen: 3/2 across, 8/5 down. Every box
// is 100 pixels wide, room for the indicator and "Channel 161" in the usual fonts; the
// right column ends at 233.
constexpr int kBoxWidth = 100;
int Px(int du) {
    return du * 3 / 2;
}
int Py(int du) {
    return du * 8 / 5;
}
} // namespace

CScanList::CScanList(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Scan List");
    setObjectName("140");
    setFixedSize(240, 300);
    // The layout is fixed in pixels for the small screen: a desktop's default font
    // (often 12 pixels or more) would cut the band labels, so the dialog uses the
    // handheld's size of dialog text.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    auto* band24 = new QLabel("802.11bg 2.4GHz", this);
    band24->setGeometry(Px(19), Py(7), 100, Py(8) + 2);
    for (int i = 0; i < kPlanChannels; ++i) {
        const BoxPlace& p = kPlaces[i];
        auto* box = new QCheckBox(QString("Channel %1").arg(kChannelPlanNumbers[size_t(i)]), this);
        box->setObjectName(QString::number(kFirstBoxId + i));
        box->setGeometry(Px(p.left), Py(p.top), kBoxWidth, Py(10));
        boxes_[size_t(i)] = box;
        if (i == 13) {
            auto* band5 = new QLabel("802.11a 5GHz", this);
            band5->setGeometry(Px(89), Py(7), 100, Py(8) + 2);
        }
    }

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("IDOK");
    ok->setGeometry(36, 264, 76, 26);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("IDCANCEL");
    cancel->setGeometry(128, 264, 76, 26);
    connect(ok, &QPushButton::clicked, this, &CScanList::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QCheckBox* CScanList::Box(int id) const {
    const int i = id - kFirstBoxId;
    return i >= 0 && i < kPlanChannels ? boxes_[size_t(i)] : nullptr;
}

void CScanList::showEvent(QShowEvent* event) {
    // The stored selection is read when the dialog opens, as the settings are then.
    if (!initialised_) {
        for (int i = 0; i < kPlanChannels; ++i)
            boxes_[size_t(i)]->setChecked(IsChannelSelected(i));
        initialised_ = true;
    }
    QDialog::showEvent(event);
}

void CScanList::accept() {
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, boxes_[size_t(i)]->isChecked());
    QDialog::accept();
}

} // namespace vc
