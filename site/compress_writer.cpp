#include "site/compress_writer.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <utility>

#include "platform/bytes.h"

namespace vc {

namespace {

// Bits are gathered least significant first and leave in whole bytes, four at a time
// into a buffer of our own that goes to the output in large pieces: a byte at a time
// into a vector made packing a large plan take several times as long as reading it.
class BitWriter {
public:
    void SetOutput(std::vector<uint8_t>& out) { out_ = &out; }
    void Put(uint64_t bits, unsigned count) { // count <= 32, bits above count clear
        acc_ |= bits << used_;
        used_ += count;
        if (used_ >= 32) {
            PutLe32(buffer_ + fill_, uint32_t(acc_));
            fill_ += 4;
            acc_ >>= 32;
            used_ -= 32;
            if (fill_ >= kBuffer)
                Drain();
        }
    }
    void PutCode(const SymbolCode& c) {
        if (c.length <= 32) {
            Put(c.bits[0], c.length);
            return;
        }
        for (unsigned i = 0; i < c.length; i += 32) {
            const unsigned n = std::min(32u, unsigned(c.length) - i);
            Put((c.bits[i / 64] >> (i % 64)) & ((uint64_t(1) << n) - 1), n);
        }
    }
    // Hands every whole byte gathered so far to the output; fewer than 8 bits stay.
    void Flush() {
        while (used_ >= 8) {
            buffer_[fill_++] = uint8_t(acc_);
            acc_ >>= 8;
            used_ -= 8;
        }
        Drain();
    }
    unsigned Pending() const { return used_; } // after Flush: fewer than 8

private:
    static constexpr size_t kBuffer = size_t(1) << 16;
    void Drain() {
        out_->insert(out_->end(), buffer_, buffer_ + fill_);
        fill_ = 0;
    }

    std::vector<uint8_t>* out_ = nullptr;
    uint64_t acc_ = 0;
    unsigned used_ = 0;
    size_t fill_ = 0;
    uint8_t buffer_[kBuffer + 8];
};

} // namespace

void CountBytes(std::span<const uint8_t> data, ByteCounts& counts) {
    // A plan is mostly one byte value, and counting every byte in one table makes each
    // count wait for the one before: four tables let four counts run at once.
    std::array<std::array<uint32_t, 256>, 4> part{};
    const uint8_t* p = data.data();
    size_t left = data.size();
    while (left >= 4) {
        // At most 2^30 rounds per flush, so no partial count can overflow.
        const size_t n = std::min<size_t>(left / 4, size_t(1) << 30);
        for (size_t i = 0; i < n; ++i, p += 4) {
            ++part[0][p[0]];
            ++part[1][p[1]];
            ++part[2][p[2]];
            ++part[3][p[3]];
        }
        left -= n * 4;
        for (size_t k = 0; k < 256; ++k) {
            counts[k] += uint64_t(part[0][k]) + part[1][k] + part[2][k] + part[3][k];
            part[0][k] = part[1][k] = part[2][k] = part[3][k] = 0;
        }
    }
    for (; left > 0; --left)
        ++counts[*p++];
}

StreamWeights WeightsOf(const ByteCounts& counts) {
    StreamWeights w{};
    for (size_t i = 0; i < 256; ++i)
        w[i] = uint32_t(std::min<uint64_t>(counts[i], std::numeric_limits<uint32_t>::max()));
    return w;
}

StreamWeights CountWeights(std::span<const uint8_t> data) {
    ByteCounts counts{};
    CountBytes(data, counts);
    return WeightsOf(counts);
}

CodeTable BuildCodes(const StreamWeights& weights) {
    // (weight, slot) pairs: the smallest weight first and, among equals, the lowest
    // slot, which is the order the expander's scan yields.
    using Entry = std::pair<uint32_t, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    for (int i = 0; i < 256; ++i)
        heap.push({weights[size_t(i)], i});
    std::array<std::array<int, 2>, 511> children{};
    int next = 256;
    while (heap.size() > 1) {
        const Entry a = heap.top();
        heap.pop();
        const Entry b = heap.top();
        heap.pop();
        children[size_t(next)] = {std::min(a.second, b.second), std::max(a.second, b.second)};
        heap.push({uint32_t(a.first + b.first), next});
        ++next;
    }
    CodeTable codes{};
    // Depth-first from the root, carrying the path taken so far.
    struct Item {
        int slot;
        SymbolCode path;
    };
    std::vector<Item> stack{{next - 1, SymbolCode{}}};
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        if (item.slot < 256) {
            codes[size_t(item.slot)] = item.path;
            continue;
        }
        for (int bit = 0; bit < 2; ++bit) {
            Item child{children[size_t(item.slot)][size_t(bit)], item.path};
            const size_t i = child.path.length++;
            if (bit)
                child.path.bits[i / 64] |= uint64_t(1) << (i % 64);
            stack.push_back(child);
        }
    }
    return codes;
}

