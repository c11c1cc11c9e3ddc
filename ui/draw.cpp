#include "ui/draw.h"

#include "ui/resources.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QWidget>
#include <algorithm>

namespace vc {
namespace {

// Sets the painter up for exact pixel work; the matching PainterState destructor puts
// the caller's state back.
class PainterState {
public:
    explicit PainterState(QPainter& p) : p_(p) {
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing, false);
        p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p_.setRenderHint(QPainter::TextAntialiasing, false);
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p_.setBackgroundMode(Qt::TransparentMode);
    }
    ~PainterState() { p_.restore(); }
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter& p_;
};

QFont MakeFont(const QStringList& families, int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // Whole pixels of the text colour, as the original screen drew them; this also
    // keeps rendered text independent of the desktop's subpixel settings.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void FillStrip(QPainter& p, int left, int top, int right, int bottom, const QBrush& brush) {
    if (right > left && bottom > top)
        p.fillRect(QRect(left, top, right - left, bottom - top), brush);
}

} // namespace

namespace Fonts {

// The classic "System" font at 8 pt is a bold sans about 11 pixels high on a 96 dpi
// screen. The site view's label rows are only 10 pixels high and every text is cut at
// its row, so an 11-pixel font would lose its descenders and touch the row below. At 9
// pixels Liberation Sans Bold keeps capitals and descenders inside the 10-pixel row and
// its widest labels ("Range Pwr", "Projection") within their 50-pixel boxes.
QFont System() {
    return MakeFont(
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")},
        9, QFont::Bold);
}

// 10 pt at 96 dpi is 13.3 pixels, which the classic font mapper rounds to 13.
// Liberation Sans has Arial's metrics, so the banner line keeps its width.
QFont Arial() {
    return MakeFont({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                     QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")},
                    13, QFont::Normal);
}

} // namespace Fonts

QImage LoadBitmap(uint16_t id) {
    return QImage(BitmapResourcePath(id));
}

void CDraw::DrawBitmap(QPainter& surface, uint16_t id, int x, int y, int width, int height) const {
    const QImage bitmap = LoadBitmap(id);
    if (bitmap.isNull() || width <= 0 || height <= 0)
        return;
    PainterState state(surface);
    surface.setCompositionMode(QPainter::CompositionMode_Source);
    const int w = std::min(width, bitmap.width());
    const int h = std::min(height, bitmap.height());
    surface.drawImage(QPoint(x, y), bitmap, QRect(0, 0, w, h));
}

void CDraw::DrawBitmapStretched(QPainter& surface, uint16_t id, int x, int y, int width,
                                int height) const {
    const QImage bitmap = LoadBitmap(id);
    if (bitmap.isNull() || width <= 0 || height <= 0)
        return;
    PainterState state(surface);
    surface.setCompositionMode(QPainter::CompositionMode_Source);
    surface.drawImage(QRect(x, y, width, height), bitmap, bitmap.rect());
}

void DrawImageAnd(QPainter& surface, const QImage& image, int x, int y) {
    if (image.isNull())
        return;
    PainterState state(surface);
    surface.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    surface.drawImage(QPoint(x, y), image.convertToFormat(QImage::Format_RGB32));
}

bool DrawFrame(QPainter& surface, const Rect& r, const QBrush& brush) {
    if (!surface.isActive())
        return false;
    PainterState state(surface);
    FillStrip(surface, r.left, r.top, r.right, r.top + 1, brush);
    FillStrip(surface, r.right - 1, r.top, r.right, r.bottom, brush);
    FillStrip(surface, r.left, r.bottom - 1, r.right, r.bottom, brush);
    FillStrip(surface, r.left, r.top, r.left + 1, r.bottom, brush);
    return true;
}

void DrawPercentBar(QPainter& surface, const QColor& fill, const QColor& background, const Rect& r,
                    uint16_t percentage) {
    if (!surface.isActive())
        return;
    {
        PainterState state(surface);
        FillStrip(surface, r.left, r.top, r.right, r.bottom, background);
    }
    DrawFrame(surface, r, QBrush(palette::kBlack));

    const int inner = r.Width() - 2;
    // A count that overshoots its total must not paint over whatever lies beside the box.
    const int bar = std::clamp(int(percentage) * inner / 100, 0, std::max(inner, 0));
    {
        PainterState state(surface);
        FillStrip(surface, r.left + 1, r.top + 1, r.left + 1 + bar, r.bottom - 1, fill);
    }
    DrawTextLine(surface, r, QStringLiteral("%1%").arg(percentage), TextPlacement::Center,
                 percentage <= 44 ? fill : background);
}

void DrawTextLine(QPainter& surface, const Rect& r, const QString& text, TextPlacement placement,
                  const QColor& color, const QColor& background) {
    if (r.IsEmpty() || text.isEmpty() || !surface.isActive())
        return;
    PainterState state(surface);
    surface.setClipRect(ToQRect(r), surface.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);

    const QFontMetrics metrics(surface.font(), surface.device());
    const int textWidth = metrics.horizontalAdvance(text);
    int x = r.left;
    int y = r.top;
    if (placement != TextPlacement::LeftTop)
        x = r.left + (r.Width() - textWidth) / 2;
    if (placement == TextPlacement::Center)
        y = r.top + (r.Height() - metrics.height()) / 2;

    if (background.isValid())
        surface.fillRect(QRect(x, y, textWidth, metrics.height()), background);
    surface.setPen(color);
    surface.drawText(QPoint(x, y + metrics.ascent()), text);
}

QImage ComposeOffscreen(QSize size, const QFont& font, const PaintFunction& paint) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font);
    paint(painter, Rect{0, 0, image.width(), image.height()});
    painter.end();
    return image;
}

void PaintOffscreen(QWidget& widget, const QFont& font, const PaintFunction& paint) {
    const QImage picture = ComposeOffscreen(widget.size(), font, paint);
    QPainter screen(&widget);
    screen.setCompositionMode(QPainter::CompositionMode_Source);
    screen.drawImage(QPoint(0, 0), picture);
}

} // namespace vc
