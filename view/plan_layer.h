// The plan area of the site view as one cached picture: the plan stretched to the view
// window, with the logged points (markers and the dashed path) drawn over it.
//
// A scan repaints the view about thirty times a second for its progress, and nothing
// of the plan area changes then: the picture is rebuilt only when the view window, the
// client size, the plan, the path setting or the points change, and a repaint copies it
// in one block. A rebuild draws exactly the pixels a painter would: markers are copied
// from sprites the painter drew once, lines are written straight into the pixels.
#pragma once

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "site/bitmap_reader.h"
#include "site/site_plan.h"
#include "survey/marker_level.h"

namespace vc {

class CSiteData;

// A marker covers the box (cx - kMarkerHalf, cy - kMarkerHalf) to (cx + kMarkerHalf,
// cy + kMarkerHalf), right and bottom exclusive.
constexpr int kMarkerHalf = 10;

// Where nothing of the plan is drawn: a dark grey, so the surveyor sees where the plan
// ends instead of leftovers of an earlier picture.
inline const QColor kOutsidePlan{64, 64, 64};

// The line between two points, one pixel wide and dashed like the marker outlines.
// Bresenham over all octants from a to b, both ends included: one pixel per step along
// the longer axis, plot called for the pixels of the dashes (4 steps on, 2 off, counted
// from a).
template <class Plot> void WalkDashedLine(QPoint a, QPoint b, Plot&& plot) {
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
    const int steps = std::max(dx, -dy);
    int err = dx + dy;
    int phase = 0;
    for (int step = 0;; ++step) {
        if (phase < 4)
            plot(x, y);
        if (step == steps)
            break;
        phase = phase == 5 ? 0 : phase + 1;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Markers and the dashed path of logged points, drawn into an RGB32 picture exactly as a
// painter would draw them in order (each point's marker, then the line that joins it to
// the point before it), but from the last to the first, each pixel written once: once
// the picture is full (thousands of points) the rest is hidden and skipped. The site
// view draws its 10-pixel markers with it, the desktop window markers of any size.
class MarkerPainter {
public:
    // One point as drawn: its marker's centre and level, and, when joined, the line
    // from (fromX, fromY) to it. Whatever falls outside the picture is clipped.
    struct Item {
        int32_t x, y, fromX, fromY;
        int level;
        bool joined;
    };

    // Markers of the given radius: the box (cx - radius, cy - radius) to (cx + radius,
    // cy + radius), right and bottom exclusive.
    explicit MarkerPainter(int radius);
    int Radius() const { return radius_; }
    void Draw(QImage& picture, const std::vector<Item>& items) const;

private:
    struct Span {
        int16_t row, left, right; // sprite coordinates, right exclusive
    };
    // Markers are drawn from the last back only when together they would cover the
    // picture this many times over. Measured with bench_paint on the handheld's screen:
    // in order, a point costs about half what it costs drawn from the back until the
    // picture fills, which happens near 2,000 points (about nine coverings).
    static constexpr size_t kFrontToBackCover = 8;
    int radius_;
    QImage sprites_[kMarkerLevels];
    std::vector<Span> spans_[kMarkerLevels];
    size_t spanPixels_ = 0; // of the largest marker
};

// Where the plan pixels come from; the view hands the layer the plan it shows.
class PlanPixels {
public:
    virtual ~PlanPixels() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // The bitmap rectangle source, which lies inside the bitmap, as an RGB32 picture of
    // its size; a null image when the pixels cannot be had.
    virtual QImage Region(const Rect& source) const = 0;
    // Whether the pixels are still those of the plan that was opened (see CBitmapFile).
    virtual CBitmapFile::Freshness Refresh() { return CBitmapFile::Freshness::kSame; }
};

// A plan held whole in memory.
class ImagePixels final : public PlanPixels {
public:
    explicit ImagePixels(QImage image) : image_(std::move(image)) {}
    int32_t Width() const override { return image_.width(); }
    int32_t Height() const override { return image_.height(); }
    QImage Region(const Rect& source) const override;

private:
    QImage image_;
};

// A plan read window by window from its bitmap file: memory follows the screen, not
// the plan.
class FilePixels final : public PlanPixels {
public:
    explicit FilePixels(std::unique_ptr<CBitmapFile> file) : file_(std::move(file)) {}
    int32_t Width() const override { return file_->Width(); }
    int32_t Height() const override { return file_->Height(); }
    QImage Region(const Rect& source) const override;
    CBitmapFile::Freshness Refresh() override { return file_->Refresh(); }

private:
    std::unique_ptr<CBitmapFile> file_;
};

class PlanLayer {
public:
    PlanLayer();

    // Draws the plan area (everything below the target and the panels) for the current
    // geometry of plan into p; data, when given, adds its points.
    void Paint(QPainter& p, const PlanPixels& pixels, const CSitePlan& plan, const Rect& client,
               const CSiteData* data);
    // Forgets the pictures: the next paint rebuilds them (a new plan was loaded).
    void Invalidate();

    // The points alone, drawn over picture as one paint would (exposed for tests and
    // the benchmark).
    void DrawPoints(QImage& picture, const CSitePlan& plan, const Rect& client,
                    const CSiteData& data) const;

    // How many times the picture was rebuilt (for tests: a progress repaint must not).
    uint64_t Rebuilds() const { return rebuilds_; }

private:
    struct Key {
        Rect dest, source, client;
        int32_t viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0;
        const CSiteData* data = nullptr;
        uint64_t revision = 0;
        bool path = false;
        uint64_t plan = 0;
        bool operator==(const Key&) const = default;
    };

    MarkerPainter markers_{kMarkerHalf};

    QImage stretched_; // the plan part alone, reused while the window stays put
    Rect stretchedSource_{}, stretchedDest_{};
    uint64_t stretchedPlan_ = 0;
    QImage picture_; // plan and points
    Key key_{};
    bool valid_ = false;
    uint64_t plan_ = 1; // bumped by Invalidate
    uint64_t rebuilds_ = 0;
};

} // namespace vc
