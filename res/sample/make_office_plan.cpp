// Draws the sample site plan, the one-storey office of sim/sample_site.h (the simulated
// board's radio model surveys the same walls), and packs it into a projection file.
// After changing the geometry, regenerate the committed plan from the build tree:
//   cmake --build build --target vellacorn-sample-plan
//   build/res/vellacorn-sample-plan res/sample/office.mpj [office.png]
// Walls are drawn without antialiasing and the palette is kept to a few greys so that
// the packed plan stays small, as real scanned plans do not.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/exit_status.h"
#include "sim/sample_site.h"
#include "site/plan_pack.h"

namespace {

namespace site = vc::sim::sample;

constexpr int kPxPerMetre = site::kPixelsPerMetre;
const QColor kInk(0x20, 0x20, 0x20);
const QColor kFurniture(0x80, 0x80, 0x80);

QRect Box(const site::Room& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// A door: a gap in a wall, the leaf drawn open and its swing as a quarter circle.
void Door(QPainter& p, const site::Door& d) {
    const QPoint hinge(d.x, d.y), along(d.alongX, d.alongY), into(d.intoX, d.intoY);
    const QPoint end = hinge + along * d.width;
    QPen gap(Qt::white, 10, Qt::SolidLine, Qt::FlatCap);
    p.setPen(gap);
    p.drawLine(hinge, end);
    p.setPen(QPen(kInk, 2));
    const QPoint leaf = hinge + into * d.width;
    p.drawLine(hinge, leaf);
    QPainterPath swing;
    swing.moveTo(leaf);
    swing.quadTo(end + into * d.width, end);
    p.drawPath(swing);
}

// A window: double lines set into the outer wall.
void Window(QPainter& p, int x1, int x2, int y) {
    p.setPen(QPen(Qt::white, 7));
    p.drawLine(x1, y, x2, y);
    p.setPen(QPen(kInk, 1));
    p.drawLine(x1, y - 3, x2, y - 3);
    p.drawLine(x1, y + 3, x2, y + 3);
}

void Desk(QPainter& p, int x, int y, int w = 64, int h = 32) {
    p.setPen(QPen(kFurniture, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(x, y, w, h);
    p.drawEllipse(QPoint(x + w / 2, y + h + 12), 9, 9); // chair
}

// A ceiling access point: a ring with its channel below it.
void AccessPoint(QPainter& p, const site::AccessPoint& ap, const QFont& font) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(ap.x, ap.y), 7, 7);
    p.setBrush(kInk);
    p.drawEllipse(QPoint(ap.x, ap.y), 2, 2);
    p.setBrush(Qt::NoBrush);
    p.setFont(font);
    p.drawText(QRect(ap.x - 40, ap.y + 9, 80, 18), Qt::AlignCenter,
               QString("AP ch %1").arg(ap.channel));
}

QImage DrawOffice() {
    QImage img(site::kPlanWidth, site::kPlanHeight, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Partitions first, then the heavier walls over them.
    for (site::WallKind kind :
         {site::WallKind::Partition, site::WallKind::Core, site::WallKind::Outer}) {
        p.setPen(QPen(kInk, site::Thickness(kind), Qt::SolidLine, Qt::SquareCap));
        for (const site::Wall& w : site::Walls())
            if (w.kind == kind)
                p.drawLine(w.line.x1, w.line.y1, w.line.x2, w.line.y2);
    }

    // Jambs of the fire exits at both ends of the corridor.
    p.setPen(QPen(kInk, 2));
    for (int x : {site::kLeft, site::kRight}) {
        p.drawLine(x - 6, site::kCorridorTop + 4, x + 6, site::kCorridorTop + 4);
        p.drawLine(x - 6, site::kCorridorBottom - 4, x + 6, site::kCorridorBottom - 4);
    }

    for (const site::Door& d : site::Doors())
        Door(p, d);

    // Windows in the rooms along the outer wall, one in each 200 pixels of it; none for
    // the rooms that have no daylight (or, in the lobby, have the entrance instead).
    for (const site::Room& r : site::Rooms()) {
        static const char* const kNoWindow[] = {"Archive", "Lift", "Servers", "Lobby"};
        bool dark = false;
        for (const char* name : kNoWindow)
            dark = dark || std::strcmp(name, r.name) == 0;
        if (dark || (r.top != site::kTop && r.bottom != site::kBottom))
            continue;
        const int y = r.top == site::kTop ? site::kTop : site::kBottom;
        const int n = std::max(1, (r.right - r.left) / 200);
        const int step = (r.right - r.left) / n;
        for (int i = 0; i < n; ++i) {
            const int mid = r.left + step * i + step / 2;
            Window(p, mid - 40, mid + 40, y);
        }
    }

    // Furniture.
    Desk(p, 100, 120);
    Desk(p, 300, 120);
    Desk(p, 800, 120);
    Desk(p, 990, 120);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            Desk(p, 866 + col * 90, 500 + row * 180);
    p.setPen(QPen(kFurniture, 2));
    p.drawRoundedRect(530, 100, 160, 70, 20, 20); // meeting table
    p.drawRect(570, 740, 140, 30);                // kitchen counter
    p.drawRect(680, 600, 30, 140);
    for (int i = 0; i < 4; ++i)
        p.drawRect(728 + (i % 2) * 76, 520 + (i / 2) * 170, 28, 56); // racks
    p.drawRect(486, 530, 60, 32);                                    // reception desk
    for (int y = 596; y <= 632; y += 9)                              // stairs
        p.drawLine(190, y, 310, y);
    p.drawLine(250, 596, 250, 632);
    p.drawRect(205, 660, 90, 30); // lift car
    p.setPen(QPen(kFurniture, 4));
    p.drawLine(320, 690, 320, 746); // lift doors, to the lobby

    // Labels: each room's name and its floor area inside the walls.
    QFont name("DejaVu Sans", 13, QFont::Bold);
    QFont small("DejaVu Sans", 10);
    for (const site::Room& r : site::Rooms()) {
        const QRect box = Box(r);
        QRect label = box.adjusted(0, box.height() / 2 - 10, 0, 0);
        p.setPen(kInk);
        p.setFont(name);
        p.drawText(label.adjusted(0, 0, 0, -label.height() + 24), Qt::AlignCenter, r.name);
        p.setFont(small);
        p.drawText(label.adjusted(0, 24, 0, -label.height() + 44), Qt::AlignCenter,
                   QString::fromUtf8("%1 m\xC2\xB2").arg(site::FloorArea(r)));
    }
    p.setFont(name);
    p.drawText(QRect(site::kLeft, site::kCorridorTop, site::kRight - site::kLeft,
                     site::kCorridorBottom - site::kCorridorTop),
               Qt::AlignCenter, "Corridor");
    p.drawText(QRect(site::kLeft, 8, site::kRight - site::kLeft, 44),
               Qt::AlignLeft | Qt::AlignVCenter, "Vellacorn Office \xE2\x80\x94 Level 1");

    for (const site::AccessPoint& ap : site::AccessPoints())
        AccessPoint(p, ap, small);

    // Scale bar: 10 m in 2 m blocks.
    const int barX = site::kLeft, barY = 830;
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
    static const char* kUsage = "Usage: vellacorn-sample-plan OUT.mpj [OUT.png]\n";
    static const char* kHelp =
        "Draws the sample office (the site the simulated board measures) and packs it into\n"
        "a projection file; with OUT.png, also saves the drawing.\n";
    vc::ToolCommandLine cl("vellacorn-sample-plan", kUsage, kHelp, argc, argv);
    if (const auto answered = cl.Answered(nullptr))
        return *answered;
    std::vector<std::string> outputs;
    while (!cl.AtEnd() && !cl.Failed()) {
        const std::string a = cl.Next();
        if (cl.FileOperand(a, outputs.empty() ? "the plan" : "the picture")) {
            if (outputs.size() == 2)
                cl.Refuse("unexpected argument '" + a + "'");
            outputs.push_back(a);
        }
    }
    if (!cl.Failed() && outputs.empty())
        cl.Refuse("no output given");
    if (cl.Failed())
        return cl.UsageError();
    // Text needs a font database, which needs a GUI application; no display is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage plan = DrawOffice();
    if (outputs.size() == 2 && !plan.save(QString::fromStdString(outputs[1])))
        return cl.Fail(vc::kExitFailure, "cannot write '" + outputs[1] + "'");
    if (const auto outcome = vc::mpj::PackImage(plan, outputs[0], std::cout); !outcome.Ok())
        return cl.Fail(outcome.status, outcome.error);
    return vc::kExitOk;
}
