// Draws the sample site plan, a one-storey office of about 27 x 18 m at 40 plan
// pixels per metre, and packs it into a projection file:
//   vellacorn-sample-plan res/sample/office.mpj
// Walls are drawn without antialiasing and the palette is kept to a few greys so that
// the packed plan stays small, as real scanned plans do not.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <iostream>

#include "tools/mpj/mpj.h"

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 900;
constexpr int kPxPerMetre = 40;
const QColor kInk(0x20, 0x20, 0x20);
const QColor kFurniture(0x80, 0x80, 0x80);

struct Room {
    QRect box;
    const char* name;
    const char* area;
};

// A door: a gap in a wall, the leaf drawn open and its swing as a quarter circle.
// hinge is the hinge corner; dx/dy the direction along the wall and into the room.
void Door(QPainter& p, QPoint hinge, QPoint along, QPoint into, int width = 36) {
    const QPoint end = hinge + along * width;
    QPen gap(Qt::white, 10, Qt::SolidLine, Qt::FlatCap);
    p.setPen(gap);
    p.drawLine(hinge, end);
    p.setPen(QPen(kInk, 2));
    const QPoint leaf = hinge + into * width;
    p.drawLine(hinge, leaf);
    QPainterPath swing;
    swing.moveTo(leaf);
    swing.quadTo(end + into * width, end);
    p.drawPath(swing);
}

