// Plans in the bitmap forms other producers write (palettes of 1, 4 and 8 bits, 16-bit
// pixels, run-length codes, the OS/2 header) read window by window with the very pixels
// the image reader of earlier releases gave them, and shown by the site view.
#include <QImage>
#include <functional>

#include "platform/bytes.h"
#include "site/bitmap_windows.h"
#include "site/stream_fixture.h"
#include "view_fixture.h"

namespace vc::test {
namespace {

constexpr int32_t kW = 13, kH = 6; // odd: rows carry padding, nibbles and bits split bytes

// A bitmap file laid out by hand. pixels: the rows as stored (or the run-length codes).
struct Dib {
    const char* name;
    uint16_t bits;
    uint32_t compression = 0;
    bool core = false; // the 12-byte OS/2 header
    bool topDown = false;
    std::vector<uint32_t> masks = {};
    std::vector<uint8_t> codes = {}; // run-length codes instead of rows
    // Run-length: the pixels the codes write, top row first ('x'). The image reader left
    // the others as whatever its memory held; they are index 0 now.
    std::vector<const char*> written = {};
};

uint32_t PaletteColour(int i) {
    return uint32_t(i * 37 % 256) << 16 | uint32_t(255 - i * 11 % 256) << 8 | uint32_t(i * 7 % 256);
}
// The stored value of pixel (x, y): a palette index, or a 16- or 24-bit pixel.
uint32_t Value(const Dib& d, int32_t x, int32_t y) {
    if (d.bits <= 8)
        return uint32_t(x * 5 + y * 3) % (1u << d.bits);
    return (uint32_t(x) * 2654435761u + uint32_t(y) * 40503u) & ((1u << d.bits) - 1);
}

std::vector<uint8_t> Build(const Dib& d) {
    const uint32_t info = d.core ? 12 : 40;
    const uint32_t colours = d.bits <= 8 ? 1u << d.bits : 0;
    const uint32_t entry = d.core ? 3 : 4;
    const uint32_t offset = 14 + info + 4 * uint32_t(d.masks.size()) + entry * colours;
    const uint32_t stride = (uint32_t(kW) * d.bits + 31) / 32 * 4;
    std::vector<uint8_t> b(offset, 0);
    b[0] = 'B', b[1] = 'M';
    PutLe32(&b[10], offset);
    PutLe32(&b[14], info);
    if (d.core) {
        PutLe16(&b[18], uint16_t(kW));
        PutLe16(&b[20], uint16_t(kH));
        PutLe16(&b[22], 1);
        PutLe16(&b[24], d.bits);
    } else {
        PutLe32(&b[18], uint32_t(kW));
        PutLe32(&b[22], uint32_t(d.topDown ? -kH : kH));
        PutLe16(&b[26], 1);
        PutLe16(&b[28], d.bits);
        PutLe32(&b[30], d.compression);
        for (size_t i = 0; i < d.masks.size(); ++i)
            PutLe32(&b[54 + 4 * i], d.masks[i]);
    }
    for (uint32_t i = 0; i < colours; ++i) {
        const uint32_t c = PaletteColour(int(i));
        uint8_t* q = &b[offset - entry * colours + entry * i];
        q[0] = uint8_t(c), q[1] = uint8_t(c >> 8), q[2] = uint8_t(c >> 16);
    }
    if (!d.codes.empty()) {
        b.insert(b.end(), d.codes.begin(), d.codes.end());
    } else {
        b.resize(offset + stride * kH, 0);
        for (int32_t y = 0; y < kH; ++y) {
            uint8_t* row = &b[offset + stride * uint32_t(d.topDown ? y : kH - 1 - y)];
            for (int32_t x = 0; x < kW; ++x) {
                const uint32_t v = Value(d, x, y);
                const uint32_t bit = uint32_t(x) * d.bits;
                if (d.bits < 8)
                    row[bit / 8] |= uint8_t(v << (8 - d.bits - bit % 8));
                for (uint32_t k = 0; d.bits >= 8 && k < d.bits / 8u; ++k)
                    row[bit / 8 + k] = uint8_t(v >> (8 * k));
            }
        }
    }
    PutLe32(&b[2], uint32_t(b.size()));
    return b;
}

// What a pixel of d must read as, given the image reader's picture of it.
QRgb Expected(const Dib& d, const QImage& whole, int32_t x, int32_t y) {
    if (!d.written.empty() && d.written[size_t(y)][x] != 'x')
        return 0xFF000000u | PaletteColour(0);
    return whole.pixel(x, y);
}

// Run-length codes for a kW x kH picture, bottom row first: runs, pixels as they are
// (odd counts, so padded), a row ended early, a jump right and up over a whole row, and
// the end of the picture before its top row. Skipped pixels are index 0.
std::vector<uint8_t> Rle8() {
    return {
        4,  9, 0, 3, 1, 2, 3, 0, 6, 5, 0, 0, // bottom row: run, 3 as they are (padded), run
        2,  4, 0, 0,                         // a row ended early
        1,  7, 0, 2, 3, 2, 2, 8, 0, 0,       // jump 3 right and 2 up, then a run
        13, 6, 0, 0,                         // a whole row
        0,  1,                               // the end, before the top row
    };
}
std::vector<uint8_t> Rle4() {
    return {
        5,  0x9A, 0, 5, 0x12, 0x34, 0x50, 0,    3, 0x66, 0, 0, // run of two nibbles, 5 as they are
        2,  0x44, 0, 0,                                        // a row ended early
        1,  0x70, 0, 2, 3,    2,    3,    0x8F, 0, 0,          // jump, then an alternating run
        13, 0xE1, 0, 0,                                        //
        0,  1,                                                 //
    };
}

const Dib kForms[] = {
    {"1 bit", 1},
    {"4 bits", 4},
    {"4 bits top-down", 4, 0, false, true},
    {"16 bits, 5 a channel", 16},
    {"16 bits, 5-6-5 masks", 16, 3, false, false, {0xF800, 0x07E0, 0x001F}},
    {"8 bits run-length",
     8,
     1,
     false,
     false,
     {},
     Rle8(),
     {"xxxxxxxxxxxxx", "....xx.......", ".............", "x............", "xx...........",
      "xxxxxxxxxxxxx"}},
    {"4 bits run-length",
     4,
     2,
     false,
     false,
     {},
     Rle4(),
     {"xxxxxxxxxxxxx", "....xxx......", ".............", "x............", "xx...........",
      "xxxxxxxxxxxxx"}},
    {"OS/2 1 bit", 1, 0, true},
    {"OS/2 4 bits", 4, 0, true},
    {"OS/2 8 bits", 8, 0, true},
    {"OS/2 24 bits", 24, 0, true},
};

TEST(PlanForms, EveryFormReadsThePixelsTheImageReaderGave) {
    EnsureQtApp();
    QTemporaryDir dir;
    const Rect windows[] = {{0, 0, kW, kH}, {1, 1, 12, 5}, {3, 0, 4, kH}, {7, 2, kW, 3}};
    for (const Dib& d : kForms) {
        SCOPED_TRACE(d.name);
        const std::string path = (dir.path() + "/plan.mpjb").toStdString();
        WriteFile(path, Build(d));
        const QImage whole =
            QImage(QString::fromStdString(path), "BMP").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(whole.isNull()) << "the image reader takes this form";
        CBitmapFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_EQ(file.Width(), whole.width());
        ASSERT_EQ(file.Height(), whole.height());
        test::ExpectWindows(file, windows,
                            [&](int32_t x, int32_t y) { return Expected(d, whole, x, y); });
    }
}

// A run-length plan opens in the collector and shows its pixels; the side files are
// the projection's own, and nothing else is left beside them.
TEST_F(SiteViewTest, RunLengthPlansOpenAndShow) {
    // 300 x 300 pixels in bands of 20 rows, each row two runs.
    constexpr int kSide = 300;
    Dib d{"8 bits run-length", 8, 1};
    for (int up = 0; up < kSide; ++up) {
        const uint8_t index = uint8_t((kSide - 1 - up) / 20);
        d.codes.insert(d.codes.end(), {255, index, kSide - 255, index, 0, 0});
    }
    d.codes.insert(d.codes.end(), {0, 1});
    std::vector<uint8_t> bmp = Build(d);
    PutLe32(&bmp[18], kSide);
    PutLe32(&bmp[22], kSide);
    auto stream = CompressStream(bmp);
    ASSERT_TRUE(stream);
    const auto header =
        EncodeProjectionHeader(ProjectionHeader{kSide, kSide, 8, uint32_t(bmp.size())});
    QDir(dir.path()).mkdir("rle");
    const std::string mpj = (dir.path() + "/rle/rle.mpj").toStdString();
    {
        std::ofstream out(mpj, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
        out.write(reinterpret_cast<const char*>(stream->data()), std::streamsize(stream->size()));
    }
    ASSERT_TRUE(view->OpenProjectionFile(mpj));
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_EQ(plan.maxX, kSide);
    EXPECT_EQ(plan.maxY, kSide);
    const QImage shown = view->Render();
    const Rect client = view->ClientRect();
    for (int32_t sy = 60; sy < 200; sy += 7)
        for (int32_t sx : {10, 60, 180, 220}) {
            const PlanPoint at = plan.ScreenToPlan(sx, sy, client);
            if (at.y % 20 < 2 || at.y % 20 > 17)
                continue; // the stretch may round a band's edge either way
            EXPECT_EQ(shown.pixel(sx, sy), 0xFF000000u | PaletteColour(at.y / 20))
                << sx << "," << sy;
        }
    EXPECT_EQ(QDir(dir.path() + "/rle").entryList(QDir::Files).size(), 3) << "mpj, mpjc, mpjb";
}

} // namespace
} // namespace vc::test
