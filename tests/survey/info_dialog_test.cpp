#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "board/board.h"
#include "support/fake_platform.h"
#include "survey/info_dialog.h"

namespace vc {
namespace {

int argc = 1;
char arg0[] = "survey_info_dialog_test";
char* argv[] = {arg0, nullptr};

class InfoDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    test::FakePlatform fake;
    CBoard board;

    QStringList Shown(CInfo& dlg) {
        dlg.show();
        QStringList lines;
        for (int i = 0; i < dlg.List()->count(); ++i)
            lines << dlg.List()->item(i)->text();
        return lines;
    }
};

TEST_F(InfoDialog, ListLinesForTheBoardState) {
    board.scanChannelCount.store(0);
    CInfo empty(board);
    empty.SetPoint(_scandata{300, 200, -500, 33, 0});
    EXPECT_EQ(Shown(empty), (QStringList{"    X           Y", "  300       200", "",
                                         "Channel           Max Pwr  Max Range Pwr"}));
    EXPECT_EQ(empty.windowTitle(), "Location Information");

    board.scanChannelCount.store(4);
    const uint32_t codes[] = {48240, 49680, 12345, 116100};
    const int16_t totals[] = {-2000, -817, 15, -8};
    const int16_t ranges[] = {-2000, -1000, -17, 0};
    for (size_t i = 0; i < 4; ++i) {
        board.scanChannels[i].store(codes[i]);
        board.slotMaxTotalPower[i].store(totals[i]);
        board.slotMaxRangePower[i].store(ranges[i]);
    }
    CInfo dlg(board);
    dlg.SetPoint(_scandata{-5, 70000, 0, 0, 1});
    const QStringList lines = Shown(dlg);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[1], "  -5       70000");
    EXPECT_EQ(lines[4], "01                    -125         -125");
    EXPECT_EQ(lines[5], "14                    -51         -62"); // truncated toward zero
    EXPECT_EQ(lines[6], "00                    0         -1");    // unknown code
    EXPECT_EQ(lines[7], "161                    0         0");

    // Filled once: later board changes do not reach an open dialog.
    board.scanChannelCount.store(1);
    dlg.hide();
    EXPECT_EQ(Shown(dlg).size(), 8);
}

TEST_F(InfoDialog, DeleteAsksAndEndsOnlyOnYes) {
    CInfo dlg(board);
    dlg.show();
    fake.messages.answers = {kIdNo};
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(fake.messages.shown, std::vector<std::string>{"Delete?"});
    EXPECT_EQ(fake.messages.buttons[0], MsgButtons::YesNo);
    EXPECT_TRUE(dlg.isVisible());

    fake.messages.answers = {kIdYes};
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), CInfo::kDeleteConfirmed);

    CInfo ok(board);
    ok.show();
    QTest::mouseClick(ok.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    EXPECT_EQ(ok.result(), QDialog::Accepted);
    EXPECT_EQ(ok.result(), 1);
    EXPECT_TRUE(fake.messages.shown.size() == 2u);
}

} // namespace
} // namespace vc
