#include "platform/settings_store.h"

#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/file_io.h"
#include "platform/format.h"

namespace vc {

namespace {

// One line of the file as the INI format reads it.
struct IniLine {
    enum Kind { Other, Section, Entry } kind = Other;
    std::string_view name, value;
};

IniLine Classify(std::string_view raw) {
    const std::string_view l = TrimLine(raw);
    if (l.size() >= 2 && l.front() == '[' && l.back() == ']')
        return {IniLine::Section, TrimLine(l.substr(1, l.size() - 2)), {}};
    const size_t eq = l.find('=');
    if (l.empty() || l.front() == ';' || l.front() == '#' || eq == std::string_view::npos)
        return {};
    return {IniLine::Entry, TrimLine(l.substr(0, eq)), TrimLine(l.substr(eq + 1))};
}

// The lines of text, without their line ends.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::optional<std::string> Find(std::string_view text, std::string_view section,
                                std::string_view entry) {
    bool inSection = false;
    for (std::string_view raw : Lines(text)) {
        const IniLine l = Classify(raw);
        if (l.kind == IniLine::Section)
            inSection = l.name == section;
        else if (l.kind == IniLine::Entry && inSection && l.name == entry) {
            std::string_view v = l.value;
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
    }
    return std::nullopt;
}

// The text with the entry set: its line replaced where it stands, else added at the end
// of its section, else a new section at the end of the file.
std::string WithEntry(std::string_view text, std::string_view section, std::string_view entry,
                      const std::string& value) {
    const std::string line = std::string(entry) + "=" + value;
    std::vector<std::string> out;
    bool inSection = false, done = false;
    size_t sectionEnd = std::string::npos; // where the section's last entry ends
    for (std::string_view raw : Lines(text)) {
        const IniLine l = Classify(raw);
        if (l.kind == IniLine::Section)
            inSection = l.name == section;
        if (!done && inSection && l.kind == IniLine::Entry && l.name == entry) {
            out.push_back(line);
            done = true;
            continue;
        }
        out.emplace_back(raw);
        if (inSection)
            sectionEnd = out.size();
    }
    if (!done && sectionEnd != std::string::npos) {
        out.insert(out.begin() + ptrdiff_t(sectionEnd), line);
    } else if (!done) {
        if (!out.empty() && !TrimLine(out.back()).empty())
            out.emplace_back();
        out.push_back("[" + std::string(section) + "]");
        out.push_back(line);
    }
    std::string result;
    for (const std::string& l : out)
        result += l + "\n";
    return result;
}

std::string DefaultPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.toStdString() + "/Local AppWizard-Generated Applications/VellacornCollector.ini";
}

} // namespace

IniSettings::IniSettings() : path_(DefaultPath()) {}

IniSettings::IniSettings(std::string path) : path_(std::move(path)) {}

IniSettings::~IniSettings() = default;

std::string IniSettings::ReadText(std::string& problem, int& err) {
    InputFile file;
    if (!file.Open(path_)) {
        err = file.Error();
        if (err != ENOENT)
            problem = "cannot read '" + path_ + "': " + FileErrorText(err);
        return {};
    }
    std::string text(size_t(file.Size()), '\0');
    if (!ReadAt(file.fd(), reinterpret_cast<uint8_t*>(text.data()), text.size(), 0)) {
        err = errno;
        problem = "cannot read '" + path_ + "': " + FileErrorText(err);
        return {};
    }
    return text;
}

void IniSettings::Tell(const std::string& problem) {
    {
        std::lock_guard lock(mutex_);
        if (problem == told_)
            return;
        told_ = problem;
    }
    // Shown without the lock: the message box runs an event loop that may look up a
    // setting again.
    Messages().Show(problem, MsgButtons::Ok);
}

int IniSettings::GetInt(std::string_view section, std::string_view entry, int fallback) {
    {
        std::lock_guard lock(mutex_);
        const auto it = unsaved_.find({std::string(section), std::string(entry)});
        if (it != unsaved_.end())
            return it->second;
    }
    const std::optional<std::string> text = GetString(section, entry);
    if (!text || text->empty())
        return fallback;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text->c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return fallback;
    return int(n);
}

std::optional<std::string> IniSettings::GetString(std::string_view section,
                                                  std::string_view entry) {
    std::string problem, text;
    int err = 0;
    {
        std::lock_guard lock(mutex_);
        text = ReadText(problem, err);
    }
    if (!problem.empty()) {
        Tell("The settings cannot be read: " + problem +
             ". No channel counts as chosen until it can be.");
        return std::nullopt;
    }
    return Find(text, section, entry);
}

bool IniSettings::WriteInt(std::string_view section, std::string_view entry, int value) {
    std::string problem;
    {
        std::lock_guard lock(mutex_);
        const Key key{std::string(section), std::string(entry)};
        std::string readProblem;
        int readError = 0;
        const std::string text = ReadText(readProblem, readError);
        // The dialog writes all 26 entries on OK; each save is flushed to the disk, so
        // an entry the file already holds as it is costs nothing.
        if (readProblem.empty() && Find(text, section, entry) == std::to_string(value)) {
            unsaved_.erase(key);
            return true;
        }
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
        const std::string updated = WithEntry(text, section, entry, std::to_string(value));
        const auto* p = reinterpret_cast<const uint8_t*>(updated.data());
        // A file that is there but cannot be read is not replaced: what else it holds
        // would be lost. A folder or a pipe in its place is refused by the writer.
        const bool placeTaken = readError == EISDIR || readError == kErrNotRegularFile;
        const std::string err =
            readProblem.empty() || placeTaken
                ? WriteFileAtomically(path_, std::span<const uint8_t>(p, updated.size()))
                : readProblem;
        if (err.empty()) {
            unsaved_.erase(key);
            told_.clear();
            return true;
        }
        unsaved_[key] = value;
        problem = "The scan list cannot be saved: " + err +
                  ". The channels chosen hold until the program ends.";
    }
    Tell(problem);
    return false;
}

} // namespace vc
