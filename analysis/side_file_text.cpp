/*
 * Reads and writes the text of side files as whole files. A read first tells a missing file from
 * one it refuses, by the file's size and by probing it with InputFile, and only then reads all its
 * bytes. A write goes through WriteFileAtomically. SideFileRefused sorts read errors by their
 * sysErrno.
 */
#include "analysis/side_file_text.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/file_io.h"

namespace vc::analysis {

Error ReadSideFileText(const std::string& path, size_t maxSize, std::string& text, bool& missing) {
    missing = false;
    text.clear();
    std::error_code ec;
    // A failure of the check itself also returns false, so it is reported as missing.
    if (!std::filesystem::exists(path, ec)) {
        missing = true;
        return {};
    }
    if (std::filesystem::is_regular_file(path, ec) &&
        std::filesystem::file_size(path, ec) > maxSize)
        return Error::Other("The file '" + path + "' is not one of ours: it is larger than " +
                                std::to_string(maxSize) + " bytes.",
                            path);
    InputFile probe;
    // Probing with an open catches folders and non-regular files before the read. Other open
    // failures fall through to ReadWholeFile, which reports them.
    if (!probe.Open(path) && (probe.Error() == EISDIR || probe.Error() == kErrNotRegularFile))
        return Error{ErrorKind::kOther, probe.Error(), path,
                     "The side file '" + path + "' cannot be used: " +
                         (probe.Error() == EISDIR ? std::string("it is a folder")
                                                  : Describe(Error::System(probe.Error()))) +
                         "."};
    std::vector<uint8_t> bytes;
    // The system's number is kept so that SideFileRefused can tell a refusal from an unreadable
    // file.
    if (const Error err = ReadWholeFile(path, bytes))
        return Error{ErrorKind::kOther, err.sysErrno, path,
                     "Cannot use the side file: " + Describe(err) + "."};
    text.assign(bytes.begin(), bytes.end());
    return {};
}

bool SideFileRefused(const Error& error) {
    // An error number of 0 means our own check, such as the size limit, rejected the file rather
    // than the system.
    return error.sysErrno == 0 || error.sysErrno == EISDIR || error.sysErrno == kErrNotRegularFile;
}

Error WriteSideFileText(const std::string& path, std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    if (const Error err = WriteFileAtomically(path, std::span<const uint8_t>(p, text.size())))
        return Error::Other("Cannot save the side file: " + Describe(err) + ".", path);
    return {};
}

} // namespace vc::analysis
