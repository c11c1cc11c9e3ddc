// The site view with its link watch, against a board that stops answering mid-scan and
// one that is pulled out and plugged in again: the surveyor is told once, nothing is
// logged for the interrupted point, the survey file stays as it was, and the next tap
// measures as usual.
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "link/board_link.h"
#include "platform/pty.h"
#include "sim/sim.h"
#include "view/link_watch.h"
#include "view_fixture.h"

namespace vc::test {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

class LinkWatchTest : public SiteViewTest {
protected:
    void SetUp() override {
        SiteViewTest::SetUp();
        com.SetReconnectTiming({20ms, 50ms});
        // Once the fixture has pointed the board's commands elsewhere: back to the link.
        link = std::make_unique<CBoardLink>(com, TheBoard());
        watch = std::make_unique<CLinkWatch>(com, TheBoard()); // once the application exists
        watch->SetScanSilence(300ms);
        view->SetLinkWatch(watch.get());
        LoadPlan();
        ASSERT_TRUE(view->OpenDataFile(rsv, 0));
        headerBytes = std::filesystem::file_size(rsv);
        for (int i = 0; i < kPlanChannels; ++i)
            SetChannelSelected(i, i == 0);
    }
    void TearDown() override {
        link->Stop();
        SiteViewTest::TearDown();
    }
    // The file after n logged points of the one-channel list.
    uint64_t FileBytesAfter(int points) const {
        return headerBytes + uint64_t(points) * (45 + 37 * ReportsPerChannelFor(1));
    }

    CCom com;
    std::unique_ptr<CBoardLink> link;
    std::unique_ptr<CLinkWatch> watch;
    const std::string rsv = (dir.path() + "/walk.rsv").toStdString();
    uint64_t headerBytes = 0;
};

// The test plays the board on the master side of a pseudo-terminal.
class PlayedBoard {
public:
    PlayedBoard() { EXPECT_TRUE(OpenRawPty(pty_)); }
    ~PlayedBoard() { ClosePty(pty_); }
    const std::string& Path() const { return pty_.slavePath; }
    void Send(uint8_t type, const Bytes& body) {
        Bytes out;
        sim::BoardEngine::AppendPacket(out, type, body);
        ASSERT_EQ(::write(pty_.master, out.data(), out.size()), ssize_t(out.size()));
    }
    void Channel(uint32_t code) {
        Send(PKT_CHANNEL,
             {uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16), uint8_t(code >> 24)});
    }

private:
    PtyPair pty_;
};

TEST_F(LinkWatchTest, AScanTheBoardStopsAnsweringIsAbandonedOnceAndTheNextTapLogs) {
    PlayedBoard board;
    ASSERT_EQ(link->Open(board.Path()), 0);
    link->Start(false);
    view->OnInitialUpdate();
    board.Send(PKT_BOARD_TABLE, {0}); // any good packet: a board answers
    ASSERT_TRUE(test::Eventually([&] { return watch->Status().BoardAnswers(); }, 10000));
    EXPECT_TRUE(view->StatusTexts().size() == 4); // no "Board" row while one answers

    view->OnTap({100, 120}, false);
    board.Send(PKT_SCAN_START, {});
    board.Channel(48240);
    for (uint8_t i = 0; i < 20; ++i) {
        Bytes report(kReportSize, 0x10);
        report[0] = i;
        report[1] = 0;
        board.Send(PKT_REPORT, report);
    }
    ASSERT_TRUE(test::Eventually([&] { return TheBoard().reportCount.load() == 20; }, 10000));
    ASSERT_TRUE(view->ProgressPercent());

    // Then nothing: one message after the silence, the scan is gone from the screen and
    // from the board state, and nothing was logged.
    ASSERT_TRUE(test::Eventually([&] { return !fake.messages.shown.empty(); }, 10000));
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0], "The board on " + board.Path() +
                                          " stopped answering: the point was not logged.\n"
                                          "Tap again to measure it.");
    // The I/O thread, which owns the scan state, ends the scan on its next pass.
    ASSERT_TRUE(test::Eventually([&] { return TheBoard().scanActive.load() == 0; }, 10000));
    EXPECT_EQ(TheBoard().scanActive.load(), 0);
    EXPECT_FALSE(view->ProgressPercent());
    EXPECT_FALSE(watch->ScanRunning());
    EXPECT_EQ(view->siteData->GetCount(), 0);
    EXPECT_EQ(std::filesystem::file_size(rsv), FileBytesAfter(0));

    // The abandoned scan's end, should it still come, logs nothing.
    board.Channel(0);
    QTest::qWait(100);
    EXPECT_EQ(view->siteData->GetCount(), 0);

    // The next tap is measured as usual, and the watch stays quiet.
    view->OnTap({140, 120}, false);
    board.Send(PKT_SCAN_START, {});
    board.Channel(0);
    ASSERT_TRUE(test::Eventually([&] { return view->siteData->GetCount() == 1; }, 10000));
    QTest::qWait(500);
    EXPECT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(rsv), FileBytesAfter(1));
}

