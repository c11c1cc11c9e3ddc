#include "view/site_view.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "analysis/side_files.h"
#include "app/draw.h"
#include "board/board.h"
#include "board/scanlist_dialog.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "platform/qt_platform.h"
#include "site/projection.h"
#include "survey/info_dialog.h"
#include "view/link_watch.h"
#include "view/open_progress.h"

namespace vc {

int LevelOf(int16_t maxTotalPower) {
    const int dbm = maxTotalPower / 16; // truncates toward zero: -481 is -30 dBm
    if (dbm <= -91)
        return 0;
    if (dbm <= -71)
        return 1;
    if (dbm <= -51)
        return 2;
    if (dbm <= -31)
        return 3;
    return 4;
}

namespace {
const QColor kLevelColours[5] = {palette::kBlack, palette::kRed, palette::kGreen, palette::kBarBlue,
                                 palette::kWhite};
} // namespace

QColor LevelColour(int level) {
    return kLevelColours[std::clamp(level, 0, 4)];
}

namespace {

constexpr int kTapHoldMs = 500;   // a press held this long is a tap-and-hold
constexpr int kTapSlopPixels = 6; // a hold may wander this far and still count

// Numbers in the panels read the same whatever the user's locale.
QString Text(const std::string& formatted) {
    return QString::fromStdString(formatted);
}

} // namespace

// The client area: paints the view's picture and turns presses into taps.
class SiteClient final : public QWidget {
public:
    explicit SiteClient(CSiteView& view) : QWidget(&view), view_(view) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
        hold_.setSingleShot(true);
        hold_.setInterval(kTapHoldMs);
        QObject::connect(&hold_, &QTimer::timeout, this, [this] {
            if (!pressed_)
                return;
            pressed_ = false; // the release that follows is not a plain tap
            view_.OnTap(pressAt_, true);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        PaintOffscreen(*this, Fonts::System(), [this](QPainter& p, const Rect& client) {
            view_.Paint(p, client.Width(), client.Height());
        });
    }

    // A quick tap is a plain tap (on release, when it is known not to be a hold); a
    // press held still for half a second, or a right click, is a tap-and-hold. Touch
    // screens deliver taps as the same mouse events.
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        if (e->button() == Qt::RightButton) {
            view_.OnTap(at, true);
            return;
        }
        if (e->button() != Qt::LeftButton)
            return;
        pressed_ = true;
        pressAt_ = at;
        hold_.start();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (pressed_ && (e->position().toPoint() - pressAt_).manhattanLength() > kTapSlopPixels)
            hold_.stop(); // a drag is still a tap where it started, never a hold
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !pressed_)
            return;
        pressed_ = false;
        hold_.stop();
        view_.OnTap(pressAt_, false);
    }

private:
    CSiteView& view_;
    QTimer hold_;
    bool pressed_ = false;
    QPoint pressAt_;
};

CSiteView::CSiteView(CBoard& board, QWidget* parent)
    : QWidget(parent), board_(board), client_(new SiteClient(*this)),
      hbar_(new QScrollBar(Qt::Horizontal, this)), vbar_(new QScrollBar(Qt::Vertical, this)),
      notify_(std::make_unique<QtNotifyTarget>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    targetBitmap_ = LoadBitmap(132).convertToFormat(QImage::Format_RGB32);
    runDialog = [](QDialog& d) { return d.exec(); };

    for (QScrollBar* bar : {hbar_, vbar_}) {
        bar->setRange(0, 0);
        bar->setSingleStep(10);
        const bool horizontal = bar == hbar_;
        // The action arrives before the bar moves; the handler moves the plan and then
        // puts the slider where the plan's centre is.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, horizontal](int action) {
            int code = -1;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                code = SB_LINELEFT;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                code = SB_LINERIGHT;
                break;
            case QAbstractSlider::SliderPageStepSub:
                code = SB_PAGELEFT;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                code = SB_PAGERIGHT;
                break;
            case QAbstractSlider::SliderMove:
                code = SB_THUMBTRACK;
                break;
            default:
                break;
            }
            if (horizontal)
                OnHScroll(code, bar->sliderPosition());
            else
                OnVScroll(code, bar->sliderPosition());
        });
    }

    timer_.setInterval(5000);
    connect(&timer_, &QTimer::timeout, this, &CSiteView::OnTimer);
    resize(240, 268);
    LayoutChildren(); // a hidden widget gets its resize event only when first shown
}

