#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "site/compress_writer.h"
#include "site/compression.h"
#include "stream_fixture.h"

namespace vc {
namespace {

using test::HandStream;
using test::HeavyAB;
using test::WeightTables;

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Both expanders, each from a fresh object.
std::vector<uint8_t> Expand(const std::vector<uint8_t>& stream, bool reference) {
    CCompression c("", "");
    return c.ExpandToVector(stream, reference);
}

void ExpectBoth(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& expected) {
    EXPECT_EQ(Expand(stream, true), expected) << "tree walk";
    EXPECT_EQ(Expand(stream, false), expected) << "table";
}

uint8_t Reverse(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r |= uint8_t(((b >> i) & 1) << (7 - i));
    return r;
}

TEST(Compression, AllZeroWeightsReverseTheBitsOfEachByte) {
    CCompression c("", "");
    c.SetWeights(StreamWeights{});
    c.BuildTree();
    EXPECT_EQ(c.Root(), 510);
    EXPECT_EQ(c.Node(256).left, 0);
    EXPECT_EQ(c.Node(256).right, 1);
    EXPECT_EQ(c.Node(257).left, 2);
    EXPECT_EQ(c.Node(257).right, 3);
    EXPECT_EQ(c.Node(0).parent, 256);

    std::vector<uint8_t> code(256), expected(256);
    for (int i = 0; i < 256; ++i) {
        code[size_t(i)] = uint8_t(i);
        expected[size_t(i)] = Reverse(uint8_t(i));
    }
    EXPECT_EQ(expected[0x01], 0x80);
    EXPECT_EQ(expected[0x0F], 0xF0);
    ExpectBoth(HandStream({}, code), expected);
}

TEST(Compression, TiesGoToTheLowerSlotWhichBecomesTheLeftChild) {
    StreamWeights w;
    w.fill(100);
    w[0] = 7;
    w[255] = 5;
    CCompression c("", "");
    c.SetWeights(w);
    c.BuildTree();
    // The two lightest: left is the lower slot although it is the heavier one.
    EXPECT_EQ(c.Node(256).left, 0);
    EXPECT_EQ(c.Node(256).right, 255);
    EXPECT_EQ(c.Node(256).weight, 12u);
    // Then 256 (12) and the lowest of the equal 100s.
    EXPECT_EQ(c.Node(257).left, 1);
    EXPECT_EQ(c.Node(257).right, 256);
    EXPECT_EQ(c.Node(258).left, 2);
    EXPECT_EQ(c.Node(258).right, 3);
}

// The rule as first written: for each join, scan every slot for the two lightest active
// ones, strict comparisons in slot order. The tree the expander builds must be this one,
// node for node, or every plan would decode differently.
struct ScannedTree {
    int16_t left[513], right[513], parent[513];
    uint32_t weight[513];
};

ScannedTree ScanForTheLightest(const StreamWeights& w) {
    ScannedTree t{};
    std::fill(std::begin(t.parent), std::end(t.parent), int16_t(-1));
    bool active[513] = {};
    for (int i = 0; i < 256; ++i) {
        active[i] = true;
        t.weight[i] = w[size_t(i)];
    }
    for (int next = 256;; ++next) {
        int first = -1, second = -1;
        for (int j = 0; j < 512; ++j) {
            if (!active[j])
                continue;
            if (first < 0 || t.weight[j] < t.weight[first]) {
                second = first;
                first = j;
            } else if (second < 0 || t.weight[j] < t.weight[second]) {
                second = j;
            }
        }
        if (second < 0)
            return t;
        t.left[next] = int16_t(std::min(first, second));
        t.right[next] = int16_t(std::max(first, second));
        t.weight[next] = t.weight[first] + t.weight[second];
        t.parent[first] = t.parent[second] = int16_t(next);
        active[first] = active[second] = false;
        active[next] = true;
    }
}

TEST(Compression, TreeIsTheOneAScanForTheLightestSlotsBuilds) {
    auto tables = WeightTables();
    std::mt19937 rng(7);
    // Few distinct weights (ties everywhere), and weights whose sums wrap.
    for (uint32_t range : {1u, 2u, 3u, 5u, 17u, 256u}) {
        for (int round = 0; round < 20; ++round) {
            StreamWeights w;
            for (auto& x : w)
                x = rng() % range;
            tables.push_back({"range " + std::to_string(range), w});
            for (auto& x : w)
                x = 0xFFFFFFFFu - rng() % (range * 1000);
            tables.push_back({"wrapping " + std::to_string(range), w});
        }
    }
    for (const auto& [name, w] : tables) {
        SCOPED_TRACE(name);
        const ScannedTree want = ScanForTheLightest(w);
        CCompression c("", "");
        c.SetWeights(w);
        c.BuildTree();
        ASSERT_EQ(c.Root(), 510);
        for (int slot = 0; slot < 511; ++slot) {
            const CNode& n = c.Node(slot);
            ASSERT_EQ(n.parent, want.parent[slot]) << "slot " << slot;
            ASSERT_EQ(n.weight, want.weight[slot]) << "slot " << slot;
            if (slot >= 256) {
                ASSERT_EQ(n.left, want.left[slot]) << "slot " << slot;
                ASSERT_EQ(n.right, want.right[slot]) << "slot " << slot;
            }
        }
    }
}

// The expander's tree and the producer's codes come from separate code; every code
// must lead from the root to its own leaf.
TEST(Compression, TreeAgreesWithTheProducerOnEveryTable) {
    for (const auto& [name, w] : WeightTables()) {
        SCOPED_TRACE(name);
        CCompression c("", "");
        c.SetWeights(w);
        c.BuildTree();
        const CodeTable codes = BuildCodes(w);
        for (int s = 0; s < 256; ++s) {
            int node = c.Root();
            const SymbolCode& code = codes[size_t(s)];
            ASSERT_GT(code.length, 0);
            for (size_t i = 0; i < code.length; ++i) {
                ASSERT_FALSE(c.Node(node).leaf) << "symbol " << s << " bit " << i;
                node = code.Bit(i) ? c.Node(node).right : c.Node(node).left;
            }
            ASSERT_TRUE(c.Node(node).leaf) << "symbol " << s;
            ASSERT_EQ(c.Node(node).symbol, s);
        }
        if (name == "all maximal") {
            EXPECT_EQ(codes[0].length, 255);
        }
    }
}

TEST(Compression, HandAssembledCodesAndPadding) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        std::string expected;
    };
    // A = 0, B = 10, read from bit 0 of each byte upward.
    const std::vector<Case> cases = {
        {"padding of zeros adds two As", {0x0A}, "ABBAAA"},
        {"padding that is the start of a code adds nothing", {0xCA}, "ABBA"},
        {"padding that completes a B adds it", {0x4A}, "ABBAB"},
        {"a code across the byte boundary", {0x80, 0xC0}, "AAAAAAABAAAAA"},
        {"a byte that ends inside a code", {0xFF}, ""},
        {"no code bytes", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectBoth(HandStream(HeavyAB(), c.code), Bytes(c.expected));
    }
}

// Short streams are decoded through a smaller table than long ones; each must match.
TEST(Compression, TableMatchesTreeWalkOnRandomBits) {
    for (const auto& [name, w] : WeightTables()) {
        for (size_t codeBytes : {3000, 70000}) {
            SCOPED_TRACE(name + ", " + std::to_string(codeBytes) + " code bytes");
            const auto stream = HandStream(w, test::RandomBytes(codeBytes, 7));
            const auto walk = Expand(stream, true);
            EXPECT_EQ(Expand(stream, false), walk);
            EXPECT_FALSE(walk.empty());
        }
    }
}

// The table decoder keeps bits and unfinished long codes across the pieces a file is
// read in, and walks the last few bits one at a time: streams of every short length
// end at every point of a lookup, and files long enough to be read in several pieces
// cut codes of every depth at the seams.
TEST(Compression, TableMatchesTreeWalkAtEveryEndAndAcrossReads) {
    TempFolder dir{"vc-site"};
    const std::string in = dir / "s.mpjc", outFast = dir / "fast.mpjb", outWalk = dir / "walk.mpjb";
    for (const auto& [name, w] : WeightTables()) {
        SCOPED_TRACE(name);
        const auto bits = test::RandomBytes(40, 11);
        for (size_t n = 0; n <= bits.size(); ++n) {
            const auto stream = HandStream(w, {bits.begin(), bits.begin() + long(n)});
            ASSERT_EQ(Expand(stream, false), Expand(stream, true)) << n << " code bytes";
        }
        test::WriteFile(in, HandStream(w, test::RandomBytes(300001, 5)));
        CCompression fast(in, outFast), walk(in, outWalk);
        EXPECT_EQ(fast.Decompress(), walk.DecompressReference());
        EXPECT_EQ(test::ReadFile(outFast), test::ReadFile(outWalk));
    }
}

TEST(Compression, ProducedStreamsExpandToExactlyTheirData) {
    const auto data = test::RandomBytes(60001, 9);
    for (const auto& [name, w] : WeightTables()) {
        SCOPED_TRACE(name);
        const auto stream = CompressStream(data, w);
        ASSERT_TRUE(stream);
        EXPECT_EQ(GetLeU32(stream->data()), stream->size());
        ExpectBoth(*stream, data);
    }
    // Counted weights, and data ending at every bit position of the last byte.
    for (size_t n = 0; n < 40; ++n) {
        const auto some = test::RandomBytes(n, uint32_t(n));
        const auto stream = CompressStream(some);
        ASSERT_TRUE(stream);
        ExpectBoth(*stream, some);
    }
}

TEST(Compression, OutputGoesOutInBlocksOf25000) {
    struct Case {
        size_t inputBytes;
        std::vector<size_t> blocks;
    };
    // All-zero weights: one output byte per input byte.
    for (const Case& c : std::vector<Case>{{0, {}},
                                           {1, {1}},
                                           {25000, {25000}},
                                           {25001, {25000, 1}},
                                           {50007, {25000, 25000, 7}}}) {
        for (bool reference : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.inputBytes << (reference ? " walk" : " table"));
            std::vector<size_t> blocks;
            CCompression x("", "");
            const auto total = x.Expand(
                HandStream({}, std::vector<uint8_t>(c.inputBytes, 0x5A)),
                [&](const uint8_t*, size_t n) {
                    blocks.push_back(n);
                    return true;
                },
                reference);
            EXPECT_EQ(blocks, c.blocks);
            EXPECT_EQ(total, c.inputBytes);
        }
    }
}

