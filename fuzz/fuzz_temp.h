// What every fuzz target needs around the code under test: a private folder for the
// files it writes, removed with everything in it when the run ends (libFuzzer leaves
// through exit(), which runs static destructors), and message boxes that never wait.
#pragma once

#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/temp_folder.h"

namespace vc::fuzz {

// Where the work folder goes: in memory (tmpfs) when the system has one, so that the
// code under test reads, writes, renames and syncs real files by their real paths, as
// it does in use, but a sync costs nothing and a run tries thousands of inputs a second
// instead of waiting for a disk. VC_FUZZ_DIR names another place.
inline const char* MemoryFolderParent() {
    if (const char* chosen = std::getenv("VC_FUZZ_DIR"); chosen && *chosen)
        return chosen;
    constexpr long kTmpfsMagic = 0x01021994;
    struct statfs fs {};
    if (::statfs("/dev/shm", &fs) == 0 && long(fs.f_type) == kTmpfsMagic &&
        ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return nullptr;
}

inline std::string WorkDirPrefix(const char* prefix) {
    const char* parent = MemoryFolderParent();
    return parent ? std::string(parent) + "/" + prefix : std::string(prefix);
}

class WorkDir : public TempFolder {
public:
    explicit WorkDir(const char* prefix) : TempFolder(WorkDirPrefix(prefix).c_str()) {
        if (!Ok())
            std::abort();
    }
};

// Every message box is answered at once with `answer` (a question's yes, or OK), so a
// run never waits for a user and goes down the path a user who agrees would take.
inline void InstallQuietMessages(int answer) {
    class Quiet final : public IMessageBox {
    public:
        int answer = kIdOk;
        int Show(std::string_view, MsgButtons) override { return answer; }
    };
    static Quiet quiet;
    quiet.answer = answer;
    InstallPlatform({&quiet, nullptr, nullptr, nullptr, nullptr});
}

} // namespace vc::fuzz
