/*
 * Checks the packaged resources both by their raw bytes and through the loaders. Bitmaps must be
 * uncompressed BMP files with a 40-byte info header and the listed size and depth. The panel and
 * target bitmaps must show a fixed colour layout, the toolbar icons must be 16 by 16, and the
 * sounds must be small PCM WAV files. ReadResource and Bytes turn a resource path into a byte span
 * that the GetLeU16 and GetLeU32 readers index at fixed header offsets.
 */
#include "platform/bytes.h"
#include "platform/qt_platform.h"
#include "support/qt_app.h"
#include "ui/draw.h"
#include "ui/resources.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace vc {
namespace {

QByteArray ReadResource(const QString& path) {
    QFile file(path);
    // A resource that cannot be opened reads as empty, which the size checks then report.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::span<const uint8_t> Bytes(const QByteArray& data) {
    // The span points into data, so the QByteArray must outlive it.
    return {reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())};
}

struct BitmapCase {
    uint16_t id;
    int width, height, bits;
};

class BitmapResourceTest : public ::testing::TestWithParam<BitmapCase> {};

// The files are real BMPs of the stated depth, not just images of the stated size.
TEST_P(BitmapResourceTest, SizeAndColourDepth) {
    const BitmapCase c = GetParam();
    InitResources();
    const QByteArray data = ReadResource(BitmapResourcePath(c.id));
    // 54 bytes is the 14-byte file header plus the 40-byte BITMAPINFOHEADER, so the header reads
    // below stay in range.
    ASSERT_GE(data.size(), 54) << "missing: " << BitmapResourcePath(c.id).toStdString();
    const auto bytes = Bytes(data);
    EXPECT_EQ(data.left(2), QByteArray("BM"));
    EXPECT_EQ(GetLeU32(bytes.data() + 14), 40u) << "BITMAPINFOHEADER";
    EXPECT_EQ(int32_t(GetLeU32(bytes.data() + 18)), c.width);
    // A positive height marks bottom-up row order in BMP files.
    EXPECT_EQ(int32_t(GetLeU32(bytes.data() + 22)), c.height) << "bottom-up, positive height";
    EXPECT_EQ(GetLeU16(bytes.data() + 28), c.bits);
    EXPECT_EQ(GetLeU32(bytes.data() + 30), 0u) << "uncompressed";

    test::EnsureQtApp();
    // Besides the header, the image loaded by LoadBitmap must report the same size.
    EXPECT_EQ(LoadBitmap(c.id).size(), QSize(c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(Display, BitmapResourceTest,
                         ::testing::Values(BitmapCase{132, 32, 32, 4},
                                           BitmapCase{138, 240, 265, 24},
                                           BitmapCase{139, 228, 50, 8},
                                           BitmapCase{143, 228, 40, 8}),
                         [](const auto& info) { return std::to_string(info.param.id); });

TEST(BitmapResource, PanelStyle) {
    test::EnsureQtApp();
    for (uint16_t id : {uint16_t(139), uint16_t(143)}) {
        const QImage p = LoadBitmap(id).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(p.isNull()) << id;
        const int r = p.width() - 1, b = p.height() - 1;
        const QRgb black = palette::kBlack.rgb(), white = palette::kWhite.rgb(),
                   teal = palette::kTeal.rgb();
        // All four corners plus one point on the top edge and one on the left edge must be black,
        // the one-pixel border.
        for (auto [x, y] : {std::pair{0, 0}, {r, 0}, {0, b}, {r, b}, {100, 0}, {0, 20}})
            EXPECT_EQ(p.pixel(x, y), black) << id << ": border " << x << "," << y;
        // Inward from the border: a teal one-pixel margin, then a two-pixel bevel that is black on
        // the left and top and white on the right and bottom, then a teal face.
        EXPECT_EQ(p.pixel(1, 20), teal) << id << ": margin";
        EXPECT_EQ(p.pixel(100, 1), teal) << id << ": margin";
        EXPECT_EQ(p.pixel(2, 20), black) << id << ": bevel left";
        EXPECT_EQ(p.pixel(3, 20), black) << id << ": bevel left";
        EXPECT_EQ(p.pixel(100, 2), black) << id << ": bevel top";
        EXPECT_EQ(p.pixel(r - 2, 20), white) << id << ": bevel right";
        EXPECT_EQ(p.pixel(r - 3, 20), white) << id << ": bevel right";
        EXPECT_EQ(p.pixel(100, b - 2), white) << id << ": bevel bottom";
        EXPECT_EQ(p.pixel(4, 4), teal) << id << ": face";
        EXPECT_EQ(p.pixel(r / 2, b / 2), teal) << id << ": face";
    }
}

TEST(BitmapResource, TargetIsATealRingWithBlackMarksOnWhite) {
    test::EnsureQtApp();
    const QImage t = LoadBitmap(132).convertToFormat(QImage::Format_RGB32);
    int teal = 0, black = 0, other = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb c = t.pixel(x, y);
            teal += c == palette::kTeal.rgb();
            black += c == palette::kBlack.rgb();
            // Any pixel that is not teal, black or white counts as other, so the bitmap must use
            // exactly these colours.
            other += c != palette::kTeal.rgb() && c != palette::kBlack.rgb() &&
                     c != palette::kWhite.rgb();
        }
    EXPECT_EQ(other, 0);
    EXPECT_GT(teal, 200);
    EXPECT_GT(black, 20);
    // White ANDs to the colour underneath, so the white centre and corner leave the map showing
    // through when the target is drawn with DrawImageAnd.
    EXPECT_EQ(t.pixel(16, 16), palette::kWhite.rgb()) << "the centre stays visible";
    EXPECT_EQ(t.pixel(0, 0), palette::kWhite.rgb());
}

TEST(IconResource, SevenToolbarIcons) {
    test::EnsureQtApp();
    // Each command id must name a 16 by 16 icon; a missing file gives a null image and fails the
    // size check.
    for (uint16_t cmd : {32771, 32772, 32778, 32773, 32774, 32775, 57664}) {
        const QImage icon(IconResourcePath(cmd));
        EXPECT_EQ(icon.size(), QSize(16, 16)) << cmd;
    }
}

TEST(SoundResource, SmallPcmWaves) {
    InitResources();
    for (const char* name : {"CAMERA", "REDALERT"}) {
        const QByteArray data = ReadResource(SoundResourcePath(name));
        // A canonical PCM WAV header is 44 bytes; offset 20 holds the audio format, which is 1 for
        // PCM.
        ASSERT_GT(data.size(), 44) << name;
        EXPECT_LT(data.size(), 50 * 1024) << name;
        EXPECT_EQ(data.left(4), QByteArray("RIFF")) << name;
        EXPECT_EQ(data.mid(8, 4), QByteArray("WAVE")) << name;
        EXPECT_EQ(GetLeU16(Bytes(data).data() + 20), 1) << name << ": PCM";
    }
    // An unknown sound name gives no readable resource, so ReadResource returns an empty array.
    EXPECT_TRUE(ReadResource(SoundResourcePath("NOSUCH")).isEmpty());
}

} // namespace
} // namespace vc
