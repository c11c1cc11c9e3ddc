/*
 * Carries out the file primitives declared beside it using POSIX calls. ReplacementFile::Create
 * checks the destination, removes temporaries that killed writers left behind (reported through
 * the message box) and makes a locked hidden temporary. Write keeps the first errno and skips
 * every later write; Commit flushes, closes, checks again and renames, discarding the temporary on
 * any failure. ReadWholeFile and WriteFileAtomically chain InputFile and ReplacementFile with the
 * retrying read and write loops. BackgroundWriter's producer and its thread share two buffers and
 * their flags under one mutex, and busy_ decides who owns writing_.
 */
#include "platform/file_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/format.h"

#include "platform/platform.h"

namespace vc {

namespace {

// The process's file-creation mask, read without changing it (umask() would, for a
// moment, for every thread of the program).
mode_t CurrentUmask() {
    // 022 stands when /proc/self/status cannot be opened or has no Umask line; the "e" opens it
    // close-on-exec.
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value;
            // The field is octal, and the space in the format also matches the tab, so
            // "Umask:\t0027" gives 027.
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

// A temporary unchanged for this long and held by no writer is a leftover: a live
// writer keeps its lock, and the lock is taken the moment mkostemp has made the file.
constexpr time_t kStaleAfterSeconds = 10;

bool SplitPath(const std::string& path, std::string& dir, std::string& name) {
    const size_t slash = path.find_last_of('/');
    // "out/a.bin" gives "out" and "a.bin", "/a.bin" gives "/" and "a.bin", "a.bin" gives "." and
    // "a.bin"; "out/" has no name, so nothing is swept.
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name.empty();
}

// ".NAME." followed by the six characters mkostemp puts in place of XXXXXX.
bool IsTemporaryOf(const std::string& entry, const std::string& name) {
    // For "plan.bin" (8 characters) prefix is 10, so only a 16-character entry such as
    // ".plan.bin.Ab12Cd" qualifies.
    const size_t prefix = name.size() + 2;
    if (entry.size() != prefix + 6 || entry.compare(0, 1, ".") != 0 ||
        entry.compare(1, name.size(), name) != 0 || entry[prefix - 1] != '.')
        return false;
    for (size_t i = prefix; i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    return true;
}

} // namespace

StaleTemporaries RemoveStaleTemporaries(const std::string& target) {
    StaleTemporaries removed;
    std::string dirPath, name;
    if (!SplitPath(target, dirPath, name))
        return removed;
    // Every later call is made relative to dirFd, so the checks and the unlink all stay in the
    // folder that was listed. On success fdopendir takes the descriptor over and closedir closes
    // it; it is closed by hand only when fdopendir fails.
    const int dirFd = ::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return removed;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return removed;
    }
    // Read once for the whole listing. A file touched less than kStaleAfterSeconds ago, or with an
    // mtime in the future (a negative difference), is kept.
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (!IsTemporaryOf(entry, name))
            continue;
        // Never follows a link and never waits on a pipe planted under such a name.
        UniqueFd fd(::openat(dirFd, entry.c_str(),
                             O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || now - st.st_mtime < kStaleAfterSeconds)
            continue;
        // The lock taken here is released when fd closes at the end of the iteration.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // a writer is still at work on it
        struct stat named {};
        // The name is looked up again without following links and must still be the file that was
        // opened and locked, or it is left alone.
        if (::fstatat(dirFd, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != st.st_dev || named.st_ino != st.st_ino)
            continue;
        // Only a successful unlink is counted, and its size comes from the fstat done before the
        // lock.
        if (::unlinkat(dirFd, entry.c_str(), 0) == 0) {
            ++removed.files;
            removed.bytes += uint64_t(st.st_size);
        }
    }
    ::closedir(dir);
    return removed;
}

std::string DescribeStaleTemporaries(const std::string& target, const StaleTemporaries& removed) {
    const double b = double(removed.bytes);
    // 1.2e9 bytes give "1.2 GB", 3400 give "3 KB", and 200 give "1 KB", because max keeps the
    // smallest figure at 1.
    const std::string size = b >= 1e9   ? FormatC("%.1f GB", b / 1e9)
                             : b >= 1e6 ? FormatC("%.1f MB", b / 1e6)
                                        : FormatC("%.0f KB", std::max(1.0, b / 1e3));
    return "Removed " + std::to_string(removed.files) +
           (removed.files == 1 ? " temporary file (" : " temporary files (") + size +
           ") left beside '" + target + "' by earlier writes that were interrupted.";
}

// Loops over partial writes and retries EINTR; a write that takes nothing sets EIO so that errno
// always has a reason.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool WriteAt(int fd, const uint8_t* p, size_t n, uint64_t offset) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, off_t(offset));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        p += w;
        n -= size_t(w);
        // The offset advances with the pointer, so a partial pwrite continues where it stopped.
        offset += uint64_t(w);
    }
    return true;
}

int64_t ReadUpTo(int fd, uint8_t* p, size_t n, uint64_t offset) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, n - done, off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        // A zero-byte read means end of file, so the count falls short of n only there; -1 leaves
        // pread's errno.
        if (r == 0)
            break;
        done += size_t(r);
    }
    return int64_t(done);
}

