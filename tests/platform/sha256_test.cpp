// SHA-256 against the published test vectors, given whole and in uneven pieces.
#include <gtest/gtest.h>

#include <string>

#include "platform/sha256.h"

namespace vc {
namespace {

// Each vector is fed in pieces of 1 byte, 63 bytes (one short of a 64-byte block, so pieces
// straddle block boundaries) and 1 MiB (every text whole).
TEST(Sha256, MatchesTheStandardsVectorsWhateverThePieces) {
    const std::string million(1000000, 'a');
    const struct {
        std::string text, hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        for (size_t piece : {size_t(1), size_t(63), size_t(1) << 20}) {
            Sha256 h;
            // The min clips the last piece: a million bytes in 63-byte pieces ends with 1000000 -
            // 15873 * 63 = 1 byte. Empty text adds nothing at all.
            for (size_t at = 0; at < c.text.size(); at += piece)
                h.Add(reinterpret_cast<const uint8_t*>(c.text.data()) + at,
                      std::min(piece, c.text.size() - at));
            EXPECT_EQ(h.Hex(), c.hex) << c.text.size() << " bytes in pieces of " << piece;
        }
}

} // namespace
} // namespace vc
