// Reads windows of a device-independent bitmap file without holding the picture: the
// expanded plan of a scanned A0 sheet is 100 million pixels and more, while the view
// shows a few hundred rows and columns of it. The headers are checked once; each
// window is then read row by row from the file.
//
// Forms read: uncompressed 24 and 32 bits per pixel (32 also with the usual red, green
// and blue masks), and 8 bits per pixel with a palette; rows bottom-up or top-down. The
// packer writes 24 bits bottom-up; the others are what other producers of projection
// files and image editors write. Anything else is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "site/site_plan.h"

namespace vc {

struct BitmapLayout {
    int32_t width = 0;
    int32_t height = 0; // rows, always positive
    bool topDown = false;
    uint16_t bitsPerPixel = 0; // 8, 24 or 32
    uint64_t pixelOffset = 0;
    uint64_t stride = 0;        // bytes per row, padding included
    uint32_t palette[256] = {}; // 8 bits: 0xFFRRGGBB per index (unused entries black)

    // Where row y (0 = top) starts in the file.
    uint64_t RowOffset(int32_t y) const {
        return pixelOffset + uint64_t(topDown ? y : height - 1 - y) * stride;
    }
};

// How much of a file DescribeBitmap needs to see: headers and palette.
constexpr size_t kBitmapHeadBytes = 2048;

// Checks the headers at the start of a file of fileSize bytes (head holds its first
// bytes, up to kBitmapHeadBytes) and that every row lies inside the file. nullopt for
// anything this reader does not take.
std::optional<BitmapLayout> DescribeBitmap(std::span<const uint8_t> head, uint64_t fileSize);

// Converts the pixels left..right-1 of one row, given the row's bytes from the file
// (row points at pixel left), to 0xFFRRGGBB words.
void ConvertBitmapRow(const BitmapLayout& layout, const uint8_t* row, int32_t count, uint32_t* out);

class CBitmapFile {
public:
    CBitmapFile() = default;
    ~CBitmapFile();
    CBitmapFile(const CBitmapFile&) = delete;
    CBitmapFile& operator=(const CBitmapFile&) = delete;

    // Opens and checks the file; false (nothing kept open) when it cannot be read as
    // one of the forms above.
    bool Open(const std::string& path);
    int32_t Width() const { return layout_.width; }
    int32_t Height() const { return layout_.height; }

    // Writes the pixels of r (inside the bitmap) as 0xFFRRGGBB words, row after row,
    // outStride words apart. False when the file could not be read.
    bool ReadRegion(const Rect& r, uint32_t* out, size_t outStride) const;

private:
    int fd_ = -1;
    BitmapLayout layout_;
};

} // namespace vc
