// The one error value of our own layers, and the one function that words it.
//
// Every failure that has to reach a person carries what was being done (kind), the
// system's error number when the system said why, the file or device it concerns and,
// for failures the system has no number for, our own text. Describe is the only place
// that turns one into words, so the same fact reads the same in a message box, on a
// tool's standard error and in a report.
#pragma once

#include <string>
#include <string_view>

namespace vc {

// Not an errno: the path names a device, a pipe or a socket where a file was expected.
constexpr int kErrNotRegularFile = -1000;

enum class ErrorKind {
    kNone,   // no error
    kSystem, // a bare system error: worded as the system's text alone
    kOpen,   // "Cannot open file '<where>': <reason>." (the message box form)
    kRead,   // "cannot read '<where>': <reason>"
    kWrite,  // "cannot write '<where>': <reason>"
    kOther,  // text says it all
};

struct Error {
    ErrorKind kind = ErrorKind::kNone;
    int sysErrno = 0;  // errno, kErrNotRegularFile, or 0 when text gives the reason
    std::string where; // the path or device it concerns
    std::string text;  // the reason when no error number gives one, or the whole text

    explicit operator bool() const { return kind != ErrorKind::kNone; }

    static Error System(int err) { return Error{ErrorKind::kSystem, err, {}, {}}; }
    static Error Open(std::string_view path, int err) {
        return Error{ErrorKind::kOpen, err, std::string(path), {}};
    }
    static Error Read(std::string_view path, int err) {
        return Error{ErrorKind::kRead, err, std::string(path), {}};
    }
    static Error Write(std::string_view path, int err) {
        return Error{ErrorKind::kWrite, err, std::string(path), {}};
    }
    static Error Other(std::string message, std::string path = {}) {
        return Error{ErrorKind::kOther, 0, std::move(path), std::move(message)};
    }
};

// The words for an error; empty for no error. The reason is the platform's own text for
// the error number, ours for kErrNotRegularFile, or text when there is no number.
std::string Describe(const Error& error);

} // namespace vc
