// The cached plan area: drawn exactly as the painter draws the points, and rebuilt only
// when what it shows changes.
#include <random>

#include "view/plain_points.h"
#include "view/plan_layer.h"
#include "view_fixture.h"

namespace vc::test {
namespace {

using PlanLayerTest = SiteViewTest;

// Random walks over and beyond the window, some points deleted, at several zooms and
// scroll positions: the fast drawing leaves the very pixels the painter leaves, with few
// points (drawn in order) and with many (drawn from the last back).
TEST_F(PlanLayerTest, PointsMatchThePainterPixelForPixel) {
    // Each pass loads a fresh 1000 x 800 plan and logs its own points, and the steps below run on
    // the plan and layer it sets up.
    for (int count : {400, 4000}) {
        SCOPED_TRACE(count);
        LoadPlan(1000, 800);
        // A fixed seed gives the same walk and the same deletions on every run, so a mismatch can
        // be repeated.
        std::mt19937 rng(7);
        // Positions run from -30 to 300, past the 228-pixel window at zoom 1 and below zero on
        // both axes. Powers run from -1800 to -200, across every marker colour boundary.
        std::uniform_int_distribution<int> pos(-30, 300), power(-1800, -200);
        std::vector<std::tuple<int, int, int16_t>> points;
        for (int i = 0; i < count; ++i)
            points.emplace_back(pos(rng), pos(rng), int16_t(power(rng)));
        // These points land exactly on the window's edges, where rounding in the two drawings
        // would most likely part.
        points.emplace_back(0, 0, -500);     // on the window's corner
        points.emplace_back(240, 240, -500); // on the far edges: one past the picture
        points.emplace_back(240, 0, -500);
        LogPoints(points);
        for (int i = 0; i < 40; ++i) {
            _scandata found;
            // A point is deleted only when FindNearest returns 0. The OK answer is queued first
            // because DeleteCurrent asks for confirmation through the fake messages.
            if (view->siteData->FindNearest(pos(rng), pos(rng), found) == 0) {
                fake.messages.answers.push_back(kIdOk);
                view->siteData->DeleteCurrent();
            }
        }
        const Rect client = view->ClientRect();
        // One layer serves every step, so whatever it keeps from one drawing carries into the
        // next, as it does in the view.
        PlanLayer layer;
        // Each move applies on top of the ones before it. For example, "zoomed in twice" is two
        // zoom steps in, plus the scroll.
        struct Step {
            const char* name;
            std::function<void()> move;
        } steps[] = {
            {"setup", [] {}},
            {"zoomed in", [this] { plan.ZoomIn(); }},
            {"scrolled", [this] { plan.ScrollRight(37), plan.ScrollDown(23); }},
            {"zoomed in twice", [this] { plan.ZoomIn(); }},
            {"left edge", [this] { plan.SetCenterX(0), plan.SetCenterY(0); }},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            step.move();
            QImage fast(client.Width(), client.Height(), QImage::Format_RGB32);
            fast.fill(kPlanColour);
            // Both pictures start from the same plan-coloured fill, so only the points can make
            // them differ.
            QImage painted = fast.copy();
            layer.DrawPoints(fast, plan, client, *view->siteData);
            PaintPointsPlainly(painted, plan, client, *view->siteData);
            ASSERT_EQ(fast, painted);
        }
        // The plan is fixture state that both passes share. Two zooms out undo the two zooms in
        // from the steps.
        plan.ZoomOut(); // the next plan opens at zoom 1
        plan.ZoomOut();
    }
}

TEST_F(PlanLayerTest, DashedLinesMatchAcrossThePictureEdges) {
    std::mt19937 rng(3);
    // Ends from -60 to 120 around a 64 x 48 picture give lines that start, end or pass wholly
    // outside it. The callbacks drop off-picture pixels, so only the visible dashes are compared.
    std::uniform_int_distribution<int> coord(-60, 120);
    for (int i = 0; i < 2000; ++i) {
        const QPoint a(coord(rng), coord(rng)), b(coord(rng), coord(rng));
        QImage fast(64, 48, QImage::Format_RGB32);
        fast.fill(Qt::white);
        QImage plain = fast.copy();
        WalkDashedLine(a, b, [&](int x, int y) {
            if (fast.rect().contains(x, y))
                fast.setPixel(x, y, qRgb(0, 0, 0));
        });
        WalkPlainDashes(a, b, [&](int x, int y) {
            if (plain.rect().contains(x, y))
                plain.setPixel(x, y, qRgb(0, 0, 0));
        });
        ASSERT_EQ(fast, plain) << a.x() << "," << a.y() << " to " << b.x() << "," << b.y();
    }
}

TEST_F(PlanLayerTest, ProgressRepaintsReuseThePictureUntilSomethingMoves) {
    LoadPlan();
    LogPoints({{40, 150, -700}, {100, 150, -900}});
    const QImage first = view->Render();
    // The rebuild count after the first render is the baseline. Panel-only changes must leave it
    // unchanged.
    const uint64_t built = view->Layer().Rebuilds();
    const int16_t power = board.lastTotalPower.load();
    // An active scan with a lower total power changes the readings panel and the progress bar, but
    // not the plan area.
    board.scanActive = 1;
    board.reportCount = 300;
    board.lastTotalPower = int16_t(power - 160);
    EXPECT_NE(view->Render(), first);
    // Restoring the board's values must give back the first picture pixel for pixel.
    board.scanActive = 0;
    board.lastTotalPower = power;
    EXPECT_EQ(view->Render(), first);
    EXPECT_EQ(view->Layer().Rebuilds(), built) << "panels changed, the plan area did not";

    // Each of these changes the plan area and must show at once.
    struct Change {
        const char* name;
        std::function<void()> apply;
    } changes[] = {
        {"point logged",
         [&] {
             // The point is logged from the board's current readings at (160, 150).
             view->siteData->SetPosition(160, 150);
             view->siteData->LogScan(board);
         }},
        {"point deleted",
         [&] {
             _scandata found;
             // (100, 150) is exactly the second logged point, so the search must find it.
             ASSERT_EQ(view->siteData->FindNearest(100, 150, found), 0);
             fake.messages.answers.push_back(kIdOk);
             view->siteData->DeleteCurrent();
         }},
        {"path hidden", [this] { plan.showPath = 0; }},
        {"scrolled", [&] { view->OnHScroll(SB_LINERIGHT, 0); }},
        {"zoomed", [&] { view->OnZoomIn(); }},
        {"log closed", [&] { view->logOpen = false; }},
    };
    // Each change is measured against the render just before it, so the changes stack, and each
    // must cost exactly one rebuild.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        const QImage before = view->Render();
        const uint64_t n = view->Layer().Rebuilds();
        change.apply();
        const QImage after = view->Render();
        EXPECT_EQ(view->Layer().Rebuilds(), n + 1);
        EXPECT_NE(after, before);
    }
}

// The plan read window by window from its file shows the very pixels of the whole plan
// loaded by the image reader, at every zoom and scroll position, in the bitmap forms
// image editors write.
TEST_F(PlanLayerTest, PlanReadFromItsFileMatchesTheWholeImage) {
    // Random noise makes any pixel sampled one place off show as a difference.
    QImage noise(1500, 1100, QImage::Format_RGB32);
    std::mt19937 rng(9);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xFF000000u | (rng() & 0xFFFFFF);
    }
    struct Form {
        const char* name;
        QImage image;
    } forms[] = {
        {"24 bits", noise.convertToFormat(QImage::Format_RGB888)},
        {"32 bits", noise},
        {"8 bits", noise.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)},
    };
    const Rect client = view->ClientRect();
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        const QString path = dir.path() + "/plan.bmp";
        ASSERT_TRUE(f.image.save(path, "BMP"));
        auto file = std::make_unique<CBitmapFile>();
        ASSERT_TRUE(file->Open(path.toStdString()));
        // FilePixels takes over the opened file and reads it window by window.
        const FilePixels fromFile(std::move(file));
        const ImagePixels whole(QImage(path).convertToFormat(QImage::Format_RGB32));
        ASSERT_EQ(fromFile.Width(), whole.Width());
        // The plan is reset for this picture's size. SetView takes the smaller client side, 228 in
        // this fixture.
        plan = CSitePlan();
        plan.Clear();
        plan.SetClient(client);
        plan.SetImage(fromFile.Width(), fromFile.Height());
        plan.SetView(std::min(client.Width(), client.Height()));
        const std::function<void()> moves[] = {
            [] {},
            [this] { plan.ZoomIn(); },
            [this] { plan.SetCenterX(1499), plan.SetCenterY(1099); }, // beyond the far corner
            [this] { plan.ZoomOut(), plan.SetCenterX(700), plan.SetCenterY(3); },
            [this] { plan.ZoomIn(), plan.ZoomIn(), plan.ZoomIn(); },
        };
        // Two separate layers keep one source's cached picture from standing in for the other's.
        PlanLayer a, b;
        for (size_t i = 0; i < std::size(moves); ++i) {
            SCOPED_TRACE(i);
            moves[i]();
            QImage left(client.Width(), client.Height(), QImage::Format_RGB32);
            QImage right = left.copy();
            QPainter pl(&left), pr(&right);
            a.Paint(pl, fromFile, plan, client, nullptr);
            b.Paint(pr, whole, plan, client, nullptr);
            pl.end(), pr.end();
            // The file-read plan and the whole image, through the same drawing, must agree.
            ASSERT_EQ(left, right);
            // And as the painter stretched straight from the whole image.
            QImage direct(client.Width(), client.Height(), QImage::Format_RGB32);
            direct.fill(kOutsidePlan);
            Rect dest = client, source;
            // ComputeBlit narrows dest to the part of the client the plan covers and sets source
            // to the plan pixels shown there.
            plan.ComputeBlit(dest, source);
            // The stretch goes into its own image first, then is placed at dest's corner. The rest
            // keeps the outside-plan colour.
            QImage stretched(dest.Width(), dest.Height(), QImage::Format_RGB32);
            QPainter(&stretched)
                .drawImage(QRect(0, 0, dest.Width(), dest.Height()),
                           whole.Region({0, 0, whole.Width(), whole.Height()}),
                           QRect(source.left, source.top, source.Width(), source.Height()));
            QPainter(&direct).drawImage(dest.left, dest.top, stretched);
            ASSERT_EQ(direct, right);
        }
    }
}

} // namespace
} // namespace vc::test
