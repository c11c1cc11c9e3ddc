// Windows of bitmap files read straight from the file, in every form the reader takes,
// and the forms and damages it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "site/bitmap_reader.h"
#include "site/bitmap_windows.h"
#include "stream_fixture.h"

namespace vc {
namespace {

constexpr int32_t kW = 7, kH = 5; // odd: rows carry padding

struct Form {
    const char* name;
    uint16_t bits;
    bool topDown;
    uint32_t compression;
};

// The test picture: a distinct colour per pixel (8 bits: a palette index per pixel).
uint32_t Colour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 30 + 5) << 16 | uint32_t(y * 40 + 7) << 8 | uint32_t(x * y);
}
uint32_t PaletteColour(int i) {
    return 0xFF000000u | uint32_t(i * 3) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 7 % 256);
}
int Index(int32_t x, int32_t y) {
    return (x * 11 + y * 5) % 20;
}

// A bitmap file laid out by hand: headers, palette (8 bits), masks (bit fields), rows.
std::vector<uint8_t> MakeFile(const Form& f) {
    const uint32_t palette = f.bits == 8 ? 20 : 0;
    const uint32_t masks = f.compression == 3 ? 12 : 0;
    const uint32_t offset = 14 + 40 + masks + 4 * palette;
    const uint32_t stride = ((kW * f.bits + 31) / 32) * 4;
    std::vector<uint8_t> b(offset + stride * kH, 0xEE);
    b[0] = 'B', b[1] = 'M';
    PutLe32(&b[2], uint32_t(b.size()));
    PutLe32(&b[6], 0);
    PutLe32(&b[10], offset);
    PutLe32(&b[14], 40);
    PutLe32(&b[18], uint32_t(kW));
    PutLe32(&b[22], uint32_t(f.topDown ? -kH : kH));
    PutLe16(&b[26], 1);
    PutLe16(&b[28], f.bits);
    PutLe32(&b[30], f.compression);
    for (size_t i = 34; i < 54; ++i)
        b[i] = 0;
    PutLe32(&b[46], palette);
    if (masks) {
        PutLe32(&b[54], 0x00FF0000u);
        PutLe32(&b[58], 0x0000FF00u);
        PutLe32(&b[62], 0x000000FFu);
    }
    for (uint32_t i = 0; i < palette; ++i) {
        const uint32_t c = PaletteColour(int(i));
        uint8_t* q = &b[14 + 40 + 4 * i];
        q[0] = uint8_t(c), q[1] = uint8_t(c >> 8), q[2] = uint8_t(c >> 16), q[3] = 0;
    }
    for (int32_t y = 0; y < kH; ++y) {
        uint8_t* row = &b[offset + stride * uint32_t(f.topDown ? y : kH - 1 - y)];
        for (int32_t x = 0; x < kW; ++x) {
            if (f.bits == 8) {
                row[x] = uint8_t(Index(x, y));
                continue;
            }
            const uint32_t c = Colour(x, y);
            uint8_t* px = row + x * (f.bits / 8);
            px[0] = uint8_t(c), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c >> 16);
            if (f.bits == 32)
                px[3] = 0x5A; // not shown
        }
    }
    return b;
}

TEST(BitmapReader, EveryFormReadsTheSamePixelsInAnyWindow) {
    const Form forms[] = {
        {"24 bits bottom-up", 24, false, 0}, {"24 bits top-down", 24, true, 0},
        {"32 bits bottom-up", 32, false, 0}, {"32 bits with masks, top-down", 32, true, 3},
        {"8 bits bottom-up", 8, false, 0},   {"8 bits top-down", 8, true, 0},
    };
    const Rect windows[] = {{0, 0, kW, kH}, {2, 1, 5, 4}, {6, 4, 7, 5}, {0, 3, 1, 5}};
    TempFolder dir{"vc-site"};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        const std::string path = dir / "plan.mpjb";
        test::WriteFile(path, MakeFile(f));
        CBitmapFile file;
        ASSERT_TRUE(file.Open(path));
        EXPECT_EQ(file.Width(), kW);
        EXPECT_EQ(file.Height(), kH);
        test::ExpectWindows(file, windows, [&](int32_t x, int32_t y) {
            return f.bits == 8 ? PaletteColour(Index(x, y)) : Colour(x, y);
        });
        std::vector<uint32_t> none(64);
        EXPECT_FALSE(file.ReadRegion({5, 0, 8, 1}, none.data(), 3)) << "outside the bitmap";
    }
}

