// Whole reads and writes on POSIX descriptors, retried across interruptions and short
// transfers, and the two ways our programs touch files that someone else may have named
// or planted: opening an input that must be a regular file (InputFile), and replacing an
// output (ReplacementFile). Every reader and writer of whole files in the program goes
// through these. On failure errno (or Error()) says why (EIO for a file that ended early).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace vc {

bool WriteAll(int fd, const uint8_t* p, size_t n);
// Writes all n bytes at offset (ENOSPC when the system takes none).
bool WriteAt(int fd, const uint8_t* p, size_t n, uint64_t offset);
// Reads exactly n bytes at offset.
bool ReadAt(int fd, uint8_t* p, size_t n, uint64_t offset);
// Reads up to n bytes at offset: fewer only at the end of the file, -1 on an error.
int64_t ReadUpTo(int fd, uint8_t* p, size_t n, uint64_t offset);

// Owns a descriptor; closes it unless Close() already did.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    void reset(int fd);
    // Closes now and reports whether everything written reached the file.
    bool Close();

private:
    int fd_;
};

// A regular file opened for reading. The open never blocks: a FIFO or a device is
// opened non-blocking, recognised by fstat and closed again, so that naming one by
// mistake (or by malice) cannot hang the program.
class InputFile {
public:
    // False with Error() set: an errno, EISDIR for a folder, kErrNotRegularFile for
    // anything else that is not a regular file.
    bool Open(const std::string& path);
    int fd() const { return fd_.get(); }
    uint64_t Size() const { return uint64_t(stat_.st_size); }
    // Which file it is (st_dev, st_ino), to tell it from another put under its name.
    std::pair<uint64_t, uint64_t> Identity() const {
        return {uint64_t(stat_.st_dev), uint64_t(stat_.st_ino)};
    }
    int Error() const { return error_; }
    // Whether path (following links) is this very file. False when it does not exist.
    bool IsSameFileAs(const std::string& path) const;

private:
    UniqueFd fd_;
    struct stat stat_ {};
    int error_ = 0;
};

// Writes a new version of a file beside it and renames it into place only once it is
// complete: a reader never sees half a file, a failure leaves the old version alone, and
// a symbolic link at the destination is replaced by the file, never written through. A
// destination that exists as anything but a regular file or a link is refused.
//
// The new version is the hidden file ".NAME.XXXXXX" beside NAME, locked for as long as
// it is written. A writer killed half-way leaves it behind; the next ReplacementFile of
// the same NAME removes such leftovers (ours by name, owned by the user, held by no
// writer and unchanged for a while) and says so through the message box.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string target) : target_(std::move(target)) {}
    // Removes the temporary file unless Commit() renamed it.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Checks the destination and creates the temporary file (with the permissions a new
    // file of the user gets). False with Error() set.
    bool Create();
    int fd() const { return fd_.get(); }
    bool Write(const uint8_t* p, size_t n);
    // How the new version takes the old one's place. Atomically: the rename replaces
    // it, so the name always holds one whole version. RemovingOld: the old version (a
    // file, or a link, which is removed and never followed) is unlinked just before the
    // rename, for files that are derived and rebuilt on every use: ext4 forces a new
    // file's data to the disk when a rename replaces an existing file, which costs more
    // than the whole write. The name is then briefly empty, never half written.
    enum class Replace { Atomically, RemovingOld };
    // Optionally flushes to the disk, closes and renames into place. False with Error()
    // set; the temporary file is then gone.
    bool Commit(bool sync, Replace how = Replace::Atomically);
    int Error() const { return error_; }

private:
    void Discard();

    std::string target_;
    std::string temp_;
    UniqueFd fd_;
    int error_ = 0;
};

// Hands what is put to a write function on a thread of its own, in pieces, so that
// producing the bytes and writing them overlap: for a plan of hundreds of megabytes the
// writes cost as much as the expansion. Two buffers: one fills while the other is
// written. The write function runs on the writer's thread only, and all of its effects
// are visible to the caller once Finish() has returned.
class BackgroundWriter {
public:
    // The piece size is measured, not guessed (bench_site_expand, BM_OpenPieceSize): the
    // kernel's copy of a piece into the page cache runs at memory speed only while the
    // piece still sits in the processor's cache. On our 2-core test machine 128 and
    // 256 KB pieces wrote the 840 MB bitmap of a 20000 x 14000 plan fastest; 4 MB pieces
    // took about 1.5 times as long (up to four times under load), and pieces much
    // smaller than 128 KB pay for the hand-overs between the threads instead.
    static constexpr size_t kPiece = size_t(128) << 10;

    using Write = std::function<bool(const uint8_t* p, size_t n)>;
    explicit BackgroundWriter(Write write, size_t piece = kPiece);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Copies n bytes in; false once a write has failed (nothing more is written).
    bool Put(const uint8_t* p, size_t n);
    // Writes what is left and waits for every write; false when one failed.
    bool Finish();

private:
    bool HandOver();
    void Run();
    void Stop();

    Write write_;
    size_t piece_;
    // Taken when first needed and never zeroed (only what was put is written), so a
    // small output costs no megabytes of memory clearing.
    std::unique_ptr<uint8_t[]> filling_; // the producer's side only
    size_t fill_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<uint8_t[]> writing_; // the writer's while busy_
    size_t writeSize_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    bool failed_ = false;
    std::thread thread_;
};

// A regular file read whole (InputFile's checks); folders, devices and pipes are
// refused with a read error.
Error ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// Writes a and then b through a ReplacementFile, flushed to the disk before the rename,
// so a failure never leaves a truncated file under that name. A write error on failure.
Error WriteFileAtomically(const std::string& path, std::span<const uint8_t> a,
                          std::span<const uint8_t> b = {});

// The name of a file without its folders: what follows the path's last slash (the whole
// path when it has none).
std::string BaseName(const std::string& path);
struct StaleTemporaries {
    size_t files = 0;
    uint64_t bytes = 0;
};
// Removes what killed writers of target left behind (see ReplacementFile).
StaleTemporaries RemoveStaleTemporaries(const std::string& target);
// "Removed 2 temporary files (1.2 GB) left beside '<target>' by earlier writes that were
// interrupted."
std::string DescribeStaleTemporaries(const std::string& target, const StaleTemporaries& removed);

// Checks that a destination can be replaced: it does not exist, or it is a regular file
// or a symbolic link. Otherwise false with err set (EISDIR for a folder).
bool IsReplaceable(const std::string& path, int& err);

} // namespace vc