TEST(Compression, DecodeStepKeepsItsPlaceAcrossBytes) {
    CCompression c("", "");
    c.SetWeights(HeavyAB());
    c.BuildTree();
    c.ResetWalk();
    uint8_t out = 0;
    int bitsLeft = 8;
    // 0x80: seven As, then the 1 of a B.
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(c.DecodeStep(0x80, bitsLeft, out));
        EXPECT_EQ(out, 'A');
    }
    EXPECT_EQ(bitsLeft, 1);
    EXPECT_FALSE(c.DecodeStep(0x80, bitsLeft, out));
    EXPECT_EQ(bitsLeft, 0);
    // The B finishes with bit 0 of the next byte.
    bitsLeft = 8;
    ASSERT_TRUE(c.DecodeStep(0x00, bitsLeft, out));
    EXPECT_EQ(out, 'B');
    EXPECT_EQ(bitsLeft, 7);
}

class CompressionFiles : public testing::Test {
protected:
    TempFolder dir{"vc-site"};
    std::string in = dir / "plan.mpjc";
    std::string out = dir / "plan.mpjb";
};

TEST_F(CompressionFiles, BothExpandersWriteTheSameFile) {
    const auto data = test::RandomBytes(123457, 3);
    test::WriteFile(in, *CompressStream(data));
    CCompression fast(in, out);
    EXPECT_EQ(fast.Decompress(), data.size());
    EXPECT_EQ(fast.Error(), 0);
    EXPECT_EQ(test::ReadFile(out), data);
    test::WriteFile(out, Bytes("stale"));
    CCompression walk(in, out);
    EXPECT_EQ(walk.DecompressReference(), data.size());
    EXPECT_EQ(test::ReadFile(out), data);
}

