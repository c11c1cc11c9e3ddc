#include "link/frame.h"

namespace vc {

uint8_t PacketCheck(uint8_t type, const uint8_t* data, size_t length) {
    uint8_t x = type;
    for (size_t i = 0; i < length; ++i)
        x ^= data[i];
    return x;
}

size_t BuildFrame(uint8_t type, const uint8_t* data, size_t length, uint8_t check, uint8_t* out,
                  size_t cap) {
    size_t n = 0;
    // Every put is checked, so a command too long for the buffer fails as a whole
    // instead of going out cut short.
    auto put = [&](uint8_t b) {
        if (n >= cap)
            return false;
        out[n++] = b;
        return true;
    };
    auto putEscaped = [&](uint8_t b) { return put(b) && (b != kFrameMark || put(kFrameEscape)); };
    if (!put(kFrameMark) || !put(kFrameStart) || !putEscaped(type))
        return 0;
    for (size_t i = 0; i < length; ++i) {
        if (!putEscaped(data[i]))
            return 0;
    }
    if (!putEscaped(check) || !put(kFrameMark) || !put(kFrameEnd))
        return 0;
    return n;
}

int EncodeFrame(IFrameSink& sink, uint8_t type, const uint8_t* data, size_t length) {
    uint8_t frame[kEncodeBufferSize];
    // Our frames carry 0x00 where the board's carry a check byte; the board does not
    // test it.
    size_t n = BuildFrame(type, data, length, 0x00, frame, sizeof frame);
    if (n == 0)
        return -1;
    return sink.Send(frame, n);
}

} // namespace vc
