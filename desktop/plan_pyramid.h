// PlanPyramid: reduced copies of a plan for the zoomed-out views of the desktop window.
//
// A scanned sheet of 20000 x 14000 pixels is 1.1 GB as RGB32: the window can read the
// part it shows from the plan's bitmap file while it shows it near full size, but the
// whole plan on one screen would need every pixel read for every repaint. So once, when
// the plan opens, the bitmap is read band by band and averaged down to the first halving
// that fits kBudgetPixels; each further level halves the one before, down to a thumbnail.
// Level k holds one pixel per 2^k x 2^k plan pixels. The levels below the first held one
// are read from the file on demand, one row in 2^k (ReadReduced).
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

namespace vc {

class PlanPixels;

class PlanPyramid {
public:
    // The largest level held, in pixels (32 MB as RGB32).
    static constexpr int64_t kBudgetPixels = int64_t(8) << 20;

    // Reads pixels once and builds the levels; progress(done, total) is told the rows
    // read. False when the plan could not be read (no levels are held then).
    bool Build(const PlanPixels& pixels,
               const std::function<void(uint64_t done, uint64_t total)>& progress = {});
    void Clear() { levels_.clear(); }

    // The first level held (0 when none is), and the level k picture, or nullptr when it
    // is not held.
    int FirstLevel() const { return first_; }
    int LastLevel() const { return first_ + int(levels_.size()) - 1; }
    const QImage* Level(int k) const;

    // The level-k picture of the plan rectangle r, read from the full plan: the pixel at
    // (x, y) of the result is plan pixel (r.left + x * 2^k, r.top + y * 2^k). A null image
    // when the plan cannot be read.
    static QImage ReadReduced(const PlanPixels& pixels, const QRect& r, int k);

private:
    int first_ = 0;
    std::vector<QImage> levels_;
};

} // namespace vc
