// The packer that reads its picture a band of rows at a time writes the same bytes as
// packing the whole bitmap in memory does, and a picture that cannot be read leaves no
// output.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_folder.h"
#include "site/bitmap_file.h"
#include "site/compress_writer.h"
#include "site/plan_pack.h"
#include "stream_fixture.h"

namespace vc {
namespace {

// What the packer wrote before it streamed: the header, then the stream of the whole
// bitmap built in memory.
std::vector<uint8_t> PackedInMemory(int32_t w, int32_t h, const std::vector<uint8_t>& rgb) {
    const std::vector<uint8_t> bitmap = EncodeBitmap24(w, h, rgb.data(), size_t(w) * 3);
    const auto header =
        EncodeProjectionHeader({uint32_t(w), uint32_t(h), 24, uint32_t(bitmap.size())});
    std::vector<uint8_t> out(header.begin(), header.end());
    const std::vector<uint8_t> stream = *CompressStream(bitmap);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

TEST(PlanPack, BandByBandWritesWhatTheWholeBitmapWrote) {
    TempFolder dir{"vc-pack"};
    const struct {
        int32_t w, h;
        bool noisy;
    } cases[] = {
        {1, 1, true},
        {301, 77, true},     // rows padded to 4 bytes
        {20000, 150, false}, // several bands, the last one short
        {20000, 150, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        std::vector<uint8_t> rgb = test::RandomBytes(size_t(c.w) * size_t(c.h) * 3, 7);
        if (!c.noisy) // a drawn plan: white with a few dark lines
            for (size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = (i / 3) % 997 < 5 ? 0x20 : 0xFF;
        const std::string out = dir / "plan.mpj";
        std::ostringstream report;
        ASSERT_EQ(mpj::PackBitmap(c.w, c.h, rgb.data(), size_t(c.w) * 3, out, report).error, "");
        EXPECT_EQ(test::ReadFile(out), PackedInMemory(c.w, c.h, rgb));
    }
}

TEST(PlanPack, APictureThatCannotBeReadLeavesNoOutput) {
    TempFolder dir{"vc-pack"};
    const std::string out = dir / "plan.mpj";
    // 150 rows of 20000 pixels come in three bands: the first band read while counting
    // the bytes, the first while encoding them.
    for (int failAt : {1, 4}) {
        int calls = 0;
        std::ostringstream report;
        const mpj::Outcome o = mpj::PackRows(
            20000, 150,
            [&](int32_t, int32_t count, uint8_t* rgb) {
                if (++calls == failAt)
                    return Error::Read("/plans/scan.bmp", EIO);
                std::fill(rgb, rgb + size_t(count) * 20000 * 3, 0xFF);
                return Error{};
            },
            out, report);
        EXPECT_FALSE(o.Ok());
        EXPECT_NE(o.error.find("cannot read '/plans/scan.bmp'"), std::string::npos) << o.error;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    }
}

} // namespace
} // namespace vc
