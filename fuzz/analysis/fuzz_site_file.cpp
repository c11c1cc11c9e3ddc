// The site file parser on any bytes: either a refusal, or a site whose every floor has
// a name, a plan and at least one survey, with no two floors of one name.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "analysis/site_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vc::analysis;
    Site site;
    if (ParseSite(std::string_view(reinterpret_cast<const char*>(data), size), "/site", site))
        return 0;
    std::set<std::string> names;
    if (site.floors.empty())
        std::abort();
    for (const SiteFloor& f : site.floors)
        if (f.name.empty() || f.planPath.empty() || f.surveyPaths.empty() ||
            !names.insert(f.name).second)
            std::abort();
    return 0;
}
