// Arbitrary bytes from the serial line through the framer to the board check tool's
// packet watch and the dispatch, as the tool's I/O thread feeds them. The watch only
// counts: whatever the codes and types, its counts add up and its memory is fixed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "board/board.h"
#include "link/parser.h"
#include "tools/board/board_check.h"

namespace {

class NullSink final : public vc::IFrameSink {
public:
    int Send(const uint8_t*, size_t) override { return 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vc::CBoard board;
    static vc::CParser parser;
    static NullSink sink;
    vc::BoardWatch watch(board);
    board.SetFrameSink(&sink);
    board.SetViewWindow(&watch);
    parser.Reset();
    int frames = 0;
    for (size_t i = 0; i < size; ++i) {
        parser.PushByte(data[i]);
        if (parser.State() == vc::FRAME_COMPLETE) {
            watch.Packet(parser.Type(), parser.Payload(), uint32_t(parser.Length()));
            board.HandlePacket(parser.Type(), parser.Payload(), uint32_t(parser.Length()));
            parser.Reset();
            ++frames;
        }
    }
    board.SetViewWindow(nullptr);

    int seen = 0, reports = watch.OtherReports();
    for (int type = 0; type < 256; ++type)
        seen += watch.Seen(uint8_t(type));
    for (int slot = 0; slot < vc::kSlotCount; ++slot)
        reports += watch.Reports(slot);
    if (seen + watch.BadPackets() != frames || reports > watch.Seen(vc::PKT_REPORT))
        std::abort();
    return 0;
}
