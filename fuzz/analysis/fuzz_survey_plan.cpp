// The survey plan side file parser on any bytes; what it accepts must write back to a
// text it reads the same way.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analysis/side_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vc::analysis;
    SurveyPlan link;
    if (!ParseSurveyPlan(std::string_view(reinterpret_cast<const char*>(data), size), link).empty())
        return 0;
    SurveyPlan again;
    if (!ParseSurveyPlan(FormatSurveyPlan(link), again).empty() ||
        again.planName != link.planName || again.sha256 != link.sha256)
        std::abort();
    return 0;
}
