// Whole reads and writes on POSIX descriptors, retried across interruptions and short
// transfers. On failure errno says why (EIO for a file that ended early).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vc {

bool WriteAll(int fd, const uint8_t* p, size_t n);
// Reads exactly n bytes at offset.
bool ReadAt(int fd, uint8_t* p, size_t n, uint64_t offset);

// Owns a descriptor; closes it unless Close() already did.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether everything written reached the file.
    bool Close();

private:
    int fd_;
};

} // namespace vc
