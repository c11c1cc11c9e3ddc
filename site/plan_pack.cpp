#include "site/plan_pack.h"

#include <algorithm>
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
#include "platform/sha256.h"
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
                  Describe(Error::Read(path, err)));
}

Outcome CannotWrite(const std::string& path, int err) {
    return Failed(err == kErrNotRegularFile || err == EISDIR ? kExitBadInput : kExitFailure,
                  Describe(Error::Write(path, err)));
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
    return PackRows(
        width, height,
        [&](int32_t top, int32_t count, uint8_t* to) {
            for (int32_t y = 0; y < count; ++y)
                std::memcpy(to + size_t(y) * size_t(width) * 3, rgb + size_t(top + y) * rowStride,
                            size_t(width) * 3);
            return Error{};
        },
        outPath, report, progress);
}

Outcome PackRows(int32_t width, int32_t height, const RowSource& rows, const std::string& outPath,
                 std::ostream& report, const ProgressFn& progress) {
    // The output's place is checked before the work: a long pack that cannot be written
    // in the end wastes the user's time.
    ReplacementFile out(outPath);
    if (!out.Create())
        return CannotWrite(outPath, out.Error());
    const auto bitmapHead = EncodeBitmap24Headers(width, height);
    if (!bitmapHead)
        return Failed(kExitBadInput, "the plan is too large for a projection file (" +
                                         std::to_string(width) + " x " + std::to_string(height) +
                                         " pixels)");
    const size_t stride = Bitmap24Stride(width);
    const size_t rgbStride = size_t(width) * 3;
    const uint64_t bitmapSize = kBitmapHeadersSize + uint64_t(stride) * uint64_t(height);
    // Bands of about 4 MB: large enough that reading a band costs far more than asking
    // for it, small enough to stay out of the way of the rest of the machine.
    const int32_t bandRows =
        int32_t(std::clamp<uint64_t>((uint64_t(4) << 20) / stride, 1, uint64_t(height)));
    std::vector<uint8_t> rgb(rgbStride * size_t(bandRows));
    std::vector<uint8_t> band(stride * size_t(bandRows)); // padding stays 0
    // The bitmap's rows in file order, bottom row first, each band as it is read.
    auto eachBand = [&](const char* what, const auto& use) -> Error {
        for (int32_t done = 0; done < height;) {
            const int32_t count = std::min(bandRows, height - done);
            const int32_t top = height - done - count;
            if (Error e = rows(top, count, rgb.data()))
                return e;
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* from = rgb.data() + size_t(count - 1 - i) * rgbStride;
                uint8_t* to = band.data() + size_t(i) * stride;
                for (int32_t x = 0; x < width; ++x, from += 3, to += 3) {
                    to[0] = from[2];
                    to[1] = from[1];
                    to[2] = from[0];
                }
            }
            use(std::span<const uint8_t>(band.data(), stride * size_t(count)));
            done += count;
            if (progress)
                progress(what, double(done) / double(height));
        }
        return {};
    };
    auto readFailed = [&](const Error& e) { return Failed(kExitFailure, Describe(e)); };

    ByteCounts counts{};
    CountBytes(*bitmapHead, counts);
    if (Error e = eachBand("reading", [&](std::span<const uint8_t> b) { CountBytes(b, counts); }))
        return readFailed(e);
    StreamEncoder encoder(WeightsOf(counts), counts);
    if (!encoder.Fits())
        return Failed(kExitBadInput, "the plan is too large for a projection file");

    const auto header = EncodeProjectionHeader(
        ProjectionHeader{uint32_t(width), uint32_t(height), 24, uint32_t(bitmapSize)});
    const auto streamHead = encoder.Head();
    out.Write(header.data(), header.size());
    out.Write(streamHead.data(), streamHead.size());
    // What went in is hashed, and so is what the written stream expands to below: the
    // check without a second copy of the plan.
    Sha256 encoded;
    std::vector<uint8_t> code;
    auto encode = [&](std::span<const uint8_t> b) {
        encoded.Add(b.data(), b.size());
        encoder.Encode(b, code);
        out.Write(code.data(), code.size());
        code.clear();
    };
    encode(*bitmapHead);
    if (Error e = eachBand("packing", encode))
        return readFailed(e);
    encoder.Finish(code);
    out.Write(code.data(), code.size());
    if (out.Error())
        return CannotWrite(outPath, out.Error());

    // Whatever we write must come back exactly: check before anyone relies on it, from
    // the file as written.
    CCompression expander("", "");
    if (progress)
        expander.SetProgress([&](uint64_t consumed) {
            progress("checking", double(consumed) / double(encoder.StreamLength()));
        });
    Sha256 expanded;
    const uint64_t size =
        expander.Expand(out.fd(), kHeader, encoder.StreamLength(), [&](const uint8_t* p, size_t n) {
            expanded.Add(p, n);
            return true;
        });
    if (expander.Error())
        return CannotRead(outPath, expander.Error());
    if (size != bitmapSize || expanded.Hex() != encoded.Hex())
        return Failed(
            kExitFailure,
            "internal error: the packed plan does not expand to the image; nothing written");
    if (!out.Commit(true))
        return CannotWrite(outPath, out.Error());
    report << "packed " << width << " x " << height << " plan (bitmap " << Mb(bitmapSize)
           << ") into " << outPath << " (" << Mb(kHeader + encoder.StreamLength()) << ")\n";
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
