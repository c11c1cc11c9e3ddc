#include "site/compression.h"

#include "platform/file_io.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vc {

namespace {

constexpr int kLeaves = 256;
constexpr int kFirstInner = 256;

// Decodes several codes per lookup. The next kTableBits bits of the input (the least
// significant first, as the codes are packed) index a table built from the tree whose
// entry holds every whole code those bits start with, up to 7 symbols, and how many bits
// they take. A code longer than the table's bits (rare: only very light symbols have
// one, but a tree can be 255 deep) gets an entry that names the inner node those bits
// lead to, and its walk goes on one bit at a time. Bits are held in a 64-bit buffer
// refilled 8 bytes at a time, so four lookups run per refill.
//
// Entry layout: the bits used in bits 0..7 (so the buffer shifts by the entry itself:
// the shortest chain from one lookup to the next), up to 6 symbols in bits 8..55
// (first symbol lowest), the symbol count in bits 56..63. Count 0: the inner node is
// in bits 8..23.
template <int kTableBits> class CodeTable {
public:
    static_assert(kTableBits >= 1 && kTableBits <= 12, "four lookups must fit 56 bits");

    CodeTable(const CNode* nodes, int root) : nodes_(nodes), root_(root) {
        for (uint32_t v = 0; v < kEntries; ++v) {
            int node = root;
            uint64_t symbols = 0;
            unsigned count = 0, used = 0;
            for (int bit = 0; bit < kTableBits && count < kMaxSymbols; ++bit) {
                node = (v >> bit) & 1 ? nodes[node].right : nodes[node].left;
                if (nodes[node].leaf) {
                    symbols |= uint64_t(nodes[node].symbol) << (8 * count);
                    ++count;
                    used = unsigned(bit) + 1;
                    node = root;
                }
            }
            table_[v] = count == 0 ? uint64_t(node) << 8 | uint64_t(kTableBits)
                                   : uint64_t(used) | symbols << 8 | uint64_t(count) << 56;
        }
    }

    // Decodes from in up to end, writing at out; stops when out reaches limit (out has
    // room for 64 bytes beyond it) or the input is used up. Bits not yet decoded stay
    // in the buffer for the next call; Finish decodes them when no input follows.
    uint8_t* Decode(const uint8_t*& in, const uint8_t* end, uint8_t* out, const uint8_t* limit) {
        const uint8_t* p = in;
        uint64_t buf = buf_;
        unsigned have = have_;
        int node = node_;
        for (;;) {
            // The hot loop: a refill, then four lookups, while 8 input bytes and the
            // output room last and no long code is open.
            while (node < 0 && end - p >= 8 && out < limit) {
                uint64_t word;
                std::memcpy(&word, p, 8);
                buf |= le64(word) << have;
                p += (63 - have) >> 3;
                have |= 56;
                // Four lookups of at most 12 bits fit the 56 bits or more just loaded.
                if (!Lookup(buf, have, out, node) || !Lookup(buf, have, out, node) ||
                    !Lookup(buf, have, out, node))
                    continue;
                Lookup(buf, have, out, node);
            }
            if (end - p >= 8) {
                uint64_t word;
                std::memcpy(&word, p, 8);
                buf |= le64(word) << have;
                p += (63 - have) >> 3;
                have |= 56;
            } else {
                buf &= have == 0 ? 0 : ~uint64_t(0) >> (64 - have); // drop bits read ahead
                while (have < 56 && p < end) {
                    buf |= uint64_t(*p++) << have;
                    have += 8;
                }
            }
            if (node >= 0) {
                // Inside a long code: one bit at a time until its leaf.
                while (have > 0 && !nodes_[node].leaf) {
                    node = buf & 1 ? nodes_[node].right : nodes_[node].left;
                    buf >>= 1;
                    --have;
                }
                if (!nodes_[node].leaf) {
                    if (p == end)
                        break;
                    continue;
                }
                *out++ = nodes_[node].symbol;
                node = -1;
            }
            if (out >= limit || have < unsigned(kTableBits)) {
                if (out >= limit || p == end)
                    break;
                continue;
            }
            // 56 bits or more after a refill: four lookups of at most 12 bits each.
            for (int k = 0; k < 4 && have >= unsigned(kTableBits); ++k)
                if (!Lookup(buf, have, out, node))
                    break;
        }
        in = p;
        buf_ = buf;
        have_ = have;
        node_ = node;
        return out;
    }

    // One lookup: the codes the next table bits hold, or the start of a long code
    // (false, node set).
    bool Lookup(uint64_t& buf, unsigned& have, uint8_t*& out, int& node) const {
        const uint64_t e = table_[buf & (kEntries - 1)];
        buf >>= e & 63;
        have -= unsigned(e & 0xFF);
        if ((e >> 56) == 0) [[unlikely]] {
            node = int((e >> 8) & 0xFFFF);
            return false;
        }
        const uint64_t symbols = e >> 8;
        std::memcpy(out, &symbols, 8); // the spare bytes are overwritten next
        out += e >> 56;
        return true;
    }

    // The end of the input: the bits left (fewer than a table index) are walked one at
    // a time; a code they leave unfinished gives nothing. Writes at most 64 bytes.
    uint8_t* Finish(uint8_t* out) {
        int node = node_ < 0 ? root_ : node_;
        for (; have_ > 0; --have_, buf_ >>= 1) {
            node = buf_ & 1 ? nodes_[node].right : nodes_[node].left;
            if (nodes_[node].leaf) {
                *out++ = nodes_[node].symbol;
                node = root_;
            }
        }
        node_ = -1;
        return out;
    }

private:
    static constexpr uint32_t kEntries = uint32_t(1) << kTableBits;
    static constexpr unsigned kMaxSymbols = 6;
    static uint64_t le64(uint64_t v) {
        if constexpr (std::endian::native == std::endian::big)
            return __builtin_bswap64(v);
        return v;
    }

    const CNode* nodes_;
    int root_;
    uint64_t buf_ = 0;
    unsigned have_ = 0;
    int node_ = -1; // inside a long code: the inner node reached so far
    uint64_t table_[kEntries];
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
    uint64_t Left() const { return data_.size(); }
    int error = 0;

private:
    static constexpr size_t kPiece = size_t(1) << 20;
    std::span<const uint8_t> data_;
};

// A piece of a file, read from a given offset for at most a given length. A copy
// function, when given, receives every piece read; when it fails the input ends there.
class FdSource {
public:
    FdSource(int fd, uint64_t offset, uint64_t length, const CCompression::Sink* copy = nullptr)
        : fd_(fd), offset_(offset), left_(length),
          // No larger than the piece needs: a short stream reads into a short buffer.
          size_(size_t(std::min<uint64_t>(length, kPiece))),
          buffer_(std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(size_, 1))),
          copy_(copy) {}
    std::span<const uint8_t> Next() {
        const std::span<const uint8_t> piece = Read();
        if (!piece.empty() && copy_ && *copy_ && !(*copy_)(piece.data(), piece.size())) {
            copyFailed = true;
            left_ = 0;
            return {};
        }
        return piece;
    }
    uint64_t Left() const { return left_; }
    int error = 0;
    bool copyFailed = false;

private:
    std::span<const uint8_t> Read() {
        while (left_ > 0) {
            const size_t want = size_t(std::min<uint64_t>(size_, left_));
            const ssize_t r = ::pread(fd_, buffer_.get(), want, off_t(offset_));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                error = errno;
                return {};
            }
            offset_ += uint64_t(r);
            left_ = r == 0 ? 0 : left_ - uint64_t(r);
            return {buffer_.get(), size_t(r)};
        }
        return {};
    }

    static constexpr size_t kPiece = size_t(1) << 16;
    int fd_;
    uint64_t offset_;
    uint64_t left_;
    size_t size_;
    std::unique_ptr<uint8_t[]> buffer_;
    const CCompression::Sink* copy_;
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
    for (int i = 0; i < kSlots; ++i)
        nodes_[size_t(i)] = CNode();
    // Every leaf takes part, weight 0 or not, so the tree always has 255 inner nodes.
    for (int i = 0; i < kLeaves; ++i) {
        nodes_[size_t(i)].leaf = 1;
        nodes_[size_t(i)].symbol = uint8_t(i);
        nodes_[size_t(i)].weight = weights_[i];
    }
    for (int i = kLeaves; i < kSlots; ++i)
        weights_[i] = 0;
    // Each join takes the two lightest active slots, among equal weights the lower slot
    // first: the order (weight, slot). Producers of streams depend on exactly this order.
    // A heap of keys in that order yields the same pairs as scanning every slot for each
    // join, with a few thousand comparisons instead of a hundred thousand.
    auto key = [this](int slot) { return uint64_t(weights_[slot]) << 16 | uint64_t(slot); };
    uint64_t heap[kLeaves];
    for (int i = 0; i < kLeaves; ++i)
        heap[i] = key(i);
    std::sort(std::begin(heap), std::end(heap)); // a sorted array is a heap
    int size = kLeaves;
    auto pop = [&] {
        const uint64_t top = heap[0];
        const uint64_t last = heap[--size];
        int at = 0;
        for (int child = 1; child < size; child = 2 * at + 1) {
            if (child + 1 < size && heap[child + 1] < heap[child])
                ++child;
            if (last < heap[child])
                break;
            heap[at] = heap[child];
            at = child;
        }
        heap[at] = last;
        return int(top & 0xFFFF);
    };
    auto push = [&](uint64_t k) {
        int at = size++;
        while (at > 0 && k < heap[(at - 1) / 2]) {
            heap[at] = heap[(at - 1) / 2];
            at = (at - 1) / 2;
        }
        heap[at] = k;
    };
    int next = kFirstInner;
    while (size > 1) {
        const int first = pop();
        const int second = pop();
        CNode& joined = nodes_[size_t(next)];
        joined.left = int16_t(std::min(first, second));
        joined.right = int16_t(std::max(first, second));
        joined.weight = weights_[first] + weights_[second];
        weights_[next] = joined.weight;
        nodes_[size_t(first)].parent = int16_t(next);
        nodes_[size_t(second)].parent = int16_t(next);
        push(key(next));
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

    // Spare room past the block: the table decoder may run up to 64 bytes beyond it.
    // Only what was decoded into it is ever handed on, so it is not cleared.
    const auto stage = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize + 128);
    size_t fill = 0;
    uint64_t total = 0;
    uint64_t consumed = have;
    bool ok = true;
    auto flushFull = [&] {
        while (ok && fill >= kBlockSize) {
            ok = sink(stage.get(), kBlockSize);
            std::memmove(stage.get(), stage.get() + kBlockSize, fill - kBlockSize);
            fill -= kBlockSize;
        }
        return ok;
    };

    // Building the full table takes some 50,000 steps through the tree; a short stream
    // is decoded sooner through a smaller one. Both give the same bytes.
    constexpr uint64_t kShortStream = 64 * 1024;
    std::unique_ptr<CodeTable<12>> wide;
    std::unique_ptr<CodeTable<8>> narrow;
    if (!reference && chunk.size() + source.Left() >= kShortStream)
        wide = std::make_unique<CodeTable<12>>(nodes_.get(), root_);
    else if (!reference)
        narrow = std::make_unique<CodeTable<8>>(nodes_.get(), root_);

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
            for (;;) {
                uint8_t* const at = stage.get() + fill;
                uint8_t* const limit = stage.get() + kBlockSize;
                uint8_t* o =
                    wide ? wide->Decode(p, end, at, limit) : narrow->Decode(p, end, at, limit);
                total += uint64_t(o - (stage.get() + fill));
                fill = size_t(o - stage.get());
                if (fill < kBlockSize || !flushFull())
                    break;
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
    if (ok && !reference) {
        uint8_t* o = wide ? wide->Finish(stage.get() + fill) : narrow->Finish(stage.get() + fill);
        total += uint64_t(o - (stage.get() + fill));
        fill = size_t(o - stage.get());
        flushFull();
    }
    if (ok && fill > 0)
        sink(stage.get(), fill);
    return total;
}

