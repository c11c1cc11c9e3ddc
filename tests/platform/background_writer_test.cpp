// The writer thread: whatever the piece size and however the bytes are put, they come
// out whole and in order, in full pieces; a failed write stops everything after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/file_io.h"

namespace vc {
namespace {

std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + i / 251);
    return v;
}

TEST(BackgroundWriter, WritesEveryByteInOrderInFullPieces) {
    struct Case {
        size_t piece, total, put;
    };
    const Case cases[] = {
        {4, 0, 3},            // nothing put: nothing written
        {4, 4, 4},            // exactly one piece
        {4, 13, 3},           // puts across piece edges, a short last piece
        {1000, 25000, 25000}, // the expander's blocks, larger than a piece
        {BackgroundWriter::kPiece, 3 * BackgroundWriter::kPiece + 5, 25000},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> in = Counting(c.total);
        std::vector<uint8_t> out;
        std::vector<size_t> writes;
        BackgroundWriter writer(
            [&](const uint8_t* p, size_t n) {
                out.insert(out.end(), p, p + n);
                writes.push_back(n);
                return true;
            },
            c.piece);
        for (size_t at = 0; at < in.size(); at += c.put)
            ASSERT_TRUE(writer.Put(in.data() + at, std::min(c.put, in.size() - at)));
        ASSERT_TRUE(writer.Finish());
        EXPECT_EQ(out, in) << "piece " << c.piece << ", " << c.total << " bytes";
        for (size_t i = 0; i + 1 < writes.size(); ++i)
            EXPECT_EQ(writes[i], c.piece);
    }
}

TEST(BackgroundWriter, AFailedWriteStopsTheRest) {
    size_t written = 0;
    int calls = 0;
    BackgroundWriter writer(
        [&](const uint8_t*, size_t n) {
            written += n;
            return ++calls < 2;
        },
        16);
    const std::vector<uint8_t> in = Counting(1000);
    bool ok = true;
    for (size_t at = 0; at < in.size() && ok; at += 10)
        ok = writer.Put(in.data() + at, 10);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(written, 32u);
}

} // namespace
} // namespace vc
