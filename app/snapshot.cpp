#include "app/snapshot.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/file_io.h"
#include "platform/platform.h"

namespace vc {

namespace {

// libjpeg's standard error manager with a place to jump back to on a fatal error and
// the words of the last message, for the writer's caller.
struct JpegErrorManager {
    jpeg_error_mgr pub; // first: libjpeg sees only this part
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OutputMessage(j_common_ptr cinfo) {
    (*cinfo->err->format_message)(cinfo, reinterpret_cast<JpegErrorManager*>(cinfo->err)->message);
}

void ErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void ResetErrorManager(j_common_ptr cinfo) {
    cinfo->err->msg_code = 0;
    cinfo->err->num_warnings = 0;
    reinterpret_cast<JpegErrorManager*>(cinfo->err)->message[0] = '\0';
}

// The libjpeg part of WriteJpeg. A fatal error longjmps back into this frame, so it holds
// only trivially destructible locals: nothing here may own a resource with a destructor.
// On failure libjpeg's message is left in message (JMSG_LENGTH_MAX bytes).
bool Compress(std::FILE* file, int width, int height, int quality, const uint8_t* pixels,
              char* message) {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    errors.message[0] = '\0';
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ErrorExit;
    errors.pub.output_message = OutputMessage;
    errors.pub.reset_error_mgr = ResetErrorManager;
    if (setjmp(errors.jump)) {
        std::memcpy(message, errors.message, sizeof errors.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(std::max(width, 0));
    cinfo.image_height = JDIMENSION(std::max(height, 0));
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(cinfo.image_width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // Bottom-up buffer: the top JPEG row is the buffer's last row.
        JSAMPROW row =
            const_cast<JSAMPROW>(pixels + size_t(height - int(cinfo.next_scanline)) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The wait cursor for the length of one scope.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

Error WriteJpeg(const std::string& path, int width, int height, int quality,
                const uint8_t* pixels) {
    // The picture is written beside its name and renamed into place once whole: a pipe
    // under that name is refused rather than waited on, and a picture being replaced
    // stays until its successor is complete (a full disk costs the new one only).
    ReplacementFile out(path);
    const int fd = out.Create() ? ::dup(out.fd()) : -1;
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        return Error::Other("Can't open file\"" + path + "\"", path);
    }
    if (!pixels && width > 0 && height > 0) {
        std::fclose(file);
        return Error::Other("No picture to write to \"" + path + "\"", path);
    }
    char message[JMSG_LENGTH_MAX];
    const bool compressed = Compress(file, width, height, quality, pixels, message);
    if (std::fclose(file) != 0 && compressed)
        return Error::Open(path, errno);
    if (!compressed)
        return Error::Other(message, path);
    if (!out.Commit(/*sync=*/true))
        return Error::Open(path, out.Error());
    return {};
}

int64_t ReadSnapshotCounter(const std::string& path) {
    InputFile file;
    if (!file.Open(path))
        return 1;
    char line[80] = {};
    const int64_t got = ReadUpTo(file.fd(), reinterpret_cast<uint8_t*>(line), sizeof line - 1, 0);
    if (got <= 0)
        return 0;
    line[std::strcspn(line, "\n")] = '\0';
    // Kept well inside int64 so that counter + 1 can never overflow.
    constexpr long long kLimit = 1'000'000'000'000'000LL;
    return std::clamp(std::strtoll(line, nullptr, 10), -kLimit, kLimit);
}

bool WriteSnapshotCounter(const std::string& path, int64_t counter) {
    const std::string text = std::to_string(counter) + "\n";
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    return !WriteFileAtomically(path, std::span<const uint8_t>(p, text.size()));
}

std::string SnapshotFileName(int64_t counter) {
    char name[40];
    std::snprintf(name, sizeof name, "dc%06lld.jpg", static_cast<long long>(counter));
    return name;
}

std::string DefaultSnapshotCounterPath() {
    // The handheld kept the counter at the root of its file system; a Linux user can't
    // write there, so it lives with the program's other per-user data.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath("dcimgcnt.cnt").toStdString();
}

QImage CaptureView(QWidget& view) {
    QImage capture(kSnapshotWidth, std::max(view.height(), kSnapshotHeight + 1),
                   QImage::Format_RGB32);
    capture.fill(Qt::white);
    // Rendering into an image of device pixel ratio 1 gives the view's own pixels even
    // when the window is scaled up on a desktop screen.
    view.render(&capture);
    return capture;
}

std::vector<uint8_t> BottomUpRgb(const QImage& capture) {
    const QImage rgb = capture.convertToFormat(QImage::Format_RGB888);
    const int width = std::min(rgb.width(), kSnapshotWidth);
    const size_t stride = size_t(kSnapshotWidth) * 3;
    std::vector<uint8_t> out(stride * size_t(rgb.height()), 0xFF);
    for (int row = 0; row < rgb.height(); ++row) {
        const uchar* src = rgb.constScanLine(rgb.height() - 1 - row);
        std::copy(src, src + size_t(width) * 3, out.begin() + ptrdiff_t(stride * size_t(row)));
    }
    return out;
}

namespace {

// The save dialog, the JPEG and the counter, for a picture of width x height pixels in
// WriteJpeg's bottom-up form.
void SaveSnapshot(const std::vector<uint8_t>& pixels, int width, int height,
                  const std::string& counterPath) {
    const int64_t counter = ReadSnapshotCounter(counterPath);

    FileDialogRequest request;
    request.save = true;
    request.defaultExt = ".JPG";
    request.initialName = SnapshotFileName(counter);
    request.filter = "Snapshot JPEG (*.jpg)|*.jpg|All Files (*.*)|*.*||";
    request.mustExist = true;
    const std::optional<std::string> path = AskSaveFile(request);
    if (!path)
        return;

    Error error;
    {
        WaitCursor wait;
        error = WriteJpeg(*path, width, height, kSnapshotQuality, pixels.data());
        // The number is used up by the attempt, written or not: a failed file never
        // shares its name with the next picture.
        WriteSnapshotCounter(counterPath, counter + 1);
    }
    if (error)
        Messages().Show(Describe(error), MsgButtons::Ok);
}

} // namespace

void TakeSnapshot(QWidget& activeView, const std::string& counterPath) {
    Sound().PlayWave("CAMERA");
    SaveSnapshot(BottomUpRgb(CaptureView(activeView)), kSnapshotWidth, kSnapshotHeight,
                 counterPath);
}

void TakeSnapshot(const QImage& picture, const std::string& counterPath) {
    Sound().PlayWave("CAMERA");
    // WriteJpeg takes JPEG row r from buffer row height - r: one spare row below.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const size_t stride = size_t(rgb.width()) * 3;
    std::vector<uint8_t> pixels(stride * size_t(rgb.height() + 1), 0xFF);
    for (int row = 0; row < rgb.height(); ++row) {
        const uchar* src = rgb.constScanLine(row);
        std::copy(src, src + stride,
                  pixels.begin() + ptrdiff_t(stride * size_t(rgb.height() - row)));
    }
    SaveSnapshot(pixels, rgb.width(), rgb.height(), counterPath);
}

} // namespace vc
