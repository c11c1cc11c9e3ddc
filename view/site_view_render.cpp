// The site view's picture: the plan layer with the target, the readings panel and the
// status panel, and the texts the panels show.
#include "view/site_view.h"

#include <QPainter>

#include "board/board.h"
#include "platform/format.h"
#include "site/projection.h"
#include "ui/draw.h"
#include "view/scan_progress.h"

namespace vc {

namespace {

// Numbers in the panels read the same whatever the user's locale.
QString Text(const std::string& formatted) {
    return QString::fromStdString(formatted);
}

} // namespace

// Paints the whole view into an offscreen image the size of the client rectangle, handing Paint
// only that width and height; Paint then always draws from the origin.
QImage CSiteView::Render() {
    const Rect c = ClientRect();
    return ComposeOffscreen(
        QSize(c.Width(), c.Height()), Fonts::System(),
        [this](QPainter& p, const Rect& client) { Paint(p, client.Width(), client.Height()); });
}

void CSiteView::Paint(QPainter& p, int width, int height) {
    const Rect client{0, 0, width, height};
    // The plan file is checked on every paint before its layer is drawn, so a reread side file
    // invalidates the layer first; a lost one is reported later by a timer, not from inside this
    // paint.
    if (planLoaded) {
        CheckPlanFile();
        layer_.Paint(p, *planPixels_, plan_, client, OpenLog());
        // The target is drawn 16 pixels up and left of the client centre, e.g. at (98, 112) for a
        // 228 by 256 client.
        DrawImageAnd(p, targetBitmap_, width / 2 - 16, height / 2 - 16);
    } else {
        p.fillRect(0, 0, width, height, palette::kBlack);
        DrawTextLine(p, Rect{0, 0, width, height}, "( SELECT A PROJECTION )", TextPlacement::Center,
                     palette::kWhite, palette::kBlack);
    }
    // Both panels come last, so they lie over the plan or the placeholder text.
    PaintReadings(p);
    PaintStatus(p);
}

// An empty value means no bar: PaintReadings draws the percent bar only when a value comes back.
std::optional<uint16_t> CSiteView::ProgressPercent() const {
    return ScanProgress(board_);
}

std::vector<CSiteView::TextItem> CSiteView::ReadingsTexts() const {
    const CBoard& board = board_;
    std::vector<TextItem> items;
    // The frequency and reports rows exist only during a scan; the power rows below always show
    // the last values read.
    if (board.scanActive.load()) {
        items.push_back({{10, 5, 60, 15}, "Freq."});
        items.push_back(
            {{60, 5, 120, 15}, Text(FormatC("= %.4f", ChannelMhz(board.currentChannel.load())))});
        items.push_back({{10, 15, 60, 25}, "Rpts/Ch"});
        items.push_back(
            {{60, 15, 120, 25}, Text(FormatC("= %d", int(board.reportsPerChannel.load())))});
    }
    items.push_back({{10, 25, 60, 35}, "Tot Pwr"});
    items.push_back(
        {{60, 25, 115, 35}, Text(FormatC("= %d dBm", WholeDbm(board.lastTotalPower.load())))});
    items.push_back({{120, 25, 170, 35}, "Range Pwr"});
    items.push_back(
        {{170, 25, 225, 35}, Text(FormatC("= %d dBm", WholeDbm(board.lastRangePower.load())))});
    // The scan count needs an open log; without one the row is left out and ZOOM keeps its place
    // beside it.
    if (OpenLog()) {
        items.push_back({{10, 35, 60, 45}, "Scans"});
        items.push_back({{60, 35, 120, 45}, Text(FormatC("= %d", int(siteData->GetCount())))});
    }
    items.push_back({{120, 35, 170, 45}, "ZOOM"});
    // The zoom factor is cast to int before it is multiplied, e.g. a zoom of 2 reads "= 200%".
    items.push_back({{170, 35, 225, 45}, Text(FormatC("= %d%%", int(plan_.zoom) * 100))});
    return items;
}

std::vector<CSiteView::TextItem> CSiteView::StatusTexts() const {
    std::vector<TextItem> items;
    if (planLoaded) {
        items.push_back({{10, 220, 60, 230}, "Projection"});
        items.push_back(
            {{60, 220, 220, 230},
             "= " + QString::fromStdString(projection_.FileName()) +
                 Text(FormatC(" (%llu bytes)", (unsigned long long)projection_.FileLength()))});
    }
    // Each status row is 10 pixels below the last, and a row whose source is absent is skipped
    // without moving the rows after it.
    if (OpenLog()) {
        items.push_back({{10, 230, 60, 240}, "Log"});
        items.push_back(
            {{60, 230, 220, 240},
             "= " + QString::fromStdString(siteData->GetFileName()) +
                 Text(FormatC(" (%llu bytes)", (unsigned long long)siteData->GetFileLength()))});
    }
    // Only while no board answers: the row below the log says why taps do not measure.
    if (linkWatch_) {
        if (const QString state = linkWatch_->PanelText(); !state.isEmpty()) {
            items.push_back({{10, 240, 60, 250}, "Board"});
            items.push_back({{60, 240, 220, 250}, "= " + state});
        }
    }
    return items;
}

void CSiteView::PaintReadings(QPainter& p) {
    // The panel bitmap goes down first, so the bar and the texts drawn after it stay on top.
    draw.DrawBitmap(p, 139, 0, 0, 228, 50);
    if (auto pct = ProgressPercent())
        DrawPercentBar(p, palette::kBarBlue, palette::kWhite, Rect{125, 5, 215, 20}, *pct);
    for (const auto& item : ReadingsTexts())
        DrawTextLine(p, item.rect, item.text, TextPlacement::LeftTop, palette::kWhite,
                     palette::kTeal);
}

void CSiteView::PaintStatus(QPainter& p) {
    // The status panel starts at y 216, so its rows at 220 to 250 fall inside it.
    draw.DrawBitmap(p, 143, 0, 216, 228, 40);
    for (const auto& item : StatusTexts())
        DrawTextLine(p, item.rect, item.text, TextPlacement::LeftTop, palette::kWhite,
                     palette::kTeal);
}

} // namespace vc
