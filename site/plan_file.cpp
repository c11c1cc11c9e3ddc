/*
 * Reads a whole projection file into memory, checks that the length word after the fixed header
 * fits in the bytes that follow, and expands that stream into a vector; each problem comes back as
 * a sentence for the user.
 */
#include "site/plan_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytes.h"
#include "platform/file_io.h"
#include "site/compress_writer.h"
#include "site/compression.h"

namespace vc {

std::string ReadProjectionStream(const std::string& path, std::vector<uint8_t>& file,
                                 std::span<const uint8_t>& stream) {
    if (const Error err = ReadWholeFile(path, file))
        return Describe(err);
    constexpr uint64_t kHeader = kProjectionHeaderSize;
    // The four extra bytes are the length word read at kHeader.
    if (file.size() < kHeader + 4)
        return "'" + path + "' is not a projection file: it is shorter than its header";
    const uint64_t length = GetLeU32(file.data() + kHeader);
    if (length > file.size() - kHeader)
        return "'" + path + "' is damaged: its plan stream needs " + std::to_string(length) +
               " bytes, but only " + std::to_string(file.size() - kHeader) + " follow the header";
    // The span starts at the length word itself, which is also the first word of the expander's
    // head.
    stream = std::span<const uint8_t>(file).subspan(kHeader, size_t(length));
    return {};
}

std::string ExpandProjectionInMemory(const std::string& path, std::vector<uint8_t>& bitmap) {
    std::vector<uint8_t> file;
    std::span<const uint8_t> stream;
    if (std::string err = ReadProjectionStream(path, file, stream); !err.empty())
        return err;
    // The paths stay empty because ExpandToVector works on the span held in memory.
    CCompression expander("", "");
    bitmap = expander.ExpandToVector(stream);
    return {};
}

} // namespace vc
