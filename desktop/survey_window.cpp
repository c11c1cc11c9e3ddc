// The desktop survey window: its parts, menus and toolbar, opening plans and surveys,
// the readings panel and the status bar.
#include "desktop/survey_window.h"
#include "desktop/site_floors.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "analysis/live_coverage.h"
#include "analysis/render.h"
#include "analysis/side_files.h"
#include "board/board.h"
#include "board/scanlist_dialog.h"
#include "desktop/survey_area_edit.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "platform/qt_platform.h"
#include "site/bitmap_reader.h"
#include "site/projection.h"
#include "survey/site_data.h"
#include "ui/commands.h"
#include "ui/resources.h"
#include "view/link_watch.h"
#include "view/open_progress.h"
#include "view/plan_layer.h"
#include "view/plan_open.h"
#include "view/scan_progress.h"

namespace vc {

namespace {

QString Text(const std::string& formatted) {
    return QString::fromStdString(formatted);
}

} // namespace

// planView_ has no parent yet; it is reparented when the layout below takes it.
DesktopSurveyWindow::DesktopSurveyWindow(CBoard& board, CSiteProjection& projection,
                                         QWidget* parent)
    : QMainWindow(parent), board_(board), projection_(projection), planView_(new DesktopPlanView),
      notify_(std::make_unique<QtNotifyTarget>(this)), capture_(board) {
    setWindowTitle(QStringLiteral("VellacornCollector"));
    // Kept in a member so that the way a dialog is run can be replaced; by default it is run
    // modally.
    runDialog = [](QDialog& d) { return d.exec(); };
    capture_.SetBoardCheck([this] { return BoardAnswersTap(); });
    // Returns nullopt when the user cancels. Accepted values range from 0.001 to 1e6 metres,
    // default 1, with three decimals; the pixel distance is shown to one decimal.
    askDistance = [this](double pixels) -> std::optional<double> {
        bool ok = false;
        const double metres = QInputDialog::getDouble(
            this, tr("Set Scale"),
            tr("The two points are %1 plan pixels apart. Their distance in metres:")
                .arg(pixels, 0, 'f', 1),
            1.0, 0.001, 1e6, 3, &ok);
        return ok ? std::optional<double>(metres) : std::nullopt;
    };

    auto* panel = new QWidget;
    auto* form = new QFormLayout;
    // The readings of the handheld's panel, one row each.
    for (const char* name : {"Channel", "Frequency", "Progress", "Reports/channel", "Total power",
                             "Range power", "Scans", "Zoom"}) {
        const QString label = tr(name);
        if (label == tr("Progress")) {
            progress_ = new QProgressBar;
            progress_->setRange(0, 100);
            form->addRow(label, progress_);
            continue;
        }
        auto* value = new QLabel;
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, value);
        readings_.emplace_back(label, value);
    }
    auto* column = new QVBoxLayout(panel);
    column->addLayout(form);
    column->addStretch(1);
    panel->setFixedWidth(230);

    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the plan view all the width the fixed 230-pixel panel does not take.
    row->addWidget(planView_, 1);
    row->addWidget(panel);
    setCentralWidget(central);

    linkLabel_ = new QLabel;
    surveyLabel_ = new QLabel;
    planLabel_ = new QLabel;
    // Permanent, so that the short notes of undo and redo do not hide them.
    statusBar()->addPermanentWidget(linkLabel_, 1);
    statusBar()->addPermanentWidget(surveyLabel_, 1);
    statusBar()->addPermanentWidget(planLabel_, 1);

    // Without loaded plan pixels the area editor sees no plan, and refuses to start.
    areaEdit_ = std::make_unique<DesktopAreaEditing>(
        planView_, statusBar(), [this] { return planPixels_ ? planPath_ : std::string(); });
    // The coverage question carries the survey area, so any change to the area means asking again.
    areaEdit_->onChanged = [this] { RefreshCoverage(); };
    CreateActions();
    // A tap goes, in order, to area drawing, then to scale picking, and only otherwise to
    // measuring.
    connect(planView_, &DesktopPlanView::tapped, this, [this](PlanPoint at) {
        if (areaEdit_->Drawing())
            areaEdit_->Tap(at);
        else if (scalePick_)
            PickScalePoint(at);
        else
            OnTap(at);
    });
    connect(planView_, &DesktopPlanView::held, this, &DesktopSurveyWindow::OnHold);
    connect(planView_, &DesktopPlanView::viewChanged, this, &DesktopSurveyWindow::UpdateReadings);

