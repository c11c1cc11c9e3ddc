#include "site/compression.h"

#include "site/file_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vc {

namespace {

constexpr int kLeaves = 256;
constexpr int kFirstInner = 256;
constexpr int kInnerCount = 255;

// The expanded bytes of one input byte, decoded from each inner node of the tree:
// entry (node - 256) * 256 + byte holds up to 8 symbols (a code is at least one bit
// long), how many there are, and the inner node the walk ends in (the root after a
// completed code). A walk of any depth is just a chain of such lookups, and the
// symbols are copied out 8 at a time whatever their count, so the hot loop has no
// branch per symbol.
class ByteTable {
public:
    ByteTable(const CNode* nodes, int root)
        : symbols_(size_t(kInnerCount) * 256), meta_(size_t(kInnerCount) * 256) {
        for (int inner = 0; inner < kInnerCount; ++inner) {
            for (int byte = 0; byte < 256; ++byte) {
                const size_t index = size_t(inner) * 256 + size_t(byte);
                int node = kFirstInner + inner;
                unsigned count = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    node = (byte >> bit) & 1 ? nodes[node].right : nodes[node].left;
                    if (nodes[node].leaf) {
                        symbols_[index][count++] = nodes[node].symbol;
                        node = root;
                    }
                }
                meta_[index] = uint16_t(count << 8 | unsigned(node - kFirstInner));
            }
        }
        state_ = unsigned(root - kFirstInner);
    }

    // Writes the bytes decoded from in[0..n) at out, which must have room for 8 * n
    // bytes, and returns the end of what was written.
    uint8_t* Decode(const uint8_t* in, size_t n, uint8_t* out) {
        unsigned state = state_;
        for (size_t i = 0; i < n; ++i) {
            const size_t index = size_t(state) << 8 | in[i];
            std::memcpy(out, symbols_[index].data(), 8);
            const unsigned m = meta_[index];
            out += m >> 8;
            state = m & 0xFF;
        }
        state_ = state;
        return out;
    }

private:
    std::vector<std::array<uint8_t, 8>> symbols_;
    std::vector<uint16_t> meta_;
    unsigned state_ = 0;
};

// A stream in memory, handed out in pieces so that progress can be reported.
class SpanSource {
public:
    explicit SpanSource(std::span<const uint8_t> data) : data_(data) {}
    std::span<const uint8_t> Next() {
        const size_t n = std::min(data_.size(), kPiece);
        auto piece = data_.first(n);
        data_ = data_.subspan(n);
        return piece;
    }
    int error = 0;

private:
    static constexpr size_t kPiece = size_t(1) << 20;
    std::span<const uint8_t> data_;
};

// A piece of a file, read from a given offset for at most a given length.
class FdSource {
public:
    FdSource(int fd, uint64_t offset, uint64_t length)
        : fd_(fd), offset_(offset), left_(length), buffer_(size_t(1) << 16) {}
    std::span<const uint8_t> Next() {
        while (left_ > 0) {
            const size_t want = size_t(std::min<uint64_t>(buffer_.size(), left_));
            const ssize_t r = ::pread(fd_, buffer_.data(), want, off_t(offset_));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                error = errno;
                return {};
            }
            offset_ += uint64_t(r);
            left_ = r == 0 ? 0 : left_ - uint64_t(r);
            return {buffer_.data(), size_t(r)};
        }
        return {};
    }
    int error = 0;

private:
    int fd_;
    uint64_t offset_;
    uint64_t left_;
    std::vector<uint8_t> buffer_;
};

} // namespace

CCompression::CCompression(std::string inputPath, std::string outputPath)
    : inputPath_(std::move(inputPath)), outputPath_(std::move(outputPath)),
      nodes_(std::make_unique<CNode[]>(kSlots)) {}

void CCompression::SetWeights(std::span<const uint32_t, 256> table) {
    std::fill(std::begin(weights_), std::end(weights_), 0u);
    std::copy(table.begin(), table.end(), weights_);
}

