// The per-user settings store: integers by section and entry in an INI file at the
// platform's usual place for per-user configuration
// (~/.config/Local AppWizard-Generated Applications/VellacornCollector.ini on Linux).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"

class QSettings;

namespace vc {

class IniSettings final : public ISettings {
public:
    // The user's own settings file.
    IniSettings();
    // A given file (tests, or a portable setup).
    explicit IniSettings(const std::string& path);
    ~IniSettings() override;

    // A missing entry, or one that does not read as an integer, gives fallback.
    int GetInt(std::string_view section, std::string_view entry, int fallback) override;
    // Writes and flushes the entry; false when the file could not be written. Callers
    // may ignore it: a failed write never throws or crashes.
    bool WriteInt(std::string_view section, std::string_view entry, int value) override;

    std::string FileName() const;

private:
    std::mutex mutex_; // QSettings is reentrant, not thread-safe
    std::unique_ptr<QSettings> settings_;
};

} // namespace vc
