// Arbitrary bytes as a board recording, as vellacorn-board replay reads one that a user
// sent in: parsed, cut into the collector's commands and the board's answers. Whatever
// parses must write out and read back as the same chunks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/board/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vc::rec::Recording recording;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!vc::rec::ParseRecording(text, recording).empty())
        return 0;
    const vc::rec::Script script = vc::rec::BuildScript(recording);
    size_t commandBytes = 0;
    for (const auto& step : script.steps) {
        if (step.command.size() < 4 || step.command.size() > vc::rec::CommandSplitter::kMaxCommand)
            std::abort();
        commandBytes += step.command.size();
        (void)vc::rec::DescribeCommand(step.command);
    }

    std::string written = vc::rec::RecordingHeader();
    size_t collectorBytes = 0;
    for (const auto& chunk : recording.chunks) {
        written += vc::rec::FormatChunk(chunk);
        if (chunk.from == vc::rec::Direction::kFromCollector)
            collectorBytes += chunk.bytes.size();
    }
    if (commandBytes > collectorBytes)
        std::abort();
    vc::rec::Recording again;
    if (!vc::rec::ParseRecording(written, again).empty())
        std::abort();
    std::vector<uint8_t> a, b;
    for (const auto& c : recording.chunks)
        a.insert(a.end(), c.bytes.begin(), c.bytes.end());
    for (const auto& c : again.chunks)
        b.insert(b.end(), c.bytes.begin(), c.bytes.end());
    if (a != b)
        std::abort();
    return 0;
}
