// Reads windows of a device-independent bitmap file without holding the picture: the
// expanded plan of a scanned A0 sheet is 100 million pixels and more, while the view
// shows a few hundred rows and columns of it. The headers are checked once; each
// window is then read row by row from the file.
//
// Forms read, with the pixels the image reader of earlier releases gave them: 1, 4 and
// 8 bits per pixel with a palette, 16 bits (5 bits a channel, or red, green and blue
// masks), 24 bits, 32 bits (also with the usual red, green and blue masks); rows
// bottom-up or top-down; the Windows info header and the older 12-byte OS/2 one. The
// packer writes 24 bits bottom-up; the others are what other producers of projection
// files and image editors write. A run-length compressed bitmap (8 or 4 bits) has no
// rows to seek to: it is expanded once, a row at a time, into an unnamed scratch file
// of 8-bit rows when it is opened. Anything else is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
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
    uint16_t bitsPerPixel = 0; // 1, 4, 8, 16, 24 or 32
    uint32_t runLength = 0;    // 0: rows as they are; 8 or 4: run-length compressed
    uint64_t pixelOffset = 0;
    uint64_t stride = 0;        // bytes per row, padding included (0 while run-length)
    uint32_t palette[256] = {}; // up to 8 bits: 0xFFRRGGBB per index (unused entries black)
    uint32_t masks[3] = {};     // 16 bits: the red, green and blue bits of a pixel

    // Where row y (0 = top) starts in the file.
    uint64_t RowOffset(int32_t y) const {
        return pixelOffset + uint64_t(topDown ? y : height - 1 - y) * stride;
    }
    // The byte of a row that holds pixel x, and the bytes that pixels x..x+count-1 take.
    uint64_t ByteOf(int32_t x) const { return uint64_t(x) * bitsPerPixel / 8; }
    uint64_t BytesFor(int32_t x, int32_t count) const {
        return (uint64_t(x + count) * bitsPerPixel + 7) / 8 - ByteOf(x);
    }
};

// How much of a file DescribeBitmap needs to see: headers and palette.
constexpr size_t kBitmapHeadBytes = 2048;

// Checks the headers at the start of a file of fileSize bytes (head holds its first
// bytes, up to kBitmapHeadBytes) and that every row lies inside the file (for a
// run-length bitmap: that its codes start inside it). nullopt for anything this reader
// does not take.
std::optional<BitmapLayout> DescribeBitmap(std::span<const uint8_t> head, uint64_t fileSize);

// Converts count pixels of one row, starting with pixel first, to 0xFFRRGGBB words;
// row holds the row's bytes from ByteOf(first) on, at least BytesFor(first, count).
void ConvertBitmapRow(const BitmapLayout& layout, const uint8_t* row, int32_t first, int32_t count,
                      uint32_t* out);

// Expands the run-length codes of layout (8 or 4 bits), which read gives a buffer at a
// time (up to n bytes into p; 0 at the end), into 8-bit palette indices: row(y, indices)
// is called for every row the codes write, bottom row (y = height - 1) first; pixels the
// codes skip are index 0. Stops early, false, when row returns false.
bool ExpandRunLength(const BitmapLayout& layout,
                     const std::function<size_t(uint8_t* p, size_t n)>& read,
                     const std::function<bool(int32_t y, const uint8_t* indices)>& row);

// An unnamed file, gone when closed, for pixels expanded on the way: in the folder of
// the file beside (where there is room for the plan's side files), else in the
// temporary folder. -1 (errno set) when neither takes one.
int OpenScratchFile(const std::string& beside);

class CBitmapFile {
public:
    // done of total bytes: how far the expansion of a run-length bitmap has come.
    using Progress = std::function<void(uint64_t done, uint64_t total)>;

    CBitmapFile() = default;
    ~CBitmapFile();
    CBitmapFile(const CBitmapFile&) = delete;
    CBitmapFile& operator=(const CBitmapFile&) = delete;

    // Opens and checks the file; false (nothing kept open) when it cannot be read as
    // one of the forms above. A run-length bitmap is expanded here, with progress.
    bool Open(const std::string& path, const Progress& progress = {});
    // The same for a file already open for reading, which the object then owns (it is
    // closed also when refused); scratch files go beside the path beside.
    bool Adopt(int fd, const std::string& beside, const Progress& progress = {});
    int32_t Width() const { return layout_.width; }
    int32_t Height() const { return layout_.height; }
    const std::string& Path() const { return path_; }

    // Writes the pixels of r (inside the bitmap) as 0xFFRRGGBB words, row after row,
    // outStride words apart. False when the file could not be read.
    bool ReadRegion(const Rect& r, uint32_t* out, size_t outStride) const;

    // The file is read for as long as the plan is shown, and someone may write it in
    // place meanwhile (its size or modification time change). kReread: it was, and has been opened
    // again as a picture of the same size; kLost: it no longer is one (the old reads
    // may fail); asked again, it tries again.
    enum class Freshness { kSame, kReread, kLost };
    Freshness Refresh();

private:
    void Close();

    int fd_ = -1;    // where the rows are read: the file, or its expanded rows
    int watch_ = -1; // the file itself, watched for changes (fd_ unless expanded)
    std::string path_;
    int64_t size_ = 0;
    struct timespec modified_ {};
    BitmapLayout layout_;
};

} // namespace vc
