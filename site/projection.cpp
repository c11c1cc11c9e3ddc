#include "site/projection.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/bytes.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/sha256.h"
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
        Tell(Describe(Error::Open(path, file.Error())));
        return -1;
    }
    const uint64_t length = file.Size();

    // The header is read whole although nothing here interprets it: it is the start of
    // the file's hash.
    uint8_t head[kHeaderSize + 4];
    if (length < kHeaderSize + 4) {
        Tell("The projection file '" + path + "' is damaged: it is shorter than its header.");
        return -1;
    }
    if (!ReadAt(file.fd(), head, sizeof head, 0)) {
        Tell(Describe(Error::Open(path, errno)));
        return -1;
    }
    // The stream is copied in pieces rather than through one buffer of L bytes, so a
    // damaged length can neither exhaust memory nor make us read past the file.
    const uint64_t streamLength = GetLeU32(head + kHeaderSize);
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
        Tell(Describe(Error::Open(streamPath, stream.Error())));
        Sound().PlayWave("REDALERT");
        return -1;
    }
    const std::string bitmapPath = BitmapPathFor(path);
    ReplacementFile bitmap(bitmapPath);
    if (!bitmap.Create()) {
        Tell(Describe(Error::Open(bitmapPath, bitmap.Error())));
        return -1;
    }

    // One read of the stream feeds its copy, the file's hash and the expansion, in
    // pieces, so a damaged length can neither exhaust memory nor make us read past the
    // file. The writes of the bitmap overlap the expansion, and so do the hash and the
    // writes of the copy, on a thread of their own: hashing a large plan on this thread
    // would hold up the expansion (and the window) for a second or more.
    CCompression expander(path, bitmapPath);
    // Our own copy: the callback may run the event loop, and whatever runs there must
    // not be able to take it away from under the expansion.
    if (auto progress = progress_)
        expander.SetProgress([progress = std::move(progress), streamLength](uint64_t done) {
            progress(done, streamLength);
        });
    Sha256 digest;
    digest.Add(head, kHeaderSize);
    bool copied = true;
    uint64_t read = 0;
    {
        BackgroundWriter writer([&](const uint8_t* p, size_t n) { return bitmap.Write(p, n); });
        BackgroundWriter copier([&](const uint8_t* p, size_t n) {
            digest.Add(p, n);
            return stream.Write(p, n);
        });
        expander.Expand(
            file.fd(), kHeaderSize, streamLength,
            [&](const uint8_t* p, size_t n) { return writer.Put(p, n); },
            [&](const uint8_t* p, size_t n) {
                read += n;
                return copied = copier.Put(p, n);
            });
        writer.Finish(); // a failed write is in bitmap.Error(), reported at Commit
        copied = copier.Finish() && copied;
    }
    // A file cut short while it is read ends the stream early, which is no read error
    // but still no whole plan.
    const int readError = expander.Error() != 0 ? expander.Error() : read < streamLength ? EIO : 0;
    if (readError != 0 || !copied) {
        Tell(copied ? Describe(Error::Open(path, readError))
                    : Describe(Error::Open(streamPath, stream.Error())));
        Sound().PlayWave("REDALERT");
        return -1;
    }
    // The side files are a cache rebuilt on every load: they are not forced to the disk
    // (after a crash the next load writes them again), and the old ones are removed
    // before the new ones take their names, which spares the flush a replacing rename
    // costs.
    if (!bitmap.Commit(false, ReplacementFile::Replace::RemovingOld)) {
        Tell(Describe(Error::Open(bitmapPath, bitmap.Error())));
        return -1;
    }
    if (!stream.Commit(false, ReplacementFile::Replace::RemovingOld)) {
        Tell(Describe(Error::Open(streamPath, stream.Error())));
        return -1;
    }

    // Whatever follows the stream is part of the file the survey is bound to, though the
    // plan does not need it. Unreadable, it leaves the hash unknown, not the plan.
    std::string sha256;
    {
        std::vector<uint8_t> piece(size_t(1) << 20);
        uint64_t at = kHeaderSize + streamLength;
        int64_t got = 0;
        while (at < length && (got = ReadUpTo(file.fd(), piece.data(), piece.size(), at)) > 0) {
            digest.Add(piece.data(), size_t(got));
            at += uint64_t(got);
        }
        if (got >= 0 && at >= length)
            sha256 = digest.Hex();
    }

    path_ = path;
    fileName_ = BaseName(path);
    sha256_ = std::move(sha256);
    length_ = length;
    bitmapPath_ = bitmapPath;
    return 0;
}

} // namespace vc
