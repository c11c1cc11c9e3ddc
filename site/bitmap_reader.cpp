#include "site/bitmap_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytes.h"
#include "platform/file_io.h"
#include "site/bitmap_file.h"

namespace vc {

namespace {

constexpr uint32_t kRgb = 0;       // uncompressed
constexpr uint32_t kRle8 = 1;      // run-length, 8 bits
constexpr uint32_t kRle4 = 2;      // run-length, 4 bits
constexpr uint32_t kBitfields = 3; // uncompressed with channel masks

// A channel of a 16-bit pixel as the earlier image reader widened it: the mask's top
// eight bits at most, multiplied up to the 8-bit range (so five bits give 0..248).
struct Channel {
    uint32_t mask = 0, shift = 0, scale = 1;
    explicit Channel(uint32_t m) : mask(m) {
        while (m >= 0x100 || (m != 0 && (m & 1) == 0)) {
            m >>= 1;
            ++shift;
        }
        scale = 256 / (m + 1);
    }
    uint32_t operator()(uint32_t c) const { return ((c & mask) >> shift) * scale; }
};

} // namespace

std::optional<BitmapLayout> DescribeBitmap(std::span<const uint8_t> head, uint64_t fileSize) {
    const std::optional<BitmapInfo> info = ParseBitmapHeaders(head);
    if (!info || fileSize < head.size())
        return std::nullopt;
    const uint8_t* p = head.data();
    const uint32_t infoSize = info->infoSize;
    const bool core = infoSize == kCoreInfoSize;
    if (infoSize > 124)
        return std::nullopt;
    BitmapLayout l;
    const int32_t width = info->width, height = info->height;
    l.bitsPerPixel = info->bitsPerPixel;
    const uint16_t bits = l.bitsPerPixel;
    const uint32_t compression = info->compression;
    if (width <= 0 || height == 0 || height == INT32_MIN || info->planes != 1)
        return std::nullopt;
    l.width = width;
    l.height = height < 0 ? -height : height;
    l.topDown = height < 0;
    l.pixelOffset = info->pixelOffset;

    if (compression == kBitfields && (bits == 16 || bits == 32)) {
        // The masks follow a 40-byte header (and are part of a longer one).
        const size_t masks = 14 + 40;
        if (head.size() < masks + 12)
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            l.masks[i] = GetLeU32(p + masks + 4 * size_t(i));
        // 32 bits: only the usual order of the channels.
        if (bits == 32 &&
            (l.masks[0] != 0x00FF0000u || l.masks[1] != 0x0000FF00u || l.masks[2] != 0x000000FFu))
            return std::nullopt;
        if (bits == 16 && (l.masks[0] == 0 || l.masks[1] == 0 || l.masks[2] == 0 ||
                           (l.masks[0] | l.masks[1] | l.masks[2]) > 0xFFFF))
            return std::nullopt;
    } else if ((compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4)) {
        if (l.topDown) // run-length rows always go up the picture
            return std::nullopt;
        l.runLength = bits;
    } else if (compression == kRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 24 ||
                                       (!core && (bits == 16 || bits == 32)))) {
        if (bits == 16) {
            l.masks[0] = 0x7C00u;
            l.masks[1] = 0x03E0u;
            l.masks[2] = 0x001Fu;
        }
    } else {
        return std::nullopt;
    }
    if (bits <= 8) {
        const size_t at = 14 + size_t(infoSize);
        const size_t entry = core ? 3 : 4;
        uint32_t colours = core ? 0 : info->coloursUsed;
        if (colours == 0)
            colours = 1u << bits;
        // The OS/2 header names no count: the palette is what lies before the pixels.
        if (core && l.pixelOffset >= at)
            colours = uint32_t(std::min<uint64_t>(colours, (l.pixelOffset - at) / entry));
        if (colours > 256 || head.size() < at + entry * size_t(colours) ||
            at + entry * size_t(colours) > l.pixelOffset)
            return std::nullopt;
        for (uint32_t i = 0; i < 256; ++i)
            l.palette[i] = 0xFF000000u;
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* q = p + at + entry * size_t(i); // blue, green, red(, unused)
            l.palette[i] = 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
        }
    }
    if (l.pixelOffset < 14 + uint64_t(infoSize))
        return std::nullopt;
    if (l.runLength != 0) {
        // The codes are read as they come; the rows they expand to are 8 bits a pixel.
        l.stride = BitmapStride(l.width, 8);
        if (l.pixelOffset > fileSize)
            return std::nullopt;
        return l;
    }
    l.stride = BitmapStride(l.width, l.bitsPerPixel);
    // Every row must lie in the file: the header's own size fields are not trusted.
    if (l.pixelOffset + l.stride * uint64_t(l.height) > fileSize)
        return std::nullopt;
    return l;
}