    // The poll starts only in OnInitialUpdate, once the window is registered with the board.
    poll_.setInterval(5000);
    connect(&poll_, &QTimer::timeout, this, [this] {
        // Not between a click and the start of its scan either: the poll would take the
        // scan command's place in the transmit slot.
        if (board_.scanActive.load() == 0 && !capture_.Pending())
            board_.RequestBoardTable();
    });
    resize(1280, 860);
    UpdateReadings();
    UpdateStatus();
}

// coverage_, whose callback captures this window, is released first.
DesktopSurveyWindow::~DesktopSurveyWindow() {
    coverage_.reset();
    // After this returns the I/O thread never posts to this window again.
    if (registered_)
        board_.SetViewWindow(nullptr);
}

// Builds the menus and toolbar from one table. Menus are created in the order their names first
// appear, keyed by the untranslated name, and entries flagged onToolBar also go on the Survey
// toolbar.
void DesktopSurveyWindow::CreateActions() {
    struct Entry {
        const char* menu;
        const char* text;
        int icon; // the handheld toolbar's bitmap, 0 for none
        QKeySequence keys;
        std::function<void()> run;
        bool onToolBar;
    };
    // +, - and Home belong to the plan view (it zooms about its own middle); the menu
    // only names them.
    const Entry entries[] = {
        {"&File", "Open &Plan...", ID_OPEN_PROJECTION, QKeySequence::Open,
         [this] { OnOpenProjection(); }, true},
        {"&File", "Open or &New Survey...", ID_OPEN_DATA, QKeySequence(Qt::CTRL | Qt::Key_D),
         [this] { OnOpenData(); }, true},
        {"&File", "&Snapshot...", ID_SNAPSHOT, QKeySequence(Qt::CTRL | Qt::Key_P),
         [this] {
             if (onSnapshot)
                 onSnapshot(planView_->Render());
         },
         true},
        {"&File", "&Quit", 0, QKeySequence::Quit, [this] { close(); }, false},
        {"&Survey", "&Scan List...", ID_SCAN_LIST, QKeySequence(Qt::CTRL | Qt::Key_L),
         [this] { OnScanList(); }, true},
        {"&Survey", "&Undo Last Point", 0, QKeySequence(Qt::CTRL | Qt::Key_Z),
         [this] { UndoLastPoint(); }, false},
        {"&Survey", "&Redo Last Point", 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
         [this] { RedoLastPoint(); }, false},
        {"&Tools", "Set &Scale...", 0, QKeySequence(), [this] { OnSetScale(); }, false},
        {"&Tools", "Draw Survey Area &Outline", 0, QKeySequence(),
         [this] { areaEdit_->Start(SurveyAreaEditor::Part::Outline); }, false},
        {"&Tools", "Add E&xcluded Zone", 0, QKeySequence(),
         [this] { areaEdit_->Start(SurveyAreaEditor::Part::Exclusion); }, false},
        {"&Tools", "&Clear Survey Area...", 0, QKeySequence(), [this] { areaEdit_->Clear(); },
         false},
        {"&View", "Zoom &In\t+", ID_ZOOM_IN, QKeySequence(), [this] { planView_->ZoomIn(); }, true},
        {"&View", "Zoom &Out\t-", ID_ZOOM_OUT, QKeySequence(), [this] { planView_->ZoomOut(); },
         true},
        {"&View", "Whole &Plan\tHome", 0, QKeySequence(), [this] { planView_->Fit(); }, false},
        {"&View", "&Coverage", 0, QKeySequence(Qt::CTRL | Qt::Key_G),
         [this] { SetCoverageShown(coverageAction_->isChecked()); }, true},
        {"&Help", "&About VellacornCollector", ID_APP_ABOUT, QKeySequence(),
         [this] {
             if (onAbout)
                 onAbout();
         },
         true},
    };
    auto* tools = addToolBar(tr("Survey"));
    tools->setMovable(false);
    tools->setIconSize(QSize(24, 24));
    std::map<QString, QMenu*> menus;
    for (const Entry& e : entries) {
        QMenu*& menu = menus[e.menu];
        if (!menu)
            menu = menuBar()->addMenu(tr(e.menu));
        QAction* action = menu->addAction(tr(e.text));
        if (e.icon)
            action->setIcon(QIcon(IconResourcePath(uint16_t(e.icon))));
        if (!e.keys.isEmpty())
            action->setShortcut(e.keys);
        connect(action, &QAction::triggered, this, e.run);
        if (e.onToolBar)
            tools->addAction(action);
        // Coverage is found by its text. Being checkable, its trigger reads the state after the
        // toggle; coverageAction_ is assigned here, before that lambda can run.
        if (QString(e.text) == "&Coverage") {
            action->setCheckable(true);
            action->setToolTip(tr("Coverage overlay (best channel, median; grey below %1 dBm)")
                                   .arg(analysis::kDefaultThresholdDbm));
            coverageAction_ = action;
        }
    }
    toolsMenu_ = menus["&Tools"];
    // Constructed last, so its Site menu goes in before Help, which is the last menu now.
    floors_ = new SiteFloors(*this);
}

