/*
 * Loops raw write and pread calls until every byte is moved, retrying on EINTR and turning a
 * zero-byte transfer into EIO; UniqueFd closes its descriptor at most once.
 */
#include "site/file_io.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace vc {

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A zero-byte transfer would otherwise loop forever without progress; EIO gives the
            // caller an errno to report.
            if (w == 0)
                errno = EIO;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool ReadAt(int fd, uint8_t* p, size_t n, uint64_t offset) {
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, off_t(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (r == 0)
                errno = EIO;
            return false;
        }
        p += r;
        n -= size_t(r);
        offset += uint64_t(r);
    }
    return true;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool UniqueFd::Close() {
    const int fd = fd_;
    // Clearing fd_ before close keeps the destructor from closing the number again, even when
    // close fails.
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
}

} // namespace vc
