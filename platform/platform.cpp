/*
 * Supplies the headless default services and the process-wide table through which Messages(),
 * FileDialogs(), Sound(), Settings() and Clock() reach whatever is installed. The defaults are
 * file-scope objects, and g_current starts out pointing at them. InstallPlatform swaps in only the
 * members it is given, and ResetPlatform points all five back at the defaults. MemorySettings
 * keeps its values in a map guarded by a mutex. AskSaveFile combines the installed file dialog and
 * message box into a prompt that asks before replacing a file.
 */
#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace vc {
namespace {

class StderrMessageBox final : public IMessageBox {
public:
    int Show(std::string_view text, MsgButtons buttons) override {
        std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
        // Answers with the first button, so a headless Yes/No question counts as Yes: AskSaveFile
        // then replaces an existing file without anyone being asked.
        return buttons == MsgButtons::YesNo ? kIdYes : kIdOk;
    }
};

class CancellingFileDialogs final : public IFileDialogs {
public:
    // With this default, AskSaveFile gets nullopt at once and returns it as a cancel.
    std::optional<std::string> Ask(const FileDialogRequest&) override { return std::nullopt; }
};

class SilentSound final : public ISound {
public:
    void PlayWave(std::string_view) override {}
    void Alert() override {}
};

class SystemClock final : public IClock {
public:
    int64_t Now() override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    std::optional<std::tm> LocalTime() override {
        std::time_t t = std::time(nullptr);
        std::tm out{};
        // A failed time() or localtime_r gives nullopt rather than a zeroed tm that would read as
        // a real date.
        if (t == std::time_t(-1) || localtime_r(&t, &out) == nullptr)
            return std::nullopt;
        return out;
    }
};

StderrMessageBox g_messages;
CancellingFileDialogs g_files;
SilentSound g_sound;
MemorySettings g_settings;
SystemClock g_clock;

Platform Defaults() {
    return Platform{&g_messages, &g_files, &g_sound, &g_settings, &g_clock};
}

// Defaults() only takes addresses of the objects above, so the pointers are valid however those
// objects are initialised.
Platform g_current = Defaults();

} // namespace

int MemorySettings::GetInt(std::string_view section, std::string_view entry, int fallback) {
    // An entry that was never set gives the fallback.
    return Get(section, entry).value_or(fallback);
}

bool MemorySettings::WriteInt(std::string_view section, std::string_view entry, int value) {
    // Memory cannot fail to store, so every write reports success.
    Set(section, entry, value);
    return true;
}

void MemorySettings::Set(std::string_view section, std::string_view entry, int value) {
    std::lock_guard lock(mutex_);
    values_[Key(section, entry)] = value;
}

std::optional<int> MemorySettings::Get(std::string_view section, std::string_view entry) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(Key(section, entry));
    return it == values_.end() ? std::nullopt : std::optional<int>(it->second);
}

Platform& CurrentPlatform() {
    return g_current;
}

void InstallPlatform(const Platform& s) {
    if (s.messages)
        g_current.messages = s.messages;
    if (s.files)
        g_current.files = s.files;
    if (s.sound)
        g_current.sound = s.sound;
    if (s.settings)
        g_current.settings = s.settings;
    if (s.clock)
        g_current.clock = s.clock;
}

void ResetPlatform() {
    // Drops every installed pointer, including settings and clock that a partial InstallPlatform
    // left alone.
    g_current = Defaults();
}

std::optional<std::string> AskSaveFile(FileDialogRequest request) {
    // Forced whatever the caller passed, so QtFileDialogs leaves out its own overwrite question
    // and this loop is the only one asking.
    request.save = true;
    for (;;) {
        std::optional<std::string> path = FileDialogs().Ask(request);
        struct stat st {};
        // Any stat failure counts as "nothing to replace", whether the file is missing or cannot
        // be looked up.
        if (!path || ::stat(path->c_str(), &st) != 0)
            return path; // cancelled, or nothing there to replace
        // Any answer other than Yes falls through to the loop, which shows the dialog again with
        // the same request.
        if (Messages().Show("The file '" + *path + "' already exists. Do you want to replace it?",
                            MsgButtons::YesNo) == kIdYes)
            return path;
    }
}

} // namespace vc
