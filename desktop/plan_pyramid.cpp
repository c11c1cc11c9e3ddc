/*
 * Builds the held levels in one pass over the plan. Each band of 2^k rows is read, summed per
 * output column and averaged into the first level, and each smaller level is then halved from the
 * one before in memory. Level(k) finds a level by k - first_. ReadReduced serves levels finer than
 * the first held one by sampling the file directly.
 */
#include "desktop/plan_pyramid.h"

#include <algorithm>

#include "view/plan_layer.h"

namespace vc {

namespace {

// The size of n after k halvings, rounded up and at least 1: 20001 at k = 1 gives 10001.
int64_t Halved(int64_t n, int k) {
    return std::max<int64_t>(1, (n + (int64_t(1) << k) - 1) >> k);
}

// The box average of each 2 x 2 block; an odd last row or column averages what it has.
QImage HalveImage(const QImage& in) {
    const int w = int(Halved(in.width(), 1)), h = int(Halved(in.height(), 1));
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // On an odd last row or column, y1 or x1 falls back to the same pixel, so that pixel
        // counts twice in the four-sample average.
        const int y0 = 2 * y, y1 = std::min(2 * y + 1, in.height() - 1);
        const QRgb* a = reinterpret_cast<const QRgb*>(in.constScanLine(y0));
        const QRgb* b = reinterpret_cast<const QRgb*>(in.constScanLine(y1));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, in.width() - 1);
            const QRgb p[4] = {a[x0], a[x1], b[x0], b[x1]};
            int r = 0, g = 0, bl = 0;
            for (QRgb c : p) {
                r += qRed(c);
                g += qGreen(c);
                bl += qBlue(c);
            }
            // Adding 2 before dividing by 4 rounds to the nearest value.
            o[x] = qRgb((r + 2) / 4, (g + 2) / 4, (bl + 2) / 4);
        }
    }
    return out;
}

} // namespace

bool PlanPyramid::Build(const PlanPixels& pixels,
                        const std::function<void(uint64_t, uint64_t)>& progress) {
    // Cleared first, so a failed build holds no levels and FirstLevel reports 0.
    levels_.clear();
    first_ = 0;
    const int32_t width = pixels.Width(), height = pixels.Height();
    if (width <= 0 || height <= 0)
        return false;
    int k = 1;
    // Takes the smallest k that fits the budget. For 20000 x 14000 this is 70M pixels at k = 1,
    // 17.5M at k = 2 and 4.375M at k = 3, so k = 3 with 8 x 8 blocks.
    while (Halved(width, k) * Halved(height, k) > kBudgetPixels)
        ++k;
    const int block = 1 << k;
    const int w = int(Halved(width, k)), h = int(Halved(height, k));
    QImage level(w, h, QImage::Format_RGB32);
    if (level.isNull())
        return false;
    // Four counters per output column: the red, green and blue sums and the pixel count. The count
    // is smaller in the last band or last column.
    std::vector<uint32_t> sums(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        // Rect takes an exclusive bottom, so the last band stops at the plan's height even when it
        // is shorter than a block.
        const int32_t top = y * block, bottom = std::min(height, top + block);
        const QImage band = pixels.Region(Rect{0, top, width, bottom});
        if (band.isNull())
            return false;
        std::fill(sums.begin(), sums.end(), 0);
        for (int row = 0; row < band.height(); ++row) {
            const QRgb* line = reinterpret_cast<const QRgb*>(band.constScanLine(row));
            for (int32_t x = 0; x < width; ++x) {
                uint32_t* s = &sums[size_t(x >> k) * 4];
                s[0] += qRed(line[x]);
                s[1] += qGreen(line[x]);
                s[2] += qBlue(line[x]);
                ++s[3];
            }
        }
        QRgb* out = reinterpret_cast<QRgb*>(level.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t* s = &sums[size_t(x) * 4];
            const uint32_t n = std::max<uint32_t>(s[3], 1);
            // The average is rounded by adding half the count before dividing.
            out[x] =
                qRgb(int((s[0] + n / 2) / n), int((s[1] + n / 2) / n), int((s[2] + n / 2) / n));
        }
        if (progress)
            progress(uint64_t(bottom), uint64_t(height));
    }
    first_ = k;
    levels_.push_back(std::move(level));
    // Down to a thumbnail: below that a level saves nothing worth a repaint.
    while (levels_.back().width() > 64 || levels_.back().height() > 64)
        levels_.push_back(HalveImage(levels_.back()));
    return true;
}

const QImage* PlanPyramid::Level(int k) const {
    if (levels_.empty() || k < first_ || k > LastLevel())
        return nullptr;
    return &levels_[size_t(k - first_)];
}

QImage PlanPyramid::ReadReduced(const PlanPixels& pixels, const QRect& r, int k) {
    const QRect inside = r.intersected(QRect(0, 0, pixels.Width(), pixels.Height()));
    if (inside.isEmpty())
        return QImage();
    // Rect's right and bottom are exclusive, hence the +1 on QRect's inclusive edges.
    const Rect whole{inside.left(), inside.top(), inside.right() + 1, inside.bottom() + 1};
    if (k <= 0)
        return pixels.Region(whole);
    const int step = 1 << k;
    const int w = int(Halved(inside.width(), k)), h = int(Halved(inside.height(), k));
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull())
        return QImage();
    // Nearest sampling, not averaging. Each output row reads one plan row and keeps every 2^k-th
    // pixel, so a 10-pixel-wide rectangle at k = 2 keeps columns 0, 4 and 8.
    for (int y = 0; y < h; ++y) {
        const int32_t row = whole.top + y * step;
        const QImage line = pixels.Region(Rect{whole.left, row, whole.right, row + 1});
        if (line.isNull())
            return QImage();
        const QRgb* from = reinterpret_cast<const QRgb*>(line.constScanLine(0));
        QRgb* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            to[x] = from[x * step];
    }
    return out;
}

} // namespace vc
