#include "site/projection.h"

#include <cerrno>
#include <cstdio>

#include "platform/bytes.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "site/compression.h"

namespace vc {

CSiteProjection projection;

namespace {

void Tell(const std::string& text) {
    Messages().Show(text, MsgButtons::Ok);
}

} // namespace

int CSiteProjection::Open(const std::string& path) {
    InputFile file;
    if (!file.Open(path)) {
        Tell(DescribeFileProblem(path, file.Error()));
        return -1;
    }
    const uint64_t length = file.Size();

    uint8_t lengthWord[4];
    if (length < kHeaderSize + 4) {
        Tell("The projection file '" + path + "' is damaged: it is shorter than its header.");
        return -1;
    }
    if (!ReadAt(file.fd(), lengthWord, 4, kHeaderSize)) {
        Tell(DescribeFileError(path, errno));
        return -1;
    }
    // The stream is copied in pieces rather than through one buffer of L bytes, so a
    // damaged length can neither exhaust memory nor make us read past the file.
    const uint64_t streamLength = GetLeU32(lengthWord);
    if (streamLength > length - kHeaderSize) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "The projection file '%s' is damaged: its plan needs %llu bytes, "
                      "but only %llu follow the header.",
                      path.c_str(), static_cast<unsigned long long>(streamLength),
                      static_cast<unsigned long long>(length - kHeaderSize));
        Tell(text);
        return -1;
    }

    // The side files are written as new files beside their final names and renamed into
    // place: whatever someone left under those names (a link to another file, a pipe
    // that would block the open) is never opened, and a failed load leaves the old side
    // files as they were. A name taken by something that is not a file is refused.
    const std::string streamPath = StreamPathFor(path);
    ReplacementFile stream(streamPath);
    if (!stream.Create()) {
        // The expansion must not go on with a stream file left from an earlier load: it
        // would show an old plan under the new name.
        Tell(DescribeFileProblem(streamPath, stream.Error()));
        Sound().PlayWave("REDALERT");
        return -1;
    }
    const std::string bitmapPath = BitmapPathFor(path);
    ReplacementFile bitmap(bitmapPath);
    if (!bitmap.Create()) {
        Tell(DescribeFileProblem(bitmapPath, bitmap.Error()));
        return -1;
    }

    // One read of the stream feeds both its copy and the expansion, in pieces, so a
    // damaged length can neither exhaust memory nor make us read past the file. The
    // writes of the bitmap overlap the expansion.
    CCompression expander(path, bitmapPath);
    // Our own copy: the callback may run the event loop, and whatever runs there must
    // not be able to take it away from under the expansion.
    if (auto progress = progress_)
        expander.SetProgress([progress = std::move(progress), streamLength](uint64_t done) {
            progress(done, streamLength);
        });
    bool copied = true;
    uint64_t read = 0;
    {
        BackgroundWriter writer([&](const uint8_t* p, size_t n) { return bitmap.Write(p, n); });
        expander.Expand(
            file.fd(), kHeaderSize, streamLength,
            [&](const uint8_t* p, size_t n) { return writer.Put(p, n); },
            [&](const uint8_t* p, size_t n) {
                read += n;
                return copied = stream.Write(p, n);
            });
        writer.Finish(); // a failed write is in bitmap.Error(), reported at Commit
    }
    // A file cut short while it is read ends the stream early, which is no read error
    // but still no whole plan.
    const int readError = expander.Error() != 0 ? expander.Error() : read < streamLength ? EIO : 0;
    if (readError != 0 || !copied) {
        Tell(copied ? DescribeFileError(path, readError)
                    : DescribeFileProblem(streamPath, stream.Error()));
        Sound().PlayWave("REDALERT");
        return -1;
    }
    // The side files are a cache rebuilt on every load: they are not forced to the disk
    // (after a crash the next load writes them again), and the old ones are removed
    // before the new ones take their names, which spares the flush a replacing rename
    // costs.
    if (!bitmap.Commit(false, ReplacementFile::Replace::RemovingOld)) {
        Tell(DescribeFileProblem(bitmapPath, bitmap.Error()));
        return -1;
    }
    if (!stream.Commit(false, ReplacementFile::Replace::RemovingOld)) {
        Tell(DescribeFileProblem(streamPath, stream.Error()));
        return -1;
    }

    path_ = path;
    fileName_ = BaseName(path);
    length_ = length;
    bitmapPath_ = bitmapPath;
    return 0;
}

} // namespace vc
