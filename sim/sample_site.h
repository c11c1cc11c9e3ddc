// The sample site: a one-storey office of 27 x 18 m. res/sample/make_office_plan.cpp
// draws it into res/sample/office.mpj, and the simulated board's radio model surveys
// it. Both read its walls, doors, rooms and access points from here, so the walls a
// surveyor sees on the plan are the walls the simulated signal loses power through.
//
// Everything is in plan pixels (origin top-left, y downward) at kPixelsPerMetre.
#pragma once

#include <vector>

namespace vc::sim::sample {

// One scale for the plan's drawing, its scale bar, its room areas and the radio model.
constexpr int kPixelsPerMetre = 40;
constexpr int kPlanWidth = 1200;
constexpr int kPlanHeight = 900;

// The building's outer wall, and the corridor that runs through it from one fire exit
// to the other.
constexpr int kLeft = 60, kTop = 60, kRight = 1140, kBottom = 780;
constexpr int kCorridorTop = 380, kCorridorBottom = 460;

enum class WallKind {
    Partition, // plasterboard on studs
    Outer,     // brick and block
    Core,      // reinforced concrete round the stairs and the lift shaft
};

// Drawn thickness of each kind of wall, in plan pixels.
int Thickness(WallKind kind);

struct Segment {
    int x1, y1, x2, y2; // horizontal or vertical
};

struct Wall {
    Segment line;
    WallKind kind;
};

// A door: an opening of `width` pixels in a wall, from the hinge along (alongX, alongY);
// the leaf swings into the side (intoX, intoY). A fire door closes itself: to the signal
// it is as solid as the wall it sits in.
struct Door {
    int x, y;
    int alongX, alongY;
    int intoX, intoY;
    int width = 36;
    bool fireDoor = false;
    Segment Opening() const { return {x, y, x + alongX * width, y + alongY * width}; }
};

struct Room {
    int left, top, right, bottom;
    const char* name;
};

struct AccessPoint {
    int x, y;
    int channel;
    double txPowerDbm;
};

// Walls as built, doors not yet cut out of them.
const std::vector<Wall>& Walls();
const std::vector<Door>& Doors();
const std::vector<Room>& Rooms();
const std::vector<AccessPoint>& AccessPoints();

// The walls with the openings of every door but the fire doors cut out: what a straight
// path can cross.
std::vector<Wall> WallsWithOpenings();

// A room's floor area in whole square metres, inside its walls.
int FloorArea(const Room& room);

} // namespace vc::sim::sample
