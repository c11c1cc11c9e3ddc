// The plan picture of the coverage tools: the plan itself while it fits, else each
// picture pixel the average of the plan pixels it covers; bad plans named with the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "site/bitmap_file.h"
#include "site/compress_writer.h"
#include "site/plan_picture.h"
#include "stream_fixture.h"

namespace vc {
namespace {

// A 10 x 6 plan is small enough to check every pixel and halves evenly into 5 x 3.
constexpr int32_t kW = 10, kH = 6;

// Red counts the columns, green the rows, blue the pixel.
uint32_t PlanColour(int32_t x, int32_t y) {
    // Packs 0xAARRGGBB with full alpha; red reaches 180, green 200 and blue 59, so no channel
    // overflows a byte. For example, (3, 2) gives red 60, green 80 and blue 23.
    return 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 40) << 8 | uint32_t(x + y * kW);
}

std::string WritePlan(const TempFolder& dir) {
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint32_t c = PlanColour(x, y);
            // Pixels go in as R, G, B bytes in row order, the layout EncodeBitmap24 takes with a
            // stride of kW * 3.
            rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    const auto bmp = EncodeBitmap24(kW, kH, rgb.data(), size_t(kW) * 3);
    // The header is left as zeros; the successful read below shows that the plan comes from the
    // stream that follows kProjectionHeaderSize bytes.
    auto bytes = std::vector<uint8_t>(kProjectionHeaderSize, 0);
    const auto stream = *CompressStream(bmp);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    const std::string path = dir / "plan.mpj";
    test::WriteFile(path, bytes);
    return path;
}

TEST(PlanPicture, ThePlanWhileItFitsElseBlockAverages) {
    TempFolder dir{"vc-site"};
    const std::string path = WritePlan(dir);
    PlanPicture whole;
    // A width of kW fits the plan, so zoom stays 1.0 and every pixel must match exactly.
    ASSERT_EQ(ReadPlanPicture(path, kW, whole), "");
    EXPECT_EQ(whole.zoom, 1.0);
    ASSERT_EQ(whole.width, kW);
    ASSERT_EQ(whole.height, kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            ASSERT_EQ(whole.pixels[size_t(y * kW + x)], PlanColour(x, y)) << x << "," << y;

    // Half size: each picture pixel covers 2 x 2 plan pixels.
    PlanPicture half;
    std::vector<double> steps;
    ASSERT_EQ(ReadPlanPicture(path, kW / 2, half, [&](double f) { steps.push_back(f); }), "");
    EXPECT_EQ(half.planWidth, kW);
    EXPECT_EQ(half.planHeight, kH);
    EXPECT_DOUBLE_EQ(half.zoom, 0.5);
    ASSERT_EQ(half.width, kW / 2);
    ASSERT_EQ(half.height, kH / 2);
    for (int32_t y = 0; y < kH / 2; ++y)
        for (int32_t x = 0; x < kW / 2; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const uint32_t c = PlanColour(2 * x + dx, 2 * y + dy);
                    r += (c >> 16) & 0xFF, g += (c >> 8) & 0xFF, b += c & 0xFF;
                }
            // Each average is rounded to nearest as (sum + 2) / 4. Pixel (0, 0) covers plan pixels
            // (0,0), (1,0), (0,1) and (1,1): red 40 gives 10, green 80 gives 20, blue 22 gives 6.
            EXPECT_EQ(half.pixels[size_t(y * (kW / 2) + x)],
                      0xFF000000u | (r + 2) / 4 << 16 | (g + 2) / 4 << 8 | (b + 2) / 4)
                << x << "," << y;
        }
    ASSERT_FALSE(steps.empty());
    // Progress fractions never go down, and the last one is exactly 1.0.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);
    // Nothing is left beside the plan.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / ""))
        files += e.is_regular_file();
    // Only plan.mpj is left, so the reader writes no side or temporary file.
    EXPECT_EQ(files, 1u);
}

TEST(PlanPicture, BadPlansAreNamed) {
    TempFolder dir{"vc-site"};
    const std::string junk = dir / "junk.mpj";
    std::vector<uint8_t> bytes(kProjectionHeaderSize, 0);
    // A valid stream of 5000 bytes of 0x5A expands without error, but what it holds is not a
    // bitmap.
    const auto stream = *CompressStream(std::vector<uint8_t>(5000, 0x5A));
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    test::WriteFile(junk, bytes);
    const std::string cut = dir / "cut.mpj";
    // The same file with its last 10 bytes dropped must be reported as damaged.
    test::WriteFile(cut, std::vector<uint8_t>(bytes.begin(), bytes.end() - 10));
    const std::string tiny = dir / "tiny.mpj";
    // At 20 bytes, the file is too short to be a projection.
    test::WriteFile(tiny, std::vector<uint8_t>(20, 0));
    const struct {
        std::string path, says;
    } cases[] = {
        {junk, "'" + junk + "' does not hold a plan picture"},
        {cut, "'" + cut + "' is damaged"},
        {tiny, "'" + tiny + "' is not a projection file"},
        {dir / "none.mpj", "none.mpj"},
    };
    for (const auto& c : cases) {
        PlanPicture picture;
        // The missing file's message only needs to contain its name.
        const std::string err = ReadPlanPicture(c.path, 100, picture);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

} // namespace
} // namespace vc