// Registering the notify target is what makes the board post scan notices to this window;
// registered_ tells the destructor to undo it.
void DesktopSurveyWindow::OnInitialUpdate() {
    board_.SetViewWindow(notify_.get());
    registered_ = true;
    poll_.start();
    planView_->setFocus();
}

void DesktopSurveyWindow::SetLinkWatch(CLinkWatch* watch) {
    if (linkWatch_)
        disconnect(linkWatch_, nullptr, this, nullptr);
    linkWatch_ = watch;
    if (watch) {
        // A scan the board will not finish leaves no point pending.
        connect(watch, &CLinkWatch::scanAbandoned, this,
                [this] { CaptureDone(capture_.Abandon()); });
        connect(watch, &CLinkWatch::linkChanged, this, &DesktopSurveyWindow::UpdateStatus);
    }
    UpdateStatus();
}

// The board's notices arrive as NotifyEvent on this window's thread, and their two values are
// passed to OnScanNotify.
bool DesktopSurveyWindow::event(QEvent* e) {
    if (e->type() == NotifyEvent::kType) {
        auto* n = static_cast<NotifyEvent*>(e);
        OnScanNotify(n->wParam, n->lParam);
        return true;
    }
    return QMainWindow::event(e);
}

void DesktopSurveyWindow::OnScanList() {
    CScanList dialog(this);
    runDialog(dialog);
}

void DesktopSurveyWindow::OnOpenProjection() {
    if (auto path = AskProjectionPath())
        OpenProjectionFile(*path);
}

// Returns whether some plan is shown afterwards: a plan that fails leaves the earlier one, and
// true is returned if there is one. The reduced copies are built before anything is replaced, so a
// failure changes nothing. The wait cursor is restored on every return.
bool DesktopSurveyWindow::OpenProjectionFile(const std::string& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    // A plan that cannot be opened has been reported; the plan shown so far stays.
    std::unique_ptr<CBitmapFile> bitmap = OpenPlanBitmap(this, projection_, path);
    if (!bitmap)
        return planPixels_ != nullptr;
    auto pixels = std::make_unique<FilePixels>(std::move(bitmap));
    PlanPyramid pyramid;
    {
        // The reduced copies need one read of the whole bitmap: seconds for a large scan.
        OpenProgress progress(this);
        if (!pyramid.Build(*pixels,
                           [&](uint64_t done, uint64_t total) { progress.Update(done, total); })) {
            Messages().Show("Cannot Load Bitmap", MsgButtons::Ok);
            return planPixels_ != nullptr;
        }
    }
    // The view holds raw pointers to planPixels_ and pyramid_, so it lets go of them before they
    // are replaced.
    planView_->SetPlan(nullptr, nullptr);
    planPixels_ = std::move(pixels);
    pyramid_ = std::move(pyramid);
    planPath_ = projection_.Path();
    planSha256_ = projection_.FileSha256();
    planView_->SetPlan(planPixels_.get(), &pyramid_);
    NoteSurveyPlan();
    UpdateStatus();
    // Answers numbered up to the last one asked were about the old plan; CoverageArrived drops
    // everything below coverageFrom_. With 7 asked, coverageFrom_ becomes 8 and a late answer 7 is
    // ignored.
    coverageFrom_ = coverageAsked_ + 1;
    RefreshCoverage();
    return true;
}

