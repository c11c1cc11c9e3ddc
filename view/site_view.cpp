// The site view's window: its parts and their layout, the toolbar's commands, the board
// poll and the board's notifications.
#include "view/site_view.h"

#include <QDialog>
#include <QScrollBar>
#include <algorithm>

#include "board/board.h"
#include "board/scanlist_dialog.h"
#include "platform/qt_platform.h"
#include "site/projection.h"
#include "view/site_client.h"

namespace vc {

CSiteView::CSiteView(CBoard& board, QWidget* parent)
    : QWidget(parent), board_(board), capture_(board), client_(new SiteClient(*this)),
      hbar_(new QScrollBar(Qt::Horizontal, this)), vbar_(new QScrollBar(Qt::Vertical, this)),
      notify_(std::make_unique<QtNotifyTarget>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    targetBitmap_ = LoadBitmap(132).convertToFormat(QImage::Format_RGB32);
    runDialog = [](QDialog& d) { return d.exec(); };
    capture_.SetBoardCheck([this] { return BoardAnswersTap(); });

    ConnectScrollBars();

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

void CSiteView::OnScanList() {
    CScanList dialog(this);
    runDialog(dialog);
}

void CSiteView::OnTimer() {
    // Also not between a tap and the start of its scan: the poll's command would take
    // the scan command's place in the transmit slot, or reach the board behind it.
    if (board_.scanActive.load() == 0 && !capture_.Pending())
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

void CSiteView::SetLinkWatch(CLinkWatch* watch) {
    if (linkWatch_)
        disconnect(linkWatch_, nullptr, this, nullptr);
    linkWatch_ = watch;
    if (!watch)
        return;
    // A scan the board will not finish leaves no point pending, whatever arrives later.
    connect(watch, &CLinkWatch::scanAbandoned, this, [this] {
        capture_.Abandon();
        Repaint();
    });
    connect(watch, &CLinkWatch::linkChanged, this, [this] { Repaint(); });
}

} // namespace vc
