// The plan scale side file parser on any bytes; what it accepts must write back to a
// text it reads the same way.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analysis/side_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vc::analysis;
    PlanScale s;
    if (!ParsePlanScale(std::string_view(reinterpret_cast<const char*>(data), size), s).empty())
        return 0;
    PlanScale again;
    if (!ParsePlanScale(FormatPlanScale(s), again).empty() ||
        again.metresPerPixel != s.metresPerPixel)
        std::abort();
    return 0;
}
