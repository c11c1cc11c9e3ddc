/*
 * Writes 24-bit bottom-up bitmap files and reads back the headers of any bitmap. Bitmap24FileSize
 * keeps the size within the header's 32-bit field, EncodeBitmap24Headers builds the 54 header
 * bytes from it, and EncodeBitmap24 adds the rows, flipped and turned from RGB to BGR.
 * ParseBitmapHeaders checks only the signature and header length, not the values it reads.
 */
#include "site/bitmap_file.h"

#include <algorithm>
#include <limits>

#include "platform/bytes.h"

namespace vc {

size_t Bitmap24Stride(int32_t width) {
    return size_t(BitmapStride(width, 24));
}

std::optional<size_t> Bitmap24FileSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Width 3 gives a stride of 12 (9 bytes padded to 4); with height 2 the file is 54 + 24 = 78
    // bytes.
    const uint64_t size = kBitmapHeadersSize + uint64_t(Bitmap24Stride(width)) * uint64_t(height);
    if (size > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return size_t(size);
}

std::optional<std::array<uint8_t, kBitmapHeadersSize>> EncodeBitmap24Headers(int32_t width,
                                                                             int32_t height) {
    const auto size = Bitmap24FileSize(width, height);
    if (!size)
        return std::nullopt;
    const size_t stride = Bitmap24Stride(width);
    std::array<uint8_t, kBitmapHeadersSize> head{};
    uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    PutLe32(p + 2, uint32_t(*size));
    PutLe32(p + 10, uint32_t(kBitmapHeadersSize));
    PutLe32(p + 14, 40);
    PutLe32(p + 18, uint32_t(width));
    PutLe32(p + 22, uint32_t(height)); // positive: bottom-up
    PutLe16(p + 26, 1);
    PutLe16(p + 28, 24);
    PutLe32(p + 34, uint32_t(stride * size_t(height)));
    PutLe32(p + 38, 3780); // 96 dpi
    PutLe32(p + 42, 3780);
    return head;
}

std::vector<uint8_t> EncodeBitmap24(int32_t width, int32_t height, const uint8_t* rgb,
                                    size_t rowStride) {
    const auto head = EncodeBitmap24Headers(width, height);
    if (!head)
        return {};
    const size_t stride = Bitmap24Stride(width);
    std::vector<uint8_t> out(kBitmapHeadersSize + stride * size_t(height));
    std::copy(head->begin(), head->end(), out.begin());
    uint8_t* p = out.data();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = rgb + size_t(y) * rowStride;
        // A positive height stores rows bottom-up, so the top input row becomes the last stored
        // row; padding bytes stay zero from the vector.
        uint8_t* dst = p + kBitmapHeadersSize + size_t(height - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            // The file keeps each pixel as blue, green, red, the reverse of the input.
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

std::optional<BitmapInfo> ParseBitmapHeaders(std::span<const uint8_t> data) {
    if (data.size() < kCoreHeadersSize || data[0] != 'B' || data[1] != 'M')
        return std::nullopt;
    const uint8_t* p = data.data();
    BitmapInfo info;
    info.fileSize = GetLeU32(p + 2);
    info.pixelOffset = GetLeU32(p + 10);
    info.infoSize = GetLeU32(p + 14);
    // The 26 bytes this form needs were checked before any field was read.
    if (info.infoSize == kCoreInfoSize) {
        // The OS/2 header: 16-bit sizes, no compression, a palette of 3-byte entries.
        info.width = GetLeU16(p + 18);
        info.height = GetLeU16(p + 20);
        info.planes = GetLeU16(p + 22);
        info.bitsPerPixel = GetLeU16(p + 24);
        return info;
    }
    // A longer header must be at least 40 bytes, and all 54 header bytes must be present before
    // its fields are read.
    if (info.infoSize < 40 || data.size() < kBitmapHeadersSize)
        return std::nullopt;
    info.width = GetLeI32(p + 18);
    info.height = GetLeI32(p + 22);
    info.planes = GetLeU16(p + 26);
    info.bitsPerPixel = GetLeU16(p + 28);
    info.compression = GetLeU32(p + 30);
    // For the OS/2 form, compression and coloursUsed stay 0.
    info.coloursUsed = GetLeU32(p + 46);
    return info;
}

} // namespace vc