void ConvertBitmapRow(const BitmapLayout& l, const uint8_t* row, int32_t first, int32_t count,
                      uint32_t* out) {
    switch (l.bitsPerPixel) {
    case 1:
        for (int32_t x = 0; x < count; ++x) {
            const int32_t bit = (first & 7) + x;
            out[x] = l.palette[(row[bit >> 3] >> (7 - (bit & 7))) & 1];
        }
        break;
    case 4:
        for (int32_t x = 0; x < count; ++x) {
            const int32_t nibble = (first & 1) + x;
            const uint8_t b = row[nibble >> 1];
            out[x] = l.palette[(nibble & 1) != 0 ? b & 15 : b >> 4];
        }
        break;
    case 8:
        for (int32_t x = 0; x < count; ++x)
            out[x] = l.palette[row[x]];
        break;
    case 16: {
        const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]);
        for (int32_t x = 0; x < count; ++x, row += 2) {
            const uint32_t c = GetLeU16(row);
            out[x] = 0xFF000000u | red(c) << 16 | green(c) << 8 | blue(c);
        }
        break;
    }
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

namespace {

// The codes of a run-length bitmap, a buffer at a time.
class CodeReader {
public:
    explicit CodeReader(const std::function<size_t(uint8_t*, size_t)>& read) : read_(read) {}
    int Next() {
        if (at_ == end_) {
            end_ = read_(buffer_, sizeof buffer_);
            at_ = 0;
            if (end_ == 0)
                return -1;
        }
        return buffer_[at_++];
    }

private:
    const std::function<size_t(uint8_t*, size_t)>& read_;
    uint8_t buffer_[1 << 16];
    size_t at_ = 0, end_ = 0;
};

} // namespace

bool ExpandRunLength(const BitmapLayout& l, const std::function<size_t(uint8_t*, size_t)>& read,
                     const std::function<bool(int32_t y, const uint8_t* indices)>& row) {
    const bool four = l.runLength == 4;
    const int32_t w = l.width, h = l.height;
    auto codes = std::make_unique<CodeReader>(read);
    std::vector<uint8_t> line(size_t(w), 0);
    int32_t x = 0, up = 0; // up: rows above the bottom one
    bool written = false;  // line holds pixels not yet handed on
    auto put = [&](int value) {
        if (x < w && x >= 0) {
            line[size_t(x)] = uint8_t(value);
            written = true;
        }
        ++x;
    };
    // Hands on the current row (when it is in the picture) and starts an empty one.
    auto flush = [&]() {
        if (written && up < h && !row(h - 1 - up, line.data()))
            return false;
        if (written)
            std::fill(line.begin(), line.end(), uint8_t(0));
        written = false;
        return true;
    };
    // Codes that run out or break off end the picture where they stop, as they did.
    while (up < h) {
        const int n = codes->Next(), c = codes->Next();
        if (n < 0 || c < 0)
            break;
        if (n > 0) { // a run of n pixels; 4 bits: the two nibbles of c in turn
            for (int i = 0; i < n && x < w; ++i) // a run past the row's end is cut
                put(four ? ((i & 1) != 0 ? c & 15 : c >> 4) : c);
            continue;
        }
        if (c == 0) { // end of the row
            if (!flush())
                return false;
            ++up;
            x = 0;
            continue;
        }
        if (c == 1) // end of the picture
            break;
        if (c == 2) { // a jump right and up
            const int dx = codes->Next(), dy = codes->Next();
            if (dx < 0 || dy < 0)
                break;
            if (dy > 0) {
                if (!flush())
                    return false;
                up += dy;
            }
            x += dx;
            continue;
        }
        // c pixels as they are, padded to a 16-bit boundary.
        const int bytes = four ? (c + 1) / 2 : c;
        bool cut = false;
        for (int i = 0, b = 0; i < c; ++i) {
            if (!four || (i & 1) == 0) {
                if ((b = codes->Next()) < 0) {
                    cut = true;
                    break;
                }
            }
            put(four ? ((i & 1) != 0 ? b & 15 : b >> 4) : b);
        }
        if (cut || ((bytes & 1) != 0 && codes->Next() < 0))
            break;
    }
    return flush();
}

CBitmapFile::~CBitmapFile() {
    Close();
}

