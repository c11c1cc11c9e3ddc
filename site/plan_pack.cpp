#include "site/plan_pack.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "platform/bytes.h"
#include "platform/exit_status.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "site/bitmap_file.h"
#include "site/compress_writer.h"
#include "site/compression.h"

namespace vc::mpj {

namespace {

constexpr uint64_t kHeader = kProjectionHeaderSize;

Outcome Failed(int status, std::string text) {
    return Outcome{status, std::move(text)};
}

// A file that could not be opened is a failure on the way, unless it is not a file at
// all: then the input was refused.
Outcome CannotRead(const std::string& path, int err) {
    return Failed(err == kErrNotRegularFile || err == EISDIR ? kExitBadInput : kExitFailure,
                  "cannot read '" + path + "': " + FileErrorText(err));
}

Outcome CannotWrite(const std::string& path, int err) {
    return Failed(err == kErrNotRegularFile || err == EISDIR ? kExitBadInput : kExitFailure,
                  "cannot write '" + path + "': " + FileErrorText(err));
}

// Writing the output over the input would destroy the input before it is read whole
// (or, for a plan packed into itself, replace it by its own projection).
Outcome SameFile(const std::string& in, const std::string& out) {
    return Failed(kExitBadInput, "'" + out + "' is the input file '" + in +
                                     "' itself; name another output file (nothing written)");
}

// Opens a projection file and finds its stream, or explains why there is none. Only
// the header and the stream's length word are read here; the stream itself is read in
// pieces by whoever needs it, so memory does not grow with the file.
Outcome OpenProjection(const std::string& path, InputFile& file, uint64_t& streamLength) {
    if (!file.Open(path))
        return CannotRead(path, file.Error());
    if (file.Size() < kHeader + 4)
        return Failed(kExitBadInput,
                      "'" + path + "' is not a projection file: it is shorter than its header");
    uint8_t word[4];
    if (!ReadAt(file.fd(), word, sizeof word, kHeader))
        return CannotRead(path, errno);
    streamLength = GetLeU32(word);
    if (streamLength > file.Size() - kHeader)
        return Failed(kExitBadInput, "'" + path + "' is damaged: its plan stream needs " +
                                         std::to_string(streamLength) + " bytes, but only " +
                                         std::to_string(file.Size() - kHeader) +
                                         " follow the header");
    if (streamLength < CCompression::kHeadSize)
        return Failed(kExitBadInput,
                      "'" + path + "' is damaged: its plan stream is " +
                          std::to_string(streamLength) + " bytes long, too short for the " +
                          std::to_string(CCompression::kHeadSize) +
                          "-byte code table that every plan starts with, so it holds no picture");
    return {};
}

// Why the expanded bytes are no picture the collector can show, or empty. Only the
// bitmap headers and the total size are needed, so the check runs while expanding.
std::string PictureProblem(const std::array<uint8_t, kBitmapHeadersSize>& head, uint64_t size) {
    if (size < kBitmapHeadersSize)
        return "it expands to " + std::to_string(size) + " bytes, fewer than a bitmap's headers";
    const auto bmp = ParseBitmapHeaders(head);
    if (!bmp)
        return "its expansion does not start like a bitmap file";
    const uint16_t bpp = bmp->bitsPerPixel;
    if (bmp->width <= 0 || bmp->height == 0 || bmp->height == INT32_MIN ||
        !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32))
        return "its bitmap headers describe no picture (" + std::to_string(bmp->width) + " x " +
               std::to_string(bmp->height) + " pixels, " + std::to_string(bpp) + " bits per pixel)";
    const uint64_t stride = BitmapStride(bmp->width, bpp);
    const uint64_t rows = uint64_t(bmp->height < 0 ? -int64_t(bmp->height) : bmp->height);
    const uint64_t needed =
        uint64_t(bmp->pixelOffset) + (bmp->compression == 0 ? stride * rows : 1);
    if (needed > size)
        return "its bitmap is cut short: the pixels need " + std::to_string(needed) +
               " bytes, the plan expands to " + std::to_string(size);
    return {};
}

// Expands the stream of an open projection file into sink, keeping the bitmap headers
// and stopping early once they show that no picture can come out.
struct Expansion {
    std::array<uint8_t, kBitmapHeadersSize> head{};
    uint64_t size = 0;
    bool notBitmap = false; // found from the headers alone
    int readError = 0;
};

Expansion ExpandProjection(const InputFile& file, uint64_t streamLength,
                           const std::function<bool(const uint8_t*, size_t)>& sink,
                           const ProgressFn& progress) {
    Expansion e;
    CCompression expander("", "");
    if (progress)
        expander.SetProgress([&](uint64_t consumed) {
            progress("expanding", double(consumed) / double(std::max<uint64_t>(streamLength, 1)));
        });
    expander.Expand(file.fd(), kHeader, streamLength, [&](const uint8_t* p, size_t n) {
        if (e.size < kBitmapHeadersSize) {
            const size_t take = std::min<size_t>(n, size_t(kBitmapHeadersSize - e.size));
            std::memcpy(e.head.data() + e.size, p, take);
            if (e.size + take == kBitmapHeadersSize && !ParseBitmapHeaders(e.head)) {
                e.size += take;
                e.notBitmap = true;
                return false;
            }
        }
        e.size += n;
        return !sink || sink(p, n);
    });
    e.readError = expander.Error();
    return e;
}

std::string Mb(uint64_t bytes) {
    return FormatC("%.1f MB", double(bytes) / 1e6);
}

} // namespace

Outcome Failure(int status, std::string text) {
    return Failed(status, std::move(text));
}

