/*
 * The main window: it builds a fixed command bar, shows the start view and a site view created on
 * first use in one stacked area, and drives the board start-up. The constructor wires
 * CBoardStartup's step lines to the start view and its end to StartupOver. StartupOver shows the
 * link state and opens the files named in the options. Toolbar actions all arrive at OnCommand: it
 * handles snapshot and about itself and passes the rest to the site view only while that view is
 * showing. Shutdown runs both from closeEvent and from the destructor.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLayout>
#include <QStackedWidget>
#include <QToolBar>

#include "app/about_dlg.h"
#include "app/snapshot.h"
#include "app/start_view.h"
#include "board/board.h"
#include "site/projection.h"
#include "site/site_plan.h"
#include "ui/resources.h"
#include "view/link_watch.h"
#include "view/site_view.h"

namespace vc {

namespace {

// One command bar button; an id of 0 marks a separator, whose tip is null.
struct ToolbarEntry {
    int id;
    const char* tip;
};
// The command bar's buttons in the handheld's order; 0 is the separator.
constexpr ToolbarEntry kToolbar[] = {
    {ID_OPEN_PROJECTION, "Open projection (site plan)"},
    {ID_OPEN_DATA, "Open or create survey data"},
    {ID_SCAN_LIST, "Scan list"},
    {ID_ZOOM_IN, "Zoom in"},
    {ID_ZOOM_OUT, "Zoom out"},
    {ID_SNAPSHOT, "Save a snapshot of the screen"},
    {0, nullptr},
    {ID_APP_ABOUT, "About VellacornCollector"},
};

} // namespace

namespace {

// Picks out the four frame options the board start-up needs.
LinkOptions LinkOf(const FrameOptions& o) {
    return LinkOptions{o.port, o.startPauseMs, o.settingsFile, o.onShutdown};
}

} // namespace

// The header declares options_ before startup_, so options_ already holds the moved-in options
// when LinkOf reads it; passing the parameter here would read a moved-from object.
CMainFrame::CMainFrame(FrameOptions options)
    : options_(std::move(options)), startup_(LinkOf(options_)) {
    // The document's own title; the application keeps its name for settings and boxes.
    setWindowTitle(QStringLiteral("Vellacorn Zeredizez"));
    // An empty path falls back to the per-user default, which also creates its folder.
    counterPath_ = options_.snapshotCounterPath.empty() ? DefaultSnapshotCounterPath()
                                                        : options_.snapshotCounterPath;
    CreateToolBar();

    // The views get exactly the handheld's screen below its command bar; the window
    // fits itself around that and cannot be resized.
    stack_ = new QStackedWidget(this);
    stack_->setFixedSize(kViewWidth, kViewHeight);
    startView_ = new CVellacornCollectorView(stack_);
    startView_->onTap = [this] { SwitchView(ViewKind::Site); };
    stack_->addWidget(startView_);
    setCentralWidget(stack_);
    // With SetFixedSize the window takes its size from the fixed stack and the command bar, so the
    // user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Step lines reach the start view directly; once start-up is done, ShowLinkState replaces
    // them.
    connect(&startup_, &CBoardStartup::stepChanged, startView_,
            &CVellacornCollectorView::SetStatusText);
    connect(&startup_, &CBoardStartup::finished, this, &CMainFrame::StartupOver);
}

CMainFrame::~CMainFrame() {
    // Takes the link down even when the window was never closed through closeEvent.
    Shutdown();
}

void CMainFrame::CreateToolBar() {
    toolBar_ = new QToolBar(tr("Commands"), this);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Each action keeps its id both as data and as its key in actions_, which CommandAction looks
    // up. Triggering it calls OnCommand with that id.
    for (const ToolbarEntry& entry : kToolbar) {
        if (entry.id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action =
            toolBar_->addAction(QIcon(IconResourcePath(uint16_t(entry.id))), tr(entry.tip));
        action->setToolTip(tr(entry.tip));
        action->setData(entry.id);
        const int id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        actions_[id] = action;
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
}

QAction* CMainFrame::CommandAction(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// The early return keeps a second call from connecting linkChanged twice. The watch exists only
// after Start(), so the connect must follow it. A site view created before the link gets the watch
// here, and one created later gets it in SwitchView.
void CMainFrame::StartLink() {
    if (startup_.Started())
        return;
    // Cleared again in StartupOver.
    setCursor(Qt::WaitCursor);
    startup_.Start();
    connect(startup_.Watch(), &CLinkWatch::linkChanged, this, &CMainFrame::ShowLinkState);
    if (siteView_)
        siteView_->SetLinkWatch(startup_.Watch());
}

void CMainFrame::StartupOver() {
    unsetCursor();
    ShowLinkState();
    // Runs after the status line shows the link state. It may switch to the site view, and
    // startupFinished follows only after that.
    OpenStartFiles();
    emit startupFinished();
}

void CMainFrame::ShowLinkState() {
    // The start-up's own lines stay until it is over.
    if (startup_.Done() && startup_.Watch())
        startView_->SetStatusText(startup_.Watch()->StateText());
}

void CMainFrame::OpenStartFiles() {
    // With neither file named, the start view stays on screen.
    if (options_.projection.empty() && options_.data.empty())
        return;
    SwitchView(ViewKind::Site);
    if (!options_.projection.empty())
        siteView_->OpenProjectionFile(options_.projection);
    if (!options_.data.empty()) {
        const bool exists = QFileInfo::exists(QString::fromStdString(options_.data));
        // A data path that does not exist yet is created rather than opened.
        siteView_->OpenDataFile(options_.data,
                                exists ? CSiteData::kOpenExisting : CSiteData::kCreate);
    }
}

QWidget* CMainFrame::SwitchView(ViewKind kind) {
    if (kind == ViewKind::Start) {
        stack_->setCurrentWidget(startView_);
        return startView_;
    }
    if (!siteView_) {
        // The watch passed below is null if StartLink has not run; StartLink hands it over later.
        siteView_ = new CSiteView(TheBoard(), plan, projection, stack_);
        siteView_->scanPositionHook = options_.scanPositionHook;
        siteView_->SetLinkWatch(startup_.Watch());
        // While a plan opens, the commands that open files wait for it.
        connect(siteView_, &CSiteView::openingChanged, this, [this](bool opening) {
            for (int id : {int(ID_OPEN_PROJECTION), int(ID_OPEN_DATA)})
                if (QAction* action = CommandAction(id))
                    action->setEnabled(!opening);
        });
        stack_->addWidget(siteView_);
        stack_->setCurrentWidget(siteView_);
        // Runs only once, after the new view has become the current widget.
        siteView_->OnInitialUpdate();
    } else if (stack_->currentWidget() != siteView_) {
        stack_->setCurrentWidget(siteView_);
    }
    // Focus moves to the site view on every switch, not only the first.
    siteView_->setFocus();
    return siteView_;
}

QWidget* CMainFrame::ActiveView() const {
    return stack_->currentWidget();
}

bool CMainFrame::OnCommand(int id) {
    switch (id) {
    case ID_SNAPSHOT:
        OnSnapshot();
        return true;
    case ID_APP_ABOUT:
        OnAbout();
        return true;
    default:
        // The plan and data commands belong to the site view; the start view has none.
        if (siteView_ && ActiveView() == siteView_)
            return siteView_->OnCommand(id);
        return false;
    }
}

void CMainFrame::OnSnapshot() {
    // ActiveView is never null here, because the start view is added to the stack in the
    // constructor.
    TakeSnapshot(*ActiveView(), counterPath_);
}

void CMainFrame::OnAbout() {
    ShowAbout(this, startup_.Watch());
}

bool CMainFrame::event(QEvent* e) {
    // The custom repaint event repaints only the visible view and is consumed.
    if (e->type() == kRepaintEvent) {
        ActiveView()->update();
        return true;
    }
    return QMainWindow::event(e);
}

void CMainFrame::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Minimising ends the program, as on the handheld.
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, &QWidget::close);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    Shutdown();
    e->accept();
}

} // namespace vc
