// CParser: cuts the board's byte stream into packets, one byte at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vc {

// The framer's states, listed once: the list makes both the enum and the names that
// diagnostics print (FrameStateName).
#define VC_FRAME_STATES(X)                                                                         \
    X(FRAME_IDLE, 0x00)                                                                            \
    X(FRAME_START_MARK, 0x10)                                                                      \
    X(FRAME_TYPE, 0x20)                                                                            \
    X(FRAME_TYPE_ESCAPE, 0x30)                                                                     \
    X(FRAME_PAYLOAD, 0x40)                                                                         \
    X(FRAME_PAYLOAD_MARK, 0x50)                                                                    \
    X(FRAME_COMPLETE, 0x60)

enum FrameState : int16_t {
#define VC_FRAME_STATE_ENUM(name, value) name = value,
    VC_FRAME_STATES(VC_FRAME_STATE_ENUM)
#undef VC_FRAME_STATE_ENUM
};

// "FRAME_IDLE" and so on; "FRAME_UNKNOWN" for a value that is no state.
const char* FrameStateName(int16_t state);

class CParser {
public:
    static constexpr size_t kPayloadSize = 8192;

    CParser();
    virtual ~CParser() = default;

    // Back to FRAME_IDLE with an empty payload. The buffer stays zero past the payload,
    // which text packets rely on for their terminating zero.
    void Reset();
    // Advances the state machine by one received byte. Caller should hand the packet
    // on (and Reset) as soon as State() is FRAME_COMPLETE.
    void PushByte(uint8_t b);
    // The loop every reader of a byte stream uses: pushes the bytes one by one and hands
    // each completed packet to handler(type, payload, length) before the next byte, then
    // resets. The payload is valid during the call only. Returns the packets handed on.
    template <class Handler> size_t Feed(std::span<const uint8_t> bytes, Handler&& handler) {
        size_t packets = 0;
        for (uint8_t b : bytes) {
            PushByte(b);
            if (state_ == FRAME_COMPLETE) {
                handler(type_, payload_.data(), uint32_t(length_));
                Reset();
                ++packets;
            }
        }
        return packets;
    }

    int16_t State() const { return state_; }
    uint8_t Type() const { return type_; }
    const uint8_t* Payload() const { return payload_.data(); }
    int32_t Length() const { return length_; }

private:
    void Append(uint8_t b);

    std::array<uint8_t, kPayloadSize> payload_{};
    uint8_t type_ = 0;
    int32_t length_ = 0;
    int16_t state_ = FRAME_IDLE;
    // Bytes of payload_ that may be non-zero: Reset clears only these, which keeps the
    // zero-past-the-payload property without clearing 8 KiB on every idle byte.
    int32_t dirty_ = 0;
};

} // namespace vc
