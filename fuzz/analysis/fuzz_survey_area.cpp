// The survey area side file parser on any bytes; what it accepts must write back to a
// text it reads the same way, and its cell mask must agree with the point test.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analysis/survey_area.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vc::analysis;
    SurveyArea area;
    if (ParseSurveyArea(std::string_view(reinterpret_cast<const char*>(data), size), area))
        return 0;
    SurveyArea again;
    if (ParseSurveyArea(FormatSurveyArea(area), again) || !(again == area))
        std::abort();
    // A small grid over wherever the polygons lie.
    constexpr int32_t kCells = 16;
    const double cell = 64;
    const std::vector<uint8_t> mask = AreaMask(area, kCells, kCells, cell);
    for (int32_t r = 0; r < kCells; ++r)
        for (int32_t c = 0; c < kCells; ++c) {
            const double x = (c + 0.5) * cell, y = (r + 0.5) * cell;
            bool inside = area.outline.empty() || InsidePolygon(area.outline, x, y);
            for (const AreaPolygon& e : area.exclusions)
                inside = inside && !InsidePolygon(e, x, y);
            if (mask[size_t(r) * kCells + size_t(c)] != inside)
                std::abort();
        }
    return 0;
}