// A file that fails to open leaves no survey at all, since the old one is already gone; the result
// says whether a survey is open.
bool DesktopSurveyWindow::OpenDataFile(const std::string& path, int mode) {
    const uint64_t before = siteData_ ? siteData_->Id() : 0;
    planView_->SetData(nullptr);
    siteData_.reset(); // the old log goes first: it may be the same file
    auto data = std::make_unique<CSiteData>(path, mode);
    if (!data->IsFailed())
        siteData_ = std::move(data);
    SurveyMayHaveChanged(before);
    return siteData_ != nullptr;
}

void DesktopSurveyWindow::OnOpenData() {
    // A cancelled dialog keeps the current log; a new one replaces it.
    const uint64_t before = siteData_ ? siteData_->Id() : 0;
    planView_->SetData(nullptr);
    OpenOrCreateDataFile(siteData_);
    SurveyMayHaveChanged(before);
}

// An id of 0 stands for no survey. When the survey changes, the undo history of the old log is
// dropped, the plan is recorded for the new one, and coverage starts over.
void DesktopSurveyWindow::SurveyMayHaveChanged(uint64_t idBefore) {
    planView_->SetData(siteData_.get());
    // By id, not by address: the new log may well be allocated where the old one was.
    if ((siteData_ ? siteData_->Id() : 0) != idBefore) {
        // A scan started for the old log is not logged into the new one.
        CaptureDone(capture_.SurveyChanged(siteData_.get()));
        undone_.clear();
        NoteSurveyPlan();
        coverageFrom_ = coverageAsked_ + 1;
        RefreshCoverage();
    }
    UpdateStatus();
    UpdateReadings();
}

void DesktopSurveyWindow::NoteSurveyPlan() {
    // A side file that cannot be written leaves the survey without its plan named,
    // nothing worse: the survey goes on. The board is named once it has answered; one
    // that answers only after the survey was opened is named at the first point logged.
    if (!siteData_ || !planPixels_)
        return;
    const analysis::BoardIdentity board{board_.AnsweredFirmwareVersion(),
                                        board_.AnsweredSerialNumber()};
    // The board counts as named when either its firmware or its serial answer is non-empty.
    boardNoted_ = !board.firmware.empty() || !board.serial.empty();
    analysis::RecordSurveyPlan(siteData_->GetPath(), planPath_, planSha256_, board);
}

void DesktopSurveyWindow::OnSetScale() {
    if (!planPixels_) {
        Messages().Show("Open a site plan first: the scale belongs to a plan.", MsgButtons::Ok);
        return;
    }
    // An engaged but empty list sends the next taps to PickScalePoint.
    scalePick_.emplace();
    planView_->SetGuide({});
    statusBar()->showMessage(
        tr("Set Scale: click the first of two points a known distance apart (Esc cancels)."));
}

