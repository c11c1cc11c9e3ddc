#include "tools/mpj/mpj.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/bytes.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "site/bitmap_file.h"
#include "site/compress_writer.h"
#include "site/compression.h"
#include "site/file_io.h"
#include "site/plan_file.h"

namespace vc::mpj {

namespace {

constexpr uint64_t kHeader = kProjectionHeaderSize;

std::string FileError(const std::string& what, const std::string& path, int err) {
    return "cannot " + what + " '" + path + "': " + DescribeError(err);
}

std::string Mb(uint64_t bytes) {
    return FormatC("%.1f MB", double(bytes) / 1e6);
}

// Expands a stream in memory, reporting progress over its input.
std::vector<uint8_t> ExpandStream(std::span<const uint8_t> stream, const ProgressFn& progress) {
    CCompression expander("", "");
    if (progress)
        expander.SetProgress([&](uint64_t consumed) {
            progress("expanding", double(consumed) / double(std::max<size_t>(stream.size(), 1)));
        });
    return expander.ExpandToVector(stream);
}

class TerminalProgress {
public:
    TerminalProgress() : enabled_(::isatty(STDERR_FILENO)) {}
    ~TerminalProgress() {
        if (shown_)
            std::fprintf(stderr, "\r%40s\r", "");
    }
    void operator()(const char* what, double fraction) {
        if (!enabled_)
            return;
        const int percent = int(fraction * 100);
        if (percent == last_ && what == lastWhat_)
            return;
        last_ = percent;
        lastWhat_ = what;
        shown_ = true;
        std::fprintf(stderr, "\r%s: %3d%%", what, percent);
        std::fflush(stderr);
    }

private:
    bool enabled_;
    bool shown_ = false;
    int last_ = -1;
    const char* lastWhat_ = nullptr;
};

int Usage(std::FILE* to = stderr) {
    std::fprintf(to, "Usage: vellacorn-mpj pack PLAN.png|jpg|bmp OUT.mpj\n"
                     "  or:  vellacorn-mpj unpack IN.mpj OUT.bmp\n"
                     "  or:  vellacorn-mpj info IN.mpj\n");
    return to == stdout ? 0 : 2;
}

} // namespace

std::string PackImage(const QImage& image, const std::string& outPath, std::ostream& report,
                      const ProgressFn& progress) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const std::vector<uint8_t> bitmap =
        EncodeBitmap24(rgb.width(), rgb.height(), rgb.constBits(), size_t(rgb.bytesPerLine()));
    if (bitmap.empty())
        return "the plan is too large for a projection file (" + std::to_string(rgb.width()) +
               " x " + std::to_string(rgb.height()) + " pixels)";
    const auto stream = CompressStream(bitmap, [&](uint64_t done, uint64_t total) {
        if (progress)
            progress("packing", double(done) / double(total));
    });
    if (!stream)
        return "the plan is too large for a projection file";
    // Whatever we write must come back exactly: check before anyone relies on it.
    if (ExpandStream(*stream, progress) != bitmap)
        return "internal error: the packed plan does not expand to the image; nothing written";
    const auto header = EncodeProjectionHeader(ProjectionHeader{
        uint32_t(rgb.width()), uint32_t(rgb.height()), 24, uint32_t(bitmap.size())});
    if (std::string err = WriteFileAtomically(outPath, header, *stream); !err.empty())
        return err;
    report << "packed " << rgb.width() << " x " << rgb.height() << " plan (bitmap "
           << Mb(bitmap.size()) << ") into " << outPath << " (" << Mb(kHeader + stream->size())
           << ")\n";
    return {};
}

std::string Pack(const std::string& imagePath, const std::string& outPath, std::ostream& report,
                 const ProgressFn& progress) {
    QImageReader reader(QString::fromStdString(imagePath));
    QImage image;
    if (!std::filesystem::exists(imagePath))
        return FileError("read", imagePath, ENOENT);
    if (!reader.read(&image))
        return "cannot read the image '" + imagePath + "': " + reader.errorString().toStdString();
    return PackImage(image, outPath, report, progress);
}

std::string Unpack(const std::string& mpjPath, const std::string& outPath, std::ostream& report,
                   const ProgressFn& progress) {
    std::vector<uint8_t> file;
    std::span<const uint8_t> stream;
    if (std::string err = ReadProjectionStream(mpjPath, file, stream); !err.empty())
        return err;
    const std::vector<uint8_t> bitmap = ExpandStream(stream, progress);
    if (std::string err = WriteFileAtomically(outPath, bitmap); !err.empty())
        return err;
    report << "expanded " << mpjPath << " into " << outPath << " (" << bitmap.size() << " bytes)\n";
    if (!ParseBitmapHeaders(bitmap))
        report << "note: the expanded plan does not start like a bitmap file\n";
    return {};
}

std::string Info(const std::string& mpjPath, std::ostream& report) {
    std::vector<uint8_t> file;
    std::span<const uint8_t> stream;
    if (std::string err = ReadProjectionStream(mpjPath, file, stream); !err.empty())
        return err;
    const ProjectionHeader h =
        DecodeProjectionHeader(std::span<const uint8_t, kProjectionHeaderSize>(file.data(), 146));
    const std::vector<uint8_t> bitmap = ExpandStream(stream, {});
    report << "file:            " << mpjPath << " (" << file.size() << " bytes)\n"
           << "plan stream:     " << stream.size() << " bytes at offset 146";
    if (file.size() > kHeader + stream.size())
        report << ", " << (file.size() - kHeader - stream.size()) << " bytes after it";
    report << "\nexpanded:        " << bitmap.size() << " bytes";
    if (stream.size() >= 8)
        report << " (the stream's own count: " << GetLeU32(stream.data() + 4) << ")";
    report << "\nheader values:   " << h.width << " x " << h.height << ", " << h.bitsPerPixel
           << " bits, " << h.bitmapSize << " bytes (not used by the collector)\n";
    if (const auto bmp = ParseBitmapHeaders(bitmap)) {
        report << "bitmap:          " << bmp->width << " x " << bmp->height << " pixels, "
               << bmp->bitsPerPixel << " bits per pixel"
               << (bmp->compression == 0 ? "" : ", compressed") << "\n";
    } else {
        report << "bitmap:          none (the expanded plan is not a bitmap file)\n";
    }
    return {};
}

int Main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (argc == 2 && (command == "--help" || command == "-h"))
        return Usage(stdout);
    TerminalProgress terminal;
    ProgressFn progress = [&](const char* what, double f) { terminal(what, f); };
    std::string err;
    if (command == "pack" && argc == 4)
        err = Pack(argv[2], argv[3], std::cout, progress);
    else if (command == "unpack" && argc == 4)
        err = Unpack(argv[2], argv[3], std::cout, progress);
    else if (command == "info" && argc == 3)
        err = Info(argv[2], std::cout);
    else
        return Usage();
    if (!err.empty()) {
        std::fprintf(stderr, "vellacorn-mpj: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

} // namespace vc::mpj
