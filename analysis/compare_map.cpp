/*
 * Draws a comparison as one image. A title and a settings line come first, then one panel per
 * compared channel stacked downward. Each panel holds a faded plan, a marker at every paired after
 * point coloured by verdict and labelled with its median change, a scale bar and a legend. The
 * plan, comparison and after list are all dereferenced, so none may be null. The after list must
 * be the one Compare was given, because pair indices point into it.
 */
#include "analysis/compare_map.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "analysis/number_format.h"
#include "board/board.h"

namespace vc::analysis {

namespace {

// The size is set in pixels, rounded to a whole number, so text keeps a fixed size relative to the
// image.
QFont MapFont(double pixels, bool bold = false) {
    QFont f("DejaVu Sans");
    f.setPixelSize(int(std::lround(pixels)));
    f.setBold(bold);
    return f;
}

// A change as a surveyor writes it: always signed, one decimal.
QString SignedDb(double db) {
    // Only positive values get a plus sign; zero gets none.
    return QString::fromStdString((db > 0 ? "+" : "") + FormatFixed(db, 1));
}

void DrawLabel(QPainter& p, QPointF at, const QString& text) {
    QPainterPath path;
    path.addText(at, p.font(), text);
    // The light halo is stroked before the dark fill, so the glyphs stay on top and the label
    // reads over both plan and markers.
    p.strokePath(path, QPen(QColor(255, 255, 255, 230), 3));
    p.fillPath(path, QColor(0x10, 0x10, 0x10));
}

} // namespace

// The same colours serve the markers and the legend keys.
QColor VerdictColour(Verdict v) {
    switch (v) {
    case Verdict::Better:
        return QColor(0x1a, 0x9e, 0x3a);
    case Verdict::Worse:
        return QColor(0xd7, 0x26, 0x1e);
    case Verdict::Unchanged:
        return QColor(0x9a, 0x9a, 0x9a);
    }
    // Only for values outside the enumerators.
    return Qt::gray;
}

QImage RenderCompareMap(const CompareMapInput& in) {
    const PlanImage& plan = *in.plan;
    const Comparison& cmp = *in.comparison;
    const int margin = 12, titleH = 56, panelTitleH = 30, legendW = 230, footH = 40;
    // Example: an 800 x 600 plan gives panels 30 + 600 + 40 = 670 px tall. With three channels the
    // image is 56 + 3 x 670 = 2066 px tall and 800 + 230 + 24 = 1054 px wide. The 120 px floor
    // keeps the legend, which reaches 146 px below the panel title, inside a short plan's panel.
    const int panelH = panelTitleH + std::max(plan.image.height(), 120) + footH;
    // At least one panel, so a comparison with no channels still gets a heading saying so.
    const int panels = std::max<int>(1, int(cmp.codes.size()));
    QImage out(plan.image.width() + legendW + 2 * margin, titleH + panels * panelH,
               QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    p.setFont(MapFont(17, true));
    p.drawText(QRectF(margin, 4, out.width() - 2 * margin, 26), Qt::AlignVCenter,
               QString::fromStdString(in.title));
    p.setFont(MapFont(12));
    p.drawText(QRectF(margin, 30, out.width() - 2 * margin, 22), Qt::AlignVCenter,
               QString::fromStdString(in.settingsLine));

    for (int k = 0; k < panels; ++k) {
        const int top = titleH + k * panelH;
        const std::optional<uint32_t> code =
            cmp.codes.empty() ? std::nullopt : std::optional(cmp.codes[size_t(k)]);
        const unsigned ch = code ? CBoard::ChannelFromCode(*code) : 0;
        p.setPen(Qt::black);
        p.setFont(MapFont(15, true));
        const QString heading =
            code ? "Channel " + QString::number(ch) + ": " +
                       QString::number(cmp.Count(Verdict::Better, code)) + " better, " +
                       QString::number(cmp.Count(Verdict::Worse, code)) + " worse, " +
                       QString::number(cmp.Count(Verdict::Unchanged, code)) + " unchanged"
                 : QString("No channel heard at both points of any pair");
        p.drawText(QRectF(margin, top, out.width() - 2 * margin, panelTitleH), Qt::AlignVCenter,
                   heading);
        const QPointF origin(margin, top + panelTitleH);
        p.drawImage(origin, plan.image);
        // Faded, so that the markers read first.
        p.fillRect(QRectF(origin, plan.image.size()), QColor(255, 255, 255, 120));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        // One pixel smaller than the plan, so the frame ends on the plan's last pixel row and
        // column rather than one beyond.
        p.drawRect(QRectF(origin, plan.image.size() - QSize(1, 1)));
        p.setFont(MapFont(11, true));
        // Each panel scans every change and keeps only those of its own channel.
        for (const ChannelChange& c : cmp.changes) {
            if (!code || c.code != *code)
                continue;
            const SurveyPoint& pt = *(*in.after)[cmp.pairs[c.pair].after];
            // Plan pixels are scaled by the zoom to land on the drawn plan image.
            const QPointF at = origin + QPointF(pt.x * plan.zoom, pt.y * plan.zoom);
            // Unchanged pairs get smaller markers, so the changed ones stand out.
            const double r = c.verdict == Verdict::Unchanged ? 5.0 : 7.0;
            p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1.4));
            p.setBrush(VerdictColour(c.verdict));
            p.drawEllipse(at, r, r);
            // The label sits above and to the right of the marker, clear of its edge.
            DrawLabel(p, at + QPointF(r + 2, -r), SignedDb(c.change));
        }
        // Drawn in the foot strip, 10 px under the plan.
        DrawScaleBar(p, QPointF(margin, top + panelTitleH + plan.image.height() + 10), plan.zoom,
                     plan.scale, plan.image.width() / 4.0);

        // The legend beside the plan.
        const double lx = margin * 2 + plan.image.width(), ly = top + panelTitleH;
        p.setFont(MapFont(13));
        const std::pair<Verdict, const char*> keys[] = {
            {Verdict::Better, "significantly better"},
            {Verdict::Worse, "significantly worse"},
            {Verdict::Unchanged, "no significant change"}};
        // Keys stand 24 px apart, so the three end above the note placed 86 px down.
        for (int i = 0; i < 3; ++i) {
            const QPointF c(lx + 8, ly + 14 + i * 24);
            p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1.4));
            p.setBrush(VerdictColour(keys[i].first));
            p.drawEllipse(c, 6.0, 6.0);
            p.setPen(Qt::black);
            p.drawText(QPointF(c.x() + 14, c.y() + 5), keys[i].second);
        }
        p.setFont(MapFont(11));
        p.drawText(QRectF(lx, ly + 86, legendW - margin, 60), Qt::TextWordWrap,
                   "Labels: the change of the point's median, after minus before, in dB.");
    }
    // Painting must end before the image is handed out.
    p.end();
    return out;
}

} // namespace vc::analysis
