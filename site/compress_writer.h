// The producer side of the plan stream: builds the same code tree the expander builds
// from the same weights, and writes the stream and projection files the collector
// loads. It is written separately from the expander on purpose (a heap instead of the
// expander's slot scan, codes from a tree traversal instead of a walk), so that each
// checks the other. Nothing here needs Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vc {

using StreamWeights = std::array<uint32_t, 256>;

// One symbol's code: bit i of the code (i = 0 is sent first) is bit (i % 64) of
// bits[i / 64]. A code can be up to 255 bits long (weights like powers of two).
struct SymbolCode {
    uint16_t length = 0;
    std::array<uint64_t, 4> bits{};
    bool Bit(size_t i) const { return (bits[i / 64] >> (i % 64)) & 1; }
};

using CodeTable = std::array<SymbolCode, 256>;

using ByteCounts = std::array<uint64_t, 256>;
// Adds the count of each byte value in data.
void CountBytes(std::span<const uint8_t> data, ByteCounts& counts);
// The weight table of those counts: each saturates at the largest weight.
StreamWeights WeightsOf(const ByteCounts& counts);
// Byte counts of data, saturating at the largest weight.
StreamWeights CountWeights(std::span<const uint8_t> data);

// The code of every byte value under the tree rules: the two lightest active slots
// are joined (ties: lower slot first, sums modulo 2^32), the lower slot becomes the
// left child (bit 0).
CodeTable BuildCodes(const StreamWeights& weights);

// Encodes a stream whose byte counts are known before its bytes, which then come in
// pieces of any size: a plan far larger than memory is packed a band at a time. The
// stream is Head() followed by what Encode and Finish append, in order.
class StreamEncoder {
public:
    // counts: how often each byte value occurs in everything that will be encoded.
    StreamEncoder(const StreamWeights& weights, const ByteCounts& counts);
    ~StreamEncoder();
    StreamEncoder(const StreamEncoder&) = delete;
    StreamEncoder& operator=(const StreamEncoder&) = delete;

    // False when the stream would not fit its 32-bit length word.
    bool Fits() const;
    uint64_t StreamLength() const { return streamLength_; }
    // The length word, the expanded length (informational) and the weight table.
    std::array<uint8_t, 1032> Head() const;
    // Appends the whole bytes of data's codes to out; a partial byte waits for the next.
    void Encode(std::span<const uint8_t> data, std::vector<uint8_t>& out);
    // Appends the last byte, padded with the start of the longest code, which decodes to
    // nothing, so the stream expands to exactly what was encoded.
    void Finish(std::vector<uint8_t>& out);

private:
    struct Bits;
    StreamWeights weights_;
    CodeTable codes_;
    // The code of each byte value of at most 32 bits, bits above the length (low 8 bits)
    // for the common case; 0 for the longer ones.
    std::array<uint64_t, 256> short_{};
    std::unique_ptr<Bits> bits_;
    uint64_t streamLength_ = 0;
    uint64_t expandedSize_ = 0;
};

using WriterProgress = std::function<void(uint64_t done, uint64_t total)>;

// A complete stream: length word, expanded length (informational), the weight table
// and the code bits. The last byte is padded with the start of the longest code, which
// decodes to nothing, so the stream expands to exactly data. nullopt when the stream
// would not fit its 32-bit length word.
std::optional<std::vector<uint8_t>> CompressStream(std::span<const uint8_t> data,
                                                   const StreamWeights& weights,
                                                   const WriterProgress& progress = {});
std::optional<std::vector<uint8_t>> CompressStream(std::span<const uint8_t> data,
                                                   const WriterProgress& progress = {});

constexpr size_t kProjectionHeaderSize = 146;

// What our packer puts into the projection header, which the collector itself never
// reads: the plan's width, height and bits per pixel at offsets 14, 18 and 22 and the
// bitmap file size at 26. Other producers may fill the header differently.
struct ProjectionHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t bitmapSize = 0;
};

std::array<uint8_t, kProjectionHeaderSize> EncodeProjectionHeader(const ProjectionHeader& h);
ProjectionHeader DecodeProjectionHeader(std::span<const uint8_t, kProjectionHeaderSize> bytes);

} // namespace vc