CSiteView::~CSiteView() {
    // After this returns the I/O thread never posts to this view again.
    if (registered_)
        board_.SetViewWindow(nullptr);
}

void CSiteView::resizeEvent(QResizeEvent*) {
    LayoutChildren();
}

void CSiteView::LayoutChildren() {
    const int w = std::max(0, width() - kScrollBarSize);
    const int h = std::max(0, height() - kScrollBarSize);
    client_->setGeometry(0, 0, w, h);
    vbar_->setGeometry(w, 0, kScrollBarSize, h);
    hbar_->setGeometry(0, h, w, kScrollBarSize);
}

Rect CSiteView::ClientRect() const {
    return Rect{0, 0, client_->width(), client_->height()};
}

void CSiteView::OnInitialUpdate() {
    board_.SetViewWindow(notify_.get());
    registered_ = true;
    timer_.start();
    Repaint();
}

void CSiteView::Repaint() {
    // Every open of a plan or a survey ends here: the survey notes the plan it is on.
    analysis::NoteSurveyPlan(logOpen && siteData ? siteData->GetPath() : std::string(),
                             planLoaded ? projection.Path() : std::string());
    client_->update();
}

bool CSiteView::OnCommand(int id) {
    switch (id) {
    case ID_OPEN_PROJECTION:
        OnOpenProjection();
        return true;
    case ID_OPEN_DATA:
        OnOpenData();
        return true;
    case ID_SCAN_LIST:
        OnScanList();
        return true;
    case ID_ZOOM_IN:
        OnZoomIn();
        return true;
    case ID_ZOOM_OUT:
        OnZoomOut();
        return true;
    default:
        return false;
    }
}

void CSiteView::OnOpenProjection() {
    FileDialogRequest request;
    request.defaultExt = "MPJ";
    request.initialName = "DEFAULT";
    request.mustExist = true;
    request.filter = "Projection Files (*.mpj)|*.mpj|All Files (*.*)|*.*||";
    if (auto path = FileDialogs().Ask(request))
        OpenProjectionFile(*path);
    Repaint();
}

bool CSiteView::OpenProjectionFile(const std::string& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;

    // A projection that fails to load has already been reported; the bitmap of the
    // previous load (if any) is then loaded again below, as the view goes on with it.
    {
        OpenProgress progress(this);
        projection.SetProgress(
            [&](uint64_t done, uint64_t total) { progress.Update(done, total); });
        projection.Open(path);
        projection.SetProgress({});
    }
    plan.Clear();
    const Rect client = ClientRect();
    // The plan is read from its file window by window as the view moves, never whole:
    // a scanned sheet can be far larger than the memory of the machine.
    auto bitmap = std::make_unique<CBitmapFile>();
    const std::string bitmapPath = projection.BitmapPath();
    if (bitmapPath.empty() || !bitmap->Open(bitmapPath)) {
        Messages().Show("Cannot Load Bitmap", MsgButtons::Ok);
        if (!planPixels_)
            return false;
    } else {
        planPixels_ = std::make_unique<FilePixels>(std::move(bitmap));
        layer_.Invalidate();
    }
    const int32_t width = planPixels_->Width(), height = planPixels_->Height();
    plan.SetClient(client);
    plan.SetImage(width, height);
    plan.SetView(std::min(client.Width(), client.Height()));
    hbar_->setRange(0, width);
    vbar_->setRange(0, height);
    hbar_->setPageStep(std::max(1, client.Width()));
    vbar_->setPageStep(std::max(1, client.Height()));
    SyncBars(true, true);
    planLoaded = true;
    Repaint();
    return true;
}

