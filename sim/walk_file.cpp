/*
 * Turns a walk text into plan points in order: each line ends at its newline and may lose one
 * trailing CR, blank and '#' lines are skipped, and the rest must be two decimal numbers split at
 * the first comma, each within kFarthestPlanPixel.
 */
#include "sim/walk_file.h"

#include "platform/command_line.h"

namespace vc::sim {

std::vector<PlanPoint> ParseWalk(std::string_view text, std::string& problem) {
    std::vector<PlanPoint> walk;
    size_t number = 0;
    while (!text.empty()) {
        // Skipped lines are counted too, so the line a problem names is the line as the file shows
        // it.
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t comma = line.find(',');
        const auto x =
            ParseDecimalNumber(line.substr(0, comma), -kFarthestPlanPixel, kFarthestPlanPixel);
        // Without a comma there is no y, so the line fails like a bad number.
        const auto y = comma == std::string_view::npos
                           ? std::nullopt
                           : ParseDecimalNumber(line.substr(comma + 1), -kFarthestPlanPixel,
                                                kFarthestPlanPixel);
        if (!x || !y) {
            problem = "line " + std::to_string(number) + ": '" + PrintableText(line.substr(0, 80)) +
                      (line.size() > 80 ? "..." : "") + "' is no plan position X,Y";
            return {};
        }
        walk.push_back({*x, *y});
    }
    if (walk.empty())
        problem = "it holds no position";
    return walk;
}

} // namespace vc::sim