TEST_F(CompressionFiles, ShortOrMissingInputLeavesAnEmptyOutput) {
    const auto full = HandStream({}, {});
    for (size_t n : {size_t(1032), size_t(500), size_t(5), size_t(0)}) {
        SCOPED_TRACE(n);
        test::WriteFile(in, std::vector<uint8_t>(full.begin(), full.begin() + long(n)));
        test::WriteFile(out, Bytes("stale"));
        CCompression c(in, out);
        EXPECT_EQ(c.Decompress(), 0u);
        EXPECT_EQ(c.Error(), 0);
        EXPECT_TRUE(std::filesystem::exists(out));
        EXPECT_EQ(std::filesystem::file_size(out), 0u);
    }
    test::WriteFile(out, Bytes("stale"));
    CCompression missing(dir / "none.mpjc", out);
    EXPECT_EQ(missing.Decompress(), 0u);
    EXPECT_EQ(missing.Error(), ENOENT);
    EXPECT_EQ(std::filesystem::file_size(out), 0u);

    test::WriteFile(in, full);
    CCompression unwritable(in, dir / "no/such/dir/plan.mpjb");
    EXPECT_EQ(unwritable.Decompress(), 0u);
    EXPECT_EQ(unwritable.Error(), ENOENT);
}

TEST_F(CompressionFiles, SecondRunStartsAtTheRoot) {
    CCompression c(in, out);
    for (bool reference : {true, false}) {
        test::WriteFile(in, HandStream(HeavyAB(), {0xFF})); // ends inside a code
        EXPECT_EQ(reference ? c.DecompressReference() : c.Decompress(), 0u);
        test::WriteFile(in, HandStream(HeavyAB(), {0x0A}));
        EXPECT_EQ(reference ? c.DecompressReference() : c.Decompress(), 6u);
        EXPECT_EQ(test::ReadFile(out), Bytes("ABBAAA"));
    }
}

