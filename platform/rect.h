// Rect: left, top, right, bottom, with right and bottom exclusive, as every rectangle of
// the display and of the plan: Rect{10, 5, 60, 15} covers columns 10..59 and rows 5..14.
#pragma once

#include <cstdint>

namespace vc {

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

} // namespace vc