void CBitmapFile::Close() {
    if (watch_ >= 0 && watch_ != fd_)
        ::close(watch_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = watch_ = -1;
}

int OpenScratchFile(const std::string& beside) {
    const size_t slash = beside.find_last_of('/');
    const char* tmp = ::getenv("TMPDIR");
    const std::string folders[2] = {slash == std::string::npos ? "."
                                    : slash == 0               ? "/"
                                                               : beside.substr(0, slash),
                                    tmp != nullptr && *tmp != '\0' ? tmp : "/tmp"};
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
    }
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = folders[1] + "/vc-plan-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

bool CBitmapFile::Open(const std::string& path, const Progress& progress) {
    Close();
    // Non-blocking, so that a pipe put in the bitmap's place cannot hang the view.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    if (!Adopt(fd, path, progress))
        return false;
    path_ = path;
    return true;
}

bool CBitmapFile::Adopt(int fd, const std::string& beside, const Progress& progress) {
    Close();
    path_.clear();
    struct stat st {};
    std::vector<uint8_t> head;
    std::optional<BitmapLayout> layout;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(size_t(std::min<uint64_t>(uint64_t(st.st_size), kBitmapHeadBytes)));
        if (ReadAt(fd, head.data(), head.size(), 0))
            layout = DescribeBitmap(head, uint64_t(st.st_size));
    }
    int rows = fd;
    if (layout && layout->runLength != 0) {
        rows = OpenScratchFile(beside);
        BitmapLayout expanded = *layout;
        expanded.runLength = 0;
        expanded.bitsPerPixel = 8;
        expanded.pixelOffset = 0;
        expanded.topDown = false;
        const uint64_t total = uint64_t(st.st_size) - layout->pixelOffset;
        uint64_t done = 0;
        std::vector<uint8_t> padded(size_t(expanded.stride), 0);
        const bool ok =
            rows >= 0 &&
            ::ftruncate(rows, off_t(expanded.stride * uint64_t(expanded.height))) == 0 &&
            ExpandRunLength(
                *layout,
                [&](uint8_t* p, size_t n) -> size_t {
                    const int64_t got = ReadUpTo(fd, p, n, layout->pixelOffset + done);
                    if (got <= 0)
                        return 0;
                    done += uint64_t(got);
                    if (progress)
                        progress(done, total);
                    return size_t(got);
                },
                [&](int32_t y, const uint8_t* indices) {
                    std::copy(indices, indices + expanded.width, padded.begin());
                    return WriteAt(rows, padded.data(), padded.size(), expanded.RowOffset(y));
                });
        if (!ok) {
            if (rows >= 0)
                ::close(rows);
            layout.reset();
        } else {
            layout = expanded;
        }
    }
    if (!layout) {
        ::close(fd);
        return false;
    }
    layout_ = *layout;
    fd_ = rows;
    watch_ = fd;
    size_ = int64_t(st.st_size);
    modified_ = st.st_mtim;
    return true;
}

CBitmapFile::Freshness CBitmapFile::Refresh() {
    struct stat st {};
    if (watch_ < 0 || ::fstat(watch_, &st) != 0)
        return Freshness::kLost;
    if (path_.empty())
        return Freshness::kSame; // adopted: nobody else can name it
    auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    // Size and modification time only: a side file replaced by a new one (the projection
    // opened again) unlinks ours, which changes its status time but not its bytes.
    if (st.st_size == size_ && same(st.st_mtim, modified_))
        return Freshness::kSame;
    // Written in place since it was opened: read it again, if it still is this plan.
    CBitmapFile again;
    if (!again.Open(path_) || again.Width() != Width() || again.Height() != Height())
        return Freshness::kLost;
    Close();
    std::swap(fd_, again.fd_);
    std::swap(watch_, again.watch_);
    layout_ = again.layout_;
    size_ = again.size_;
    modified_ = again.modified_;
    return Freshness::kReread;
}

bool CBitmapFile::ReadRegion(const Rect& r, uint32_t* out, size_t outStride) const {
    if (fd_ < 0 || r.left < 0 || r.top < 0 || r.right > layout_.width ||
        r.bottom > layout_.height || r.Width() <= 0 || r.Height() <= 0)
        return false;
    std::vector<uint8_t> row(size_t(layout_.BytesFor(r.left, r.Width())));
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint64_t at = layout_.RowOffset(y) + layout_.ByteOf(r.left);
        if (!ReadAt(fd_, row.data(), row.size(), at))
            return false;
        ConvertBitmapRow(layout_, row.data(), r.left, r.Width(),
                         out + size_t(y - r.top) * outStride);
    }
    return true;
}

} // namespace vc
