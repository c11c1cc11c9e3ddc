// The board link end to end: the simulated board on a pseudo-terminal, the termios port,
// the I/O thread, the framer and the dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "link/board_link.h"
#include "platform/bytes.h"
#include "sim/sim.h"
#include "support/fake_serial_port.h"
#include "support/stored_report.h"

namespace vc {
namespace {

using test::WaitUntil;

class CountingTarget final : public INotifyTarget {
public:
    void PostNotification(uint32_t wParam, uint32_t) override {
        (wParam == 1 ? ends : progress).fetch_add(1);
    }
    std::atomic<int> ends{0}, progress{0};
};

class EndToEnd : public ::testing::Test {
protected:
    void Connect(sim::SimOptions options = {}) {
        simulator = std::make_unique<sim::BoardSimulator>(options);
        ASSERT_TRUE(simulator->Start());
        link.SetViewWindow(&target);
        link.AtStop([this] { simulator->Stop(); });
        ASSERT_EQ(link.Open(simulator->DevicePath()), 0);
        link.Start(false);
    }
    void TearDown() override {
        link.Stop();
        ResetPlatform();
    }
    void SelectChannels(std::initializer_list<int> positions) {
        for (int i = 0; i < kPlanChannels; ++i)
            SetChannelSelected(i, false);
        for (int p : positions)
            SetChannelSelected(p, true);
    }

