// The simulated board's protocol engine behind a board state, with the test deciding
// when its packets reach the dispatch. A command is answered at once, into a queue of
// packets (a board that runs scans back to back queues them one after the other);
// Deliver hands them to HandlePacket, as the I/O thread would, up to a chosen point of
// a timeline. Every scan the board answers is kept as it was sent, so a test can
// build the survey file's bytes it expects from the readings themselves.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "board/board.h"
#include "link/parser.h"
#include "platform/bytes.h"
#include "sim/sim.h"
#include "survey/rsv_format.h"

namespace vc::test {

class ScriptedBoard final : public IFrameSink {
public:
    struct Packet {
        uint8_t type = 0;
        std::vector<uint8_t> payload; // with its check byte
    };
    // One scan as the board sent it: per channel code, its reports in order.
    struct SentScan {
        std::vector<uint32_t> codes;
        std::vector<std::vector<ReportRecord>> reports;
    };
    enum class Until { kScanStart, kScanEnd, kAll };

    explicit ScriptedBoard(CBoard& board, const sim::SimOptions& options = {})
        : engine(options), board_(board) {}

    // The board state's commands arrive here (set with CBoard::SetFrameSink).
    int Send(const uint8_t* frame, size_t length) override {
        Answer(frame, length);
        return 1;
    }
    // A scan list command that reaches the board from elsewhere (a scan of the board's
    // own, as far as the collector can tell).
    void Inject(std::initializer_list<uint32_t> codes, uint16_t perChannel) {
        std::vector<uint8_t> data(3 + 4 * codes.size());
        PutLe16(data.data(), perChannel);
        data[2] = uint8_t(codes.size());
        size_t at = 3;
        for (uint32_t c : codes) {
            PutLe32(data.data() + at, c);
            at += 4;
        }
        std::vector<uint8_t> frame;
        struct Collect : IFrameSink {
            std::vector<uint8_t>& out;
            explicit Collect(std::vector<uint8_t>& o) : out(o) {}
            int Send(const uint8_t* f, size_t n) override {
                out.assign(f, f + n);
                return 1;
            }
        } collect(frame);
        EncodeFrame(collect, CMD_SCAN_LIST, data.data(), data.size());
        Answer(frame.data(), frame.size());
    }

    // Hands packets to the dispatch until one of the kind asked for has gone (or all
    // have). Returns how many went.
    size_t Deliver(Until until) {
        size_t n = 0;
        while (std::optional<Packet> p = Next()) {
            board_.HandlePacket(p->type, p->payload.data(), uint32_t(p->payload.size()));
            ++n;
            if ((until == Until::kScanStart && p->type == PKT_SCAN_START) ||
                (until == Until::kScanEnd && p->type == PKT_CHANNEL && IsEnd(*p)))
                break;
        }
        return n;
    }
    size_t Deliver(size_t count) {
        size_t n = 0;
        while (n < count) {
            std::optional<Packet> p = Next();
            if (!p)
                break;
            board_.HandlePacket(p->type, p->payload.data(), uint32_t(p->payload.size()));
            ++n;
        }
        return n;
    }
    // The board went away: what it had not sent yet never arrives.
    void Cut() {
        std::lock_guard g(lock_);
        queue_.clear();
    }

    // The scans the board answered, in order.
    std::vector<SentScan> Scans() const {
        std::lock_guard g(lock_);
        return scans_;
    }
    // A scan's block as the survey file holds it when logged at (x, y) on the fake
    // clock's local time (the date and time given).
    std::vector<uint8_t> Block(size_t scan, int32_t x, int32_t y, const std::tm& t) const {
        const SentScan s = Scans().at(scan);
        RsvScanHeader h;
        h.month = uint8_t(t.tm_mon + 1);
        h.day = uint8_t(t.tm_mday);
        h.year = uint8_t(t.tm_year + 1900 - 1980);
        h.hour = uint8_t(t.tm_hour);
        h.minute = uint8_t(t.tm_min);
        h.second = uint8_t(t.tm_sec);
        h.x = uint16_t(x);
        h.y = uint16_t(y);
        h.channelCount = uint8_t(s.codes.size());
        h.reportsPerChannel = uint16_t(s.reports.empty() ? 0 : s.reports[0].size());
        std::vector<uint8_t> out(kRsvScanHeaderSize);
        h.Encode(out.data());
        for (size_t i = 0; i < s.codes.size(); ++i) {
            for (const ReportRecord& r : s.reports[i]) {
                uint8_t code[4];
                PutLe32(code, s.codes[i]);
                out.insert(out.end(), code, code + 4);
                out.insert(out.end(), r.begin(), r.end());
            }
        }
        return out;
    }

    sim::BoardEngine engine;

private:
    static bool IsEnd(const Packet& p) {
        return p.payload.size() >= 4 && GetLeU32(p.payload.data()) == 0;
    }
    void Answer(const uint8_t* frame, size_t length) {
        std::vector<uint8_t> wire;
        engine.Feed(frame, length, wire);
        std::lock_guard g(lock_);
        parser_.Feed(wire, [this](uint8_t type, const uint8_t* payload, uint32_t len) {
            Packet p{type, std::vector<uint8_t>(payload, payload + len)};
            if (type == PKT_SCAN_START)
                scans_.emplace_back();
            else if (type == PKT_CHANNEL && !IsEnd(p) && !scans_.empty()) {
                scans_.back().codes.push_back(GetLeU32(payload));
                scans_.back().reports.emplace_back();
            } else if (type == PKT_REPORT && !scans_.empty() && !scans_.back().reports.empty())
                scans_.back().reports.back().push_back(Report::FromPayload(payload, len - 1));
            queue_.push_back(std::move(p));
        });
    }
    std::optional<Packet> Next() {
        std::lock_guard g(lock_);
        if (queue_.empty())
            return std::nullopt;
        Packet p = std::move(queue_.front());
        queue_.pop_front();
        return p;
    }

    CBoard& board_;
    mutable std::mutex lock_;
    CParser parser_;
    std::deque<Packet> queue_;
    std::vector<SentScan> scans_;
};

} // namespace vc::test
