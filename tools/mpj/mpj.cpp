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
#include "platform/platform.h"
#include "site/bitmap_file.h"
#include "site/compress_writer.h"
#include "site/compression.h"
#include "site/file_io.h"

namespace vc::mpj {

namespace {

constexpr uint64_t kHeader = kProjectionHeaderSize;

std::string FileError(const std::string& what, const std::string& path, int err) {
    return "cannot " + what + " '" + path + "': " + DescribeError(err);
}

// Writes the whole output beside its final name and renames it into place only when
// every byte is on disk, so a failure never leaves a truncated file under that name.
std::string WriteAtomically(const std::string& path, std::span<const uint8_t> a,
                            std::span<const uint8_t> b = {}) {
    std::filesystem::path target(path);
    std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return FileError("write", path, errno);
    ::fchmod(fd, 0644);
    int err = 0;
    for (auto part : {a, b})
        if (err == 0 && !WriteAll(fd, part.data(), part.size()))
            err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(tmpl.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tmpl.c_str());
        return FileError("write", path, err);
    }
    return {};
}

std::string ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return FileError("read", path, errno);
    if (S_ISDIR(st.st_mode))
        return FileError("read", path, EISDIR);
    if (!S_ISREG(st.st_mode))
        return "cannot read '" + path + "': it is a device or a pipe, not a file";
    out.resize(size_t(st.st_size));
    if (!ReadAt(fd.get(), out.data(), out.size(), 0))
        return FileError("read", path, errno);
    return {};
}

// Reads a projection file and finds its stream, or explains why there is none.
std::string LoadProjection(const std::string& path, std::vector<uint8_t>& file,
                           std::span<const uint8_t>& stream) {
    if (std::string err = ReadWhole(path, file); !err.empty())
        return err;
    if (file.size() < kHeader + 4)
        return "'" + path + "' is not a projection file: it is shorter than its header";
    const uint64_t length = GetLeU32(file.data() + kHeader);
    if (length > file.size() - kHeader)
        return "'" + path + "' is damaged: its plan stream needs " + std::to_string(length) +
               " bytes, but only " + std::to_string(file.size() - kHeader) + " follow the header";
    stream = std::span<const uint8_t>(file).subspan(kHeader, size_t(length));
    return {};
}

std::string Mb(uint64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", double(bytes) / 1e6);
    return buf;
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

int Usage() {
    std::fprintf(stderr, "usage: vellacorn-mpj pack PLAN.png|jpg|bmp OUT.mpj\n"
                         "       vellacorn-mpj unpack IN.mpj OUT.bmp\n"
                         "       vellacorn-mpj info IN.mpj\n");
    return 2;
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
    if (std::string err = WriteAtomically(outPath, header, *stream); !err.empty())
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
    // Scans of large sheets are far beyond the reader's default 128 MB; what limits a
    // plan is the bitmap file's 32-bit size, checked before anything is decoded.
    QImageReader::setAllocationLimit(0);
    const QSize size = reader.size();
    const std::string dims =
        size.isValid() ? std::to_string(size.width()) + " x " + std::to_string(size.height()) : "";
    if (size.isValid() && !Bitmap24FileSize(size.width(), size.height()))
        return "the image '" + imagePath + "' (" + dims +
               " pixels) is too large for a projection file: its bitmap would exceed 4 GB";
    if (!reader.read(&image))
        return "cannot read the image '" + imagePath + "'" +
               (dims.empty() ? "" : " (" + dims + " pixels)") + ": " +
               reader.errorString().toStdString() +
               (size.isValid() ? " (a damaged file, or not enough memory to decode it)" : "");
    return PackImage(image, outPath, report, progress);
}

std::string Unpack(const std::string& mpjPath, const std::string& outPath, std::ostream& report,
                   const ProgressFn& progress) {
    std::vector<uint8_t> file;
    std::span<const uint8_t> stream;
    if (std::string err = LoadProjection(mpjPath, file, stream); !err.empty())
        return err;
    const std::vector<uint8_t> bitmap = ExpandStream(stream, progress);
    if (std::string err = WriteAtomically(outPath, bitmap); !err.empty())
        return err;
    report << "expanded " << mpjPath << " into " << outPath << " (" << bitmap.size() << " bytes)\n";
    if (!ParseBitmapHeaders(bitmap))
        report << "note: the expanded plan does not start like a bitmap file\n";
    return {};
}

std::string Info(const std::string& mpjPath, std::ostream& report) {
    std::vector<uint8_t> file;
    std::span<const uint8_t> stream;
    if (std::string err = LoadProjection(mpjPath, file, stream); !err.empty())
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
