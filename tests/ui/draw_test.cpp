/*
 * Pixel-level tests for the drawing helpers. Each test paints onto an RGB32 image filled with a
 * sentinel colour, calls one helper, and then checks exact pixels. UnchangedOutside proves that a
 * helper stayed inside its rectangle, and Count and InkBox find what it drew. The suites cover the
 * percent bar, frames, copying, stretching and AND-combining bitmaps, text placement, the two
 * fonts, painter state left as it was found, and off-screen composition through both
 * ComposeOffscreen and a widget's paint event. Painters sit in their own braces, so each one has
 * finished with the image before its pixels are read.
 */
#include "support/qt_app.h"
#include "ui/draw.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vc {
namespace {

// A colour no helper draws, so that any change is visible.
constexpr QColor kSentinel{1, 2, 3};

// The Qt application must exist before any font or painter is used. The sentinel fill lets
// UnchangedOutside detect any pixel a helper writes.
QImage Canvas(int w, int h) {
    test::EnsureQtApp();
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kSentinel);
    return image;
}

// QImage::pixel on an RGB32 image returns the colour with alpha 0xff, which is what QColor::rgb
// gives for an opaque colour, so the comparison is exact.
bool Is(const QImage& image, int x, int y, const QColor& c) {
    return image.pixel(x, y) == c.rgb();
}

// Pixels of colour c inside [left, right) x [top, bottom).
int Count(const QImage& image, const Rect& r, const QColor& c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += Is(image, x, y, c);
    return n;
}

// Every pixel outside r still holds the sentinel.
::testing::AssertionResult UnchangedOutside(const QImage& image, const Rect& r) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The rectangle is half-open: right and bottom are the first columns and rows outside
            // it.
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            if (!inside && !Is(image, x, y, kSentinel))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") outside the rectangle changed";
        }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- DrawPercentBar

struct BarCase {
    // Passed unchanged to DrawPercentBar, so values above 100 test how it clamps.
    uint16_t percentage;
    // Inner width of the test rectangle is 90 - 2 = 88. The table matches 88 * percentage / 100
    // truncated, e.g. 7 % gives 6.16, so 6.
    int barLength;   // expected, inside the frame
    bool textInFill; // text in the fill colour (else in the background colour)
};

class PercentBarTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(PercentBarTest, FrameBarAndTextColour) {
    const BarCase c = GetParam();
    // 90 by 15 pixels. After the one-pixel frame the inside is 88 by 13.
    const Rect r{125, 5, 215, 20};
    const QColor fill = palette::kBarBlue;
    const QColor back = palette::kWhite;
    QImage image = Canvas(240, 30);
    {
        QPainter p(&image);
        p.setFont(Fonts::System());
        DrawPercentBar(p, fill, back, r, c.percentage);
    }
    // Checked first, so a helper that spills outside its rectangle fails here even if the inside
    // looks right.
    EXPECT_TRUE(UnchangedOutside(image, r));

    // The frame takes the outermost pixels of the rectangle.
    for (int x = r.left; x < r.right; ++x) {
        EXPECT_TRUE(Is(image, x, r.top, palette::kBlack)) << "top x=" << x;
        EXPECT_TRUE(Is(image, x, r.bottom - 1, palette::kBlack)) << "bottom x=" << x;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        EXPECT_TRUE(Is(image, r.left, y, palette::kBlack)) << "left y=" << y;
        EXPECT_TRUE(Is(image, r.right - 1, y, palette::kBlack)) << "right y=" << y;
    }

    // The first and last inner rows are clear of the text: they show the bar's length.
    for (int y : {r.top + 1, r.bottom - 2})
        for (int x = r.left + 1; x < r.right - 1; ++x)
            ASSERT_TRUE(Is(image, x, y, x < r.left + 1 + c.barLength ? fill : back))
                << "x=" << x << " y=" << y;
    // The bar is height - 2 high from the frame's inside.
    for (int y = r.top + 1; c.barLength > 0 && y < r.bottom - 1; ++y)
        EXPECT_TRUE(Is(image, r.left + 1, y, fill)) << "y=" << y;

