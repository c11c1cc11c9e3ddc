// Drawing helpers shared by the start view and the site view.
//
// Both views paint their whole client area themselves with layouts fixed in pixels for a
// 240-pixel-wide screen. The helpers here draw with a QPainter on an off-screen QImage
// (the "surface"), in exact integer pixel geometry:
//   - every rectangle is a vc::Rect: left, top, right, bottom, right and bottom exclusive,
//     so Rect{10, 5, 60, 15} covers columns 10..59 and rows 5..14;
//   - nothing is antialiased or smoothed: a helper switches those hints off for itself;
//   - every helper leaves the painter as it found it (pen, brush, font, composition mode,
//     clip, background mode, hints).
//
// A typical paint:
//
//     void MyView::paintEvent(QPaintEvent*) {
//         vc::PaintOffscreen(*this, vc::Fonts::System(), [&](QPainter& p, const vc::Rect& client) {
//             vc::draw.DrawBitmap(p, 139, 0, 0, 228, 50);
//             vc::DrawTextLine(p, {10, 25, 60, 35}, "Tot Pwr", vc::TextPlacement::LeftTop,
//                              vc::palette::kWhite, vc::palette::kTeal);
//             vc::DrawPercentBar(p, vc::palette::kBarBlue, vc::palette::kWhite,
//                                {125, 5, 215, 20}, 55);
//         });
//     }
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/rect.h"

class QPainter;
class QWidget;

namespace vc {

// The same pixels as a QRect (whose right()/bottom() are inclusive).
inline QRect ToQRect(const Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The display palette.
namespace palette {
inline constexpr QColor kWhite{255, 255, 255};    // panel texts, percentage bar background
inline constexpr QColor kTeal{0, 128, 128};       // panel face and panel text background
inline constexpr QColor kBarBlue{0, 0, 192};      // percentage bar fill, level-3 markers
inline constexpr QColor kLavender{128, 128, 192}; // start view banner
inline constexpr QColor kBlack{0, 0, 0};
inline constexpr QColor kRed{192, 0, 0};
inline constexpr QColor kGreen{0, 192, 0};
} // namespace palette

// The two fonts of the display. Both have explicit pixel sizes, so what is drawn does
// not depend on the screen's DPI, and are rendered without antialiasing, so text is made
// of whole pixels of the text colour as on the original screen.
namespace Fonts {
// "System" 8 pt: every text of the site view. Bold sans (Liberation Sans, else DejaVu
// Sans), 9 pixels: see draw.cpp for why.
QFont System();
// "Arial" 10 pt: the start view's banner. Liberation Sans (metric-compatible with Arial)
// at 13 pixels, the size 10 pt has on a 96 dpi screen.
QFont Arial();
} // namespace Fonts

// Bitmap resource `id` (":/bitmaps/<id>.bmp") as an image, or a null image when the
// program has no such bitmap. Loaded anew on every call.
QImage LoadBitmap(uint16_t id);

// Puts bitmap resources on a surface. Keeps no state: one instance, vc::draw, serves
// the whole program.
class CDraw {
public:
    virtual ~CDraw() = default;

    // Copies width x height pixels from the bitmap's top-left corner to (x, y), unscaled,
    // replacing what was there. A box larger than the bitmap copies only the bitmap's own
    // pixels. An unknown id draws nothing.
    void DrawBitmap(QPainter& surface, uint16_t id, int x, int y, int width, int height) const;
    // Stretches the whole bitmap into the width x height box at (x, y), nearest pixel; a
    // box of the bitmap's own size is a pixel-for-pixel copy. An unknown id draws nothing.
    void DrawBitmapStretched(QPainter& surface, uint16_t id, int x, int y, int width,
                             int height) const;
};

inline CDraw draw;

// Combines `image` with the surface by a bitwise AND of the colours, top-left at (x, y):
// white leaves the surface unchanged, black blackens it. Used for the centre target.
void DrawImageAnd(QPainter& surface, const QImage& image, int x, int y);

// Outlines `rect` one pixel wide with `brush`: top, right, bottom, left strips, which
// overlap at the corners. Returns false, having drawn nothing more, when the painter
// cannot draw (it is not active); true when all four strips were filled.
bool DrawFrame(QPainter& surface, const Rect& rect, const QBrush& brush);

// A progress box: `rect` filled with `background`, a black one-pixel frame, a bar of
// `fill` from the inside's left edge, percentage x (width - 2) / 100 pixels long
// (truncated) and height - 2 high, and "<percentage>%" centred over it in the painter's
// current font, without a background box. The text is in the fill colour up to 44 % and in
// the background colour from 45 % on, so it stays readable over the bar. Percentages
// above 100 are printed as they are but the bar stops at the frame.
void DrawPercentBar(QPainter& surface, const QColor& fill, const QColor& background,
                    const Rect& rect, uint16_t percentage);

// Where DrawTextLine puts its line in the rectangle. The names of the classic text
// formats they stand for are given for readers of older layouts.
enum class TextPlacement {
    LeftTop,   // from the top-left corner (DT_VCENTER alone, which centres nothing)
    CenterTop, // centred horizontally, top-aligned (DT_CENTER)
    Center,    // centred horizontally and vertically (DT_CENTER | DT_VCENTER)
};

// Draws `text` as one line in the painter's current font, in `color`, cut off at the
// edges of `rect` (no pixel outside it changes). With a valid `background` the box of
// the text (its advance width by the font's height) is filled with it first, inside
// `rect` too; with the default, invalid QColor the text is drawn transparently.
void DrawTextLine(QPainter& surface, const Rect& rect, const QString& text, TextPlacement placement,
                  const QColor& color, const QColor& background = QColor());

// Draws one whole picture of `size` off-screen and returns it: a Format_RGB32 image that
// starts black, with `font` selected and antialiasing off; `paint` gets the painter and
// the client rectangle (0, 0)-(width, height).
using PaintFunction = std::function<void(QPainter& surface, const Rect& client)>;
QImage ComposeOffscreen(QSize size, const QFont& font, const PaintFunction& paint);

// For a widget's paintEvent: composes the picture of the widget's size with
// ComposeOffscreen and copies it to the widget at (0, 0) with one drawImage, so the
// screen never shows a partly drawn picture.
void PaintOffscreen(QWidget& widget, const QFont& font, const PaintFunction& paint);

} // namespace vc
