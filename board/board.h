// CBoard: the program's picture of the measurement board and the dispatch of its
// packets. One instance lives for the whole run (TheBoard()); tests build their own.
//
// Threads: HandlePacket runs on the I/O thread only. The user-interface thread reads
// fields when painting, rewrites the scan list in SendScanList and sends commands.
// Scalars are atomics, so every single read is well defined; the report table, the
// texts, the notification target and the scan kept at its end are guarded by one short
// lock that the I/O thread holds only while it copies a 33-byte record, a text or, once
// a scan, that scan's records. Nobody holds it across a repaint or a file write:
// readers copy what they need (SnapshotScan, TakeFinishedScan) and let go.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "board/report.h"
#include "link/frame.h"
#include "platform/platform.h"

namespace vc {

constexpr int kSlotCount = 32;
constexpr int kReportsPerSlot = 1000;
constexpr int kPlanChannels = 26;

// Packet types from the board and command types to it.
enum BoardPacket : uint8_t {
    PKT_FIRMWARE = 1,
    PKT_SERIAL = 2,
    PKT_BOARD_TABLE = 8,
    PKT_REPORT = 11,
    PKT_CHANNEL = 12,
    PKT_SCAN_START = 13,
};
enum BoardCommand : uint8_t {
    CMD_FIRMWARE = 1,
    CMD_SERIAL = 2,
    CMD_BYTE = 3,
    CMD_BOARD_TABLE = 8,
    CMD_SCAN_LIST = 13,
};

// The channel plan: position i (0..25) -> code (MHz x 20) and channel number.
extern const std::array<uint32_t, kPlanChannels> kChannelPlanCodes;
extern const std::array<uint16_t, kPlanChannels> kChannelPlanNumbers;

// A channel code's centre frequency in MHz.
constexpr double ChannelMhz(int64_t code) {
    return double(code) * 0.05;
}

// What a finished scan needs for logging, copied out under the lock in one go.
struct ScanSnapshot {
    // The scan command (counted in scanCommands) whose scan this is; 0 when the scan
    // answered no command this program knows of.
    uint32_t command = 0;
    uint16_t reportsPerChannel = 0;
    uint8_t scanChannelCount = 0;
    std::array<uint32_t, kSlotCount> scanChannels{};
    int16_t maxTotalPower = kPowerFloor;
    // reports[slot * reportsPerChannel + index], slots 0..scanChannelCount-1.
    std::vector<ReportRecord> reports;
};

class CBoard {
public:
    CBoard();
    CBoard(const CBoard&) = delete;
    CBoard& operator=(const CBoard&) = delete;

    // Where commands go (the serial link). Without a sink, commands are dropped.
    void SetFrameSink(IFrameSink* sink) { sink_.store(sink); }

    // The packet dispatch; called by the I/O thread for each completed frame.
    void HandlePacket(uint8_t type, const uint8_t* payload, uint32_t length);

    // Registers (or, with nullptr, unregisters) the scan notification target. After
    // SetViewWindow returns, the previous target is never called again.
    void SetViewWindow(INotifyTarget* target);

    std::string FirmwareVersion() const;
    std::string SerialNumber() const;
    // The same once the board has sent them, empty before: the two above start with
    // placeholders for the screens, which must not be taken for a board's answer.
    std::string AnsweredFirmwareVersion() const;
    std::string AnsweredSerialNumber() const;
    // Whether it has sent either.
    bool IdentityAnswered() const;

    // Commands. Each returns what the link's send returns (-1 without a sink).
    int RequestFirmwareVersion();
    int RequestSerialNumber();
    int RequestBoardTable();
    int SendByteCommand(uint8_t argument);
    // Builds command 13 from the stored channel selection and sends it (board/scanlist.cpp).
    int SendScanList();

    static uint16_t ChannelFromCode(uint32_t code);
    // The channel plan's position (0..25) of a channel number, -1 when it has none.
    static int PlanPositionOf(long channel);
    // First slot whose scan-list code equals code; 31 when none does.
    int SlotOf(uint32_t code) const;

