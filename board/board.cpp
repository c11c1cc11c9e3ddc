#include "board/board.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace vc {

const std::array<uint32_t, kPlanChannels> kChannelPlanCodes = {
    48240,  48340,  48440,  48540,  48640,  48740,  48840,  48940,  49040,
    49140,  49240,  49340,  49440,  49680,  103600, 104000, 104400, 104800,
    105200, 105600, 106000, 106400, 114900, 115300, 115700, 116100,
};
const std::array<uint16_t, kPlanChannels> kChannelPlanNumbers = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  12,  13,
    14, 36, 40, 44, 48, 52, 56, 60, 64, 149, 153, 157, 161,
};

namespace {
// Copies a text payload the way the board's texts are read: up to the first zero byte
// or maxChars characters. Bytes past the payload count as zero, as they are in the
// framer's buffer, so a text without a zero of its own ends at the payload's end
// (and takes the check byte along as its last character).
void CopyText(char* dst, const uint8_t* payload, uint32_t length, size_t maxChars) {
    size_t n = 0;
    while (n < maxChars && n < length && payload[n] != 0) {
        dst[n] = char(payload[n]);
        ++n;
    }
    dst[n] = '\0';
}
} // namespace

CBoard::CBoard()
    : reports_(size_t(kSlotCount) * kReportsPerSlot),
      finished_(size_t(kSlotCount) * kReportsPerSlot) {
    std::strcpy(serialNumber_, "XXXXXX");
    std::strcpy(firmwareVersion_, "0.00");
    std::memset(serialNumber_ + 7, 0, sizeof serialNumber_ - 7);
    std::memset(firmwareVersion_ + 5, 0, sizeof firmwareVersion_ - 5);
    static constexpr uint32_t kInitialScan[] = {48200, 48600, 49000, 49400, 49800};
    for (size_t i = 0; i < std::size(kInitialScan); ++i)
        scanChannels[i].store(kInitialScan[i], std::memory_order_relaxed);
}

CBoard& TheBoard() {
    static CBoard board;
    return board;
}

void CBoard::SetViewWindow(INotifyTarget* target) {
    std::lock_guard guard(lock_);
    viewWindow_ = target;
}

void CBoard::Notify(uint32_t wParam) {
    // Posting under the lock is what lets SetViewWindow(nullptr) promise that the old
    // target is never called afterwards. Targets only queue the event, so this never
    // waits on the user interface.
    std::lock_guard guard(lock_);
    if (viewWindow_)
        viewWindow_->PostNotification(wParam, scanStarts.load());
}

// The fields are always terminated within their size (CopyText stops one short).
std::string CBoard::FirmwareVersion() const {
    std::lock_guard guard(lock_);
    return std::string(firmwareVersion_);
}

std::string CBoard::SerialNumber() const {
    std::lock_guard guard(lock_);
    return std::string(serialNumber_);
}

std::string CBoard::AnsweredFirmwareVersion() const {
    std::lock_guard guard(lock_);
    return firmwareAnswered_ ? std::string(firmwareVersion_) : std::string();
}

bool CBoard::IdentityAnswered() const {
    std::lock_guard guard(lock_);
    return firmwareAnswered_ || serialAnswered_;
}

std::string CBoard::AnsweredSerialNumber() const {
    std::lock_guard guard(lock_);
    return serialAnswered_ ? std::string(serialNumber_) : std::string();
}

int CBoard::Command(uint8_t type, const uint8_t* data, size_t length) {
    IFrameSink* sink = sink_.load();
    if (!sink)
        return -1;
    const bool counted = type == CMD_SCAN_LIST && length >= 3;
    ScanList previous;
    if (counted) {
        // Counted and kept before the frame goes out, so that no answer can come first.
        // The list is the command's own: a later tap without channels rewrites the
        // fields, not what this command asked for.
        std::lock_guard guard(lock_);
        ScanList list;
        list.command = scanCommands.load() + 1;
        list.reportsPerChannel = GetLeU16(data);
        list.count = uint8_t(std::min<size_t>({data[2], (length - 3) / 4, size_t(kSlotCount)}));
        for (size_t i = 0; i < list.count; ++i)
            list.channels[i] = GetLeU32(data + 3 + 4 * i);
        previous = sentList_;
        sentList_ = list;
        scanCommands.store(list.command);
    }
    const int sent = EncodeFrame(*sink, type, data, length);
    if (sent < 0 && counted) {
        // Refused by the link: the board never sees this command, so it must not wait
        // for an answer that cannot come (each later scan would go to the wrong tap).
        std::lock_guard guard(lock_);
        uint32_t expected = sentList_.command;
        if (scanCommands.compare_exchange_strong(expected, expected - 1))
            sentList_ = previous;
    }
    return sent;
}