uint64_t CCompression::Expand(std::span<const uint8_t> stream, const Sink& sink, bool reference) {
    error_ = 0;
    SpanSource source(stream);
    return Run(source, sink, reference);
}

uint64_t CCompression::Expand(int fd, uint64_t offset, uint64_t length, const Sink& sink,
                              const Sink& copy) {
    error_ = 0;
    FdSource source(fd, offset, length, &copy);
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
    // Linux has no share modes; a writer that changes the stream meanwhile would at
    // worst spoil this one expansion, which the bitmap loader then rejects.
    const int in = ::open(inputPath_.c_str(), O_RDONLY | O_CLOEXEC);
    const int inError = errno;
    // The output is created even when the input is missing, so that no bitmap of an
    // earlier load is mistaken for this one.
    const int out = ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0 || in < 0) {
        error_ = out < 0 ? errno : inError;
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
        return 0;
    }
    FdSource source(in, 0, UINT64_MAX);
    bool writeFailed = false;
    uint64_t total;
    {
        int writeError = 0;
        BackgroundWriter writer([&](const uint8_t* p, size_t n) {
            const bool ok = WriteAll(out, p, n);
            if (!ok)
                writeError = errno;
            return ok;
        });
        total = Run(
            source,
            [&](const uint8_t* p, size_t n) {
                writeFailed = !writer.Put(p, n);
                return !writeFailed;
            },
            reference);
        if (!writer.Finish())
            writeFailed = true;
        if (writeFailed) {
            error_ = writeError;
        }
    }
    if (source.error && !writeFailed) {
        error_ = source.error;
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
    }
    return uint32_t(total);
}

} // namespace vc