    // barArea is the inside part covered by the bar. rest is the uncovered part from the bar's end
    // to the inner right edge.
    const Rect barArea{r.left + 1, r.top + 1, r.left + 1 + c.barLength, r.bottom - 1};
    const Rect rest{barArea.right, r.top + 1, r.right - 1, r.bottom - 1};
    // The table expects fill-coloured text up to 44 % and background-coloured text from 45 %. In
    // the second case, no fill-coloured pixel may appear beyond the bar.
    if (c.textInFill) {
        EXPECT_GT(Count(image, rest, fill), 0) << "no text in the fill colour";
    } else {
        EXPECT_EQ(Count(image, rest, fill), 0) << "text drawn in the fill colour";
        // From 50 % the bar covers at least half of the 88 inner pixels, so the centred text must
        // cross it and show in the background colour there.
        if (c.percentage >= 50) {
            EXPECT_GT(Count(image, barArea, back), 0) << "no text over the bar";
        }
    }
}

// A test runs for each BarCase; 44 and 45 sit on either side of the change in text colour.
INSTANTIATE_TEST_SUITE_P(Percentages, PercentBarTest,
                         ::testing::Values(BarCase{0, 0, true}, BarCase{7, 6, true},
                                           BarCase{44, 38, true}, BarCase{45, 39, false},
                                           BarCase{50, 44, false}, BarCase{100, 88, false},
                                           // an overshooting count stops at the frame
                                           BarCase{150, 88, false}, BarCase{65535, 88, false}));

// At 0 % there is no bar, so every blue pixel inside the frame belongs to the text, and its
// bounding box shows where the text sits.
TEST(PercentBar, TextIsCentredInTheBox) {
    const Rect r{125, 5, 215, 20};
    QImage image = Canvas(240, 30);
    {
        QPainter p(&image);
        p.setFont(Fonts::System());
        DrawPercentBar(p, palette::kBarBlue, palette::kWhite, r, 0);
    }
    // The minimums start past the far edges and the maximums at -1, so maxX stays -1 if no text
    // pixel is found.
    int minX = r.right, maxX = -1, minY = r.bottom, maxY = -1;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
        for (int x = r.left + 1; x < r.right - 1; ++x)
            if (Is(image, x, y, palette::kBarBlue)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "no text";
    // Gaps from the frame's outer edges on both sides must match within 3 pixels, and the same
    // vertically on the next line.
    EXPECT_NEAR(minX - r.left, r.right - 1 - maxX, 3);
    EXPECT_NEAR(minY - r.top, r.bottom - 1 - maxY, 3);
}

TEST(PercentBar, TinyRectangleDrawsNothingOutsideIt) {
    // A 2 by 2 box, a one-pixel-wide column and an empty box: each too small for the usual frame
    // and text.
    for (const Rect r : {Rect{5, 5, 7, 7}, Rect{5, 5, 6, 20}, Rect{5, 5, 5, 5}}) {
        QImage image = Canvas(30, 30);
        {
            QPainter p(&image);
            p.setFont(Fonts::System());
            DrawPercentBar(p, palette::kBarBlue, palette::kWhite, r, 100);
        }
        EXPECT_TRUE(UnchangedOutside(image, r))
            << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
    }
}

// ---------------------------------------------------------------- DrawFrame

TEST(Frame, FourOnePixelStrips) {
    // A 10 by 6 rectangle at (3, 4), so the frame takes columns 3 and 12 and rows 4 and 9.
    const Rect r{3, 4, 13, 10};
    QImage image = Canvas(20, 20);
    bool ok = false;
    {
        QPainter p(&image);
        ok = DrawFrame(p, r, QBrush(palette::kRed));
    }
    EXPECT_TRUE(ok);
    EXPECT_TRUE(UnchangedOutside(image, r));
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            // Only the outermost ring changes; the inside keeps the sentinel, so DrawFrame must
            // not fill.
            const bool edge = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
            EXPECT_TRUE(Is(image, x, y, edge ? palette::kRed : kSentinel)) << x << "," << y;
        }
}

TEST(Frame, RefusedWhenThePainterCannotDraw) {
    test::EnsureQtApp();
    // A default QPainter has no device, so it cannot draw; DrawFrame must report that through its
    // result.
    QPainter inactive;
    EXPECT_FALSE(DrawFrame(inactive, Rect{0, 0, 5, 5}, QBrush(palette::kRed)));
}

// ---------------------------------------------------------------- bitmaps

TEST(Bitmap, UnknownIdDrawsNothing) {
    QImage image = Canvas(40, 40);
    {
        QPainter p(&image);
        draw.DrawBitmap(p, 1, 0, 0, 40, 40);
        draw.DrawBitmapStretched(p, 65535, 0, 0, 40, 40);
    }
    EXPECT_TRUE(UnchangedOutside(image, Rect{}));
    // Id 1 has no bitmap, so LoadBitmap gives a null image, and both drawing calls above leave the
    // canvas as it was.
    EXPECT_TRUE(LoadBitmap(1).isNull());
}

