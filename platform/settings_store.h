// The per-user settings store: integers by section and entry in an INI file at the
// platform's usual place for per-user configuration
// (~/.config/Local AppWizard-Generated Applications/VellacornCollector.ini on Linux).
//
// The file is read whole on every look-up and saved whole, by rename, on every write:
// whatever someone put under its name (a pipe, a folder, a link to another file) is
// never waited on and never written through. A value the file cannot keep is still
// kept in memory for the rest of the run, and the user is told once.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace vc {

class IniSettings final : public ISettings {
public:
    // The user's own settings file.
    IniSettings();
    // A given file (tests, or a portable setup).
    explicit IniSettings(std::string path);
    ~IniSettings() override;

    // A missing entry, or one that does not read as an integer, gives fallback.
    int GetInt(std::string_view section, std::string_view entry, int fallback) override;
    // Writes the entry and saves the file; false when the file could not be saved.
    // Callers may ignore it: the store has told the user already.
    bool WriteInt(std::string_view section, std::string_view entry, int value) override;
    // An entry's text, unquoted and trimmed; nullopt when missing.
    std::optional<std::string> GetString(std::string_view section, std::string_view entry);

    std::string FileName() const { return path_; }

private:
    // The file's text, or empty when it is missing or cannot be read (then problem is
    // "cannot read '<path>': <reason>" and err its errno or kErrNotRegularFile; a
    // missing file is no problem).
    std::string ReadText(std::string& problem, int& err);
    // Shows a problem once; the same one again only after the file worked meanwhile.
    void Tell(const std::string& problem);

    const std::string path_;
    std::mutex mutex_;
    using Key = std::pair<std::string, std::string>;
    std::map<Key, int> unsaved_; // values the file could not keep
    std::string told_;           // the last problem shown
};

} // namespace vc
