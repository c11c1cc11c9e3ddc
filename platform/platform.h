// The services the core asks of the platform: message boxes, file prompts, sounds,
// the settings store, the clock and the scan notification target. The core only sees
// these interfaces; the application installs Qt implementations at start-up and tests
// install fakes, so link/, board/, survey/ and site/ run headless.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"

namespace vc {

// Message box buttons and results, numbered as the classic message box API numbers
// them so that values read in tests match the documented ones.
enum class MsgButtons { Ok, YesNo };
enum MsgResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Shows text modally and returns the button chosen (kIdOk for MsgButtons::Ok).
    virtual int Show(std::string_view text, MsgButtons buttons) = 0;
};

struct FileDialogRequest {
    bool save = false;       // save dialog (may name a new file) or open dialog
    std::string defaultExt;  // without the dot, e.g. "rsv"
    std::string initialName; // e.g. "Data"
    std::string filter;      // "Data Files (*.rsv)|*.rsv|All Files (*.*)|*.*||"
    bool mustExist = false;  // open: file must exist; save: folder must exist
};

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // The full path the user confirmed, or nullopt when the dialog was cancelled.
    virtual std::optional<std::string> Ask(const FileDialogRequest& request) = 0;
};

class ISound {
public:
    virtual ~ISound() = default;
    // Plays one of the program's wave resources ("CAMERA", "REDALERT") without waiting.
    virtual void PlayWave(std::string_view name) = 0;
    // The exclamation alert. Silent where there is no audio device: never an error.
    virtual void Alert() = 0;
};

// The per-user settings store (section + entry -> integer).
class ISettings {
public:
    virtual ~ISettings() = default;
    virtual int GetInt(std::string_view section, std::string_view entry, int fallback) = 0;
    virtual bool WriteInt(std::string_view section, std::string_view entry, int value) = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual int64_t Now() = 0;                      // seconds since 1970-01-01 UTC
    virtual std::optional<std::tm> LocalTime() = 0; // nullopt when unavailable
};

// Settings held in memory, safe from any thread: the headless default store, and the
// base of the tests' scripted store.
class MemorySettings : public ISettings {
public:
    int GetInt(std::string_view section, std::string_view entry, int fallback) override;
    bool WriteInt(std::string_view section, std::string_view entry, int value) override;
    // Direct access, for setting up and checking stored values.
    void Set(std::string_view section, std::string_view entry, int value);
    std::optional<int> Get(std::string_view section, std::string_view entry) const;

private:
    using Key = std::pair<std::string, std::string>;
    mutable std::mutex mutex_;
    std::map<Key, int> values_;
};

// Receiver of the board's scan notifications (window message WM_USER+2 in the original
// design). Called on the I/O thread: an implementation must only queue the
// notification for its own thread and return at once.
class INotifyTarget {
public:
    virtual ~INotifyTarget() = default;
    virtual void PostNotification(uint32_t wParam, uint32_t lParam) = 0;
};

// The installed services. Defaults are headless: message boxes print to stderr and
// answer with their first button, file prompts cancel, sounds are silent, settings
// live in memory, the clock is the system clock.
struct Platform {
    IMessageBox* messages;
    IFileDialogs* files;
    ISound* sound;
    ISettings* settings;
    IClock* clock;
};

Platform& CurrentPlatform();
inline IMessageBox& Messages() {
    return *CurrentPlatform().messages;
}
inline IFileDialogs& FileDialogs() {
    return *CurrentPlatform().files;
}
inline ISound& Sound() {
    return *CurrentPlatform().sound;
}
inline ISettings& Settings() {
    return *CurrentPlatform().settings;
}
inline IClock& Clock() {
    return *CurrentPlatform().clock;
}

// The save dialog, with a question before an existing file is replaced: "No" shows the
// dialog again so that another name can be chosen. nullopt when the user cancels.
std::optional<std::string> AskSaveFile(FileDialogRequest request);

// Installs services; null members keep the current ones. Call before threads start.
void InstallPlatform(const Platform& services);
// Puts back the headless defaults (tests call it in TearDown).
void ResetPlatform();

} // namespace vc
