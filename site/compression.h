// CCompression expands the compressed plan stream of a projection file.
//
// The stream is a static Huffman code of our own: a 1032-byte head (the stream length,
// a word the expander ignores, 256 little-endian 32-bit symbol weights) and then code
// bits, least significant bit of each byte first. The code tree is rebuilt from the
// weights by repeatedly joining the two lightest active slots (ties go to the lower
// slot index; the lower index becomes the left child, taken on bit 0). There is no
// length and no end symbol: every bit up to the end of the input is decoded, so the
// padding bits of the last byte may add bytes. Producers of projection files follow
// exactly these rules, so any change here changes the decoded plan.
//
// Two decoders produce byte-identical output: Decompress looks up several short codes
// at a time in a table indexed by the next 12 input bits (8 for a stream under 64 KiB,
// where building the larger table would cost more than the decoding) and walks longer
// codes (a tree can be 255 deep) bit by bit from where the table leaves them;
// DecompressReference walks the tree one bit at a time through DecodeStep and is
// kept as the plain statement of the rules for tests and the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vc {

class CNode {
public:
    CNode() = default;
    virtual ~CNode() = default;

    int16_t left = -1;  // child taken on bit 0
    int16_t right = -1; // child taken on bit 1
    int16_t parent = -1;
    uint8_t leaf = 0;
    uint8_t symbol = 0;
    uint32_t weight = 0; // inner nodes: sum of the children, modulo 2^32
};

class CCompression {
public:
    static constexpr int kSlots = 513;          // 256 leaves, 255 inner nodes, 2 spare
    static constexpr size_t kHeadSize = 1032;   // two words and the weight table
    static constexpr size_t kBlockSize = 25000; // output is written in blocks of this size

    // Called now and then during a long run with the input bytes consumed so far.
    using Progress = std::function<void(uint64_t consumed)>;
    // Receives the output in blocks; returns false to stop the run (write error).
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;

    CCompression(std::string inputPath, std::string outputPath);
    virtual ~CCompression() = default;
    CCompression(const CCompression&) = delete;
    CCompression& operator=(const CCompression&) = delete;

    // Expands the input file into the output file (created or truncated) and returns
    // the number of bytes written. An input that cannot be opened leaves an empty
    // output; a failed write leaves an empty output and returns 0. Error() tells why.
    uint32_t Decompress();
    uint32_t DecompressReference();

    // Expands a stream held in memory; the same bytes Decompress would write.
    uint64_t Expand(std::span<const uint8_t> stream, const Sink& sink, bool reference = false);
    std::vector<uint8_t> ExpandToVector(std::span<const uint8_t> stream, bool reference = false);
    // Expands the stream held in bytes [offset, offset + length) of an open file (fewer
    // when the file ends first), reading it in pieces. Each piece read is handed to copy
    // (when given) before it is decoded, so that one read of the file serves both. A
    // read error ends the run with Error() set; a sink or a copy that returns false ends
    // it without.
    uint64_t Expand(int fd, uint64_t offset, uint64_t length, const Sink& sink,
                    const Sink& copy = {});

    // Loads weights 0..255 (the rest become 0) without building the tree.
    void SetWeights(std::span<const uint32_t, 256> table);
    void BuildTree();
    // Consumes bits of one input byte until a leaf is reached or the byte is used up.
    // Returns true with the symbol in out when a leaf was reached.
    bool DecodeStep(uint8_t byte, int& bitsLeft, uint8_t& out);
    // Starts a fresh walk: at the root, bit mask 1.
    void ResetWalk();

    const CNode& Node(int slot) const { return nodes_[size_t(slot)]; }
    int16_t Root() const { return root_; }
    void SetProgress(Progress progress) { progress_ = std::move(progress); }
    // errno of the last failed open, read or write of a run; 0 when all went well.
    int Error() const { return error_; }

private:
    template <class Source> uint64_t Run(Source& source, const Sink& sink, bool reference);
    uint32_t DecompressFile(bool reference);

    std::string inputPath_;
    std::string outputPath_;
    uint32_t weights_[kSlots] = {};
    std::unique_ptr<CNode[]> nodes_;
    int16_t root_ = -1;

    int16_t current_ = -1; // walk state: -1 = start the next bit at the root
    uint8_t mask_ = 1;

    Progress progress_;
    int error_ = 0;
};

} // namespace vc
