#include "site/projection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/bytes.h"
#include "platform/platform.h"
#include "site/compression.h"
#include "site/file_io.h"

namespace vc {

CSiteProjection projection;

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Tell(const std::string& text) {
    Messages().Show(text, MsgButtons::Ok);
}

} // namespace

int CSiteProjection::Open(const std::string& path) {
    // Non-blocking so that a FIFO named by mistake is refused below instead of hanging.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0) {
        Tell(DescribeFileError(path, errno));
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        Tell(DescribeFileError(path, EISDIR));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        Tell("'" + path + "' is not a projection file: it is a device or a pipe.");
        return -1;
    }
    const uint64_t length = uint64_t(st.st_size);

    uint8_t lengthWord[4];
    if (length < kHeaderSize + 4) {
        Tell("The projection file '" + path + "' is damaged: it is shorter than its header.");
        return -1;
    }
    if (!ReadAt(file.get(), lengthWord, 4, kHeaderSize)) {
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

    const std::string streamPath = StreamPathFor(path);
    {
        UniqueFd stream(::open(streamPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (stream.get() < 0) {
            // The expansion must not go on with a stream file left from an earlier
            // load: it would show an old plan under the new name.
            Tell(DescribeFileError(streamPath, errno));
            Sound().PlayWave("REDALERT");
            return -1;
        }
        std::vector<uint8_t> piece(size_t(1) << 20);
        uint64_t done = 0;
        bool ok = true;
        int err = 0;
        std::string errPath = streamPath;
        while (ok && done < streamLength) {
            const size_t n = size_t(std::min<uint64_t>(piece.size(), streamLength - done));
            if (!ReadAt(file.get(), piece.data(), n, kHeaderSize + done)) {
                ok = false;
                err = errno;
                errPath = path;
            } else if (!WriteAll(stream.get(), piece.data(), n)) {
                ok = false;
                err = errno;
            }
            done += n;
        }
        if (ok && !stream.Close()) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            ::unlink(streamPath.c_str());
            Tell(DescribeFileError(errPath, err));
            Sound().PlayWave("REDALERT");
            return -1;
        }
    }

    const std::string bitmapPath = BitmapPathFor(path);
    CCompression expander(streamPath, bitmapPath);
    if (progress_)
        expander.SetProgress([&](uint64_t done) { progress_(done, streamLength); });
    expander.Decompress();
    if (expander.Error() != 0) {
        Tell(DescribeFileError(expander.ErrorPath(), expander.Error()));
        return -1;
    }

    path_ = path;
    fileName_ = BaseName(path);
    length_ = length;
    bitmapPath_ = bitmapPath;
    return 0;
}

} // namespace vc
