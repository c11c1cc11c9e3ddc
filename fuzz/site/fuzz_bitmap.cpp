// Bitmap file headers as the packer reads them from a plan or an expanded projection.
#include <cstddef>
#include <cstdint>
#include <span>

#include "site/bitmap_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto info = vc::ParseBitmapHeaders(std::span<const uint8_t>(data, size));
    if (info) {
        // What the headers claim must never be taken as what the data holds.
        volatile int64_t pixels = int64_t(info->width) * int64_t(info->height);
        (void)pixels;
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