bool ReadAt(int fd, uint8_t* p, size_t n, uint64_t offset) {
    const int64_t got = ReadUpTo(fd, p, n, offset);
    // Asking for 100 bytes of a 60-byte file returns false with errno set to EIO.
    if (got >= 0 && size_t(got) < n)
        errno = EIO;
    return got >= 0 && size_t(got) == n;
}

Error ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    InputFile in;
    // in.Error() rather than errno, because Open sets EISDIR and kErrNotRegularFile without errno.
    if (!in.Open(path))
        return Error::Read(path, in.Error());
    // The size is the one fstat saw at open: a file that grows later is read only up to it, and
    // one that shrinks fails with EIO.
    out.resize(size_t(in.Size()));
    if (!ReadAt(in.fd(), out.data(), out.size(), 0))
        return Error::Read(path, errno);
    return {};
}

Error WriteFileAtomically(const std::string& path, std::span<const uint8_t> a,
                          std::span<const uint8_t> b) {
    ReplacementFile out(path);
    // Each step runs only if the one before succeeded, and out.Error() keeps the first failure;
    // the destructor removes any temporary left behind.
    if (out.Create() && out.Write(a.data(), a.size()) && out.Write(b.data(), b.size()) &&
        out.Commit(/*sync=*/true))
        return {};
    return Error::Write(path, out.Error());
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

bool UniqueFd::Close() {
    // fd_ is cleared before closing, so the destructor never closes the number again, even when
    // close fails.
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
}

bool InputFile::Open(const std::string& path) {
    fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd_.get() < 0 || ::fstat(fd_.get(), &stat_) != 0) {
        error_ = errno;
        fd_.reset(-1);
        return false;
    }
    if (!S_ISREG(stat_.st_mode)) {
        // A folder can be opened read-only, so only fstat tells it apart.
        error_ = S_ISDIR(stat_.st_mode) ? EISDIR : kErrNotRegularFile;
        fd_.reset(-1);
        return false;
    }
    error_ = 0;
    return true;
}

