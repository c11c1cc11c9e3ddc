// A survey with the simulated board, as the collector runs it but without a serial link
// or threads: CBoard sends its scan list, the board engine answers, and its bytes go
// through the framer into the dispatch, so a reading is what the site view would log.
#pragma once

#include <initializer_list>
#include <vector>

#include "board/board.h"
#include "link/parser.h"
#include "sim/sim.h"
#include "support/fake_platform.h"

namespace vc::test {

class SimulatedSurvey : public IFrameSink {
public:
    explicit SimulatedSurvey(const sim::SimOptions& options = {}) : engine(options) {
        board.SetFrameSink(this);
    }

    // Selects channels by their position in the channel plan, as the scan-list dialog does.
    void SelectChannels(std::initializer_list<int> positions) {
        for (int i = 0; i < kPlanChannels; ++i)
            SetChannelSelected(i, false);
        for (int p : positions)
            SetChannelSelected(p, true);
    }

    // Stands at a plan point, runs one scan and returns its strongest total power.
    int16_t ScanAt(double x, double y) {
        engine.SetPosition(x, y);
        wire.clear();
        board.SendScanList();
        for (uint8_t b : wire) {
            parser.PushByte(b);
            if (parser.State() == FRAME_COMPLETE) {
                board.HandlePacket(parser.Type(), parser.Payload(), uint32_t(parser.Length()));
                parser.Reset();
            }
        }
        return board.maxTotalPower.load();
    }

    int Send(const uint8_t* frame, size_t length) override {
        engine.Feed(frame, length, wire);
        return 1;
    }

    FakePlatform platform;
    sim::BoardEngine engine;
    CBoard board;
    CParser parser;
    std::vector<uint8_t> wire; // the board's answer to the last command
};

} // namespace vc::test
