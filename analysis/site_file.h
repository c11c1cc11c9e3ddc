// A building: its floors, each with its plan and the surveys taken on it, in a small
// text file of our own beside them (SITE.vsite, for example):
//
//   vellacorn-site 1
//   site Harbour House
//   # Ground floor, surveyed over two mornings
//   floor Ground floor
//   plan ground.mpj
//   survey ground-monday.rsv
//   survey ground-tuesday.rsv
//   floor First floor
//   plan first.mpj
//   survey first.rsv
//
// The first line names the format and its version. "site" names the building (once,
// optional); "floor" starts a floor and names it (names are unique); the plan and the
// surveys that follow belong to it: one plan, at least one survey. Paths are relative
// to the site file's folder unless absolute; a name or path runs to the end of its
// line. Lines starting with '#' and blank lines are ignored, and so are keys this
// version does not know. The plans' scales and the surveys' plan notes stay in their
// own side files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace vc::analysis {

struct SiteFloor {
    std::string name;
    std::string planPath;
    std::vector<std::string> surveyPaths;
};

struct Site {
    std::string path; // of the site file
    std::string name; // empty when the file does not say
    std::vector<SiteFloor> floors;

    // The site's name, else its file's name without the folder.
    std::string Title() const;
};

// A site file is a few hundred lines at most; anything larger is not one.
constexpr size_t kMaxSiteFile = 64 * 1024;

// folder: what relative paths are taken from ("" keeps them as written). An error
// names the line and what is wrong with it; it carries no path (ReadSite adds it).
Error ParseSite(std::string_view text, const std::string& folder, Site& out);
// Reads and parses the site file at path; the error names the file.
Error ReadSite(const std::string& path, Site& out);
// Whether the file starts as a site file does (so a tool can tell one from a survey).
bool LooksLikeSite(const std::string& path);

} // namespace vc::analysis
