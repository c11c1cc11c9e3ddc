/*
 * Words an Error for people: Reason picks the cause (our wording for kErrNotRegularFile, the
 * stored text when there is no number, otherwise the system's text), and Describe puts it in the
 * form its kind calls for.
 */
#include "platform/error.h"

#include <cstring>

namespace vc {
namespace {

std::string Reason(const Error& error) {
    if (error.sysErrno == kErrNotRegularFile)
        return "it is a device or a pipe, not a regular file";
    if (error.sysErrno == 0 && !error.text.empty())
        return error.text;
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(error.sysErrno, buf, sizeof buf);
    return text ? std::string(text) : std::string("Unknown error");
}

} // namespace

std::string Describe(const Error& error) {
    switch (error.kind) {
    case ErrorKind::kNone:
        return {};
    case ErrorKind::kSystem:
        return Reason(error);
    case ErrorKind::kOpen:
        return "Cannot open file '" + error.where + "': " + Reason(error) + ".";
    case ErrorKind::kRead:
        return "cannot read '" + error.where + "': " + Reason(error);
    case ErrorKind::kWrite:
        return "cannot write '" + error.where + "': " + Reason(error);
    case ErrorKind::kOther:
        break;
    }
    // kOther, and any value outside the enum, gives the stored text unchanged.
    return error.text;
}

} // namespace vc