// Pulled mid-scan, plugged back in under the same by-id style name.
TEST_F(LinkWatchTest, ABoardLostMidScanIsToldOnceAndUsedAgainWhenBack) {
    char folder[] = "/tmp/vc-watch-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string byId = std::string(folder) + "/usb-board-if00";
    sim::SimOptions paced;
    paced.paced = true;
    auto board = std::make_unique<sim::BoardSimulator>(paced);
    ASSERT_TRUE(board->Start());
    ASSERT_EQ(symlink(board->DevicePath().c_str(), byId.c_str()), 0);
    ASSERT_EQ(link->Open(byId), 0);
    link->Start();
    view->OnInitialUpdate();
    ASSERT_TRUE(test::Eventually([&] { return board->Commands().size() == 4; },
                                 10000)); // the exchange is over

    view->OnTap({100, 120}, false);
    ASSERT_TRUE(test::Eventually([&] { return TheBoard().reportCount.load() >= 50; }, 10000));
    board->Stop();
    ASSERT_EQ(unlink(byId.c_str()), 0);
    ASSERT_TRUE(test::Eventually([&] { return !fake.messages.shown.empty(); }, 10000));
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0],
              "The connection to the board on " + byId +
                  " was lost (Input/output error).\nThe scan in progress was not logged. The "
                  "survey file is kept; the board is used again as soon as it is back.");
    ASSERT_TRUE(test::Eventually([&] { return TheBoard().scanActive.load() == 0; }, 10000));
    EXPECT_FALSE(view->ProgressPercent());
    EXPECT_EQ(view->siteData->GetCount(), 0);
    EXPECT_EQ(view->StatusTexts().back().text, "= disconnected");

    // A tap meanwhile says why nothing is measured.
    view->OnTap({100, 120}, false);
    ASSERT_EQ(fake.messages.shown.size(), 2u);
    EXPECT_EQ(fake.messages.shown[1],
              "Board disconnected from " + byId + ": the point was not measured.");

    board = std::make_unique<sim::BoardSimulator>();
    ASSERT_TRUE(board->Start());
    ASSERT_EQ(symlink(board->DevicePath().c_str(), byId.c_str()), 0);
    ASSERT_TRUE(test::Eventually([&] { return board->Commands().size() == 4; }, 10000));
    EXPECT_TRUE(watch->Status().BoardAnswers());
    view->OnTap({120, 120}, false);
    ASSERT_TRUE(test::Eventually([&] { return view->siteData->GetCount() == 1; }, 10000));
    EXPECT_EQ(std::filesystem::file_size(rsv), FileBytesAfter(1));
    EXPECT_EQ(fake.messages.shown.size(), 2u);
    link->Stop();
    board->Stop();
    unlink(byId.c_str());
    rmdir(folder);
}

} // namespace
} // namespace vc::test
