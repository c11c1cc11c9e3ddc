#include "site/plan_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytes.h"
#include "platform/platform.h"
#include "site/compress_writer.h"
#include "site/compression.h"
#include "site/file_io.h"

namespace vc {

namespace {

std::string FileError(const std::string& what, const std::string& path, int err) {
    return "cannot " + what + " '" + path + "': " + DescribeError(err);
}

} // namespace

std::string WriteFileAtomically(const std::string& path, std::span<const uint8_t> a,
                                std::span<const uint8_t> b) {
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

std::string ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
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

std::string ReadProjectionStream(const std::string& path, std::vector<uint8_t>& file,
                                 std::span<const uint8_t>& stream) {
    if (std::string err = ReadWholeFile(path, file); !err.empty())
        return err;
    constexpr uint64_t kHeader = kProjectionHeaderSize;
    if (file.size() < kHeader + 4)
        return "'" + path + "' is not a projection file: it is shorter than its header";
    const uint64_t length = GetLeU32(file.data() + kHeader);
    if (length > file.size() - kHeader)
        return "'" + path + "' is damaged: its plan stream needs " + std::to_string(length) +
               " bytes, but only " + std::to_string(file.size() - kHeader) + " follow the header";
    stream = std::span<const uint8_t>(file).subspan(kHeader, size_t(length));
    return {};
}

std::string ExpandProjectionInMemory(const std::string& path, std::vector<uint8_t>& bitmap) {
    std::vector<uint8_t> file;
    std::span<const uint8_t> stream;
    if (std::string err = ReadProjectionStream(path, file, stream); !err.empty())
        return err;
    CCompression expander("", "");
    bitmap = expander.ExpandToVector(stream);
    return {};
}

} // namespace vc
