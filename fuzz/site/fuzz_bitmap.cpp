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
        if (layout->runLength == 0) {
            for (int32_t y = 0; y < std::min(layout->height, 64); ++y) {
                const uint64_t at = layout->RowOffset(y);
                if (at + layout->BytesFor(0, w) > size)
                    __builtin_trap();
                vc::ConvertBitmapRow(*layout, data + at, 0, w, row.data());
                // A window that starts inside a byte (1 and 4 bits) reads its own bytes.
                if (w > 1)
                    vc::ConvertBitmapRow(*layout, data + at + layout->ByteOf(1), 1, w - 1,
                                         row.data());
            }
        } else if (layout->width <= 4096 && layout->height <= 4096) {
            // Run-length codes expand to rows inside the picture, whatever they say.
            uint64_t at = layout->pixelOffset;
            int32_t last = layout->height;
            vc::BitmapLayout expanded = *layout;
            expanded.bitsPerPixel = 8;
            vc::ExpandRunLength(
                *layout,
                [&](uint8_t* p, size_t n) {
                    n = size_t(std::min<uint64_t>(n, size - at));
                    std::copy(data + at, data + at + n, p);
                    at += n;
                    return n;
                },
                [&](int32_t y, const uint8_t* indices) {
                    if (y < 0 || y >= last)
                        __builtin_trap(); // rows come bottom first, each once
                    last = y;
                    vc::ConvertBitmapRow(expanded, indices, 0, w, row.data());
                    return true;
                });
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
