// Bitmap file headers as the packer reads them from a plan or an expanded projection,
// and as the view reads them before it shows windows of the plan straight from the file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "site/bitmap_file.h"
#include "site/bitmap_reader.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto info = vc::ParseBitmapHeaders(std::span<const uint8_t>(data, size));
    if (info) {
        // What the headers claim must never be taken as what the data holds.
        volatile int64_t pixels = int64_t(info->width) * int64_t(info->height);
        (void)pixels;
    }
    // A layout the reader accepts has every row inside the file: converting each row
    // (as the view does, a window at a time) reads nothing beyond the input.
    const std::span<const uint8_t> all(data, size);
    if (auto layout = vc::DescribeBitmap(all.first(std::min(size, vc::kBitmapHeadBytes)), size)) {
        const int32_t w = std::min(layout->width, 4096);
        std::vector<uint32_t> row(static_cast<size_t>(w));
        for (int32_t y = 0; y < std::min(layout->height, 64); ++y) {
            const uint64_t at = layout->RowOffset(y);
            if (at + uint64_t(w) * (layout->bitsPerPixel / 8) > size)
                __builtin_trap();
            vc::ConvertBitmapRow(*layout, data + at, w, row.data());
        }
    }
    // A small bitmap built from the input's first bytes parses back to what was written.
    if (size >= 2) {
        const int32_t w = 1 + data[0] % 16, h = 1 + data[1] % 16;
        uint8_t rgb[16 * 16 * 3] = {};
        for (size_t i = 2; i < size && i - 2 < sizeof rgb; ++i)
            rgb[i - 2] = data[i];
        const auto file = vc::EncodeBitmap24(w, h, rgb, size_t(w) * 3);
        const auto back = vc::ParseBitmapHeaders(file);
        if (!back || back->width != w || back->height != h || back->bitsPerPixel != 24)
            __builtin_trap();
    }
    return 0;
}
