// Device-independent bitmap files: the form in which a plan is packed and in which
// the collector finds it after expansion. We write one form only, 24 bits per pixel,
// rows bottom-up and padded to 4 bytes, which every bitmap loader reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vc {

constexpr size_t kBitmapHeadersSize = 14 + 40; // file header + info header
// The OS/2 form of the info header, which older plan producers still write.
constexpr uint32_t kCoreInfoSize = 12;
constexpr size_t kCoreHeadersSize = 14 + kCoreInfoSize;

struct BitmapInfo {
    int32_t width = 0;
    int32_t height = 0; // negative: rows top-down
    uint16_t planes = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = 0; // 0 = uncompressed
    uint32_t fileSize = 0;    // as the file header states it
    uint32_t pixelOffset = 0;
    uint32_t infoSize = 0;    // the info header's own size: 12 (OS/2), or 40 or more
    uint32_t coloursUsed = 0; // palette entries; 0 = all that the depth allows
};

// Bytes per row of an uncompressed bitmap of that depth, padding to 4 bytes included.
constexpr uint64_t BitmapStride(int64_t width, int bitsPerPixel) {
    return (uint64_t(width) * uint64_t(bitsPerPixel) + 31) / 32 * 4;
}

// Bytes per row of a 24-bit bitmap, padding included.
size_t Bitmap24Stride(int32_t width);
// The size of a 24-bit bitmap file, or nullopt when it would not fit the 32-bit size
// field of the file header.
std::optional<size_t> Bitmap24FileSize(int32_t width, int32_t height);

// The two headers of a 24-bit bottom-up bitmap of that size, as EncodeBitmap24 writes
// them, for writers that produce the rows themselves. nullopt when the size is not
// representable.
std::optional<std::array<uint8_t, kBitmapHeadersSize>> EncodeBitmap24Headers(int32_t width,
                                                                             int32_t height);

// rgb: height rows of width pixels, top row first, 3 bytes per pixel (red, green,
// blue) and rowStride bytes apart. Empty when the size is not representable.
std::vector<uint8_t> EncodeBitmap24(int32_t width, int32_t height, const uint8_t* rgb,
                                    size_t rowStride);

// Reads the two headers (the OS/2 info header too); nullopt when data does not start
// like a bitmap file.
std::optional<BitmapInfo> ParseBitmapHeaders(std::span<const uint8_t> data);

} // namespace vc
