// The receive path (framer + dispatch) in MB/s of wire bytes. A scan is mostly report
// frames; the idle stream is noise between frames, where a framer that clears its
// whole payload buffer on every idle byte would spend all its time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "link/parser.h"
#include "platform/bytes.h"
#include "sim/sim.h"

namespace {

// Frames exactly as the simulated board sends them.
std::vector<uint8_t> ScanStream() {
    using vc::sim::BoardEngine;
    std::vector<uint8_t> wire;
    BoardEngine::AppendPacket(wire, 13, {});
    for (uint32_t code : {48240u, 48740u, 49240u}) {
        std::vector<uint8_t> c(4);
        vc::PutLe32(c.data(), code);
        BoardEngine::AppendPacket(wire, 12, c);
        for (uint16_t j = 0; j < 500; ++j) {
            std::vector<uint8_t> r(33, 0);
            vc::PutLe16(r.data(), j);
            vc::PutLe16(r.data() + 13, uint16_t(-900 - j % 37));
            vc::PutLe16(r.data() + 31, uint16_t(-800 - j % 41));
            BoardEngine::AppendPacket(wire, 11, r);
        }
    }
    BoardEngine::AppendPacket(wire, 12, {0, 0, 0, 0});
    return wire;
}

class NullSink final : public vc::IFrameSink {
public:
    int Send(const uint8_t*, size_t) override { return 1; }
};

void Receive(benchmark::State& state, const std::vector<uint8_t>& wire) {
    static vc::CBoard board;
    static NullSink sink;
    board.SetFrameSink(&sink);
    board.scanChannels[0] = 48240;
    board.scanChannels[1] = 48740;
    board.scanChannels[2] = 49240;
    vc::CParser parser;
    for (auto _ : state) {
        for (uint8_t b : wire) {
            parser.PushByte(b);
            if (parser.State() == vc::FRAME_COMPLETE) {
                board.HandlePacket(parser.Type(), parser.Payload(), uint32_t(parser.Length()));
                parser.Reset();
            }
        }
        benchmark::DoNotOptimize(board.reportCount.load());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire.size()));
}

void BM_ReceiveScan(benchmark::State& state) {
    static const std::vector<uint8_t> wire = ScanStream();
    Receive(state, wire);
}
BENCHMARK(BM_ReceiveScan);

void BM_ReceiveIdleNoise(benchmark::State& state) {
    std::vector<uint8_t> noise(1 << 16);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t((i * 131) & 0xFF) == 0x11 ? 0x00 : uint8_t((i * 131) & 0xFF);
    Receive(state, noise);
}
BENCHMARK(BM_ReceiveIdleNoise);

} // namespace

BENCHMARK_MAIN();
