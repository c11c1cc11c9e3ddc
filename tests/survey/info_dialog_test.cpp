/*
 * Tests the location-information dialog CInfo under a real QApplication, with message-box replies
 * taken from the fake platform's queued answers. One test checks the list lines built from a point
 * and its channel statistics. Another checks that the list fits without a horizontal scroll bar at
 * several font pixel sizes. A third checks that Delete asks Yes/No and closes the dialog with
 * kDeleteConfirmed only on Yes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "board/board.h"
#include "support/fake_platform.h"
#include "survey/info_dialog.h"

namespace vc {
namespace {

// Kept at namespace scope because QApplication holds on to argc and argv for its whole lifetime.
int argc = 1;
char arg0[] = "survey_info_dialog_test";
char* argv[] = {arg0, nullptr};

class InfoDialog : public ::testing::Test {
protected:
    // Qt allows one QApplication per process, so it is created once, never deleted, and reused by
    // later suites.
    static void SetUpTestSuite() {
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    test::FakePlatform fake;

    // Shows the dialog first, since the list is filled when it is shown.
    QStringList Shown(CInfo& dlg) {
        dlg.show();
        QStringList lines;
        for (int i = 0; i < dlg.List()->count(); ++i)
            lines << dlg.List()->item(i)->text();
        return lines;
    }
};

TEST_F(InfoDialog, ListLinesForThePointsOwnChannels) {
    CInfo empty;
    // With no channels set, only the coordinates, a blank line and the column heading are listed.
    empty.SetPoint(_scandata{300, 200, -500, 33, 0});
    EXPECT_EQ(Shown(empty), (QStringList{"    X           Y", "  300       200", "",
                                         "Channel           Max Pwr  Max Range Pwr"}));
    EXPECT_EQ(empty.windowTitle(), "Location Information");

    // Powers are in sixteenths of a dBm: -817/16 = -51.06 shows -51, -1000/16 = -62.5 shows -62,
    // 15/16 shows 0 and -17/16 shows -1.
    const std::vector<RsvChannelStats> channels = {
        {48240, -2000, -2000, 3}, {49680, -817, -1000, 3}, {12345, 15, -17, 3}, {116100, -8, 0, 3}};
    CInfo dlg;
    dlg.SetPoint(_scandata{-5, 70000, 0, 0, 1});
    dlg.SetChannels(channels);
    const QStringList lines = Shown(dlg);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[1], "  -5       70000");
    EXPECT_EQ(lines[4], "01                    -125         -125");
    EXPECT_EQ(lines[5], "14                    -51         -62"); // truncated toward zero
    EXPECT_EQ(lines[6], "00                    0         -1");    // unknown code
    EXPECT_EQ(lines[7], "161                    0         0");

    // Filled once.
    dlg.hide();
    EXPECT_EQ(Shown(dlg).size(), 8);
}

// No line is cut behind a scroll bar, whatever font the desktop gives the dialog.
TEST_F(InfoDialog, EveryLineFitsAtAnyUsualFont) {
    for (int pixels : {11, 13, 16, 20, 24}) {
        SCOPED_TRACE(pixels);
        CInfo dlg;
        dlg.SetChannels({{48240, -800, -900, 1}, {116100, -1000, -1100, 1}});
        QFont f = QApplication::font();
        f.setPixelSize(pixels);
        dlg.setFont(f);
        Shown(dlg);
        QListWidget* list = dlg.List();
        // The viewport is at least as wide as the widest line, and the Delete button stays inside
        // the dialog.
        EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        EXPECT_LE(list->geometry().right(), dlg.width());
        EXPECT_LE(dlg.DeleteButton()->geometry().bottom(), dlg.height());
        EXPECT_GE(list->width(), 216);
    }
}

TEST_F(InfoDialog, DeleteAsksAndEndsOnlyOnYes) {
    CInfo dlg;
    dlg.show();
    // The queued answer replies to the next message box; No keeps the dialog open.
    fake.messages.answers = {kIdNo};
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(fake.messages.shown, std::vector<std::string>{"Delete?"});
    EXPECT_EQ(fake.messages.buttons[0], MsgButtons::YesNo);
    EXPECT_TRUE(dlg.isVisible());

    fake.messages.answers = {kIdYes};
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), CInfo::kDeleteConfirmed);

    CInfo ok;
    ok.show();
    QTest::mouseClick(ok.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    EXPECT_EQ(ok.result(), QDialog::Accepted);
    EXPECT_EQ(ok.result(), 1);
    // OK asks nothing, so only the two Delete questions were shown.
    EXPECT_TRUE(fake.messages.shown.size() == 2u);
}

} // namespace
} // namespace vc
