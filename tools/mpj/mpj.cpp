#include "tools/mpj/mpj.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <unistd.h>
#include <vector>

#include "platform/command_line.h"
#include "platform/exit_status.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "site/bitmap_file.h"
#include "site/bitmap_reader.h"

namespace vc::mpj {

namespace {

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

const char* kUsage = "Usage: vellacorn-mpj pack PLAN.png|jpg|bmp OUT.mpj\n"
                     "  or:  vellacorn-mpj unpack IN.mpj OUT.bmp\n"
                     "  or:  vellacorn-mpj info IN.mpj\n";

const char* kHelp =
    "  pack    packs a floor-plan image into a projection file the collector loads\n"
    "  unpack  expands a projection file's plan into a bitmap file\n"
    "  info    shows what a projection file holds\n"
    "\n"
    "Outputs are written beside their final name and renamed into place, so a\n"
    "failure never leaves half a file; an output that names the input is refused.\n";

} // namespace

namespace {

std::string Dims(int64_t w, int64_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// A bitmap file is read by the plan reader, a band of rows at a time, which takes the
// forms the collector shows and has no limit of its own on the size (the image reader
// refuses pictures above 16384 x 16384 pixels). nullopt when it is no bitmap it reads.
std::optional<Outcome> PackBitmapFile(const std::string& imagePath, const InputFile& in,
                                      const std::string& outPath, std::ostream& report,
                                      const ProgressFn& progress) {
    CBitmapFile bitmap;
    const int fd = ::fcntl(in.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || !bitmap.Adopt(fd, outPath))
        return std::nullopt;
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    if (!Bitmap24FileSize(w, h))
        return Failure(kExitBadInput, "the image '" + imagePath + "' (" + Dims(w, h) +
                                          " pixels) is too large for a projection file: its "
                                          "bitmap would exceed 4 GB");
    // Read a band at a time, as often as the packer asks: the picture is never whole in
    // memory, so a bitmap of any size the format holds packs.
    std::vector<uint32_t> band;
    return PackRows(
        w, h,
        [&](int32_t top, int32_t rows, uint8_t* rgb) {
            band.resize(size_t(w) * size_t(rows));
            if (!bitmap.ReadRegion({0, top, w, top + rows}, band.data(), size_t(w)))
                return Error::Read(imagePath, errno != 0 ? errno : EIO);
            for (const uint32_t pixel : band) {
                *rgb++ = uint8_t(pixel >> 16);
                *rgb++ = uint8_t(pixel >> 8);
                *rgb++ = uint8_t(pixel);
            }
            return Error{};
        },
        outPath, report, progress);
}

} // namespace

Outcome Pack(const std::string& imagePath, const std::string& outPath, std::ostream& report,
             const ProgressFn& progress) {
    InputFile in;
    if (Outcome o = OpenPackInput(imagePath, outPath, in); !o.Ok())
        return o;
    if (std::optional<Outcome> o = PackBitmapFile(imagePath, in, outPath, report, progress))
        return *o;
    // The image is read through the descriptor just checked, not by its name again.
    QFile device;
    if (!device.open(in.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return Failure(kExitFailure, "cannot read '" + imagePath + "'");
    QImageReader reader(&device);
    QImage image;
    // Scans of large sheets are far beyond the reader's default 128 MB; what limits a
    // plan is the bitmap file's 32-bit size, checked before anything is decoded.
    QImageReader::setAllocationLimit(0);
    QSize size = reader.size();
    std::string why = " (a damaged file, or not enough memory to decode it)";
    if (!size.isValid()) {
        // A bitmap the plan reader refused: its headers still say how large it claims to be.
        std::array<uint8_t, kBitmapHeadersSize> head{};
        if (ReadAt(in.fd(), head.data(), head.size(), 0))
            if (const auto bmp = ParseBitmapHeaders(head)) {
                size = QSize(bmp->width, bmp->height < 0 ? -bmp->height : bmp->height);
                why = " (its headers describe a picture of " + std::to_string(bmp->bitsPerPixel) +
                      " bits per pixel whose rows are cut short or in a form that is not read)";
            }
    }
    const std::string dims =
        size.isValid() ? std::to_string(size.width()) + " x " + std::to_string(size.height()) : "";
    if (size.isValid() && !Bitmap24FileSize(size.width(), size.height()))
        return Failure(kExitBadInput, "the image '" + imagePath + "' (" + dims +
                                          " pixels) is too large for a projection file: its "
                                          "bitmap would exceed 4 GB");
    if (!reader.read(&image))
        return Failure(kExitBadInput, "cannot read the image '" + imagePath + "'" +
                                          (dims.empty() ? "" : " (" + dims + " pixels)") + ": " +
                                          reader.errorString().toStdString() +
                                          (size.isValid() ? why : ""));
    return PackImage(image, outPath, report, progress);
}

int Main(int argc, char** argv, int (*printVersion)(const char*)) {
    // A file-size limit (ulimit -f) then fails the write with EFBIG, which is reported
    // and cleaned up like any other write error, instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    ToolCommandLine cl("vellacorn-mpj", kUsage, kHelp, argc, argv);
    if (const auto answered = cl.Answered(printVersion))
        return *answered;
    std::string command;
    std::vector<std::string> files;
    while (!cl.AtEnd() && !cl.Failed()) {
        const std::string a = cl.Next();
        if (command.empty() && !cl.IsOption())
            command = a;
        else if (cl.FileOperand(a, files.empty() ? "the input" : "the output"))
            files.push_back(a);
    }
    const size_t wanted = command == "info" ? 1 : 2;
    if (!cl.Failed() && command.empty())
        cl.Refuse("no command given");
    else if (!cl.Failed() && command != "pack" && command != "unpack" && command != "info")
        cl.Refuse("unknown command '" + command + "'");
    else if (!cl.Failed() && files.size() < wanted)
        cl.Refuse(command +
                  (wanted == 1 ? " needs a projection file" : " needs an input and an output"));
    else if (!cl.Failed() && files.size() > wanted)
        cl.Refuse("unexpected argument '" + files[wanted] + "'");
    if (cl.Failed())
        return cl.UsageError();
    try {
        TerminalProgress terminal;
        ProgressFn progress = [&](const char* what, double f) { terminal(what, f); };
        Outcome outcome;
        if (command == "pack")
            outcome = Pack(files[0], files[1], std::cout, progress);
        else if (command == "unpack")
            outcome = Unpack(files[0], files[1], std::cout, progress);
        else
            outcome = Info(files[0], std::cout);
        if (!outcome.Ok())
            std::fprintf(stderr, "vellacorn-mpj: %s\n", outcome.error.c_str());
        return outcome.status;
    } catch (const std::bad_alloc&) {
        // Temporary outputs are removed as the stack unwinds.
        std::fprintf(stderr, "vellacorn-mpj: not enough memory for this plan\n");
        return kExitFailure;
    }
}

} // namespace vc::mpj
