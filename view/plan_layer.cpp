#include "view/plan_layer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "survey/site_data.h"
#include "ui/draw.h"
#include "view/marker_level.h"

namespace vc {

namespace {

QPen DashPen() {
    QPen pen(palette::kBlack, 1, Qt::DashLine);
    pen.setCosmetic(true);
    return pen;
}

// A marker of one level: filled circle with the dashed outline.
QImage MakeMarker(const QColor& fill, int radius) {
    QImage img(2 * radius, 2 * radius, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(DashPen());
    p.setBrush(fill);
    // The box (cx - r, cy - r)-(cx + r, cy + r), right and bottom exclusive: the
    // outline's pixel centres lie half a pixel inside it.
    p.drawEllipse(QRectF(0.5, 0.5, 2 * radius - 1, 2 * radius - 1));
    return img;
}

} // namespace

QImage ImagePixels::Region(const Rect& source) const {
    return image_.copy(source.left, source.top, source.Width(), source.Height());
}

namespace {

// Which pixels of the picture something in front has already written. The points are
// drawn from the last to the first, each writing only pixels still free: the same
// picture as drawing them in order with the later covering the earlier, but once the
// view is full (thousands of points on a screen of 228 x 256 pixels) the rest is
// hidden and skipped.
class Coverage {
public:
    Coverage(int w, int h)
        : w_(w), h_(h), words_((w + 63) / 64), bits_(size_t(words_) * size_t(h)) {
        free_ = int64_t(w) * h;
    }
    // Claims a pixel inside the picture: true when it was still free.
    bool Claim(int x, int y) {
        uint64_t& word = bits_[size_t(y) * size_t(words_) + size_t(x >> 6)];
        const uint64_t bit = uint64_t(1) << (x & 63);
        if (word & bit)
            return false;
        word |= bit;
        --free_;
        return true;
    }
    // Claims the pixels x0..x1-1 of row y (inside the picture) and calls copy(from, to)
    // for each run of them that was still free.
    template <class Copy> void ClaimRun(int y, int x0, int x1, Copy&& copy) {
        uint64_t* row = &bits_[size_t(y) * size_t(words_)];
        while (x0 < x1) {
            const int base = x0 & ~63, end = std::min(x1, base + 64);
            const uint64_t high =
                end - base == 64 ? ~uint64_t(0) : (uint64_t(1) << (end - base)) - 1;
            const uint64_t mask = high & (~uint64_t(0) << (x0 - base));
            uint64_t& word = row[base >> 6];
            uint64_t fresh = mask & ~word;
            word |= mask;
            if (fresh == mask) {
                free_ -= end - x0;
                copy(x0, end);
            } else {
                while (fresh) {
                    const int from = base + std::countr_zero(fresh);
                    const uint64_t run = fresh >> (from - base);
                    const int n = std::countr_one(run);
                    free_ -= n;
                    copy(from, from + n);
                    fresh &= n + (from - base) >= 64 ? 0 : ~uint64_t(0) << (n + (from - base));
                }
            }
            x0 = end;
        }
    }
    bool Full() const { return free_ == 0; }
    int Width() const { return w_; }
    int Height() const { return h_; }

private:
    int w_, h_, words_;
    std::vector<uint64_t> bits_;
    int64_t free_;
};

} // namespace

QImage FilePixels::Region(const Rect& source) const {
    QImage out(source.Width(), source.Height(), QImage::Format_RGB32);
    if (out.isNull() || !file_->ReadRegion(source, reinterpret_cast<uint32_t*>(out.bits()),
                                           size_t(out.bytesPerLine()) / sizeof(uint32_t)))
        return QImage();
    return out;
}

MarkerPainter::MarkerPainter(int radius) : radius_(radius) {
    // The painter draws each sprite once; a marker is then a copy of its opaque runs,
    // which is what drawing the sprite with its transparent surround amounts to.
    for (int level = 0; level < kMarkerLevels; ++level) {
        sprites_[level] = MakeMarker(LevelColour(level), radius);
        const QImage& s = sprites_[level];
        for (int row = 0; row < s.height(); ++row) {
            const QRgb* line = reinterpret_cast<const QRgb*>(s.constScanLine(row));
            for (int x = 0; x < s.width();) {
                if (qAlpha(line[x]) == 0) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < s.width() && qAlpha(line[x]) != 0)
                    ++x;
                spans_[level].push_back(Span{int16_t(row), int16_t(start), int16_t(x)});
            }
        }
        size_t area = 0;
        for (const Span& span : spans_[level])
            area += size_t(span.right - span.left);
        spanPixels_ = std::max(spanPixels_, area);
    }
}

void MarkerPainter::Draw(QImage& picture, const std::vector<Item>& items) const {
    const int w = picture.width(), h = picture.height();
    uchar* bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    auto pixel = [&](int x, int y) -> QRgb& {
        return reinterpret_cast<QRgb*>(bits + y * stride)[x];
    };
    auto spans = [&](const Item& it, auto&& copy) {
        const int left = it.x - radius_, top = it.y - radius_;
        const QRgb* sprite = nullptr;
        for (const Span& s : spans_[it.level]) {
            const int y = top + s.row;
            if (y < 0 || y >= h)
                continue;
            const int x0 = std::max(left + s.left, 0), x1 = std::min(left + s.right, w);
            if (x0 >= x1)
                continue;
            // An opaque premultiplied pixel has the same bits as the RGB32 pixel.
            sprite = reinterpret_cast<const QRgb*>(sprites_[it.level].constScanLine(s.row));
            copy(y, x0, x1, sprite - left);
        }
    };
    // Drawing from the last point back pays for knowing which pixels are taken; that
    // pays off only once the markers cover the picture several times over, as
    // thousands of points do. Fewer are drawn in order, each pixel as often as
    // something covers it: the same picture for less work.
    if (items.size() * spanPixels_ < kFrontToBackCover * size_t(w) * size_t(h)) {
        for (const Item& it : items) {
            spans(it, [&](int y, int x0, int x1, const QRgb* from) {
                std::copy(from + x0, from + x1, &pixel(x0, y));
            });
            if (it.joined)
                WalkDashedLine({it.fromX, it.fromY}, {it.x, it.y}, [&](int x, int y) {
                    if (x >= 0 && y >= 0 && x < w && y < h)
                        pixel(x, y) = qRgb(0, 0, 0);
                });
        }
        return;
    }
    Coverage cover(w, h);
    for (auto it = items.rbegin(); it != items.rend() && !cover.Full(); ++it) {
        if (it->joined) {
            WalkDashedLine({it->fromX, it->fromY}, {it->x, it->y}, [&](int x, int y) {
                if (x >= 0 && y >= 0 && x < w && y < h && cover.Claim(x, y))
                    pixel(x, y) = qRgb(0, 0, 0);
            });
        }
        spans(*it, [&](int y, int x0, int x1, const QRgb* from) {
            QRgb* to = &pixel(0, y);
            cover.ClaimRun(y, x0, x1, [&](int a, int b) { std::copy(from + a, from + b, to + a); });
        });
    }
}

PlanLayer::PlanLayer() = default;

void PlanLayer::Invalidate() {
    ++plan_;
    valid_ = false;
    stretched_ = QImage();
    picture_ = QImage();
}

void PlanLayer::DrawPoints(QImage& picture, const CSitePlan& plan, const Rect& client,
                           const CSiteData& data) const {
    // What one paint draws, in order: each visible point's marker, then the line that
    // joins it to the visible point before it.
    std::vector<MarkerPainter::Item> items;
    bool haveLast = false; // the end point of the path drawn so far
    PlanPoint last;
    _scandata rec;
    for (int32_t i = 0; i < data.GetCount(); ++i) {
        data.GetScan(i, rec);
        if (rec.deleted)
            continue; // neither drawn nor joined: the path runs past it
        auto at = plan.PlanToScreen(rec.x, rec.y, client);
        if (!at) {
            // A point outside the window gets no marker and no line; the path starts
            // afresh at the next visible point rather than drawing a straight line the
            // surveyor never walked.
            haveLast = false;
            continue;
        }
        items.push_back(MarkerPainter::Item{at->x, at->y, last.x, last.y,
                                            LevelOf(rec.maxTotalPower), plan.showPath && haveLast});
        last = *at;
        haveLast = true;
    }
    markers_.Draw(picture, items);
}

void PlanLayer::Paint(QPainter& p, const PlanPixels& pixels, const CSitePlan& plan,
                      const Rect& client, const CSiteData* data) {
    Key key;
    key.client = client;
    key.dest = client;
    plan.ComputeBlit(key.dest, key.source);
    key.viewLeft = plan.viewLeft;
    key.viewTop = plan.viewTop;
    key.viewRight = plan.viewRight;
    key.viewBottom = plan.viewBottom;
    key.data = data;
    key.revision = data ? data->Revision() : 0;
    key.path = plan.showPath != 0;
    key.plan = plan_;
    if (!valid_ || !(key == key_) || picture_.size() != QSize(client.Width(), client.Height())) {
        ++rebuilds_;
        picture_ =
            QImage(std::max(client.Width(), 1), std::max(client.Height(), 1), QImage::Format_RGB32);
        picture_.fill(kOutsidePlan);
        const Rect& dest = key.dest;
        const Rect& source = key.source;
        if (dest.Width() > 0 && dest.Height() > 0 && source.Width() > 0 && source.Height() > 0) {
            // Stretching is the costly part when only the points changed: kept while the
            // window stays put.
            if (stretched_.isNull() || !(source == stretchedSource_) || !(dest == stretchedDest_) ||
                stretchedPlan_ != plan_) {
                stretched_ = QImage(dest.Width(), dest.Height(), QImage::Format_RGB32);
                stretched_.fill(kOutsidePlan);
                const QImage region = pixels.Region(source);
                if (!region.isNull()) {
                    QPainter s(&stretched_);
                    s.setRenderHint(QPainter::SmoothPixmapTransform, false);
                    s.drawImage(QRect(0, 0, dest.Width(), dest.Height()), region,
                                QRect(0, 0, source.Width(), source.Height()));
                }
                stretchedSource_ = source;
                stretchedDest_ = dest;
                stretchedPlan_ = plan_;
            }
            QPainter s(&picture_);
            s.setCompositionMode(QPainter::CompositionMode_Source);
            s.drawImage(dest.left, dest.top, stretched_);
        }
        if (data)
            DrawPoints(picture_, plan, client, *data);
        key_ = key;
        valid_ = true;
    }
    p.drawImage(0, 0, picture_);
}

} // namespace vc
