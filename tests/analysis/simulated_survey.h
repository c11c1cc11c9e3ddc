// A survey walked with the simulated board, headless: the board engine answers the scan
// command, its bytes go through the framer into a board, and the survey log appends each
// scan exactly as the collector does.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "link/parser.h"
#include "survey/site_data.h"
#include "sim/sim.h"

namespace vc::test {

class EngineSink final : public IFrameSink {
public:
    EngineSink(sim::BoardEngine& engine, CBoard& board) : engine_(engine), board_(board) {}
    int Send(const uint8_t* frame, size_t length) override {
        std::vector<uint8_t> out;
        engine_.Feed(frame, length, out);
        for (uint8_t b : out) {
            parser_.PushByte(b);
            if (parser_.State() == FRAME_COMPLETE) {
                board_.HandlePacket(parser_.Type(), parser_.Payload(), uint32_t(parser_.Length()));
                parser_.Reset();
            }
        }
        return int(length);
    }

private:
    sim::BoardEngine& engine_;
    CBoard& board_;
    CParser parser_;
};

// Channel positions in the channel plan (0 = channel 1, 5 = 6, 10 = 11).
inline bool WalkSimulatedSurvey(const std::string& path,
                                const std::vector<std::pair<int, int>>& points,
                                const std::vector<int>& channelPositions = {0, 5, 10},
                                uint32_t seed = 7) {
    sim::SimOptions options;
    options.seed = seed;
    sim::BoardEngine engine(options);
    CBoard board;
    EngineSink sink(engine, board);
    board.SetFrameSink(&sink);
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, false);
    for (int p : channelPositions)
        SetChannelSelected(p, true);
    CSiteData log(path, CSiteData::kCreate);
    if (log.IsFailed())
        return false;
    for (auto [x, y] : points) {
        engine.SetPosition(x, y);
        board.SendScanList();
        log.SetPosition(x, y);
        log.LogScan(board);
    }
    board.SetFrameSink(nullptr);
    return true;
}

// A walk over the sample office plan (1200 x 900): rows of points along the corridors
// and through the rooms, leaving the far right wing unvisited.
inline std::vector<std::pair<int, int>> OfficeWalk() {
    std::vector<std::pair<int, int>> pts;
    for (int y = 120; y <= 780; y += 110)
        for (int x = 90; x <= 860; x += 110)
            pts.push_back({x + (y / 110 % 2) * 40, y});
    return pts;
}

} // namespace vc::test