    // Copies the scan-list fields, the maximum and the reports of every listed slot.
    void SnapshotScan(ScanSnapshot& out) const;
    // The last scan that ended after answering a scan command, as it stood at its end
    // (its own list and records, whatever the board has done since). False, leaving out
    // alone, unless that scan answered command number `command`.
    bool TakeFinishedScan(uint32_t command, ScanSnapshot& out) const;

    // Gives up the scan in progress and every scan command sent so far (a board that
    // has gone silent or away). Any thread may ask; the I/O thread, which owns the scan
    // state, carries it out in Tick: the scan ends there (without a notification)
    // unless a packet has come from the board since the request, which means the board
    // is still scanning and will end the scan itself.
    void AbandonScan();
    // The I/O thread's turn between packets (also while the port is lost).
    void Tick();

    // Fields, named as the rest of the system knows them. Only the dispatch writes the
    // report table and the maxima; SendScanList writes the scan-list fields.
    std::atomic<uint16_t> reportCount{0};
    std::atomic<int16_t> lastTotalPower{0};
    std::atomic<int16_t> maxTotalPower{0};
    std::atomic<int16_t> lastRangePower{0};
    std::atomic<uint16_t> reportsPerChannel{200};
    std::atomic<uint8_t> scanChannelCount{5};
    std::array<std::atomic<uint32_t>, kSlotCount> scanChannels{};
    std::array<std::atomic<int16_t>, kSlotCount> slotMaxTotalPower{};
    std::array<std::atomic<int16_t>, kSlotCount> slotMaxRangePower{};
    std::atomic<int32_t> currentChannel{0};
    std::atomic<uint8_t> scanActive{0};
    // Scans the board has started (packet 13) since the program began. Every scan
    // notification carries it as its lParam.
    std::atomic<uint32_t> scanStarts{0};
    // Scan commands sent since the program began (SendScanList, user-interface thread).
    // The board answers each with one scan, in order: the I/O thread pairs every scan
    // start with the oldest command not yet answered, so the scan of the latest tap is
    // known also when a scan still runs, or has not started yet, when the user taps again.
    std::atomic<uint32_t> scanCommands{0};

    // Reports dropped because their index had no place in the table (1000 or more).
    std::atomic<uint32_t> droppedReports{0};

private:
    // A scan list as command 13 carried it.
    struct ScanList {
        uint32_t command = 0;
        uint16_t reportsPerChannel = 0;
        uint8_t count = 0;
        std::array<uint32_t, kSlotCount> channels{};
    };
    void StoreReport(const ReportRecord& record);
    void StartScan();
    void FinishScan();
    void Notify(uint32_t wParam);
    int Command(uint8_t type, const uint8_t* data, size_t length);

    mutable std::mutex lock_;
    char serialNumber_[32];
    char firmwareVersion_[32];
    bool serialAnswered_ = false;
    bool firmwareAnswered_ = false;
    std::vector<ReportRecord> reports_; // kSlotCount x kReportsPerSlot, allocated once
    INotifyTarget* viewWindow_ = nullptr;
    std::atomic<IFrameSink*> sink_{nullptr};
    std::atomic<bool> busy_{false};

    ScanList sentList_; // the last scan command sent (lock_)
    // The I/O thread's own: commands answered so far, and the running scan's command
    // (0: none of ours) and list.
    uint32_t answered_ = 0;
    uint32_t runningCommand_ = 0;
    ScanList runningList_;
    // The last finished scan of one of our commands (lock_): its list, maximum and the
    // reports of its slots (slot-major, kReportsPerSlot apart), allocated once.
    ScanList finishedList_;
    int16_t finishedMax_ = kPowerFloor;
    std::vector<ReportRecord> finished_;
    // Packets dispatched (good check), and a pending abandon request: the commands sent
    // and the packets seen when it was made.
    std::atomic<uint32_t> packets_{0};
    std::atomic<uint64_t> abandonRequest_{0};
    std::atomic<bool> abandonPending_{false};
};

// The program's one board state.
CBoard& TheBoard();

// The stored channel selection (settings section "ZelVellacornCollector", entries
// "ScanList0".."ScanList25"), and the reports-per-channel rule.
bool IsChannelSelected(int position);
void SetChannelSelected(int position, bool selected);
uint16_t ReportsPerChannelFor(int selectedCount);

} // namespace vc