int CBoard::RequestFirmwareVersion() {
    return Command(CMD_FIRMWARE, nullptr, 0);
}
int CBoard::RequestSerialNumber() {
    return Command(CMD_SERIAL, nullptr, 0);
}
int CBoard::RequestBoardTable() {
    return Command(CMD_BOARD_TABLE, nullptr, 0);
}
int CBoard::SendByteCommand(uint8_t argument) {
    return Command(CMD_BYTE, &argument, 1);
}

uint16_t CBoard::ChannelFromCode(uint32_t code) {
    for (int i = 0; i < kPlanChannels; ++i) {
        if (kChannelPlanCodes[size_t(i)] == code)
            return kChannelPlanNumbers[size_t(i)];
    }
    return 0;
}

int CBoard::PlanPositionOf(long channel) {
    for (int i = 0; i < kPlanChannels; ++i) {
        if (kChannelPlanNumbers[size_t(i)] == channel)
            return i;
    }
    return -1;
}

int CBoard::SlotOf(uint32_t code) const {
    // All 32 positions are searched: those past the current count keep the codes of
    // an earlier, longer list, and a report for such a channel still lands there.
    for (int i = 0; i < kSlotCount; ++i) {
        if (scanChannels[size_t(i)].load(std::memory_order_relaxed) == code)
            return i;
    }
    return kSlotCount - 1;
}