void DesktopSurveyWindow::PickScalePoint(PlanPoint at) {
    scalePick_->push_back(at);
    planView_->SetGuide(*scalePick_);
    if (scalePick_->size() < 2) {
        statusBar()->showMessage(tr("Set Scale: now click the second point (Esc cancels)."));
        return;
    }
    const PlanPoint a = (*scalePick_)[0], b = (*scalePick_)[1];
    // For example, points (0, 0) and (300, 400) are 500 plan pixels apart; if the user answers 10
    // m, that distance is passed on with both points.
    const double pixels = std::hypot(double(b.x - a.x), double(b.y - a.y));
    const std::optional<double> metres = askDistance(pixels);
    // The pick ends whether the user answered or cancelled, and the guide crosses are removed.
    EndScalePick();
    if (!metres)
        return;
    analysis::PlanScale scale;
    if (const std::string problem =
            analysis::PlanScaleFromPoints(a.x, a.y, b.x, b.y, *metres, scale);
        !problem.empty()) {
        Messages().Show("The scale was not set: " + problem + ".", MsgButtons::Ok);
        return;
    }
    if (const std::string problem = analysis::WritePlanScale(planPath_, scale); !problem.empty()) {
        Messages().Show(problem + " The scale was not set.", MsgButtons::Ok);
        return;
    }
    // The plan label reads the scale from its side file, so it shows the new scale.
    UpdateStatus();
    RefreshCoverage(); // the radius is 5 m, in pixels of the new scale
    statusBar()->showMessage(
        tr("Scale written to %1.").arg(QString::fromStdString(analysis::PlanScalePath(planPath_))),
        6000);
}

void DesktopSurveyWindow::EndScalePick() {
    scalePick_.reset();
    planView_->SetGuide({});
    statusBar()->clearMessage();
}

void DesktopSurveyWindow::keyPressEvent(QKeyEvent* e) {
    // Esc is taken only while picking scale points; otherwise the key goes to the base class.
    if (e->key() == Qt::Key_Escape && scalePick_) {
        EndScalePick();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

std::vector<std::pair<QString, QString>> DesktopSurveyWindow::Readings() const {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& [label, value] : readings_)
        out.emplace_back(label, value->text());
    return out;
}

// Frequency is the channel code times 0.05 MHz: code 18000 shows 900.0000 MHz. Power -1000
// sixteenths shows -62 dBm. Zoom is rounded to whole percent, so a scale of 0.125 shows 13%. The
// progress mark is drawn on the plan only while a point is pending.
void DesktopSurveyWindow::UpdateReadings() {
    const CBoard& b = board_;
    const bool scanning = b.scanActive.load() != 0;
    const int32_t code = b.currentChannel.load();
    const auto progress = ScanProgress(b);
    // Sixteenths of a dBm to whole dBm, truncated toward zero, as the handheld shows them.
    const QString values[] = {
        scanning && code > 0 ? QString::number(CBoard::ChannelFromCode(uint32_t(code))) : "",
        scanning ? Text(FormatC("%.4f MHz", code * 0.05)) : "",
        scanning ? QString::number(b.reportsPerChannel.load()) : "",
        Text(FormatC("%d dBm", b.lastTotalPower.load() / 16)),
        Text(FormatC("%d dBm", b.lastRangePower.load() / 16)),
        siteData_ ? QString::number(siteData_->GetCount()) : "",
        Text(FormatC("%d%%", int(std::lround(planView_->Geometry().Scale() * 100)))),
    };
    // Bounded by both sizes, so a readings list longer or shorter than the values array cannot
    // overrun either one.
    for (size_t i = 0; i < readings_.size() && i < std::size(values); ++i)
        readings_[i].second->setText(values[i]);
    progress_->setValue(progress ? int(*progress) : 0);
    progress_->setEnabled(progress.has_value());
    planView_->SetScan(pending_, pending_ ? progress : std::nullopt);
}

std::vector<QString> DesktopSurveyWindow::StatusTexts() const {
    return {linkLabel_->text(), surveyLabel_->text(), planLabel_->text()};
}

void DesktopSurveyWindow::UpdateStatus() {
    linkLabel_->setText(linkWatch_ ? linkWatch_->StateText() : tr("No board link"));
    if (siteData_) {
        int32_t live = 0;
        _scandata rec;
        // Reads every record to count the points not deleted, so the label shows only live points.
        for (int32_t i = 0; i < siteData_->GetCount(); ++i) {
            siteData_->GetScan(i, rec);
            live += rec.deleted ? 0 : 1;
        }
        surveyLabel_->setText(tr("Survey %1: %2 points")
                                  .arg(QString::fromStdString(siteData_->GetFileName()))
                                  .arg(live));
    } else {
        surveyLabel_->setText(tr("No survey file"));
    }
    if (planPixels_) {
        std::optional<analysis::PlanScale> scale;
        // The scale is read from its side file on each update and shown with %g; without one the
        // label says no scale.
        analysis::ReadPlanScale(planPath_, scale);
        const QString name = QFileInfo(QString::fromStdString(planPath_)).fileName();
        planLabel_->setText(
            tr("Plan %1: %2 x %3 px, %4")
                .arg(name)
                .arg(planPixels_->Width())
                .arg(planPixels_->Height())
                .arg(scale ? Text(FormatC("%g m/px", scale->metresPerPixel)) : tr("no scale")));
    } else {
        planLabel_->setText(tr("No plan"));
    }
}

} // namespace vc

