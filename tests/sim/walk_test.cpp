// A surveyor's walk through the sample office with the simulated board: the markers a
// new user sees must range from white under an access point to black in the hole
// behind the concrete core.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/simulated_survey.h"
#include "survey/marker_level.h"

namespace vc {
namespace {

struct Place {
    const char* name;
    int x, y;
};

// Rooms, the corridor and the far corners, in the order a surveyor might walk them.
const Place kWalk[] = {
    {"entrance", 440, 750},
    {"lobby", 440, 620},
    {"lobby, by the core", 340, 720},
    {"lobby, south-west corner", 335, 765},
    {"stairs", 250, 560},
    {"corridor, west", 200, 420},
    {"archive, by its door", 118, 490},
    {"archive", 120, 620},
    {"archive, far corner", 80, 760},
    {"corridor, west exit", 80, 420},
    {"office 101", 160, 220},
    {"office 101, far corner", 80, 80},
    {"office 102", 360, 120},
    {"office 102, under its access point", 360, 300},
    {"meeting room", 560, 200},
    {"meeting room, under its access point", 700, 300},
    {"office 103", 855, 220},
    {"office 104, far corner", 1120, 80},
    {"office 104, by the corridor", 1100, 360},
    {"corridor, under its access point", 880, 420},
    {"corridor, east exit", 1120, 420},
    {"open office", 940, 620},
    {"open office, under its access point", 1100, 600},
    {"server room", 780, 620},
    {"kitchen", 640, 620},
};

TEST(SampleOfficeWalk, MeetsEveryMarkerLevel) {
    test::SimulatedSurvey survey;
    survey.SelectChannels({0, 5, 10, 14}); // channels 1, 6, 11 and 36
    std::set<int> levels;
    std::ostringstream seen;
    for (const Place& p : kWalk) {
        const int16_t power = survey.ScanAt(p.x, p.y);
        levels.insert(LevelOf(power));
        seen << p.name << ": " << WholeDbm(power) << " dBm, level " << LevelOf(power) << "\n";
    }
    EXPECT_EQ(levels, (std::set<int>{0, 1, 2, 3, 4})) << seen.str();
}

} // namespace
} // namespace vc
