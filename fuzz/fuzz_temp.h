// What every fuzz target needs around the code under test: a private folder for the
// files it writes, removed with everything in it when the run ends (libFuzzer leaves
// through exit(), which runs static destructors), and message boxes that never wait.
#pragma once

#include <cstdlib>
#include <string_view>

#include "platform/platform.h"
#include "platform/temp_folder.h"

namespace vc::fuzz {

class WorkDir : public TempFolder {
public:
    explicit WorkDir(const char* prefix) : TempFolder(prefix) {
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