void Desk(QPainter& p, int x, int y, int w = 64, int h = 32) {
    p.setPen(QPen(kFurniture, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(x, y, w, h);
    p.drawEllipse(QPoint(x + w / 2, y + h + 12), 9, 9); // chair
}

QImage DrawOffice() {
    QImage img(kWidth, kHeight, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);

    const QRect outline(60, 60, 1080, 720);
    const int corridorTop = 380, corridorBottom = 460;
    const Room rooms[] = {
        {{60, 60, 200, 320}, "Office 101", "16 m\xC2\xB2"},
        {{260, 60, 200, 320}, "Office 102", "16 m\xC2\xB2"},
        {{460, 60, 300, 320}, "Meeting Room", "24 m\xC2\xB2"},
        {{760, 60, 190, 320}, "Office 103", "15 m\xC2\xB2"},
        {{950, 60, 190, 320}, "Office 104", "15 m\xC2\xB2"},
        {{60, 460, 300, 320}, "Lobby", "24 m\xC2\xB2"},
        {{360, 460, 200, 320}, "Kitchen", "16 m\xC2\xB2"},
        {{560, 460, 160, 320}, "Server Room", "13 m\xC2\xB2"},
        {{720, 460, 420, 320}, "Open Office", "34 m\xC2\xB2"},
    };

    // Inner walls first, then the thicker outer wall over them.
    p.setPen(QPen(kInk, 5, Qt::SolidLine, Qt::SquareCap));
    for (const Room& r : rooms)
        p.drawRect(r.box);
    p.setPen(QPen(kInk, 9, Qt::SolidLine, Qt::SquareCap));
    p.drawRect(outline);

    // Corridor: a plain band between the two rows of rooms, open at both ends to the
    // fire exits.
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(60, corridorTop + 4, 60, corridorBottom - 4);
    p.drawLine(1140, corridorTop + 4, 1140, corridorBottom - 4);
    p.setPen(QPen(kInk, 2));
    for (int x : {60, 1140}) {
        p.drawLine(x - 6, corridorTop + 4, x + 6, corridorTop + 4);
        p.drawLine(x - 6, corridorBottom - 4, x + 6, corridorBottom - 4);
    }

    // Doors from the corridor into every room, and the main entrance.
    for (int x : {120, 320, 560, 820, 1010})
        Door(p, {x, corridorTop}, {1, 0}, {0, -1});
    for (int x : {200, 420, 600, 800, 1040})
        Door(p, {x, corridorBottom}, {1, 0}, {0, 1});
    Door(p, {170, 780}, {1, 0}, {0, -1}, 60);

    // Windows: double lines set into the outer wall.
    p.setPen(QPen(Qt::white, 5));
    for (int x = 100; x < 1100; x += 200)
        p.drawLine(x, 60, x + 80, 60);
    for (int x = 780; x < 1100; x += 160)
        p.drawLine(x, 780, x + 80, 780);
    p.setPen(QPen(kInk, 1));
    for (int x = 100; x < 1100; x += 200) {
        p.drawLine(x, 57, x + 80, 57);
        p.drawLine(x, 63, x + 80, 63);
    }
    for (int x = 780; x < 1100; x += 160) {
        p.drawLine(x, 777, x + 80, 777);
        p.drawLine(x, 783, x + 80, 783);
    }

    // Furniture.
    Desk(p, 100, 120);
    Desk(p, 300, 120);
    Desk(p, 800, 120);
    Desk(p, 990, 120);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
            Desk(p, 760 + col * 95, 500 + row * 170);
    p.setPen(QPen(kFurniture, 2));
    p.drawRoundedRect(530, 100, 160, 70, 20, 20); // meeting table
    p.drawRect(380, 740, 160, 30);                // kitchen counter
    p.drawRect(380, 600, 30, 140);
    for (int i = 0; i < 4; ++i)
        p.drawRect(585 + (i % 2) * 60, 500 + (i / 2) * 180, 40, 60); // racks
    p.drawRect(100, 520, 120, 40);                                   // reception desk
    for (int y = 600; y < 760; y += 16)                              // stairs
        p.drawLine(260, y, 340, y);
    p.drawRect(260, 600, 80, 160);

    // Labels.
    QFont name("DejaVu Sans", 13, QFont::Bold);
    QFont small("DejaVu Sans", 10);
    for (const Room& r : rooms) {
        QRect label = r.box.adjusted(0, r.box.height() / 2 - 10, 0, 0);
        p.setPen(kInk);
        p.setFont(name);
        p.drawText(label.adjusted(0, 0, 0, -label.height() + 24), Qt::AlignCenter, r.name);
        p.setFont(small);
        p.drawText(label.adjusted(0, 24, 0, -label.height() + 44), Qt::AlignCenter,
                   QString::fromUtf8(r.area));
    }
    p.setFont(name);
    p.drawText(QRect(60, corridorTop, 1080, corridorBottom - corridorTop), Qt::AlignCenter,
               "Corridor");
    p.drawText(QRect(60, 8, 1080, 44), Qt::AlignLeft | Qt::AlignVCenter,
               "Vellacorn Office \xE2\x80\x94 Level 1");

    // Scale bar: 10 m in 2 m blocks.
    const int barX = 60, barY = 830;
    p.setPen(QPen(kInk, 2));
    for (int i = 0; i < 5; ++i) {
        QRect block(barX + i * 2 * kPxPerMetre, barY, 2 * kPxPerMetre, 12);
        p.setBrush(i % 2 == 0 ? QBrush(kInk) : QBrush(Qt::white));
        p.drawRect(block);
    }
    p.setBrush(Qt::NoBrush);
    p.setFont(small);
    for (int m : {0, 2, 4, 6, 8, 10})
        p.drawText(QRect(barX + m * kPxPerMetre - 20, barY + 14, 40, 20), Qt::AlignCenter,
                   m == 10 ? "10 m" : QString::number(m));

    // North arrow.
    const QPoint n(1100, 840);
    QPainterPath arrow;
    arrow.moveTo(n + QPoint(0, -30));
    arrow.lineTo(n + QPoint(10, 0));
    arrow.lineTo(n);
    arrow.closeSubpath();
    p.setBrush(kInk);
    p.drawPath(arrow);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygon({n + QPoint(0, -30), n + QPoint(-10, 0), n}));
    p.setFont(name);
    p.drawText(QRect(n.x() - 20, n.y() + 2, 40, 24), Qt::AlignCenter, "N");
    p.end();
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vellacorn-sample-plan OUT.mpj [OUT.png]\n");
        return 2;
    }
    // Text needs a font database, which needs a GUI application; no display is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage plan = DrawOffice();
    if (argc == 3 && !plan.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "vellacorn-sample-plan: cannot write '%s'\n", argv[2]);
        return 1;
    }
    if (const auto outcome = vc::mpj::PackImage(plan, argv[1], std::cout); !outcome.Ok()) {
        std::fprintf(stderr, "vellacorn-sample-plan: %s\n", outcome.error.c_str());
        return outcome.status;
    }
    return 0;
}
