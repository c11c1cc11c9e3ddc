// Windows of a bitmap file read through the plan reader, checked pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include "site/bitmap_reader.h"

namespace vc::test {

// Reads each window of file and checks every pixel against expected(x, y).
inline void ExpectWindows(const CBitmapFile& file, std::span<const Rect> windows,
                          const std::function<uint32_t(int32_t x, int32_t y)>& expected) {
    for (const Rect& r : windows) {
        std::vector<uint32_t> got(size_t(r.Width() * r.Height()));
        ASSERT_TRUE(file.ReadRegion(r, got.data(), size_t(r.Width())));
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                ASSERT_EQ(got[size_t((y - r.top) * r.Width() + (x - r.left))], expected(x, y))
                    << x << "," << y;
    }
}

} // namespace vc::test