void CBoard::HandlePacket(uint8_t type, const uint8_t* payload, uint32_t length) {
    // Re-entry guard, not a lock between threads: only the I/O thread dispatches.
    if (busy_.exchange(true))
        return;
    struct Free {
        std::atomic<bool>& flag;
        ~Free() { flag.store(false); }
    } free{busy_};

    if (PacketCheck(type, payload, length) != 0)
        return;
    packets_.fetch_add(1);

    // Short packets read zeros where bytes are missing, as the framer's buffer does.
    auto byteAt = [&](uint32_t i) -> uint8_t { return i < length ? payload[i] : 0; };

    switch (type) {
    case PKT_FIRMWARE: {
        {
            std::lock_guard guard(lock_);
            CopyText(firmwareVersion_, payload, length, sizeof firmwareVersion_ - 1);
            firmwareAnswered_ = true;
        }
        RequestSerialNumber();
        break;
    }
    case PKT_SERIAL: {
        {
            std::lock_guard guard(lock_);
            std::memset(serialNumber_, 0, sizeof serialNumber_);
            CopyText(serialNumber_, payload, length, 8);
            serialAnswered_ = true;
        }
        RequestBoardTable();
        break;
    }
    case PKT_BOARD_TABLE:
        SendByteCommand(3);
        break;
    case PKT_REPORT: {
        const ReportRecord record = vc::Report::FromPayload(payload, length);
        if (vc::Report::Decode(record).index >= kReportsPerSlot) {
            // No place in the table for this index: the report is dropped whole (not
            // stored, not counted, not in the maxima) so it cannot skew the progress
            // or a logged maximum with a reading that the survey file will not hold.
            droppedReports.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        StoreReport(record);
        uint16_t count = uint16_t(reportCount.load(std::memory_order_relaxed) + 1);
        reportCount.store(count);
        if (count % 10 == 0)
            Notify(0);
        break;
    }
    case PKT_CHANNEL: {
        uint8_t code[4] = {byteAt(0), byteAt(1), byteAt(2), byteAt(3)};
        int32_t channel = GetLeI32(code);
        currentChannel.store(channel);
        if (channel == 0) {
            // Kept before the notification, so the view finds the scan it announces.
            if (scanActive.load() && runningCommand_ != 0)
                FinishScan();
            runningCommand_ = 0;
            Notify(1);
            scanActive.store(0);
        }
        break;
    }
    case PKT_SCAN_START:
        StartScan();
        scanStarts.fetch_add(1);
        scanActive.store(1);
        maxTotalPower.store(kPowerFloor);
        reportCount.store(0);
        for (int i = 0; i < kSlotCount; ++i) {
            slotMaxTotalPower[size_t(i)].store(kPowerFloor);
            slotMaxRangePower[size_t(i)].store(kPowerFloor);
        }
        break;
    default:
        break;
    }
}

void CBoard::StoreReport(const ReportRecord& record) {
    const vc::Report report = vc::Report::Decode(record);
    int slot = SlotOf(uint32_t(currentChannel.load()));
    {
        std::lock_guard guard(lock_);
        reports_[size_t(slot) * kReportsPerSlot + report.index] = record;
    }
    int16_t total = report.totalPower;
    lastTotalPower.store(total);
    if (total > slotMaxTotalPower[size_t(slot)].load())
        slotMaxTotalPower[size_t(slot)].store(total);

    int16_t range = report.StrongestRangePower();
    lastRangePower.store(range);
    if (range > slotMaxRangePower[size_t(slot)].load())
        slotMaxRangePower[size_t(slot)].store(range);
    if (total > maxTotalPower.load())
        maxTotalPower.store(total);
}

void CBoard::StartScan() {
    // The board answers commands in the order they reach it, one scan each. A start
    // with no command outstanding (the board's own, or a command already given up)
    // belongs to no tap.
    const uint32_t sent = scanCommands.load();
    runningCommand_ = int32_t(sent - answered_) > 0 ? ++answered_ : 0;
    if (runningCommand_ == 0)
        return;
    std::lock_guard guard(lock_);
    if (sentList_.command == runningCommand_)
        runningList_ = sentList_;
    else
        runningCommand_ = 0; // a newer command has gone out: no tap waits for this scan
}

void CBoard::FinishScan() {
    // At most 32 x 1000 records, into a table allocated once: the dispatch allocates
    // nothing, and the next scan, which may follow at once, cannot mix into this one.
    std::lock_guard guard(lock_);
    finishedList_ = runningList_;
    finishedMax_ = maxTotalPower.load();
    const size_t perSlot = std::min<size_t>(runningList_.reportsPerChannel, kReportsPerSlot);
    for (size_t s = 0; s < runningList_.count; ++s) {
        const auto from = reports_.begin() + ptrdiff_t(s * kReportsPerSlot);
        std::copy_n(from, perSlot, finished_.begin() + ptrdiff_t(s * kReportsPerSlot));
    }
}

bool CBoard::TakeFinishedScan(uint32_t command, ScanSnapshot& out) const {
    std::lock_guard guard(lock_);
    if (command == 0 || finishedList_.command != command)
        return false;
    out.command = command;
    out.reportsPerChannel = finishedList_.reportsPerChannel;
    out.scanChannelCount = finishedList_.count;
    out.scanChannels = finishedList_.channels;
    out.maxTotalPower = finishedMax_;
    const size_t perSlot = std::min<size_t>(finishedList_.reportsPerChannel, kReportsPerSlot);
    out.reports.resize(finishedList_.count * perSlot);
    for (size_t s = 0; s < finishedList_.count; ++s) {
        std::copy_n(finished_.begin() + ptrdiff_t(s * kReportsPerSlot), perSlot,
                    out.reports.begin() + ptrdiff_t(s * perSlot));
    }
    return true;
}

void CBoard::AbandonScan() {
    abandonRequest_.store(uint64_t(scanCommands.load()) << 32 | packets_.load());
    abandonPending_.store(true);
}

void CBoard::Tick() {
    if (!abandonPending_.exchange(false))
        return;
    const uint64_t request = abandonRequest_.load();
    // The commands sent before the request are given up, answered or not: should the
    // board still run one, its scan belongs to no tap.
    const uint32_t sent = uint32_t(request >> 32);
    if (int32_t(sent - answered_) > 0)
        answered_ = sent;
    if (packets_.load() != uint32_t(request))
        return; // the board has spoken since: it is scanning, and will end the scan
    runningCommand_ = 0;
    if (scanActive.exchange(0))
        Notify(0); // a repaint: the progress bar goes
}

void CBoard::SnapshotScan(ScanSnapshot& out) const {
    std::lock_guard guard(lock_);
    out.reportsPerChannel = reportsPerChannel.load();
    out.scanChannelCount = scanChannelCount.load();
    for (int i = 0; i < kSlotCount; ++i)
        out.scanChannels[size_t(i)] = scanChannels[size_t(i)].load();
    out.maxTotalPower = maxTotalPower.load();
    // Counts past the table's size (a corrupt scan list) are cut to what it holds.
    size_t slots = std::min<size_t>(out.scanChannelCount, kSlotCount);
    size_t perSlot = std::min<size_t>(out.reportsPerChannel, kReportsPerSlot);
    out.reports.resize(slots * perSlot);
    for (size_t s = 0; s < slots; ++s) {
        std::copy_n(reports_.begin() + ptrdiff_t(s * kReportsPerSlot), perSlot,
                    out.reports.begin() + ptrdiff_t(s * perSlot));
    }
}

} // namespace vc
