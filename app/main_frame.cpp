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
#include "link/board_link.h"
#include "link/com.h"
#include "site/projection.h"
#include "site/site_plan.h"
#include "ui/resources.h"
#include "view/site_view.h"

namespace vc {

namespace {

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

CMainFrame::CMainFrame(FrameOptions options) : options_(std::move(options)) {
    // The document's own title; the application keeps its name for settings and boxes.
    setWindowTitle(QStringLiteral("Vellacorn Zeredizez"));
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
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    startupTimer_.setSingleShot(true);
    connect(&startupTimer_, &QTimer::timeout, this, &CMainFrame::StartupStep);
}

CMainFrame::~CMainFrame() {
    Shutdown();
}

void CMainFrame::CreateToolBar() {
    toolBar_ = new QToolBar(tr("Commands"), this);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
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

std::string CMainFrame::PortHint() const {
    std::string hint = "Name the board's port with --port PATH, or with Port=PATH in section "
                       "[Link] of the settings file";
    if (!options_.settingsFile.empty())
        hint += " " + options_.settingsFile;
    return hint + ".";
}

void CMainFrame::StartLink() {
    if (startupStage_ != 0 || shutDown_)
        return;
    // Packets go to the board state, the board's commands to the link.
    link_ = std::make_unique<CBoardLink>(TheCom(), TheBoard());
    link_->AtStop(options_.onShutdown);
    TheCom().SetPortHint(PortHint());
    // A board that comes back gets the same settle time as at start-up.
    CCom::ReconnectTiming timing;
    timing.settle = std::chrono::milliseconds(options_.startPauseMs);
    TheCom().SetReconnectTiming(timing);
    watch_ = new CLinkWatch(TheCom(), TheBoard(), this);
    connect(watch_, &CLinkWatch::linkChanged, this, &CMainFrame::ShowLinkState);
    if (siteView_)
        siteView_->SetLinkWatch(watch_);
    setCursor(Qt::WaitCursor);
    startView_->SetStatusText(tr("Opening the connection to the board..."));
    startupStage_ = 1;
    // Open the port from the event loop, so the window is up before a possible message.
    startupTimer_.start(0);
}

// The start-up exchange as a chain of timer steps, so the window stays responsive during
// the two pauses instead of freezing for four seconds.
void CMainFrame::StartupStep() {
    if (shutDown_)
        return;
    switch (startupStage_) {
    case 1:
        // Failures are told to the user by Open; start-up goes on without a port.
        link_->Open(options_.port);
        startView_->SetStatusText(tr("Waiting for the board..."));
        startupStage_ = 2;
        startupTimer_.start(options_.startPauseMs);
        break;
    case 2:
        link_->Start();
        startupStage_ = 3;
        startupTimer_.start(options_.startPauseMs);
        break;
    case 3: {
        startupStage_ = 4;
        startupDone_ = true;
        unsetCursor();
        ShowLinkState();
        // The port opened but nothing answered the firmware request: most likely the
        // search settled on a port without the board (the first serial port opens on
        // most PCs). Say so now, not at the first tap.
        const LinkStatus link = TheCom().Status();
        if (link.state == LinkState::kOpen && !link.answered)
            Messages().Show("No board answered on " + PortDisplayName(link.port) + ".\n" +
                                PortHint(),
                            MsgButtons::Ok);
        OpenStartFiles();
        emit startupFinished();
        break;
    }
    default:
        break;
    }
}

void CMainFrame::ShowLinkState() {
    // The start-up's own lines stay until it is over.
    if (startupDone_ && watch_)
        startView_->SetStatusText(watch_->StateText());
}

void CMainFrame::OpenStartFiles() {
    if (options_.projection.empty() && options_.data.empty())
        return;
    SwitchView(ViewKind::Site);
    if (!options_.projection.empty())
        siteView_->OpenProjectionFile(options_.projection);
    if (!options_.data.empty()) {
        const bool exists = QFileInfo::exists(QString::fromStdString(options_.data));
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
        siteView_ = new CSiteView(TheBoard(), plan, projection, stack_);
        siteView_->scanPositionHook = options_.scanPositionHook;
        siteView_->SetLinkWatch(watch_);
        // While a plan opens, the commands that open files wait for it.
        connect(siteView_, &CSiteView::openingChanged, this, [this](bool opening) {
            for (int id : {int(ID_OPEN_PROJECTION), int(ID_OPEN_DATA)})
                if (QAction* action = CommandAction(id))
                    action->setEnabled(!opening);
        });
        stack_->addWidget(siteView_);
        stack_->setCurrentWidget(siteView_);
        siteView_->OnInitialUpdate();
    } else if (stack_->currentWidget() != siteView_) {
        stack_->setCurrentWidget(siteView_);
    }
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
    TakeSnapshot(*ActiveView(), counterPath_);
}

void CMainFrame::SnapshotPicture(const QImage& picture) {
    TakeSnapshot(picture, counterPath_);
}

void CMainFrame::OnAbout(QWidget* over) {
    // Window-modal without blocking the caller: the board keeps being served meanwhile.
    QString port, state;
    if (watch_) {
        port = QString::fromStdString(PortDisplayName(TheCom().PortName()));
        state = watch_->StateText();
        if (const int error = TheCom().Status().error)
            state +=
                QStringLiteral(" (%1)").arg(QString::fromStdString(Describe(Error::System(error))));
    }
    auto* about = new CAboutDlg(over ? over : this, port, state);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void CMainFrame::Shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    startupTimer_.stop();
    if (watch_)
        watch_->Stop();
    if (link_)
        link_->Stop(); // ends with the options' onShutdown
    else if (options_.onShutdown)
        options_.onShutdown();
}

bool CMainFrame::event(QEvent* e) {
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
