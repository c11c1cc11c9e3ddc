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
#include "link/com.h"
#include "res/resources.h"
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

void CMainFrame::StartLink() {
    if (startupStage_ != 0 || shutDown_)
        return;
    // Packets go to the board state, the board's commands to the link.
    TheCom().SetPortOverride(options_.port);
    TheCom().SetPacketHandler([](uint8_t type, const uint8_t* payload, uint32_t length) {
        TheBoard().HandlePacket(type, payload, length);
    });
    TheBoard().SetFrameSink(&TheCom());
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
        // Failures are told to the user by OpenPort; start-up goes on without a port.
        TheCom().OpenPort();
        startView_->SetStatusText(tr("Waiting for the board..."));
        startupStage_ = 2;
        startupTimer_.start(options_.startPauseMs);
        break;
    case 2:
        // Command 1 only once the thread runs, so that it is written straight away.
        TheCom().StartIoThread();
        TheBoard().RequestFirmwareVersion();
        startupStage_ = 3;
        startupTimer_.start(options_.startPauseMs);
        break;
    case 3:
        startupStage_ = 4;
        startupDone_ = true;
        unsetCursor();
        startView_->SetStatusText(QString());
        OpenStartFiles();
        emit startupFinished();
        break;
    default:
        break;
    }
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
        siteView_ = new CSiteView(stack_);
        siteView_->scanPositionHook = options_.scanPositionHook;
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

void CMainFrame::OnAbout() {
    // Window-modal without blocking the caller: the board keeps being served meanwhile.
    auto* about = new CAboutDlg(this, QString::fromStdString(TheCom().PortName()));
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void CMainFrame::Shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    startupTimer_.stop();
    // The I/O thread must never post to a view that is going away.
    TheBoard().SetViewWindow(nullptr);
    // Stop joins the I/O thread before the port closes; no fixed wait is needed.
    TheCom().Stop();
    TheBoard().SetFrameSink(nullptr);
    if (options_.onShutdown)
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
