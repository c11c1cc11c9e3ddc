/*
 * Tests the scan-list dialog against a fake platform. It checks that the dialog builds one check
 * box per channel-plan entry, each found by the id 1001 plus its plan position, laid out in a 2.4
 * GHz column and a 5 GHz column no wider than 240 pixels. It also checks that the dialog opens
 * with the ticks read from the settings section, that OK writes every entry and that Cancel writes
 * none.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "board/board.h"
#include "board/scanlist_dialog.h"
#include "support/fake_platform.h"

namespace vc {
namespace {

// QApplication keeps references to argc and argv for its whole lifetime, so they live at namespace
// scope and not on a stack frame.
int argc = 1;
char arg0[] = "scanlist_dialog_test";
char* argv[] = {arg0, nullptr};
constexpr const char* kSection = "ZelVellacornCollector";

class ScanListDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only one QApplication may exist per process, so one is made only when none exists yet.
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    test::FakePlatform fake;
    // Settings entry name for a plan position; for example, 5 gives "ScanList5".
    std::string Entry(int i) { return "ScanList" + std::to_string(i); }
};

TEST_F(ScanListDialog, BoxesLabelsAndLayout) {
    CScanList dlg;
    EXPECT_EQ(dlg.windowTitle(), "Scan List");
    EXPECT_LE(dlg.width(), 240);
    for (int i = 0; i < kPlanChannels; ++i) {
        QCheckBox* box = dlg.Box(1001 + i);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box, dlg.findChild<QCheckBox*>(QString::number(1001 + i)));
        EXPECT_EQ(box->text(), QString("Channel %1").arg(kChannelPlanNumbers[size_t(i)]));
        EXPECT_LE(box->geometry().right(), 240);
        // Two columns: 2.4 GHz on the left, 5 GHz on the right, each top to bottom.
        EXPECT_EQ(box->x(), dlg.Box(i < 14 ? 1001 : 1015)->x());
        // Positions 0 and 14 head their columns, so there is no box above them to compare with.
        if (i != 0 && i != 14) {
            EXPECT_GT(box->y(), dlg.Box(1000 + i)->y());
        }
    }
    EXPECT_LT(dlg.Box(1001)->x(), dlg.Box(1015)->x());
    EXPECT_EQ(dlg.Box(1000), nullptr);
    EXPECT_EQ(dlg.Box(1027), nullptr);
    QStringList labels;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains("802.11bg 2.4GHz"));
    EXPECT_TRUE(labels.contains("802.11a 5GHz"));
}

TEST_F(ScanListDialog, OpensWithTheStoredTicksAndOkWritesEveryEntry) {
    fake.settings.Set(kSection, "ScanList0", 1);
    fake.settings.Set(kSection, "ScanList25", 3);
    CScanList dlg;
    dlg.show();
    for (int i = 0; i < kPlanChannels; ++i)
        EXPECT_EQ(dlg.Box(1001 + i)->isChecked(), i == 0 || i == 25) << i;

    // The click lands at x 6, on the tick mark, and toggles box 1006 (plan position 5). With 1001
    // then unticked, only positions 5 and 25 should be stored as 1.
    QTest::mouseClick(dlg.Box(1006), Qt::LeftButton, {}, QPoint(6, dlg.Box(1006)->height() / 2));
    dlg.Box(1001)->setChecked(false);
    QTest::mouseClick(dlg.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    for (int i = 0; i < kPlanChannels; ++i)
        EXPECT_EQ(fake.settings.Get(kSection, Entry(i)), (i == 5 || i == 25) ? 1 : 0) << i;
}

TEST_F(ScanListDialog, CancelLeavesTheStoreUnchanged) {
    fake.settings.Set(kSection, "ScanList2", 1);
    CScanList dlg;
    dlg.show();
    for (int i = 0; i < kPlanChannels; ++i)
        dlg.Box(1001 + i)->setChecked(i % 2 == 0);
    QTest::mouseClick(dlg.findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // Only the entry set before the dialog opened exists; any other entry reads as nullopt, which
    // shows that Cancel wrote nothing.
    for (int i = 0; i < kPlanChannels; ++i)
        EXPECT_EQ(fake.settings.Get(kSection, Entry(i)),
                  i == 2 ? std::optional<int>(1) : std::nullopt);
}

} // namespace
} // namespace vc
