// The page layout of the coverage reports: text, tables and pictures laid down A4 pages
// of a PDF, shared by the report of a floor and the report of a building.
#pragma once

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace vc::analysis {

// A4 pages with 15 mm margins at 200 dots per inch, titled for a PDF reader.
inline void SetUpReportWriter(QPdfWriter& writer, const QString& title) {
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(200);
    writer.setTitle(title);
    writer.setCreator("vellacorn-coverage");
}

// Lays text and pictures down A4 pages, top to bottom, starting a page when one is full.
class Pages {
public:
    explicit Pages(QPdfWriter& writer) : writer_(writer), p_(&writer) {
        const QRect r = p_.viewport();
        width_ = r.width();
        height_ = r.height();
        unit_ = width_ / 60.0; // about 3.2 mm on A4, the same on pages of either way
        footer();
    }
    QPainter& Painter() { return p_; }
    bool Ok() const { return p_.isActive(); }
    double Width() const { return width_; }
    double Unit() const { return unit_; }

    // A new page, the same way round as the last unless told.
    void NewPage(std::optional<QPageLayout::Orientation> orientation = std::nullopt) {
        if (orientation && *orientation != writer_.pageLayout().orientation())
            writer_.setPageOrientation(*orientation);
        writer_.newPage();
        const QRect r = writer_.pageLayout().paintRectPixels(writer_.resolution());
        p_.setViewport(0, 0, r.width(), r.height());
        p_.setWindow(0, 0, r.width(), r.height());
        width_ = r.width();
        height_ = r.height();
        ++page_;
        y_ = 0;
        footer();
    }
    void Room(double h) {
        if (y_ + h > height_ - unit_ * 2)
            NewPage();
    }
    void Text(const QString& text, double size = 1.0, bool bold = false) {
        QFont f("DejaVu Sans");
        f.setPixelSize(int(unit_ * size));
        f.setBold(bold);
        p_.setFont(f);
        const QRectF box = p_.boundingRect(QRectF(0, 0, width_, height_), Qt::TextWordWrap, text);
        Room(box.height());
        p_.setPen(Qt::black);
        p_.drawText(QRectF(0, y_, width_, box.height()), Qt::TextWordWrap, text);
        y_ += box.height() + unit_ * 0.3 * size;
    }
    void Gap(double units) { y_ += unit_ * units; }
    // A table: the header row repeats on every page.
    void Table(const QStringList& header, const std::vector<QStringList>& rows,
               const std::vector<double>& widths) {
        QFont f("DejaVu Sans");
        f.setPixelSize(int(unit_ * 0.85));
        const double rowH = unit_ * 1.35;
        double total = 0;
        for (double w : widths)
            total += w;
        auto drawRow = [&](const QStringList& cells, bool bold) {
            f.setBold(bold);
            p_.setFont(f);
            double x = 0;
            for (int i = 0; i < cells.size() && i < int(widths.size()); ++i) {
                const double w = width_ * widths[size_t(i)] / total;
                p_.drawText(QRectF(x + unit_ * 0.2, y_, w - unit_ * 0.4, rowH),
                            Qt::AlignVCenter | (i == 0 ? Qt::AlignLeft : Qt::AlignRight), cells[i]);
                x += w;
            }
            y_ += rowH;
        };
        auto headerRow = [&] {
            p_.fillRect(QRectF(0, y_, width_, rowH), QColor(0xe4, 0xe8, 0xee));
            drawRow(header, true);
        };
        Room(rowH * 2);
        headerRow();
        for (size_t r = 0; r < rows.size(); ++r) {
            if (y_ + rowH > height_ - unit_ * 2) {
                NewPage();
                headerRow();
            }
            if (r % 2)
                p_.fillRect(QRectF(0, y_, width_, rowH), QColor(0xf6, 0xf7, 0xf9));
            drawRow(rows[r], false);
        }
        y_ += unit_ * 0.6;
    }
    // A picture scaled to the page width, no taller than maxHeight.
    void Picture(const QImage& image, double maxHeight) {
        const double s = std::min(width_ / image.width(), maxHeight / image.height());
        const QSizeF size(image.width() * s, image.height() * s);
        Room(size.height());
        p_.drawImage(QRectF(QPointF(0, y_), size), image);
        y_ += size.height() + unit_ * 0.5;
    }
    double Left() const { return height_ - unit_ * 2 - y_; }
    double Y() const { return y_; }
    double Resolution() const { return writer_.resolution(); }
    void Advance(double h) { y_ += h; }

private:
    void footer() {
        QFont f("DejaVu Sans");
        f.setPixelSize(int(unit_ * 0.75));
        p_.setFont(f);
        p_.setPen(QColor(0x60, 0x60, 0x60));
        p_.drawText(QRectF(0, height_ - unit_ * 1.2, width_, unit_ * 1.2), Qt::AlignRight,
                    "VellacornCollector coverage report, page " + QString::number(page_));
    }

    QPdfWriter& writer_;
    QPainter p_;
    double width_ = 0, height_ = 0, unit_ = 10, y_ = 0;
    int page_ = 1;
};

} // namespace vc::analysis
