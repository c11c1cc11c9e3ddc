// What the board check tool sees of a board: which packets arrived and passed their
// check, how many reports each channel of the scan list received, and the scan's end.
// Its memory is fixed: whatever codes or types a line delivers, it only counts.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "board/board.h"

namespace vc {

class BoardWatch final : public INotifyTarget {
public:
    using Clock = std::chrono::steady_clock;

    explicit BoardWatch(const CBoard& board) : board_(board) {}

    void PostNotification(uint32_t wParam, uint32_t lParam) override;

    // Called on the I/O thread for each completed frame, before the dispatch sees it.
    // Only a packet that passes its check counts as the board answering: a line full of
    // broken frames is as good as a silent one.
    void Packet(uint8_t type, const uint8_t* payload, uint32_t length);

    enum class Wait { Done, Silent, TooLong };
    // Waits until done() holds, until no valid packet has arrived for `quiet`, or until
    // `limit` has passed in all.
    template <class Pred> Wait WaitFor(Pred done, Clock::duration quiet, Clock::duration limit) {
        std::unique_lock g(lock_);
        const auto start = Clock::now();
        lastPacket_ = start;
        while (!done()) {
            const auto now = Clock::now();
            if (now - lastPacket_ >= quiet)
                return Wait::Silent;
            if (now - start >= limit)
                return Wait::TooLong;
            cv_.wait_for(g, std::chrono::milliseconds(50));
        }
        return Wait::Done;
    }

    // Read under the lock by the predicates of WaitFor, or once the link has stopped.
    int Seen(uint8_t type) const { return seen_[type]; }
    bool ScanEnded() const { return scanEnded_; }
    // Valid reports that arrived while a channel of the scan list was announced, per
    // position in the list, and those that arrived under any other channel.
    int Reports(int slot) const {
        return slot >= 0 && slot < kSlotCount ? reports_[size_t(slot)] : 0;
    }
    int OtherReports() const { return otherReports_; }
    int BadPackets() const { return badPackets_; }

private:
    const CBoard& board_;
    std::mutex lock_;
    std::condition_variable cv_;
    Clock::time_point lastPacket_ = Clock::now();
    std::array<int, 256> seen_{};
    std::array<int, kSlotCount> reports_{};
    int otherReports_ = 0;
    bool scanEnded_ = false;
    int badPackets_ = 0;
};

} // namespace vc