bool CSiteView::OpenDataFile(const std::string& path, int mode) {
    siteData.reset(); // the old log goes first: it may be the same file
    auto data = std::make_unique<CSiteData>(path, mode);
    logOpen = !data->IsFailed();
    siteData = logOpen ? std::move(data) : nullptr;
    scanPending_ = false;
    Repaint();
    return logOpen;
}

void CSiteView::OnOpenData() {
    // A cancelled dialog keeps the current log; a new one replaces it, and a scan
    // started for the old log is not logged into the new one.
    const CSiteData* before = siteData.get();
    logOpen = OpenOrCreateDataFile(siteData);
    if (siteData.get() != before)
        scanPending_ = false;
    Repaint();
}

void CSiteView::OnScanList() {
    CScanList dialog(this);
    runDialog(dialog);
}

void CSiteView::OnZoomIn() {
    // At the deepest zoom the command does nothing: there is nothing more to magnify.
    plan.ZoomIn();
    Repaint();
}

void CSiteView::OnZoomOut() {
    plan.ZoomOut();
    Repaint();
}

void CSiteView::SyncBars(bool horizontal, bool vertical) {
    if (horizontal)
        hbar_->setSliderPosition(plan.CenterX());
    if (vertical)
        vbar_->setSliderPosition(plan.CenterY());
}

void CSiteView::OnHScroll(int code, int position) {
    const int32_t w = ClientRect().Width();
    switch (code) {
    case SB_LINELEFT:
        plan.ScrollLeft(10);
        break;
    case SB_LINERIGHT:
        plan.ScrollRight(10);
        break;
    case SB_PAGELEFT:
        plan.ScrollLeft(w);
        break;
    case SB_PAGERIGHT:
        plan.ScrollRight(w);
        break;
    case SB_THUMBTRACK:
        plan.SetCenterX(position);
        break;
    default:
        break;
    }
    SyncBars(true, false);
    Repaint();
}

void CSiteView::OnVScroll(int code, int position) {
    const int32_t h = ClientRect().Height();
    switch (code) {
    case SB_LINEUP:
        plan.ScrollUp(10);
        break;
    case SB_LINEDOWN:
        plan.ScrollDown(10);
        break;
    case SB_PAGEUP:
        plan.ScrollUp(h);
        break;
    case SB_PAGEDOWN:
        plan.ScrollDown(h);
        break;
    case SB_THUMBTRACK:
        plan.SetCenterY(position);
        break;
    default:
        break;
    }
    SyncBars(false, true);
    Repaint();
}