TEST(Bitmap, DrawBitmapCopiesUnscaledAndOnlyTheBitmapsPixels) {
    const QImage panel = LoadBitmap(139).convertToFormat(QImage::Format_RGB32);
    // Bitmap 139 is 228 by 50 pixels, as the resource test also checks.
    ASSERT_EQ(panel.size(), QSize(228, 50));
    QImage image = Canvas(240, 60);
    {
        QPainter p(&image);
        // The 300 by 300 box is bigger than the bitmap, but only the bitmap's own 228 by 50 pixels
        // may change, and without scaling.
        draw.DrawBitmap(p, 139, 4, 3, 300, 300); // a box larger than the bitmap
    }
    EXPECT_TRUE(UnchangedOutside(image, Rect{4, 3, 4 + 228, 3 + 50}));
    EXPECT_EQ(image.copy(4, 3, 228, 50), panel);

    QImage part = Canvas(240, 60);
    {
        QPainter p(&part);
        // A box smaller than the bitmap crops it to the top-left 10 by 6 pixels instead of
        // shrinking it.
        draw.DrawBitmap(p, 139, 0, 0, 10, 6); // the top-left corner only
    }
    EXPECT_TRUE(UnchangedOutside(part, Rect{0, 0, 10, 6}));
    EXPECT_EQ(part.copy(0, 0, 10, 6), panel.copy(0, 0, 10, 6));
}

TEST(Bitmap, StretchedIntoItsOwnSizeIsAnExactCopy) {
    const QImage picture = LoadBitmap(138).convertToFormat(QImage::Format_RGB32);
    // Stretched into exactly 240 by 265 at y = 5, the picture covers rows 5 to 269, so rows 270 to
    // 279 must stay untouched.
    ASSERT_EQ(picture.size(), QSize(240, 265));
    QImage image = Canvas(240, 280);
    {
        QPainter p(&image);
        draw.DrawBitmapStretched(p, 138, 0, 5, 240, 265);
    }
    EXPECT_TRUE(UnchangedOutside(image, Rect{0, 5, 240, 270}));
    EXPECT_EQ(image.copy(0, 5, 240, 265), picture);
}

TEST(Bitmap, StretchingPicksWholePixelsWithoutSmoothing) {
    const QImage target = LoadBitmap(132).convertToFormat(QImage::Format_RGB32);
    QImage image = Canvas(64, 64);
    {
        QPainter p(&image);
        // With smoothing on, any filtering would blend neighbours. The loop below requires every
        // output pixel to equal a source pixel.
        p.setRenderHint(QPainter::SmoothPixmapTransform, true); // the helper must ignore it
        draw.DrawBitmapStretched(p, 132, 0, 0, 64, 64);
    }
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(image.pixel(x, y), target.pixel(x / 2, y / 2)) << x << "," << y;
}

TEST(Bitmap, AndCombinationKeepsThePictureUnderWhite) {
    const QImage target = LoadBitmap(132);
    ASSERT_FALSE(target.isNull());
    // Every channel of this colour differs from the teal ring, so the AND result shows which bits
    // survived.
    const QColor under{255, 200, 100};
    QImage image = Canvas(40, 40);
    image.fill(under);
    {
        QPainter p(&image);
        DrawImageAnd(p, target, 4, 4);
    }
    // White has all bits set, so AND leaves the colour underneath, here (255, 200, 100).
    EXPECT_TRUE(Is(image, 4 + 16, 4 + 16, under)); // centre: white
    EXPECT_TRUE(Is(image, 4, 4, under));           // corner: white
    // This point may lie on a black mark, which ANDs to black, or on the ring, which ANDs to (0,
    // 128, 0).
    EXPECT_TRUE(Is(image, 4 + 5, 4 + 16, palette::kBlack) ||
                Is(image, 4 + 5, 4 + 16, QColor(0, 128, 0)));
    // The ring (teal 0,128,128) keeps only the bits both colours have.
    EXPECT_GT(Count(image, Rect{0, 0, 40, 40}, QColor(0, 200 & 128, 100 & 128)), 100);
    EXPECT_GT(Count(image, Rect{0, 0, 40, 40}, palette::kBlack), 10); // the arrows
    // (0, 0) lies left of and above the bitmap's origin (4, 4), so it must keep the fill colour.
    EXPECT_TRUE(Is(image, 0, 0, under));                              // outside the bitmap
}

// ---------------------------------------------------------------- text

struct TextCase {
    const char* text;
    TextPlacement placement;
    // An invalid QColor means no background is drawn.
    QColor background;
};

class TextLineTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextLineTest, StaysInsideItsRectangle) {
    const TextCase c = GetParam();
    // 50 by 10 pixels. The long file-name texts are wider than that, so they also test clipping.
    const Rect r{10, 20, 60, 30};
    QImage image = Canvas(120, 50);
    {
        QPainter p(&image);
        p.setFont(Fonts::System());
        DrawTextLine(p, r, QString::fromUtf8(c.text), c.placement, palette::kWhite, c.background);
    }
    EXPECT_TRUE(UnchangedOutside(image, r));
    EXPECT_GT(Count(image, r, palette::kWhite), 10);
    if (c.background.isValid())
        EXPECT_GT(Count(image, r, c.background), 10);
    else
        EXPECT_EQ(Count(image, r, palette::kWhite) + Count(image, r, kSentinel), 50 * 10);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, TextLineTest,
    ::testing::Values(
        TextCase{"= MyBuilding-Level3.mpj (123456 bytes)", TextPlacement::LeftTop, QColor()},
        TextCase{"= MyBuilding-Level3.mpj (123456 bytes)", TextPlacement::LeftTop, palette::kTeal},
        TextCase{"(Firmware 0.00) (SN XXXXXX)", TextPlacement::CenterTop, palette::kLavender},
        TextCase{"( SELECT A PROJECTION )", TextPlacement::Center, palette::kBlack},
        TextCase{"Wy", TextPlacement::Center, QColor()}));

// Bounding box of the pixels of colour c.
QRect InkBox(const QImage& image, const QColor& c) {
    // QRect's |= joins boxes, and a null box joined with a pixel becomes that pixel, so an image
    // without colour c gives a null QRect.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Is(image, x, y, c))
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(TextLine, Placement) {
    const Rect r{20, 10, 120, 40};
    struct Case {
        TextPlacement placement;
        bool centredH, centredV;
    };
    for (const Case c :
         {Case{TextPlacement::LeftTop, false, false}, Case{TextPlacement::CenterTop, true, false},
          Case{TextPlacement::Center, true, true}}) {
        QImage image = Canvas(140, 50);
        {
            QPainter p(&image);
            p.setFont(Fonts::System());
            DrawTextLine(p, r, QStringLiteral("HH"), c.placement, palette::kWhite);
        }
        const QRect ink = InkBox(image, palette::kWhite);
        ASSERT_FALSE(ink.isNull());
        // Gaps between the ink and the rectangle's inner edges; right and bottom subtract 1
        // because the rectangle is half-open.
        const int gapL = ink.left() - r.left, gapR = r.right - 1 - ink.right();
        const int gapT = ink.top() - r.top, gapB = r.bottom - 1 - ink.bottom();
        // Left-top placement only needs the ink near the left and top edges, within 2 and 3
        // pixels.
        if (c.centredH)
            EXPECT_NEAR(gapL, gapR, 2);
        else
            EXPECT_LE(gapL, 2);
        if (c.centredV)
            EXPECT_NEAR(gapT, gapB, 3);
        else
            EXPECT_LE(gapT, 3);
    }
}

// ---------------------------------------------------------------- fonts

TEST(Fonts, SiteViewLabelsFitTheirBoxes) {
    test::EnsureQtApp();
    const QFont system = Fonts::System();
    // A 9-pixel bold font that must resolve to the installed Liberation Sans family, checked
    // through QFontInfo rather than the requested family.
    EXPECT_EQ(system.pixelSize(), 9);
    EXPECT_TRUE(system.bold());
    EXPECT_EQ(QFontInfo(system).family(), QStringLiteral("Liberation Sans"));
    const QFontMetrics m(system);
    // At most 10 pixels, the height of a panel row; each label below must fit in 50 pixels and
    // each reading in 55 or 60.
    EXPECT_LE(m.height(), 10) << "taller than a panel row";
    for (const char* label :
         {"Freq.", "Rpts/Ch", "Tot Pwr", "Range Pwr", "Scans", "ZOOM", "Projection", "Log"})
        EXPECT_LE(m.horizontalAdvance(QString::fromUtf8(label)), 50) << label;
    EXPECT_LE(m.horizontalAdvance(QStringLiteral("= -125 dBm")), 55);
    EXPECT_LE(m.horizontalAdvance(QStringLiteral("= 5825.0000")), 60);

    const QFont arial = Fonts::Arial();
    EXPECT_EQ(arial.pixelSize(), 13);
    EXPECT_EQ(QFontInfo(arial).family(), QStringLiteral("Liberation Sans"));
    // The Arial font is requested at 13 pixels and must resolve to the same family and stay at
    // most 20 pixels high.
    EXPECT_LE(QFontMetrics(arial).height(), 20) << "taller than the banner";
}

// ---------------------------------------------------------------- painter state

TEST(Helpers, LeaveThePainterAsTheyFoundIt) {
    // Each helper draws with typical arguments on a painter whose state is set to non-default
    // values beforehand.
    const std::vector<std::pair<const char*, std::function<void(QPainter&)>>> helpers = {
        {"DrawBitmap", [](QPainter& p) { draw.DrawBitmap(p, 139, 0, 0, 228, 50); }},
        {"DrawBitmapStretched",
         [](QPainter& p) { draw.DrawBitmapStretched(p, 138, 0, 0, 100, 100); }},
        {"DrawImageAnd", [](QPainter& p) { DrawImageAnd(p, LoadBitmap(132), 0, 0); }},
        {"DrawFrame",
         [](QPainter& p) {
             DrawFrame(p, {1, 1, 50, 50}, QBrush(Qt::red));
         }},
        {"DrawPercentBar",
         [](QPainter& p) {
             DrawPercentBar(p, Qt::blue, Qt::white, {5, 5, 95, 20}, 60);
         }},
        {"DrawTextLine",
         [](QPainter& p) {
             DrawTextLine(p, {0, 0, 50, 10}, "Text", TextPlacement::Center, Qt::white, Qt::red);
         }},
    };
    for (const auto& [name, helper] : helpers) {
        QImage image = Canvas(240, 120);
        QPainter p(&image);
        // Each value differs from a QPainter default, so a helper that resets a field to its
        // default is caught as well as one that leaves its own setting.
        const QPen pen(QColor(10, 20, 30), 3);
        const QBrush brush(QColor(40, 50, 60), Qt::Dense4Pattern);
        const QFont font = Fonts::Arial();
        p.setPen(pen);
        p.setBrush(brush);
        p.setFont(font);
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.setBackgroundMode(Qt::OpaqueMode);
        // The clip is compared by its bounding rectangle, so a helper that changes the clip and
        // does not restore it fails.
        p.setClipRect(QRect(0, 0, 200, 100));
        helper(p);
        EXPECT_EQ(p.pen(), pen) << name;
        EXPECT_EQ(p.brush(), brush) << name;
        EXPECT_EQ(p.font(), font) << name;
        EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_Multiply) << name;
        EXPECT_EQ(p.backgroundMode(), Qt::OpaqueMode) << name;
        EXPECT_EQ(p.clipBoundingRect(), QRectF(0, 0, 200, 100)) << name;
    }
}