namespace vc {

void DesktopSurveyWindow::SetCoverageShown(bool shown) {
    coverageShown_ = shown;
    // Keeps the menu check in step when the state is set from code rather than from the action.
    if (coverageAction_)
        coverageAction_->setChecked(shown);
    if (!shown) {
        planView_->SetOverlay(QImage());
        return;
    }
    RefreshCoverage();
}

// True when coverage is hidden, or when the newest answer asked for has been shown.
bool DesktopSurveyWindow::CoverageCurrent() const {
    return !coverageShown_ || coverageShownGen_ == coverageAsked_;
}

void DesktopSurveyWindow::RefreshCoverage() {
    if (!coverageShown_)
        return;
    // With no survey or no plan the overlay is cleared and counts as current, because nothing is
    // pending.
    if (!siteData_ || !planPixels_) {
        planView_->SetOverlay(QImage());
        coverageShownGen_ = coverageAsked_;
        return;
    }
    if (!coverage_) {
        // The worker draws the overlay too; only the finished picture crosses to this
        // window's thread, where the newest one asked for is shown.
        coverage_ =
            std::make_unique<analysis::LiveCoverage>([this](analysis::LiveCoverage::Answer&& a) {
                // Limits the overlay's longer side to kMaxPlanPictureSide: a plan whose longer
                // side is twice that is drawn at zoom 0.5, and a smaller plan at zoom 1. The 1 in
                // the max avoids dividing by zero.
                const double zoom = std::min(1.0, double(analysis::kMaxPlanPictureSide) /
                                                      std::max({a.planWidth, a.planHeight, 1}));
                QImage overlay = analysis::RenderOverlay(a.grid, a.planWidth, a.planHeight,
                                                         analysis::kDefaultThresholdDbm, zoom);
                // Queued, so CoverageArrived runs on this window's thread with its own copy of the
                // picture and the error text.
                QMetaObject::invokeMethod(
                    this,
                    [this, generation = a.generation, overlay = std::move(overlay),
                     error = QString::fromStdString(a.error)] {
                        CoverageArrived(generation, overlay, error);
                    },
                    Qt::QueuedConnection);
            });
    }
    std::optional<analysis::PlanScale> scale;
    analysis::ReadPlanScale(planPath_, scale);
    const int32_t w = planPixels_->Width(), h = planPixels_->Height();
    analysis::LiveCoverage::Question q;
    q.survey = siteData_->GetPath();
    q.planWidth = w;
    q.planHeight = h;
    // A metres-per-pixel value of 0 is passed when the plan has no scale.
    q.settings = analysis::DefaultCoverageSettings(w, h, scale ? scale->metresPerPixel : 0);
    if (const analysis::SurveyArea& area = areaEdit_->Editor().Area(); !area.Empty())
        q.area = area;
    // Only the newest generation asked for is remembered; earlier answers can still arrive and are
    // sorted out in CoverageArrived.
    coverageAsked_ = coverage_->Ask(std::move(q));
}

void DesktopSurveyWindow::CoverageArrived(uint64_t generation, const QImage& overlay,
                                          const QString& error) {
    // An answer about another plan or survey than the one shown, or one overtaken by a
    // newer answer, is not shown.
    if (!coverageShown_ || generation < coverageFrom_ || generation <= coverageShownGen_)
        return;
    coverageShownGen_ = generation;
    planView_->SetOverlay(overlay);
    if (!error.isEmpty())
        statusBar()->showMessage(tr("Coverage: %1").arg(error), 6000);
}

} // namespace vc