void CCompression::BuildTree() {
    for (int i = 0; i < kSlots; ++i) {
        nodes_[size_t(i)] = CNode();
        active_[i] = 0;
    }
    // Every leaf takes part, weight 0 or not, so the tree always has 255 inner nodes.
    for (int i = 0; i < kLeaves; ++i) {
        active_[i] = 1;
        nodes_[size_t(i)].leaf = 1;
        nodes_[size_t(i)].symbol = uint8_t(i);
        nodes_[size_t(i)].weight = weights_[i];
    }
    for (int i = kLeaves; i < kSlots; ++i)
        weights_[i] = 0;
    int next = kFirstInner;
    for (;;) {
        // Strict comparisons in increasing slot order: among equal weights the lower
        // slot wins. Producers of streams depend on exactly this order.
        int first = -1, second = -1;
        for (int j = 0; j < kSlots - 1; ++j) {
            if (!active_[j])
                continue;
            const uint32_t w = weights_[j];
            if (first < 0) {
                first = j;
            } else if (second < 0) {
                if (w < weights_[first]) {
                    second = first;
                    first = j;
                } else {
                    second = j;
                }
            } else if (w < weights_[first]) {
                second = first;
                first = j;
            } else if (w < weights_[second]) {
                second = j;
            }
        }
        if (second < 0)
            break;
        CNode& joined = nodes_[size_t(next)];
        joined.left = int16_t(std::min(first, second));
        joined.right = int16_t(std::max(first, second));
        joined.weight = weights_[first] + weights_[second];
        weights_[next] = joined.weight;
        nodes_[size_t(first)].parent = int16_t(next);
        nodes_[size_t(second)].parent = int16_t(next);
        active_[first] = active_[second] = 0;
        active_[next] = 1;
        ++next;
    }
    root_ = int16_t(next - 1);
}

void CCompression::ResetWalk() {
    current_ = -1;
    mask_ = 1;
}

bool CCompression::DecodeStep(uint8_t byte, int& bitsLeft, uint8_t& out) {
    if (root_ < kFirstInner) { // no tree built: nothing can be decoded
        bitsLeft = 0;
        return false;
    }
    if (current_ < 0)
        current_ = root_;
    do {
        const CNode& node = nodes_[size_t(current_)];
        current_ = (byte & mask_) ? node.right : node.left;
        --bitsLeft;
        mask_ = uint8_t(mask_ << 1);
    } while (!nodes_[size_t(current_)].leaf && bitsLeft > 0);
    if (nodes_[size_t(current_)].leaf) {
        out = nodes_[size_t(current_)].symbol;
        current_ = -1;
        if (bitsLeft == 0)
            mask_ = 1;
        return true;
    }
    mask_ = 1; // the code goes on in the next byte
    return false;
}

template <class Source>
uint64_t CCompression::Run(Source& source, const Sink& sink, bool reference) {
    // The head may be cut short; missing weight bytes stay 0, as a short read would
    // leave them.
    std::array<uint8_t, kHeadSize> head{};
    size_t have = 0;
    std::span<const uint8_t> chunk;
    while (have < kHeadSize) {
        chunk = source.Next();
        if (chunk.empty())
            break;
        const size_t take = std::min(kHeadSize - have, chunk.size());
        std::memcpy(head.data() + have, chunk.data(), take);
        have += take;
        chunk = chunk.subspan(take);
    }
    std::array<uint32_t, 256> table{};
    for (size_t k = 0; k < 256; ++k)
        for (size_t j = 0; j < 4; ++j)
            table[k] |= uint32_t(head[8 + 4 * k + j]) << (8 * j);
    SetWeights(table);
    BuildTree();
    ResetWalk();

    // 8 spare bytes: the table decoder copies 8 symbols at a time.
    std::vector<uint8_t> stage(kBlockSize + 8);
    size_t fill = 0;
    uint64_t total = 0;
    uint64_t consumed = have;
    bool ok = true;
    auto flushFull = [&] {
        if (!sink(stage.data(), kBlockSize))
            return false;
        std::memmove(stage.data(), stage.data() + kBlockSize, fill - kBlockSize);
        fill -= kBlockSize;
        return true;
    };

    std::unique_ptr<ByteTable> fast;
    if (!reference)
        fast = std::make_unique<ByteTable>(nodes_.get(), root_);

    while (ok) {
        if (reference) {
            for (uint8_t byte : chunk) {
                int bitsLeft = 8;
                while (ok && bitsLeft > 0) {
                    uint8_t out;
                    if (DecodeStep(byte, bitsLeft, out)) {
                        stage[fill++] = out;
                        ++total;
                        if (fill == kBlockSize)
                            ok = flushFull();
                    }
                }
            }
        } else {
            const uint8_t* p = chunk.data();
            const uint8_t* end = p + chunk.size();
            while (ok && p < end) {
                // As many input bytes as surely fit below the block size, at least one.
                const size_t n =
                    std::min(size_t(end - p), std::max<size_t>((kBlockSize - fill) / 8, 1));
                uint8_t* o = fast->Decode(p, n, stage.data() + fill);
                total += uint64_t(o - (stage.data() + fill));
                fill = size_t(o - stage.data());
                p += n;
                if (fill >= kBlockSize)
                    ok = flushFull();
            }
        }
        consumed += chunk.size();
        if (progress_ && !chunk.empty())
            progress_(consumed);
        if (!ok)
            break;
        chunk = source.Next();
        if (chunk.empty())
            break;
    }
    if (ok && fill > 0)
        sink(stage.data(), fill);
    return total;
}

