#include "sim/sample_site.h"

#include <algorithm>
#include <cmath>

namespace vc::sim::sample {

namespace {

constexpr WallKind P = WallKind::Partition, O = WallKind::Outer, C = WallKind::Core;

// Room fronts on the corridor, for the doors.
constexpr int kT = kCorridorTop, kB = kCorridorBottom;

} // namespace

int Thickness(WallKind kind) {
    return kind == WallKind::Partition ? 5 : 9;
}

const std::vector<Wall>& Walls() {
    static const std::vector<Wall> walls = {
        // The outer wall, open at both ends of the corridor (the fire exits).
        {{kLeft, kTop, kRight, kTop}, O},
        {{kLeft, kBottom, kRight, kBottom}, O},
        {{kLeft, kTop, kLeft, kT}, O},
        {{kLeft, kB, kLeft, kBottom}, O},
        {{kRight, kTop, kRight, kT}, O},
        {{kRight, kB, kRight, kBottom}, O},
        // The corridor's sides.
        {{kLeft, kT, kRight, kT}, P},
        {{kLeft, kB, 180, kB}, P},
        {{320, kB, kRight, kB}, P},
        // Between the rooms north of the corridor.
        {{260, kTop, 260, kT}, P},
        {{460, kTop, 460, kT}, P},
        {{760, kTop, 760, kT}, P},
        {{950, kTop, 950, kT}, P},
        // South of it: the concrete core (stairs over the lift shaft) with the archive
        // behind it, then the lobby, kitchen, server room and open office.
        {{180, kB, 320, kB}, C},
        {{180, kB, 180, kBottom}, C},
        {{320, kB, 320, kBottom}, C},
        {{180, 640, 320, 640}, C},
        {{560, kB, 560, kBottom}, P},
        {{720, kB, 720, kBottom}, P},
        {{840, kB, 840, kBottom}, P},
    };
    return walls;
}

const std::vector<Door>& Doors() {
    static const std::vector<Door> doors = {
        // North rooms, opening into the rooms.
        {120, kT, 1, 0, 0, -1},
        {320, kT, 1, 0, 0, -1},
        {560, kT, 1, 0, 0, -1},
        {820, kT, 1, 0, 0, -1},
        {1010, kT, 1, 0, 0, -1},
        // South rooms; the lobby has a wide door, and the main entrance.
        {100, kB, 1, 0, 0, 1},
        {230, kB, 1, 0, 0, 1, 36, true}, // the stairs
        {410, kB, 1, 0, 0, 1, 60},
        {600, kB, 1, 0, 0, 1},
        {760, kB, 1, 0, 0, 1},
        {900, kB, 1, 0, 0, 1},
        {410, kBottom, 1, 0, 0, -1, 60},
    };
    return doors;
}

const std::vector<Room>& Rooms() {
    static const std::vector<Room> rooms = {
        {kLeft, kTop, 260, kT, "Office 101"},  {260, kTop, 460, kT, "Office 102"},
        {460, kTop, 760, kT, "Meeting Room"},  {760, kTop, 950, kT, "Office 103"},
        {950, kTop, kRight, kT, "Office 104"}, {kLeft, kB, 180, kBottom, "Archive"},
        {180, kB, 320, 640, "Stairs"},         {180, 640, 320, kBottom, "Lift"},
        {320, kB, 560, kBottom, "Lobby"},      {560, kB, 720, kBottom, "Kitchen"},
        {720, kB, 840, kBottom, "Servers"},    {840, kB, kRight, kBottom, "Open Office"},
    };
    return rooms;
}

const std::vector<AccessPoint>& AccessPoints() {
    // Ceiling access points on the usual channels, the 2.4 GHz radios turned down as
    // controllers do to keep neighbouring cells apart. The east end and the north
    // offices are well covered; nothing serves the west end of the south side, where
    // the archive lies behind the concrete core.
    static const std::vector<AccessPoint> aps = {
        {360, 300, 1, 10.0},   // Office 102
        {880, 420, 6, 10.0},   // corridor, east
        {1100, 600, 11, 10.0}, // open office
        {700, 300, 36, 15.0},  // meeting room, 5 GHz
    };
    return aps;
}

std::vector<Wall> WallsWithOpenings() {
    std::vector<Wall> out;
    for (const Wall& w : Walls()) {
        const bool horizontal = w.line.y1 == w.line.y2;
        // The wall as an interval along its own axis, less every opening on its line.
        int from = horizontal ? std::min(w.line.x1, w.line.x2) : std::min(w.line.y1, w.line.y2);
        const int to = horizontal ? std::max(w.line.x1, w.line.x2) : std::max(w.line.y1, w.line.y2);
        std::vector<std::pair<int, int>> gaps;
        for (const Door& d : Doors()) {
            if (d.fireDoor)
                continue;
            const Segment o = d.Opening();
            if (horizontal && o.y1 == o.y2 && o.y1 == w.line.y1)
                gaps.push_back({std::min(o.x1, o.x2), std::max(o.x1, o.x2)});
            else if (!horizontal && o.x1 == o.x2 && o.x1 == w.line.x1)
                gaps.push_back({std::min(o.y1, o.y2), std::max(o.y1, o.y2)});
        }
        std::sort(gaps.begin(), gaps.end());
        auto piece = [&](int a, int b) {
            if (b <= a)
                return;
            out.push_back(horizontal ? Wall{{a, w.line.y1, b, w.line.y1}, w.kind}
                                     : Wall{{w.line.x1, a, w.line.x1, b}, w.kind});
        };
        for (const auto& [a, b] : gaps) {
            if (b <= from || a >= to)
                continue;
            piece(from, a);
            from = std::max(from, b);
        }
        piece(from, to);
    }
    return out;
}

int FloorArea(const Room& room) {
    // Inside the walls: half a partition's thickness off every side.
    const double t = Thickness(WallKind::Partition);
    const double w = (room.right - room.left - t) / kPixelsPerMetre;
    const double h = (room.bottom - room.top - t) / kPixelsPerMetre;
    return int(std::lround(w * h));
}

} // namespace vc::sim::sample
