#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "link/parser.h"
#include "platform/bytes.h"
#include "support/recording_sink.h"
#include "support/stored_report.h"

namespace vc {
namespace {

using Bytes = std::vector<uint8_t>;

using test::RecordingSink;

class RecordingTarget final : public INotifyTarget {
public:
    void PostNotification(uint32_t wParam, uint32_t lParam) override {
        posted.push_back(wParam);
        scans.push_back(lParam);
    }
    std::vector<uint32_t> posted;
    std::vector<uint32_t> scans; // lParam: the number of scans started so far
};

// A board packet as it reaches the dispatch: payload with a check byte that zeroes
// the XOR of type and payload (or spoils it on request).
Bytes WithCheck(uint8_t type, Bytes body, bool spoil = false) {
    body.push_back(uint8_t(PacketCheck(type, body.data(), body.size()) ^ (spoil ? 0x40 : 0)));
    return body;
}

Bytes ReportBytes(uint16_t index, int16_t total, std::initializer_list<int16_t> ranges = {}) {
    vc::Report r;
    r.index = index;
    std::copy(ranges.begin(), ranges.end(), r.rangePower.begin());
    r.totalPower = total;
    const ReportRecord bytes = r.Encode();
    return Bytes(bytes.begin(), bytes.end());
}

Bytes Code(uint32_t code) {
    Bytes b(4);
    PutLe32(b.data(), code);
    return b;
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        board.SetFrameSink(&sink);
        board.SetViewWindow(&target);
    }
    void Packet(uint8_t type, const Bytes& body, bool spoil = false) {
        Bytes p = WithCheck(type, body, spoil);
        board.HandlePacket(type, p.data(), uint32_t(p.size()));
    }
    // Feeds raw wire bytes through a framer into the dispatch, as the I/O thread does.
    void Wire(const Bytes& wire) {
        parser.Feed(wire, [this](uint8_t type, const uint8_t* payload, uint32_t length) {
            board.HandlePacket(type, payload, length);
        });
    }
    CBoard board;
    CParser parser;
    RecordingSink sink;
    RecordingTarget target;
};

TEST_F(Dispatch, StartValues) {
    EXPECT_EQ(board.FirmwareVersion(), "0.00");
    EXPECT_EQ(board.SerialNumber(), "XXXXXX");
    EXPECT_EQ(board.reportsPerChannel.load(), 200);
    EXPECT_EQ(board.scanChannelCount.load(), 5);
    EXPECT_EQ(board.scanChannels[0].load(), 48200u);
    EXPECT_EQ(board.scanChannels[4].load(), 49800u);
}

TEST_F(Dispatch, FailedCheckChangesNothingWhateverTheType) {
    for (uint8_t type : {1, 2, 8, 11, 12, 13}) {
        SCOPED_TRACE(int(type));
        Packet(type, type == 11 ? ReportBytes(0, -100) : Bytes{0x31, 0x32, 0x33, 0x34},
               /*spoil=*/true);
    }
    EXPECT_EQ(board.FirmwareVersion(), "0.00");
    EXPECT_EQ(board.SerialNumber(), "XXXXXX");
    EXPECT_EQ(board.scanActive.load(), 0);
    EXPECT_EQ(board.reportCount.load(), 0);
    EXPECT_EQ(board.currentChannel.load(), 0);
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_TRUE(target.posted.empty());
    // An empty payload cannot pass: its check is the type itself.
    board.HandlePacket(13, nullptr, 0);
    EXPECT_EQ(board.scanActive.load(), 0);
}

TEST_F(Dispatch, StartUpExchangeFromWireExamples) {
    Wire({0x11, 0x12, 0x01, 0x31, 0x2E, 0x30, 0x32, 0x00, 0x1C, 0x11, 0x13});
    EXPECT_EQ(board.FirmwareVersion(), "1.02");
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], (Bytes{0x11, 0x12, 0x02, 0x00, 0x11, 0x13}));

    Packet(2, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'});
    EXPECT_EQ(board.SerialNumber(), "ABCDEFGH");
    EXPECT_EQ(sink.frames.back(), (Bytes{0x11, 0x12, 0x08, 0x00, 0x11, 0x13}));

    Packet(8, {1, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(sink.frames.back(), (Bytes{0x11, 0x12, 0x03, 0x03, 0x00, 0x11, 0x13}));
}

TEST_F(Dispatch, TextsWithoutTheirOwnZeroTakeTheCheckByteAndAreCut) {
    Packet(1, {'2', '.', '5'}); // check byte = 1^'2'^'.'^'5'
    std::string fw = board.FirmwareVersion();
    ASSERT_EQ(fw.size(), 4u);
    EXPECT_EQ(fw.substr(0, 3), "2.5");
    EXPECT_EQ(uint8_t(fw[3]), uint8_t(1 ^ '2' ^ '.' ^ '5'));

    Packet(1, Bytes(60, 'v'));
    EXPECT_EQ(board.FirmwareVersion(), std::string(31, 'v'));

    Packet(2, {'S', 'N', '1', 0});
    EXPECT_EQ(board.SerialNumber(), "SN1");
}

TEST_F(Dispatch, ScanCycleFromWireExamples) {
    Wire({0x11, 0x12, 0x0D, 0x0D, 0x11, 0x13});
    EXPECT_EQ(board.scanActive.load(), 1);
    EXPECT_EQ(board.maxTotalPower.load(), kPowerFloor);
    EXPECT_EQ(board.slotMaxTotalPower[31].load(), kPowerFloor);
    Wire({0x11, 0x12, 0x0C, 0x70, 0xBC, 0x00, 0x00, 0xC0, 0x11, 0x13});
    EXPECT_EQ(board.currentChannel.load(), 48240);
    Wire({0x11, 0x12, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x11, 0x13});
    EXPECT_EQ(target.posted, std::vector<uint32_t>{1});
    EXPECT_EQ(board.scanActive.load(), 0);
    EXPECT_EQ(board.currentChannel.load(), 0);
    // The end announcement posts even when no scan is running.
    Packet(12, Code(0));
    EXPECT_EQ(target.posted, (std::vector<uint32_t>{1, 1}));
    // Each notification names the scan it belongs to by the count of scan starts.
    Packet(13, {});
    Packet(12, Code(0));
    EXPECT_EQ(target.scans, (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(board.scanStarts.load(), 2u);
}

TEST_F(Dispatch, ProgressIsPostedEveryTenthReport) {
    Packet(13, {});
    for (uint16_t i = 0; i < 9; ++i)
        Packet(11, ReportBytes(i, -500));
    EXPECT_TRUE(target.posted.empty());
    Packet(11, ReportBytes(9, -500));
    EXPECT_EQ(target.posted, std::vector<uint32_t>{0});
    for (uint16_t i = 10; i < 25; ++i)
        Packet(11, ReportBytes(i, -500));
    EXPECT_EQ(target.posted, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(board.reportCount.load(), 25);
}

TEST_F(Dispatch, ReportsFillSlotsAndMaxima) {
    Packet(13, {});
    // Current channel 49240 is the third code of a scan list 48240, 48740, 49240.
    board.scanChannels[0] = 48240;
    board.scanChannels[1] = 48740;
    board.scanChannels[2] = 49240;
    Packet(12, Code(49240));
    Packet(11, ReportBytes(7, -1000, {0, -900, 0, -1200, 0}));
    EXPECT_EQ(vc::Report::Decode(test::StoredReport(board, 2, 7)).totalPower, -1000);
    EXPECT_EQ(board.maxTotalPower.load(), -1000);
    EXPECT_EQ(board.slotMaxTotalPower[2].load(), -1000);
    EXPECT_EQ(board.lastRangePower.load(), -900);
    EXPECT_EQ(board.slotMaxRangePower[2].load(), -900);
    // Equal values leave maxima alone; all-zero ranges give -2000 and change nothing.
    Packet(11, ReportBytes(8, -1000));
    EXPECT_EQ(board.lastRangePower.load(), kPowerFloor);
    EXPECT_EQ(board.slotMaxRangePower[2].load(), -900);
    EXPECT_EQ(board.lastTotalPower.load(), -1000);
    // A channel that matches no scan-list entry files into slot 31.
    Packet(12, Code(12345));
    Packet(11, ReportBytes(3, -300));
    EXPECT_EQ(board.slotMaxTotalPower[31].load(), -300);
    EXPECT_EQ(vc::Report::Decode(test::StoredReport(board, 31, 3)).totalPower, -300);
    EXPECT_EQ(board.maxTotalPower.load(), -300);
}

TEST_F(Dispatch, ReportIndexBeyondTheTableIsDroppedWhole) {
    Packet(13, {});
    Packet(12, Code(48200));
    Packet(11, ReportBytes(999, -700));
    Packet(11, ReportBytes(1000, -10));
    Packet(11, ReportBytes(65535, -10));
    EXPECT_EQ(board.reportCount.load(), 1);
    EXPECT_EQ(board.maxTotalPower.load(), -700);
    EXPECT_EQ(board.droppedReports.load(), 2u);
}

TEST_F(Dispatch, ShortReportReadsZerosForMissingBytes) {
    Packet(13, {});
    Packet(12, Code(48200));
    Packet(11, {5, 0}); // index 5, nothing else: total power 0
    EXPECT_EQ(board.reportCount.load(), 1);
    EXPECT_EQ(board.maxTotalPower.load(), 0);
}

TEST_F(Dispatch, UnregisteredTargetIsNeverCalled) {
    board.SetViewWindow(nullptr);
    Packet(12, Code(0));
    EXPECT_TRUE(target.posted.empty());
}

TEST(ChannelPlan, CodesAndChannelNumbers) {
    EXPECT_EQ(CBoard::ChannelFromCode(48240), 1);
    EXPECT_EQ(CBoard::ChannelFromCode(49680), 14);
    EXPECT_EQ(CBoard::ChannelFromCode(103600), 36);
    EXPECT_EQ(CBoard::ChannelFromCode(116100), 161);
    EXPECT_EQ(CBoard::ChannelFromCode(48200), 0);
    EXPECT_EQ(CBoard::ChannelFromCode(0), 0);
    for (int i = 0; i < kPlanChannels; ++i) {
        // Code = MHz x 20; channel n of 2.4 GHz (n < 14) is 2407 + 5n MHz.
        uint16_t n = kChannelPlanNumbers[size_t(i)];
        uint32_t mhz = n == 14 ? 2484 : (n <= 13 ? 2407 + 5 * n : 5000 + 5 * n);
        EXPECT_EQ(kChannelPlanCodes[size_t(i)], mhz * 20) << "channel " << n;
        EXPECT_DOUBLE_EQ(ChannelMhz(kChannelPlanCodes[size_t(i)]), double(mhz)) << "channel " << n;
        EXPECT_EQ(CBoard::PlanPositionOf(n), i) << "channel " << n;
    }
    for (long notInPlan : {0L, 15L, 35L, 165L, -1L, 65536L + 1})
        EXPECT_EQ(CBoard::PlanPositionOf(notInPlan), -1) << notInPlan;
}

// Powers are shown as whole dBm truncated toward zero, whoever shows them.
TEST(ReportPowers, WholeAndExactDbm) {
    const struct {
        int sixteenths, whole;
        double exact;
    } cases[] = {
        {-481, -30, -30.0625}, {-480, -30, -30.0},          {-1000, -62, -62.5},
        {-15, 0, -0.9375},     {kPowerFloor, -125, -125.0}, {17, 1, 1.0625},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WholeDbm(c.sixteenths), c.whole) << c.sixteenths;
        EXPECT_EQ(ExactDbm(c.sixteenths), c.exact) << c.sixteenths;
    }
}

TEST(SnapshotScan, CopiesTheListedSlots) {
    CBoard board;
    board.scanChannelCount = 2;
    board.reportsPerChannel = 3;
    board.scanChannels[0] = 48240;
    board.scanChannels[1] = 48740;
    Bytes p = WithCheck(13, {});
    board.HandlePacket(13, p.data(), uint32_t(p.size()));
    for (uint32_t code : {48240u, 48740u}) {
        Bytes c = WithCheck(12, Code(code));
        board.HandlePacket(12, c.data(), uint32_t(c.size()));
        for (uint16_t j = 0; j < 3; ++j) {
            Bytes r = WithCheck(11, ReportBytes(j, int16_t(-100 * (j + 1) - int16_t(code % 7))));
            board.HandlePacket(11, r.data(), uint32_t(r.size()));
        }
    }
    ScanSnapshot s;
    board.SnapshotScan(s);
    ASSERT_EQ(s.reports.size(), 6u);
    EXPECT_EQ(s.maxTotalPower, -100 - int16_t(48240 % 7));
    // Slot 1, report 1, as the board sent it.
    const Bytes sent = ReportBytes(1, int16_t(-200 - int16_t(48740 % 7)));
    EXPECT_EQ(Bytes(s.reports[4].begin(), s.reports[4].end()), sent);
}

// The watchdog only asks; the dispatch's own thread ends the scan on its next turn, and
// not when a packet has come since the request: the board is then still scanning, and
// an idle flag would let the board poll send its command into the scan.
TEST_F(Dispatch, AnAbandonedScanIsEndedOnTheDispatchThreadUnlessTheBoardSpokeSince) {
    Packet(PKT_SCAN_START, {});
    Packet(PKT_CHANNEL, Code(48240));
    board.AbandonScan();
    EXPECT_EQ(board.scanActive.load(), 1);
    Packet(PKT_SCAN_START, {}); // what the watchdog took for silence was a pause
    board.Tick();
    EXPECT_EQ(board.scanActive.load(), 1);

    board.AbandonScan();
    board.Tick();
    EXPECT_EQ(board.scanActive.load(), 0);
    EXPECT_EQ(target.posted, std::vector<uint32_t>{0}) << "a repaint, and no end to log";
    board.Tick(); // one request, one end
    EXPECT_EQ(target.posted.size(), 1u);
}

} // namespace
} // namespace vc
