// Records every frame sent, in place of the serial link.
#pragma once

#include <cstdint>
#include <vector>

#include "link/frame.h"

namespace vc::test {

class RecordingSink final : public IFrameSink {
public:
    int Send(const uint8_t* frame, size_t length) override {
        frames.emplace_back(frame, frame + length);
        return 1;
    }
    std::vector<std::vector<uint8_t>> frames;
};

} // namespace vc::test