// ---------------------------------------------------------------- off-screen painting

class OffscreenWidget : public QWidget {
public:
    std::function<void(QPainter&, const Rect&)> paint;

protected:
    // Painting goes through PaintOffscreen, so the shown widget can be compared with
    // ComposeOffscreen's image.
    void paintEvent(QPaintEvent*) override { PaintOffscreen(*this, Fonts::System(), paint); }
};

TEST(Offscreen, ComposesTheWholePictureAndShowsIt) {
    test::EnsureQtApp();
    Rect seen;
    QFont fontSeen;
    // Records the client rectangle and the font the callback is handed, then draws a red square
    // and a percent bar.
    const PaintFunction paint = [&](QPainter& p, const Rect& client) {
        seen = client;
        fontSeen = p.font();
        p.fillRect(QRect(10, 10, 20, 20), Qt::red);
        DrawPercentBar(p, palette::kBarBlue, palette::kWhite, {125, 5, 215, 20}, 55);
    };
    const QImage composed = ComposeOffscreen(QSize(240, 120), Fonts::System(), paint);
    EXPECT_EQ(composed.format(), QImage::Format_RGB32);
    EXPECT_EQ(composed.size(), QSize(240, 120));
    // The callback's client rectangle spans the whole requested size, starting at the origin.
    EXPECT_EQ(seen, (Rect{0, 0, 240, 120}));
    EXPECT_EQ(fontSeen, Fonts::System());
    // (0, 0) lies outside the red square at (10, 10), so it shows the image's starting colour.
    EXPECT_TRUE(Is(composed, 0, 0, palette::kBlack)) << "undrawn parts start black";

    OffscreenWidget widget;
    widget.paint = paint;
    widget.resize(240, 120);
    // grab renders the widget through its paintEvent; converting to RGB32 makes the formats match
    // for the equality check.
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, composed);
}

} // namespace
} // namespace vc