uint64_t CCompression::Expand(std::span<const uint8_t> stream, const Sink& sink, bool reference) {
    error_ = 0;
    errorPath_.clear();
    SpanSource source(stream);
    return Run(source, sink, reference);
}

uint64_t CCompression::Expand(int fd, uint64_t offset, uint64_t length, const Sink& sink) {
    error_ = 0;
    errorPath_.clear();
    FdSource source(fd, offset, length);
    bool stopped = false;
    const uint64_t total = Run(
        source,
        [&](const uint8_t* p, size_t n) {
            stopped = !sink(p, n);
            return !stopped;
        },
        false);
    if (source.error && !stopped) {
        error_ = source.error;
        errorPath_ = inputPath_;
    }
    return total;
}

std::vector<uint8_t> CCompression::ExpandToVector(std::span<const uint8_t> stream, bool reference) {
    std::vector<uint8_t> out;
    Expand(
        stream,
        [&](const uint8_t* p, size_t n) {
            out.insert(out.end(), p, p + n);
            return true;
        },
        reference);
    return out;
}

uint32_t CCompression::Decompress() {
    return DecompressFile(false);
}

uint32_t CCompression::DecompressReference() {
    return DecompressFile(true);
}

uint32_t CCompression::DecompressFile(bool reference) {
    error_ = 0;
    errorPath_.clear();
    // Linux has no share modes; a writer that changes the stream meanwhile would at
    // worst spoil this one expansion, which the bitmap loader then rejects.
    const int in = ::open(inputPath_.c_str(), O_RDONLY | O_CLOEXEC);
    const int inError = errno;
    // The output is created even when the input is missing, so that no bitmap of an
    // earlier load is mistaken for this one.
    const int out = ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0 || in < 0) {
        error_ = out < 0 ? errno : inError;
        errorPath_ = out < 0 ? outputPath_ : inputPath_;
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
        return 0;
    }
    FdSource source(in, 0, UINT64_MAX);
    bool writeFailed = false;
    uint64_t total = Run(
        source,
        [&](const uint8_t* p, size_t n) {
            if (!WriteAll(out, p, n)) {
                error_ = errno;
                errorPath_ = outputPath_;
                writeFailed = true;
            }
            return !writeFailed;
        },
        reference);
    if (source.error && !writeFailed) {
        error_ = source.error;
        errorPath_ = inputPath_;
    }
    // A partial plan is worse than none: the viewer would show it as if it were whole.
    if (error_ != 0) {
        total = 0;
        if (::ftruncate(out, 0) != 0) {
            // Nothing more can be done about a file that can be neither written nor cut.
        }
    }
    ::close(in);
    if (::close(out) != 0 && error_ == 0) {
        error_ = errno;
        errorPath_ = outputPath_;
    }
    return uint32_t(total);
}

} // namespace vc