Outcome OpenPackInput(const std::string& imagePath, const std::string& outPath, InputFile& in) {
    if (!in.Open(imagePath))
        return CannotRead(imagePath, in.Error());
    if (in.IsSameFileAs(outPath))
        return SameFile(imagePath, outPath);
    return {};
}

Outcome PackBitmap(int32_t width, int32_t height, const uint8_t* rgb, size_t rowStride,
                   const std::string& outPath, std::ostream& report, const ProgressFn& progress) {
    // The output's place is checked before the work: a long pack that cannot be written
    // in the end wastes the user's time.
    ReplacementFile out(outPath);
    if (!out.Create())
        return CannotWrite(outPath, out.Error());
    const std::vector<uint8_t> bitmap = EncodeBitmap24(width, height, rgb, rowStride);
    if (bitmap.empty())
        return Failed(kExitBadInput, "the plan is too large for a projection file (" +
                                         std::to_string(width) + " x " + std::to_string(height) +
                                         " pixels)");
    const auto stream = CompressStream(bitmap, [&](uint64_t done, uint64_t total) {
        if (progress)
            progress("packing", double(done) / double(total));
    });
    if (!stream)
        return Failed(kExitBadInput, "the plan is too large for a projection file");
    // Whatever we write must come back exactly: check before anyone relies on it,
    // comparing block by block rather than through a second copy of the plan.
    CCompression expander("", "");
    if (progress)
        expander.SetProgress([&](uint64_t consumed) {
            progress("checking", double(consumed) / double(stream->size()));
        });
    uint64_t compared = 0;
    const uint64_t expanded = expander.Expand(*stream, [&](const uint8_t* p, size_t n) {
        const bool same =
            compared + n <= bitmap.size() && std::memcmp(bitmap.data() + compared, p, n) == 0;
        compared += n;
        return same;
    });
    if (expanded != bitmap.size() || compared != bitmap.size())
        return Failed(
            kExitFailure,
            "internal error: the packed plan does not expand to the image; nothing written");
    const auto header = EncodeProjectionHeader(
        ProjectionHeader{uint32_t(width), uint32_t(height), 24, uint32_t(bitmap.size())});
    out.Write(header.data(), header.size());
    out.Write(stream->data(), stream->size());
    if (!out.Commit(true))
        return CannotWrite(outPath, out.Error());
    report << "packed " << width << " x " << height << " plan (bitmap " << Mb(bitmap.size())
           << ") into " << outPath << " (" << Mb(kHeader + stream->size()) << ")\n";
    return {};
}

Outcome Unpack(const std::string& mpjPath, const std::string& outPath, std::ostream& report,
               const ProgressFn& progress) {
    InputFile in;
    uint64_t streamLength = 0;
    if (Outcome o = OpenProjection(mpjPath, in, streamLength); !o.Ok())
        return o;
    if (in.IsSameFileAs(outPath))
        return SameFile(mpjPath, outPath);
    ReplacementFile out(outPath);
    if (!out.Create())
        return CannotWrite(outPath, out.Error());
    const Expansion e = ExpandProjection(
        in, streamLength, [&](const uint8_t* p, size_t n) { return out.Write(p, n); }, progress);
    if (e.readError)
        return CannotRead(mpjPath, e.readError);
    if (out.Error())
        return CannotWrite(outPath, out.Error());
    if (const std::string problem = PictureProblem(e.head, e.size); !problem.empty())
        return Failed(kExitBadInput,
                      "'" + mpjPath + "' holds no plan picture: " + problem + " (nothing written)");
    if (!out.Commit(true))
        return CannotWrite(outPath, out.Error());
    report << "expanded " << mpjPath << " into " << outPath << " (" << e.size << " bytes)\n";
    return {};
}

Outcome Info(const std::string& mpjPath, std::ostream& report) {
    InputFile in;
    uint64_t streamLength = 0;
    if (Outcome o = OpenProjection(mpjPath, in, streamLength); !o.Ok())
        return o;
    std::array<uint8_t, kProjectionHeaderSize> headerBytes{};
    uint8_t countWord[4];
    if (!ReadAt(in.fd(), headerBytes.data(), headerBytes.size(), 0) ||
        !ReadAt(in.fd(), countWord, sizeof countWord, kHeader + 4))
        return CannotRead(mpjPath, errno);
    const ProjectionHeader h = DecodeProjectionHeader(headerBytes);
    const Expansion e = ExpandProjection(in, streamLength, {}, {});
    if (e.readError)
        return CannotRead(mpjPath, e.readError);
    report << "file:            " << mpjPath << " (" << in.Size() << " bytes)\n"
           << "plan stream:     " << streamLength << " bytes at offset 146";
    if (in.Size() > kHeader + streamLength)
        report << ", " << (in.Size() - kHeader - streamLength) << " bytes after it";
    report << "\nexpanded:        ";
    if (e.notBitmap)
        report << "not a bitmap (expansion stopped)";
    else
        report << e.size << " bytes";
    report << " (the stream's own count: " << GetLeU32(countWord) << ")";
    report << "\nheader values:   " << h.width << " x " << h.height << ", " << h.bitsPerPixel
           << " bits, " << h.bitmapSize << " bytes (not used by the collector)\n";
    if (const std::string problem = PictureProblem(e.head, e.size); !problem.empty()) {
        report << "bitmap:          none\n";
        return Failed(kExitBadInput, "'" + mpjPath + "' holds no plan picture: " + problem);
    }
    const auto bmp = ParseBitmapHeaders(e.head);
    report << "bitmap:          " << bmp->width << " x " << bmp->height << " pixels, "
           << bmp->bitsPerPixel << " bits per pixel"
           << (bmp->compression == 0 ? "" : ", compressed") << "\n";
    return {};
}

} // namespace vc::mpj