TEST(BitmapReader, RefusesOtherFormsAndDamagedFiles) {
    const Form plain{"", 24, false, 0};
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"2 bits", [](auto& b) { PutLe16(&b[28], 2); }},
        {"run-length codes of 24 bits", [](auto& b) { PutLe32(&b[30], 1); }},
        {"a JPEG inside", [](auto& b) { PutLe32(&b[30], 4); }},
        {"two planes", [](auto& b) { PutLe16(&b[26], 2); }},
        {"no width", [](auto& b) { PutLe32(&b[18], 0); }},
        {"negative width", [](auto& b) { PutLe32(&b[18], uint32_t(-7)); }},
        {"no height", [](auto& b) { PutLe32(&b[22], 0); }},
        {"huge height", [](auto& b) { PutLe32(&b[22], 0x7FFFFFFF); }},
        {"huge width", [](auto& b) { PutLe32(&b[18], 0x7FFFFFFF); }},
        {"rows cut short", [](auto& b) { b.resize(b.size() - 1); }},
        {"pixels past the end", [](auto& b) { PutLe32(&b[10], uint32_t(b.size())); }},
        {"pixels inside the headers", [](auto& b) { PutLe32(&b[10], 20); }},
        {"not a bitmap", [](auto& b) { b[0] = 'P'; }},
        {"a header of 16 bytes", [](auto& b) { PutLe32(&b[14], 16); }},
        {"an OS/2 header of 32 bits",
         [](auto& b) {
             PutLe32(&b[14], 12);
             PutLe16(&b[22], 1);
             PutLe16(&b[24], 32);
         }},
        {"only the headers", [](auto& b) { b.resize(54); }},
        {"empty", [](auto& b) { b.clear(); }},
    };
    TempFolder dir{"vc-site"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = MakeFile(plain);
        c.spoil(bytes);
        test::WriteFile(dir / "plan.mpjb", bytes);
        CBitmapFile file;
        EXPECT_FALSE(file.Open(dir / "plan.mpjb"));
    }
    // Palettes and masks that cannot be taken as they stand.
    auto bytes = MakeFile({"", 8, false, 0});
    PutLe32(&bytes[46], 300); // more colours than 8 bits can name
    test::WriteFile(dir / "p.mpjb", bytes);
    CBitmapFile palette;
    EXPECT_FALSE(palette.Open(dir / "p.mpjb"));
    bytes = MakeFile({"", 32, false, 3});
    PutLe32(&bytes[54], 0x000000FFu); // red and blue swapped
    test::WriteFile(dir / "m.mpjb", bytes);
    CBitmapFile masks;
    EXPECT_FALSE(masks.Open(dir / "m.mpjb"));
    bytes = MakeFile({"", 8, true, 0});
    PutLe32(&bytes[30], 1); // run-length rows always go up the picture
    test::WriteFile(dir / "r.mpjb", bytes);
    CBitmapFile runDown;
    EXPECT_FALSE(runDown.Open(dir / "r.mpjb"));
    CBitmapFile missing;
    EXPECT_FALSE(missing.Open(dir / "none.mpjb"));
    std::filesystem::create_directory(dir / "folder.mpjb");
    CBitmapFile folder;
    EXPECT_FALSE(folder.Open(dir / "folder.mpjb"));
}

// The view reads its plan file for as long as the plan is shown; someone writing it in
// place meanwhile must not leave reads that fail (a grey plan) without a word.
TEST(BitmapReader, AFileWrittenOverInPlaceIsNoticed) {
    TempFolder dir{"vc-site"};
    const std::string path = dir / "plan.mpjb";
    test::WriteFile(path, MakeFile({"", 24, false, 0}));
    CBitmapFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.Refresh(), CBitmapFile::Freshness::kSame);
    const Rect all{0, 0, kW, kH};
    std::vector<uint32_t> got(size_t(kW * kH));

    // The same picture size in another form: read again, with the new pixels.
    test::WriteFile(path, MakeFile({"", 8, true, 0}));
    EXPECT_EQ(file.Refresh(), CBitmapFile::Freshness::kReread);
    ASSERT_TRUE(file.ReadRegion(all, got.data(), kW));
    EXPECT_EQ(got[size_t(kW + 2)], PaletteColour(Index(2, 1)));
    EXPECT_EQ(file.Refresh(), CBitmapFile::Freshness::kSame);

    // Cut short, or another size: no longer this plan, and said so on every ask.
    auto cut = MakeFile({"", 24, false, 0});
    cut.resize(cut.size() / 2);
    test::WriteFile(path, cut);
    EXPECT_EQ(file.Refresh(), CBitmapFile::Freshness::kLost);
    EXPECT_EQ(file.Refresh(), CBitmapFile::Freshness::kLost);
    auto wider = MakeFile({"", 24, false, 0});
    PutLe32(&wider[18], kW - 1);
    test::WriteFile(path, wider);
    EXPECT_EQ(file.Refresh(), CBitmapFile::Freshness::kLost);
    EXPECT_EQ(file.Width(), kW);

    // Put right again: read again.
    test::WriteFile(path, MakeFile({"", 32, true, 0}));
    EXPECT_EQ(file.Refresh(), CBitmapFile::Freshness::kReread);
    ASSERT_TRUE(file.ReadRegion(all, got.data(), kW));
    EXPECT_EQ(got[size_t(kW + 2)], Colour(2, 1));
}

} // namespace
} // namespace vc
