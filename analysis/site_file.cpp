/*
 * Parses the site file that names a building's floors, plans and surveys, and reads it from disk.
 * ParseSite passes each line through EachSideFileLine to a lambda that keeps the last floor open
 * and adds plan and survey lines to it. finishFloor checks a floor once the next floor line or the
 * end of the text closes it. Relative paths are joined to the given folder and normalised.
 * ReadSite checks the size, reads the bytes and passes the file's folder; LooksLikeSite only
 * compares the file's first bytes with the tag.
 */
#include "analysis/site_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "analysis/side_file_text.h"
#include "platform/file_io.h"

namespace vc::analysis {

namespace {

constexpr std::string_view kSiteTag = "vellacorn-site";

// An empty folder or an absolute value is kept as written. Otherwise folder "surveys" with
// "../plans/g.mpj" becomes "plans/g.mpj" after lexical normalisation.
std::string Resolve(const std::string& folder, std::string_view value) {
    const std::filesystem::path p(value);
    if (folder.empty() || p.is_absolute())
        return std::string(value);
    return (std::filesystem::path(folder) / p).lexically_normal().string();
}

} // namespace

// For path "/data/SITE.vsite" with no site line, the title is "SITE.vsite".
std::string Site::Title() const {
    return name.empty() ? std::filesystem::path(path).filename().string() : name;
}

Error ParseSite(std::string_view text, const std::string& folder, Site& out) {
    // Only name and floors are cleared; out.path stays as the caller set it, which ReadSite does
    // before parsing.
    out.name.clear();
    out.floors.clear();
    // The size is checked here as well, so ParseSite used on its own also refuses oversized text.
    if (text.size() > kMaxSiteFile)
        return Error::Other("it is larger than " + std::to_string(kMaxSiteFile) +
                            " bytes, so it is no site file");
    if (text.find('\0') != std::string_view::npos)
        return Error::Other("it is not text, so it is no site file");
    bool named = false;
    // A floor is complete once the next one starts or the file ends.
    auto finishFloor = [&]() -> std::string {
        if (out.floors.empty())
            return {};
        const SiteFloor& f = out.floors.back();
        if (f.planPath.empty())
            return "the floor '" + f.name + "' has no plan (a line 'plan PLAN.mpj')";
        if (f.surveyPaths.empty())
            return "the floor '" + f.name + "' has no survey (a line 'survey SURVEY.rsv')";
        return {};
    };
    auto line = [&](std::string_view key, std::string_view value) -> std::string {
        // Unknown keys return before the empty-value check, so they are ignored even with no
        // value.
        const bool known = key == "site" || key == "floor" || key == "plan" || key == "survey";
        if (!known)
            return std::string();
        if (value.empty())
            return "'" + std::string(key) + "' needs a " +
                   (key == "site" || key == "floor" ? "name" : "file");
        if (key == "site") {
            if (named)
                return std::string("the site is named twice");
            out.name = value;
            named = true;
        } else if (key == "floor") {
            if (std::string e = finishFloor(); !e.empty())
                return e;
            // Names are compared exactly, so "Ground" and "ground" count as different floors.
            if (std::any_of(out.floors.begin(), out.floors.end(),
                            [&](const SiteFloor& f) { return f.name == value; }))
                return "a second floor named '" + std::string(value) + "'";
            out.floors.push_back({std::string(value), {}, {}});
        } else if (out.floors.empty()) {
            return "'" + std::string(key) + "' before any floor (start one with 'floor NAME')";
        } else if (key == "plan") {
            if (!out.floors.back().planPath.empty())
                return "a second plan for the floor '" + out.floors.back().name + "'";
            out.floors.back().planPath = Resolve(folder, value);
        } else {
            // Each survey line appends to the list; the same path given twice is kept twice.
            out.floors.back().surveyPaths.push_back(Resolve(folder, value));
        }
        return std::string();
    };
    // The same string-to-Error adapter as the side files use, with kMaxSiteFile as the limit.
    std::string problem = Describe(EachSideFileLine(
        text, kSiteTag, kMaxSiteFile, [&](std::string_view key, std::string_view value) {
            std::string p = line(key, value);
            return p.empty() ? Error() : Error::Other(std::move(p));
        }));
    // The last floor is checked only when the walk itself succeeded, so the first problem found is
    // the one reported.
    if (problem.empty())
        problem = finishFloor();
    if (!problem.empty())
        return Error::Other(problem);
    if (out.floors.empty())
        return Error::Other("it names no floor (a line 'floor NAME', then its plan and surveys)");
    return {};
}

Error ReadSite(const std::string& path, Site& out) {
    std::error_code ec;
    // Checked before reading, so a regular file over the limit is never read whole. Other kinds of
    // file reach ParseSite's own size check.
    if (std::filesystem::is_regular_file(path, ec) &&
        std::filesystem::file_size(path, ec) > kMaxSiteFile)
        return Error::Other("The file '" + path + "' is no site file: it is larger than " +
                                std::to_string(kMaxSiteFile) + " bytes.",
                            path);
    std::vector<uint8_t> bytes;
    if (Error e = ReadWholeFile(path, bytes))
        return e;
    // A bare file name has an empty parent; "." is passed instead, so "plan ground.mpj" resolves
    // to "ground.mpj".
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // Set before parsing, so out.path names the file even when parsing fails.
    out.path = path;
    Error e = ParseSite(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        folder.empty() ? "." : folder, out);
    if (e)
        return Error::Other("The site file '" + path + "' cannot be used: " + e.text + ".", path);
    return {};
}

bool LooksLikeSite(const std::string& path) {
    InputFile file;
    if (!file.Open(path))
        return false;
    // The buffer is exactly the tag's length and zero-filled. A file shorter than the tag reads
    // fewer bytes and is refused, and the " 1" version after the tag is not checked.
    char head[kSiteTag.size()] = {};
    const ssize_t n = ::pread(file.fd(), head, sizeof head, 0);
    return n == ssize_t(sizeof head) && std::memcmp(head, kSiteTag.data(), sizeof head) == 0;
}

} // namespace vc::analysis
