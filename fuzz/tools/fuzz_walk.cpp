// Any bytes as a walk file of the standalone simulated board. A walk is either refused
// with a reason or gives points within the plan's range; written back as text, the
// points read the same again.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/walk_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem;
    const auto walk =
        vc::sim::ParseWalk(std::string_view(reinterpret_cast<const char*>(data), size), problem);
    if (walk.empty() == problem.empty())
        std::abort();
    std::string again;
    for (const vc::sim::PlanPoint& p : walk) {
        if (!(std::fabs(p.x) <= vc::sim::kFarthestPlanPixel) ||
            !(std::fabs(p.y) <= vc::sim::kFarthestPlanPixel))
            std::abort();
        // Shortest fixed notation that reads back as the same number.
        char line[1024];
        char* end = std::to_chars(line, line + 500, p.x, std::chars_format::fixed).ptr;
        *end++ = ',';
        end = std::to_chars(end, line + sizeof line - 1, p.y, std::chars_format::fixed).ptr;
        *end++ = '\n';
        again.append(line, end);
    }
    if (walk.empty())
        return 0;
    std::string none;
    const auto reread = vc::sim::ParseWalk(again, none);
    if (reread.size() != walk.size())
        std::abort();
    for (size_t i = 0; i < walk.size(); ++i)
        if (reread[i].x != walk[i].x || reread[i].y != walk[i].y)
            std::abort();
    return 0;
}