bool InputFile::IsSameFileAs(const std::string& path) const {
    struct stat other {};
    // stat follows links; false when nothing is open.
    return fd_.get() >= 0 && ::stat(path.c_str(), &other) == 0 && other.st_dev == stat_.st_dev &&
           other.st_ino == stat_.st_ino;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsReplaceable(const std::string& path, int& err) {
    struct stat st {};
    // lstat judges the link itself, not what it points to; err is written only when false is
    // returned.
    if (::lstat(path.c_str(), &st) != 0)
        return true; // nothing there (or nothing we can see: creating will tell)
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return true;
    err = S_ISDIR(st.st_mode) ? EISDIR : kErrNotRegularFile;
    return false;
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

void ReplacementFile::Discard() {
    // Closes before unlinking; it can be called again, since temp_ is then empty.
    fd_.Close();
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

bool ReplacementFile::Create() {
    // A second Create drops the temporary of the first.
    Discard();
    if (!IsReplaceable(target_, error_))
        return false;
    const size_t slash = target_.find_last_of('/');
    // dir keeps its slash: "out/plan.bin" gives the template "out/.plan.bin.XXXXXX", and a bare
    // name gives one in the current folder.
    const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // Hidden, and unique: mkstemp creates it exclusively, so nothing planted under that
    // name is ever opened.
    if (const StaleTemporaries stale = RemoveStaleTemporaries(target_); stale.files > 0)
        Messages().Show(DescribeStaleTemporaries(target_, stale), MsgButtons::Ok);
    std::string temp = dir + "." + name + ".XXXXXX";
    // mkostemp fills in XXXXXX in place, which is why temp is a copy that can be changed; it
    // creates the file exclusively with mode 0600.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    fd_.reset(fd);
    // Marks the file as being written until it is closed (or the writer dies).
    ::flock(fd, LOCK_EX | LOCK_NB);
    temp_ = temp;
    ::fchmod(fd, 0666 & ~CurrentUmask());
    error_ = 0;
    return true;
}

bool ReplacementFile::Write(const uint8_t* p, size_t n) {
    // After a failure later writes are skipped, so a caller can chain Writes and check once at
    // Commit.
    if (error_ == 0 && !WriteAll(fd_.get(), p, n))
        error_ = errno;
    return error_ == 0;
}

bool ReplacementFile::Commit(bool sync, Replace how) {
    // Commit without a successful Create fails with EBADF. Each following step runs only while
    // error_ is 0, so the first error is the one reported.
    if (temp_.empty() && error_ == 0)
        error_ = EBADF;
    if (error_ == 0 && sync && ::fsync(fd_.get()) != 0)
        error_ = errno;
    // close can report a write error, so it counts as a failure.
    if (!fd_.Close() && error_ == 0)
        error_ = errno;
    // Checked again at the last moment: a folder or FIFO put there meanwhile is refused
    // rather than replaced.
    if (error_ == 0)
        IsReplaceable(target_, error_);
    // Whatever stops the unlink (nothing there, no right to) is left for the rename to
    // meet and report.
    if (error_ == 0 && how == Replace::RemovingOld)
        ::unlink(target_.c_str());
    if (error_ == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0)
        error_ = errno;
    if (error_ != 0) {
        Discard();
        return false;
    }
    // Cleared so the destructor does not unlink the file now under the target's name.
    temp_.clear();
    return true;
}

BackgroundWriter::BackgroundWriter(Write write, size_t piece)
    : write_(std::move(write)), piece_(std::max<size_t>(piece, 1)) {
    thread_ = std::thread([this] { Run(); });
}

BackgroundWriter::~BackgroundWriter() {
    Stop();
}

bool BackgroundWriter::Put(const uint8_t* p, size_t n) {
    // With 128 KB pieces, a Put of 300 KB hands over two full pieces and keeps 44 KB until the
    // next Put or Finish.
    while (n > 0) {
        if (!filling_)
            filling_ = std::make_unique_for_overwrite<uint8_t[]>(piece_);
        const size_t take = std::min(n, piece_ - fill_);
        std::memcpy(filling_.get() + fill_, p, take);
        fill_ += take;
        p += take;
        n -= take;
        if (fill_ == piece_ && !HandOver())
            return false;
    }
    return true;
}

bool BackgroundWriter::Finish() {
    const bool handed = fill_ == 0 || HandOver();
    Stop();
    return handed && !failed_;
}

bool BackgroundWriter::HandOver() {
    std::unique_lock lock(mutex_);
    // Waits for the writer to go idle, so one piece is written while the other fills. The swap
    // hands back the buffer that was written, so after the first two pieces no more memory is
    // taken.
    changed_.wait(lock, [this] { return !busy_; });
    if (failed_)
        return false;
    std::swap(filling_, writing_);
    writeSize_ = fill_;
    fill_ = 0;
    busy_ = true;
    changed_.notify_all();
    return true;
}

void BackgroundWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stop_; });
        // Stop ends the loop only when idle: a piece already handed over is still written, so the
        // join in Stop waits for it.
        if (!busy_)
            return; // stopped with nothing left to write
        // The lock is released during the write so that the producer can fill meanwhile; failed_
        // stays set once any write fails.
        lock.unlock();
        const bool ok = write_(writing_.get(), writeSize_);
        lock.lock();
        failed_ = failed_ || !ok;
        busy_ = false;
        changed_.notify_all();
    }
}

// Runs from both Finish and the destructor; the second time the thread is no longer joinable.
// Without Finish, bytes still in filling_ are never written.
void BackgroundWriter::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

} // namespace vc
