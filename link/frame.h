// The board's frame format: 0x11 0x12, type, payload, check byte, 0x11 0x13, with every
// 0x11 inside escaped as 0x11 0x14. Building outgoing frames lives here; the receiving
// side is CParser (link/parser.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vc {

constexpr uint8_t kFrameMark = 0x11;
constexpr uint8_t kFrameStart = 0x12;
constexpr uint8_t kFrameEnd = 0x13;
constexpr uint8_t kFrameEscape = 0x14;
constexpr size_t kEncodeBufferSize = 512;

// Anything that accepts a whole outgoing frame: the serial link, or a test's recorder.
class IFrameSink {
public:
    virtual ~IFrameSink() = default;
    // Takes a copy of the frame. A negative result means the frame was refused and
    // nothing goes out (CCom: longer than its transmit slot).
    virtual int Send(const uint8_t* frame, size_t length) = 0;
};

// XOR of the type and every byte: a board packet whose payload ends with its check
// byte comes to 0, and over type and data alone this is the check byte the board sends.
uint8_t PacketCheck(uint8_t type, const uint8_t* data, size_t length);

// Builds one frame into out (capacity cap): type, data and the check byte, escaped and
// framed. Our commands carry check 0; the board's packets (and the simulated board's)
// carry PacketCheck. Returns the frame's length, or 0 when it would not fit: nothing
// past cap is ever written.
size_t BuildFrame(uint8_t type, const uint8_t* data, size_t length, uint8_t check, uint8_t* out,
                  size_t cap);
// The longest frame of length data bytes: every byte but the marks may be escaped.
constexpr size_t MaxFrameSize(size_t length) {
    return 4 + 2 * (length + 2);
}

// Builds one frame in a 512-byte buffer and hands it to sink; returns what the sink
// returns. A command too long for the buffer is refused (returns -1, nothing is sent)
// rather than cut or overrun; the link refuses a frame longer than its own 128-byte
// transmit slot the same way.
int EncodeFrame(IFrameSink& sink, uint8_t type, const uint8_t* data, size_t length);

} // namespace vc
