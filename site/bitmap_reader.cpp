#include "site/bitmap_reader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytes.h"
#include "platform/file_io.h"
#include "site/bitmap_file.h"

namespace vc {

namespace {

constexpr uint32_t kRgb = 0;       // uncompressed
constexpr uint32_t kBitfields = 3; // uncompressed with channel masks

} // namespace

std::optional<BitmapLayout> DescribeBitmap(std::span<const uint8_t> head, uint64_t fileSize) {
    const std::optional<BitmapInfo> info = ParseBitmapHeaders(head);
    if (!info || fileSize < head.size())
        return std::nullopt;
    const uint8_t* p = head.data();
    const uint32_t infoSize = info->infoSize;
    if (infoSize > 124)
        return std::nullopt;
    BitmapLayout l;
    const int32_t width = info->width, height = info->height;
    l.bitsPerPixel = info->bitsPerPixel;
    const uint32_t compression = info->compression;
    if (width <= 0 || height == 0 || height == INT32_MIN || info->planes != 1)
        return std::nullopt;
    l.width = width;
    l.height = height < 0 ? -height : height;
    l.topDown = height < 0;
    l.pixelOffset = info->pixelOffset;

    if (l.bitsPerPixel == 32 && compression == kBitfields) {
        // Only the usual order of the channels; the masks follow a 40-byte header.
        const size_t masks = 14 + 40;
        if (head.size() < masks + 12 || GetLeU32(p + masks) != 0x00FF0000u ||
            GetLeU32(p + masks + 4) != 0x0000FF00u || GetLeU32(p + masks + 8) != 0x000000FFu)
            return std::nullopt;
    } else if (compression != kRgb ||
               (l.bitsPerPixel != 8 && l.bitsPerPixel != 24 && l.bitsPerPixel != 32)) {
        return std::nullopt;
    }
    if (l.bitsPerPixel == 8) {
        uint32_t colours = info->coloursUsed;
        if (colours == 0)
            colours = 256;
        const size_t at = 14 + size_t(infoSize);
        if (colours > 256 || head.size() < at + 4 * size_t(colours) ||
            at + 4 * size_t(colours) > l.pixelOffset)
            return std::nullopt;
        for (uint32_t i = 0; i < 256; ++i)
            l.palette[i] = 0xFF000000u;
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* q = p + at + 4 * size_t(i); // blue, green, red, unused
            l.palette[i] = 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
        }
    }
    l.stride = BitmapStride(l.width, l.bitsPerPixel);
    // Every row must lie in the file: the header's own size fields are not trusted.
    if (l.pixelOffset < 14 + uint64_t(infoSize) ||
        l.pixelOffset + l.stride * uint64_t(l.height) > fileSize)
        return std::nullopt;
    return l;
}

void ConvertBitmapRow(const BitmapLayout& l, const uint8_t* row, int32_t count, uint32_t* out) {
    switch (l.bitsPerPixel) {
    case 8:
        for (int32_t x = 0; x < count; ++x)
            out[x] = l.palette[row[x]];
        break;
    case 24:
        for (int32_t x = 0; x < count; ++x, row += 3)
            out[x] = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
        break;
    default: // 32: blue, green, red, and a fourth byte that is not shown
        for (int32_t x = 0; x < count; ++x, row += 4)
            out[x] = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
        break;
    }
}

CBitmapFile::~CBitmapFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool CBitmapFile::Open(const std::string& path) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Non-blocking, so that a pipe put in the bitmap's place cannot hang the view.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    std::vector<uint8_t> head;
    std::optional<BitmapLayout> layout;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(size_t(std::min<uint64_t>(uint64_t(st.st_size), kBitmapHeadBytes)));
        if (ReadAt(fd, head.data(), head.size(), 0))
            layout = DescribeBitmap(head, uint64_t(st.st_size));
    }
    if (!layout) {
        ::close(fd);
        return false;
    }
    layout_ = *layout;
    fd_ = fd;
    return true;
}

bool CBitmapFile::ReadRegion(const Rect& r, uint32_t* out, size_t outStride) const {
    if (fd_ < 0 || r.left < 0 || r.top < 0 || r.right > layout_.width ||
        r.bottom > layout_.height || r.Width() <= 0 || r.Height() <= 0)
        return false;
    const uint64_t bytesPerPixel = layout_.bitsPerPixel / 8;
    std::vector<uint8_t> row(size_t(uint64_t(r.Width()) * bytesPerPixel));
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint64_t at = layout_.RowOffset(y) + uint64_t(r.left) * bytesPerPixel;
        if (!ReadAt(fd_, row.data(), row.size(), at))
            return false;
        ConvertBitmapRow(layout_, row.data(), r.Width(), out + size_t(y - r.top) * outStride);
    }
    return true;
}

} // namespace vc
