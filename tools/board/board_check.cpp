#include "tools/board/board_check.h"

#include "link/frame.h"

namespace vc {

void BoardWatch::PostNotification(uint32_t wParam, uint32_t) {
    std::lock_guard g(lock_);
    if (wParam == 1)
        scanEnded_ = true;
    cv_.notify_all();
}

void BoardWatch::Packet(uint8_t type, const uint8_t* payload, uint32_t length) {
    // The same check the dispatch applies: what fails it is dropped there.
    const bool bad = PacketCheck(type, payload, length) != 0;
    // -2: nothing to count; -1: a report under a channel outside the scan list.
    int slot = -2;
    if (!bad && type == PKT_REPORT && length >= 2 &&
        (payload[0] | (payload[1] << 8)) < kReportsPerSlot) {
        slot = -1;
        const uint32_t channel = uint32_t(board_.currentChannel.load());
        const int s = board_.SlotOf(channel);
        if (s < board_.scanChannelCount.load() && board_.scanChannels[size_t(s)].load() == channel)
            slot = s;
    }
    std::lock_guard g(lock_);
    if (bad) {
        ++badPackets_;
        return;
    }
    lastPacket_ = Clock::now();
    ++seen_[type];
    if (slot >= 0)
        ++reports_[size_t(slot)];
    else if (slot == -1)
        ++otherReports_;
    cv_.notify_all();
}

} // namespace vc
