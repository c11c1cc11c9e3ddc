#include "link/parser.h"

#include <cstring>

#include "link/frame.h"

namespace vc {

const char* FrameStateName(int16_t state) {
    switch (state) {
#define VC_FRAME_STATE_NAME(name, value)                                                           \
    case name:                                                                                     \
        return #name;
        VC_FRAME_STATES(VC_FRAME_STATE_NAME)
#undef VC_FRAME_STATE_NAME
    }
    return "FRAME_UNKNOWN";
}

CParser::CParser() {
    Reset();
}

void CParser::Reset() {
    // Only the bytes written since the last reset can be non-zero.
    std::memset(payload_.data(), 0, size_t(dirty_));
    dirty_ = 0;
    length_ = 0;
    state_ = FRAME_IDLE;
}

void CParser::Append(uint8_t b) {
    // A frame longer than the buffer cannot be a board packet (the longest is a
    // 34-byte report): abandon it and wait for the next start sequence.
    if (length_ >= int32_t(kPayloadSize)) {
        Reset();
        return;
    }
    payload_[size_t(length_++)] = b;
    dirty_ = length_;
    state_ = FRAME_PAYLOAD;
}

void CParser::PushByte(uint8_t b) {
    switch (state_) {
    case FRAME_IDLE:
        if (b == kFrameMark)
            state_ = FRAME_START_MARK;
        else
            Reset();
        break;
    case FRAME_START_MARK:
        if (b == kFrameStart)
            state_ = FRAME_TYPE;
        else
            Reset();
        break;
    case FRAME_TYPE:
        // The type is kept before its escape is confirmed: a type sent as 11 14
        // arrives as 0x11.
        type_ = b;
        state_ = (b == kFrameMark) ? FRAME_TYPE_ESCAPE : FRAME_PAYLOAD;
        break;
    case FRAME_TYPE_ESCAPE:
        if (b == kFrameEscape)
            state_ = FRAME_PAYLOAD;
        else
            Reset();
        break;
    case FRAME_PAYLOAD:
        if (b == kFrameMark)
            state_ = FRAME_PAYLOAD_MARK;
        else
            Append(b);
        break;
    case FRAME_PAYLOAD_MARK:
        if (b == kFrameEnd)
            state_ = FRAME_COMPLETE;
        else if (b == kFrameEscape)
            Append(kFrameMark);
        else
            Reset();
        break;
    case FRAME_COMPLETE:
    default:
        // Caller should consume the packet and Reset before pushing more bytes.
        break;
    }
}

} // namespace vc
