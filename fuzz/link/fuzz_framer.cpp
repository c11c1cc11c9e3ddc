// Arbitrary bytes from the serial line, through the framer into the packet dispatch,
// exactly as the I/O thread feeds them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "board/board.h"
#include "link/parser.h"

namespace {

class NullSink final : public vc::IFrameSink {
public:
    int Send(const uint8_t* frame, size_t length) override {
        // Touch every byte so a frame built past its buffer would be seen.
        for (size_t i = 0; i < length; ++i)
            sum += frame[i];
        return 1;
    }
    unsigned sum = 0;
};

class NullTarget final : public vc::INotifyTarget {
public:
    void PostNotification(uint32_t, uint32_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vc::CBoard board;
    static vc::CParser parser;
    static NullSink sink;
    static NullTarget target;
    board.SetFrameSink(&sink);
    board.SetViewWindow(&target);
    parser.Reset();
    parser.Feed({data, size}, [](uint8_t type, const uint8_t* payload, uint32_t length) {
        board.HandlePacket(type, payload, length);
    });
    // Whatever came in, the texts stay terminated within their fields.
    if (board.FirmwareVersion().size() >= 32 || board.SerialNumber().size() > 8)
        std::abort();
    return 0;
}