void CSiteView::keyPressEvent(QKeyEvent* e) {
    // An arrow key is a line step of its scroll bar.
    switch (e->key()) {
    case Qt::Key_Left:
        OnHScroll(SB_LINELEFT, 0);
        break;
    case Qt::Key_Right:
        OnHScroll(SB_LINERIGHT, 0);
        break;
    case Qt::Key_Up:
        OnVScroll(SB_LINEUP, 0);
        break;
    case Qt::Key_Down:
        OnVScroll(SB_LINEDOWN, 0);
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

void CSiteView::wheelEvent(QWheelEvent* e) {
    // On a desktop the wheel scrolls the plan up and down, and with Shift (or a tilt of
    // the wheel) left and right: one line step a notch, as the arrow keys step it.
    QPoint turn = e->angleDelta();
    if ((e->modifiers() & Qt::ShiftModifier) && turn.x() == 0)
        turn = QPoint(turn.y(), 0);
    auto steps = [](int& rest, int delta) {
        constexpr int kNotch = 120; // one notch of a mouse wheel, in eighths of a degree
        if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0))
            rest = 0; // turning back starts afresh
        rest += delta;
        const int n = rest / kNotch;
        rest -= n * kNotch;
        return n;
    };
    // Turning the wheel away from you scrolls towards the top (or the left).
    for (int n = steps(wheelRest_.rx(), turn.x()); n != 0; n += n > 0 ? -1 : 1)
        OnHScroll(n > 0 ? SB_LINELEFT : SB_LINERIGHT, 0);
    for (int n = steps(wheelRest_.ry(), turn.y()); n != 0; n += n > 0 ? -1 : 1)
        OnVScroll(n > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    e->accept();
}

void CSiteView::OnTimer() {
    if (board_.scanActive.load() == 0)
        board_.RequestBoardTable();
}

bool CSiteView::event(QEvent* e) {
    if (e->type() == NotifyEvent::kType) {
        auto* n = static_cast<NotifyEvent*>(e);
        OnScanNotify(n->wParam, n->lParam);
        return true;
    }
    return QWidget::event(e);
}

void CSiteView::OnScanNotify(uint32_t wParam, uint32_t lParam) {
    // Only the end of a scan that the latest tap started is logged. The board also
    // announces an end when nothing was asked of it (a stray or repeated end-of-scan
    // packet), and the end of a scan that was running when the user tapped again
    // belongs to the earlier position; logging either would put readings into the
    // survey at a place where they were not taken. lParam is the number of the scan
    // that ended, counted in scan starts.
    const bool startedAfterTap = int32_t(lParam - scanStartsAtTap_) > 0;
    if (wParam == 1 && scanPending_ && startedAfterTap && logOpen && siteData) {
        scanPending_ = false;
        if (linkWatch_)
            linkWatch_->ScanFinished();
        siteData->LogScan(board_);
    }
    Repaint();
}

void CSiteView::OnTap(QPoint at, bool hold) {
    const int32_t sx = at.x(), sy = at.y();
    if (sx < tapArea.left || sx >= tapArea.right || sy < tapArea.top || sy >= tapArea.bottom)
        return;
    const Rect client = ClientRect();
    if (hold) {
        const PlanPoint p = plan.ScreenToPlan(sx, sy, client);
        _scandata found;
        if (!siteData || siteData->FindNearest(p.x, p.y, found) != 0) {
            Messages().Show("No survey point within range.", MsgButtons::Ok);
            return;
        }
        // The point's own readings; when the file cannot give them the user has been
        // told why, and the dialog still shows the position and offers the delete.
        std::vector<RsvChannelStats> channels;
        siteData->ReadChannels(found, channels);
        CInfo dialog(this);
        dialog.SetPoint(found);
        dialog.SetChannels(std::move(channels));
        if (runDialog(dialog) == CInfo::kDeleteConfirmed) {
            siteData->DeleteCurrent();
            // Without this the deleted marker would stay on screen until something
            // else repaints, looking as if the delete had not worked.
            Repaint();
        }
        return;
    }
    if (!logOpen || !siteData) {
        Messages().Show("Please open a log file.", MsgButtons::Ok);
        return;
    }
    plan.CenterOn(sx, sy, client);
    SyncBars(true, true);
    Repaint();
    siteData->SetPosition(plan.CenterX(), plan.CenterY());
    if (scanPositionHook)
        scanPositionHook(plan.CenterX(), plan.CenterY());
    if (!BoardAnswersTap())
        return;
    // Noted before the command goes out: every scan that starts from here on answers
    // this tap (or a later one).
    const uint32_t startsBefore = board_.scanStarts.load();
    if (board_.SendScanList() >= 0) {
        scanPending_ = true;
        scanStartsAtTap_ = startsBefore;
        if (linkWatch_)
            linkWatch_->ScanStarted();
    }
    Repaint();
}

void CSiteView::SetLinkWatch(CLinkWatch* watch) {
    if (linkWatch_)
        disconnect(linkWatch_, nullptr, this, nullptr);
    linkWatch_ = watch;
    if (!watch)
        return;
    // A scan the board will not finish leaves no point pending, whatever arrives later.
    connect(watch, &CLinkWatch::scanAbandoned, this, [this] {
        scanPending_ = false;
        Repaint();
    });
    connect(watch, &CLinkWatch::linkChanged, this, [this] { Repaint(); });
}

bool CSiteView::BoardAnswersTap() {
    if (!linkWatch_ || linkWatch_->Status().BoardAnswers())
        return true;
    // Without this the tap would queue a scan that no board hears, and nothing would
    // ever come of it.
    Messages().Show(linkWatch_->NoBoardMessage().toStdString(), MsgButtons::Ok);
    return false;
}

QImage CSiteView::Render() {
    const Rect c = ClientRect();
    return ComposeOffscreen(
        QSize(c.Width(), c.Height()), Fonts::System(),
        [this](QPainter& p, const Rect& client) { Paint(p, client.Width(), client.Height()); });
}

void CSiteView::Paint(QPainter& p, int width, int height) {
    const Rect client{0, 0, width, height};
    if (planLoaded) {
        layer_.Paint(p, *planPixels_, plan, client, logOpen ? siteData.get() : nullptr);
        DrawImageAnd(p, targetBitmap_, width / 2 - 16, height / 2 - 16);
    } else {
        p.fillRect(0, 0, width, height, palette::kBlack);
        DrawTextLine(p, Rect{0, 0, width, height}, "( SELECT A PROJECTION )", TextPlacement::Center,
                     palette::kWhite, palette::kBlack);
    }
    PaintReadings(p);
    PaintStatus(p);
}

std::optional<uint16_t> CSiteView::ProgressPercent() const {
    const CBoard& board = board_;
    if (!board.scanActive.load())
        return std::nullopt;
    const uint32_t expected =
        uint32_t(board.reportsPerChannel.load()) * board.scanChannelCount.load();
    // A scan that expects no reports has made no progress to show.
    if (expected == 0)
        return 0;
    return uint16_t(uint32_t(board.reportCount.load()) * 100 / expected);
}

std::vector<CSiteView::TextItem> CSiteView::ReadingsTexts() const {
    const CBoard& board = board_;
    std::vector<TextItem> items;
    if (board.scanActive.load()) {
        items.push_back({{10, 5, 60, 15}, "Freq."});
        items.push_back(
            {{60, 5, 120, 15}, Text(FormatC("= %.4f", board.currentChannel.load() * 0.05))});
        items.push_back({{10, 15, 60, 25}, "Rpts/Ch"});
        items.push_back(
            {{60, 15, 120, 25}, Text(FormatC("= %d", int(board.reportsPerChannel.load())))});
    }
    // Sixteenths of a dBm to whole dBm, truncated toward zero: -1000 is -62.
    items.push_back({{10, 25, 60, 35}, "Tot Pwr"});
    items.push_back(
        {{60, 25, 115, 35}, Text(FormatC("= %d dBm", board.lastTotalPower.load() / 16))});
    items.push_back({{120, 25, 170, 35}, "Range Pwr"});
    items.push_back(
        {{170, 25, 225, 35}, Text(FormatC("= %d dBm", board.lastRangePower.load() / 16))});
    if (logOpen && siteData) {
        items.push_back({{10, 35, 60, 45}, "Scans"});
        items.push_back({{60, 35, 120, 45}, Text(FormatC("= %d", int(siteData->GetCount())))});
    }
    items.push_back({{120, 35, 170, 45}, "ZOOM"});
    items.push_back({{170, 35, 225, 45}, Text(FormatC("= %d%%", int(plan.zoom) * 100))});
    return items;
}

std::vector<CSiteView::TextItem> CSiteView::StatusTexts() const {
    std::vector<TextItem> items;
    if (planLoaded) {
        items.push_back({{10, 220, 60, 230}, "Projection"});
        items.push_back(
            {{60, 220, 220, 230},
             "= " + QString::fromStdString(projection.FileName()) +
                 Text(FormatC(" (%llu bytes)", (unsigned long long)projection.FileLength()))});
    }
    if (logOpen && siteData) {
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
    draw.DrawBitmap(p, 139, 0, 0, 228, 50);
    if (auto pct = ProgressPercent())
        DrawPercentBar(p, palette::kBarBlue, palette::kWhite, Rect{125, 5, 215, 20}, *pct);
    for (const auto& item : ReadingsTexts())
        DrawTextLine(p, item.rect, item.text, TextPlacement::LeftTop, palette::kWhite,
                     palette::kTeal);
}

void CSiteView::PaintStatus(QPainter& p) {
    draw.DrawBitmap(p, 143, 0, 216, 228, 40);
    for (const auto& item : StatusTexts())
        DrawTextLine(p, item.rect, item.text, TextPlacement::LeftTop, palette::kWhite,
                     palette::kTeal);
}

} // namespace vc