// A stream inside a larger file, read once for both its copy and its expansion: the copy
// gets exactly the stream's bytes, in order, however the reads cut them; a copy that
// fails ends the run early without it counting as a read error.
TEST_F(CompressionFiles, ExpandingFromAFileCopiesWhatItReads) {
    const auto data = test::RandomBytes(300001, 7);
    const auto stream = *CompressStream(data);
    std::vector<uint8_t> file(146 + stream.size() + 500, 0x22); // the end is not stream
    std::fill_n(file.begin(), 146, 0x11);
    std::copy(stream.begin(), stream.end(), file.begin() + 146);
    test::WriteFile(in, file);
    const int fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    CCompression c(in, out);
    std::vector<uint8_t> expanded, copied;
    auto keepOutput = [&](const uint8_t* p, size_t n) {
        expanded.insert(expanded.end(), p, p + n);
        return true;
    };
    EXPECT_EQ(c.Expand(fd, 146, stream.size(), keepOutput,
                       [&](const uint8_t* p, size_t n) {
                           copied.insert(copied.end(), p, p + n);
                           return true;
                       }),
              data.size());
    EXPECT_EQ(c.Error(), 0);
    EXPECT_EQ(expanded, data);
    EXPECT_EQ(copied, stream);

    expanded.clear();
    size_t copies = 0;
    c.Expand(fd, 146, stream.size(), keepOutput,
             [&](const uint8_t*, size_t) { return ++copies < 2; });
    EXPECT_EQ(copies, 2u);
    EXPECT_EQ(c.Error(), 0);
    EXPECT_LT(expanded.size(), data.size());
    ::close(fd);
}

} // namespace
} // namespace vc