struct StreamEncoder::Bits : BitWriter {};

StreamEncoder::StreamEncoder(const StreamWeights& weights, const ByteCounts& counts)
    : weights_(weights), codes_(BuildCodes(weights)), bits_(std::make_unique<Bits>()) {
    uint64_t bitCount = 0;
    for (size_t i = 0; i < 256; ++i) {
        bitCount += counts[i] * codes_[i].length;
        expandedSize_ += counts[i];
    }
    streamLength_ = 1032 + (bitCount + 7) / 8;
    for (size_t i = 0; i < 256; ++i)
        if (codes_[i].length <= 32)
            short_[i] = codes_[i].bits[0] << 8 | codes_[i].length;
}

StreamEncoder::~StreamEncoder() = default;

bool StreamEncoder::Fits() const {
    return streamLength_ <= std::numeric_limits<uint32_t>::max();
}

std::array<uint8_t, 1032> StreamEncoder::Head() const {
    std::array<uint8_t, 1032> head{};
    PutLe32(head.data(), uint32_t(streamLength_));
    PutLe32(head.data() + 4,
            uint32_t(std::min<uint64_t>(expandedSize_, std::numeric_limits<uint32_t>::max())));
    for (size_t k = 0; k < 256; ++k)
        PutLe32(head.data() + 8 + 4 * k, weights_[k]);
    return head;
}

void StreamEncoder::Encode(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
    bits_->SetOutput(out);
    for (uint8_t b : data) {
        const uint64_t s = short_[b];
        if (s != 0)
            bits_->Put(s >> 8, unsigned(s & 0xFF));
        else
            bits_->PutCode(codes_[b]);
    }
    bits_->Flush();
}

void StreamEncoder::Finish(std::vector<uint8_t>& out) {
    bits_->SetOutput(out);
    bits_->Flush();
    if (bits_->Pending() == 0)
        return;
    // The start of the longest code (at least 8 bits long with 256 leaves) ends inside
    // the tree, so the padding expands to nothing.
    const SymbolCode* longest = &codes_[0];
    for (const SymbolCode& c : codes_)
        if (c.length > longest->length)
            longest = &c;
    const unsigned pad = 8 - bits_->Pending();
    for (unsigned i = 0; i < pad; ++i)
        bits_->Put(longest->Bit(i), 1);
    bits_->Flush();
}

namespace {

std::optional<std::vector<uint8_t>> CompressStream(std::span<const uint8_t> data,
                                                   const StreamWeights& weights,
                                                   const ByteCounts& counts,
                                                   const WriterProgress& progress) {
    StreamEncoder encoder(weights, counts);
    if (!encoder.Fits())
        return std::nullopt;
    const auto head = encoder.Head();
    std::vector<uint8_t> out(head.begin(), head.end());
    out.reserve(size_t(encoder.StreamLength()));
    constexpr size_t kStep = size_t(1) << 22;
    for (size_t done = 0; done < data.size();) {
        const size_t end = std::min(data.size(), done + kStep);
        encoder.Encode(data.subspan(done, end - done), out);
        done = end;
        if (progress)
            progress(done, data.size());
    }
    encoder.Finish(out);
    return out;
}

} // namespace

std::optional<std::vector<uint8_t>> CompressStream(std::span<const uint8_t> data,
                                                   const StreamWeights& weights,
                                                   const WriterProgress& progress) {
    ByteCounts counts{};
    CountBytes(data, counts);
    return CompressStream(data, weights, counts, progress);
}

std::optional<std::vector<uint8_t>> CompressStream(std::span<const uint8_t> data,
                                                   const WriterProgress& progress) {
    ByteCounts counts{};
    CountBytes(data, counts);
    return CompressStream(data, WeightsOf(counts), counts, progress);
}

std::array<uint8_t, kProjectionHeaderSize> EncodeProjectionHeader(const ProjectionHeader& h) {
    std::array<uint8_t, kProjectionHeaderSize> out{};
    PutLe32(out.data() + 14, h.width);
    PutLe32(out.data() + 18, h.height);
    PutLe32(out.data() + 22, h.bitsPerPixel);
    PutLe32(out.data() + 26, h.bitmapSize);
    return out;
}

ProjectionHeader DecodeProjectionHeader(std::span<const uint8_t, kProjectionHeaderSize> b) {
    return ProjectionHeader{GetLeU32(b.data() + 14), GetLeU32(b.data() + 18),
                            GetLeU32(b.data() + 22), GetLeU32(b.data() + 26)};
}

} // namespace vc