    CBoard board;
    CCom com;
    CBoardLink link{com, board};
    CountingTarget target;
    std::unique_ptr<sim::BoardSimulator> simulator;
};

TEST_F(EndToEnd, StartUpExchangeAndAThreeChannelScan) {
    Connect();
    board.RequestFirmwareVersion();
    ASSERT_TRUE(WaitUntil([&] {
        auto cmds = simulator->Commands();
        return cmds.size() >= 4;
    }));
    EXPECT_EQ(board.FirmwareVersion(), "1.02");
    EXPECT_EQ(board.SerialNumber(), "VS200731");
    auto cmds = simulator->Commands();
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_EQ(cmds[0].type, CMD_FIRMWARE);
    EXPECT_EQ(cmds[1].type, CMD_SERIAL);
    EXPECT_EQ(cmds[2].type, CMD_BOARD_TABLE);
    EXPECT_EQ(cmds[3].type, CMD_BYTE);
    EXPECT_EQ(cmds[3].data, std::vector<uint8_t>{3});

    SelectChannels({0, 5, 10}); // channels 1, 6, 11
    // Under the sample office's channel 6 access point.
    for (const auto& ap : sim::sample::AccessPoints())
        if (ap.channel == 6)
            simulator->SetPosition(ap.x, ap.y);
    board.SendScanList();
    ASSERT_TRUE(WaitUntil([&] { return target.ends.load() == 1; }));
    EXPECT_EQ(board.scanActive.load(), 0);
    EXPECT_EQ(board.reportsPerChannel.load(), 500);
    EXPECT_EQ(board.reportCount.load(), 1500);
    EXPECT_EQ(target.progress.load(), 150);
    for (int slot = 0; slot < 3; ++slot) {
        for (int j : {0, 250, 499}) {
            auto r = test::StoredReport(board, slot, j);
            EXPECT_EQ(GetLeU16(r.data()), j);
            EXPECT_EQ(GetLeU32(r.data() + 2), board.scanChannels[size_t(slot)].load());
        }
        EXPECT_GT(board.slotMaxTotalPower[size_t(slot)].load(), kPowerFloor);
    }
    // Standing next to the channel 6 access point, channel 6 is the strongest.
    EXPECT_GT(board.slotMaxTotalPower[1].load(), board.slotMaxTotalPower[2].load());
    EXPECT_EQ(board.maxTotalPower.load(), board.slotMaxTotalPower[1].load());
}

TEST_F(EndToEnd, BadChecksAndNoiseLoseOnlyTheirOwnPackets) {
    sim::SimOptions options;
    options.seed = 7;
    options.faults.badCheckRate = 0.05;
    options.faults.noiseRate = 0.2;
    Connect(options);
    SelectChannels({0});
    // The end announcement itself may be spoilt; the surveyor then taps again, and
    // the next scan's end is seen.
    for (int attempt = 0; attempt < 5 && target.ends.load() == 0; ++attempt) {
        board.SendScanList();
        WaitUntil([&] { return target.ends.load() > 0; }, std::chrono::seconds(3));
    }
    ASSERT_GE(target.ends.load(), 1);
    EXPECT_LT(board.reportCount.load(), 1000);
    EXPECT_GT(board.reportCount.load(), 800);
}

TEST_F(EndToEnd, LostScanEndKeepsTheScanActiveUntilTheNextEnd) {
    sim::SimOptions options;
    options.faults.loseNextScanEnd = true;
    Connect(options);
    SelectChannels({0, 1});
    board.SendScanList();
    ASSERT_TRUE(WaitUntil([&] { return board.reportCount.load() == 1500; }));
    EXPECT_EQ(board.scanActive.load(), 1);
    EXPECT_EQ(target.ends.load(), 0);
    board.SendScanList();
    ASSERT_TRUE(WaitUntil([&] { return target.ends.load() == 1; }));
    EXPECT_EQ(board.scanActive.load(), 0);
}

// The usual field accident: the adapter is pulled mid-scan and plugged in again, and
// comes back under its by-id name. Here the board is a simulated one behind a symlink;
// pulling it closes its pseudo-terminal and removes the link, plugging it in opens a new
// one behind a new link of the same name.
TEST_F(EndToEnd, ABoardPulledMidScanIsReopenedAndGreetedWhenItComesBack) {
    char dirTemplate[] = "/tmp/vc-replug-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string byId = std::string(dirTemplate) + "/usb-board-if00";
    sim::SimOptions paced;
    paced.paced = true; // a scan long enough to pull the board in the middle of it
    simulator = std::make_unique<sim::BoardSimulator>(paced);
    ASSERT_TRUE(simulator->Start());
    ASSERT_EQ(symlink(simulator->DevicePath().c_str(), byId.c_str()), 0);
    com.SetReconnectTiming({std::chrono::milliseconds(20), std::chrono::milliseconds(50)});
    link.SetViewWindow(&target);
    link.AtStop([this] { simulator->Stop(); });
    ASSERT_EQ(link.Open(byId), 0);
    link.Start();
    // The exchange ends with command 3; a command queued before would replace it.
    ASSERT_TRUE(WaitUntil([&] { return simulator->Commands().size() == 4; }));
    EXPECT_TRUE(link.Status().BoardAnswers());

    SelectChannels({0, 5, 10});
    board.SendScanList();
    ASSERT_TRUE(WaitUntil([&] { return board.reportCount.load() >= 100; }));
    simulator->Stop();
    ASSERT_EQ(unlink(byId.c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kLost; }));
    const LinkStatus lost = link.Status();
    EXPECT_EQ(lost.losses, 1u);
    EXPECT_TRUE(IsDeviceGone(lost.error)) << DescribeError(lost.error);
    EXPECT_EQ(lost.port, byId);
    EXPECT_EQ(target.ends.load(), 0); // the interrupted scan never ended

    // Back, on another pseudo-terminal behind the same name: the link opens it again by
    // itself and runs the start-up exchange with the new board.
    sim::SimOptions other;
    other.serial = "VS300001";
    simulator = std::make_unique<sim::BoardSimulator>(other);
    ASSERT_TRUE(simulator->Start());
    ASSERT_EQ(symlink(simulator->DevicePath().c_str(), byId.c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] { return simulator->Commands().size() == 4; }));
    EXPECT_EQ(board.SerialNumber(), "VS300001");
    const LinkStatus back = link.Status();
    EXPECT_TRUE(back.BoardAnswers());
    EXPECT_EQ(back.opens, 2u);
    EXPECT_EQ(simulator->Commands()[0].type, CMD_FIRMWARE);

    // And carries on: the next scan ends and is complete.
    SelectChannels({0});
    board.SendScanList();
    ASSERT_TRUE(WaitUntil([&] { return target.ends.load() == 1; }));
    EXPECT_EQ(board.reportCount.load(), 1000);
    link.Stop();
    unlink(byId.c_str());
    rmdir(dirTemplate);
}

} // namespace
} // namespace vc
