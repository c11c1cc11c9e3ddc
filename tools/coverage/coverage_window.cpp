/*
 * Shows a survey's coverage map in a Qt window. The scene is in plan pixels: the plan picture, a
 * white fade, the coverage overlay, the survey area item and the point markers are stacked by Z
 * value (0, 0.5, 1, 1.5, 2). RunWindow loads the Job and builds a CoverageWindow on it. Changing
 * the channel or statistic calls Recompute, which rebuilds the grid, the accuracy line and the
 * markers and then calls Repaint. Moving the threshold calls only Repaint, which redraws the
 * overlay and the figures from the kept grid. Follow, driven by a file watcher and a 2-second
 * poll, re-reads the survey and recomputes when it changed. An event filter feeds mouse and key
 * events to the SurveyAreaEditor while a polygon is being drawn, and its outcomes go through
 * Handle.
 */
#include "tools/coverage/coverage_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFileSystemWatcher>
#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "analysis/cross_validation.h"
#include "analysis/number_format.h"
#include "board/board.h"
#include "platform/exit_status.h"
#include "platform/file_io.h"
#include "ui/survey_area_editor.h"

namespace vc::coverage {

using namespace vc::analysis;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Wheel zooms around the mouse; the left button drags the plan.
class PlanView : public QGraphicsView {
public:
    // ScrollHandDrag makes a left-button drag pan the plan, and AnchorUnderMouse keeps the point
    // under the cursor still while the wheel scales. The plan scale is kept only for the scale
    // bar.
    PlanView(QGraphicsScene* scene, const std::optional<PlanScale>& scale)
        : QGraphicsView(scene), scale_(scale) {
        setDragMode(QGraphicsView::ScrollHandDrag);
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setRenderHint(QPainter::Antialiasing);
        setBackgroundBrush(QColor(0xd0, 0xd4, 0xda));
    }
    void Fit() { fitInView(sceneRect(), Qt::KeepAspectRatio); }
    // How good the map is, written under the map as on the map pictures.
    void SetAccuracy(const std::string& line) {
        accuracy_ = QString::fromStdString(line);
        viewport()->update();
    }

protected:
    void wheelEvent(QWheelEvent* e) override {
        // One wheel notch is 120 units, so the factor is 1.0015^120 ≈ 1.197, about 20% closer;
        // -120 gives about 0.835.
        const double factor = std::pow(1.0015, e->angleDelta().y());
        const double now = transform().m11();
        // m11 is the current zoom, which is uniform because scale() always gets the same factor
        // twice. A step is refused only when the zoom is already past a limit, so one step from
        // inside can end slightly beyond it (39 × 1.197 ≈ 46.7).
        if ((now < 0.02 && factor < 1) || (now > 40 && factor > 1))
            return;
        scale(factor, factor);
        // The foreground scale bar depends on the zoom, so the viewport is redrawn.
        viewport()->update();
    }
    // The scale bar and the map's accuracy stay at the bottom left of the window whatever
    // the zoom.
    void drawForeground(QPainter* p, const QRectF&) override {
        p->save();
        // Resetting the transform makes everything below draw in viewport pixels, which keeps it
        // fixed at the bottom left. Restore hands the painter back unchanged.
        p->resetTransform();
        const QRect r = viewport()->rect();
        if (!accuracy_.isEmpty()) {
            // The accuracy line sits in a 22-pixel strip 64 pixels above the bottom, over the
            // scale bar's box, which starts 40 pixels up. Its white backing is only as wide as the
            // measured text plus 6 pixels on each side.
            const QRectF line(6, r.height() - 64, r.width() - 12, 22);
            const QRectF text = p->boundingRect(line.adjusted(6, 0, 0, 0),
                                                Qt::AlignLeft | Qt::AlignVCenter, accuracy_);
            p->fillRect(QRectF(line.left(), line.top(), text.width() + 12, line.height()),
                        QColor(255, 255, 255, 200));
            p->setPen(Qt::black);
            p->drawText(line.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, accuracy_);
        }
        p->fillRect(QRectF(6, r.height() - 40, 260, 34), QColor(255, 255, 255, 200));
        // The bar is given the current screen pixels per plan pixel, so its length follows the
        // zoom.
        DrawScaleBar(*p, QPointF(12, r.height() - 34), transform().m11(), scale_, 120);
        p->restore();
    }

private:
    std::optional<PlanScale> scale_;
    QString accuracy_;
};

// A survey point; tells the window when the mouse is over it.
class PointItem : public QGraphicsEllipseItem {
public:
    // The 10-pixel circle is centred on the point. ItemIgnoresTransformations keeps it 10 screen
    // pixels at any zoom. The hover callback gets the address of this item's own copy of the
    // point, which lasts as long as the item.
    PointItem(const SurveyPoint& p, std::function<void(const SurveyPoint*)> hover)
        : QGraphicsEllipseItem(-5, -5, 10, 10), point_(p), hover_(std::move(hover)) {
        setPos(p.x, p.y);
        setBrush(Qt::white);
        setPen(QPen(QColor(0x10, 0x10, 0x10), 1.6));
        setFlag(QGraphicsItem::ItemIgnoresTransformations);
        setAcceptHoverEvents(true);
        setZValue(2);
    }

protected:
    // Entering highlights the marker and sends the point to the window. Leaving sends nullptr,
    // which Show ignores.
    void hoverEnterEvent(QGraphicsSceneHoverEvent*) override {
        setBrush(QColor(0xff, 0xd0, 0x40));
        hover_(&point_);
    }
    void hoverLeaveEvent(QGraphicsSceneHoverEvent*) override {
        setBrush(Qt::white);
        hover_(nullptr);
    }

private:
    SurveyPoint point_;
    std::function<void(const SurveyPoint*)> hover_;
};

// The survey area over the plan, and the polygon being drawn.
class AreaItem : public QGraphicsItem {
public:
    // The bounds reach one plan width and height beyond each side, so corners placed off the plan
    // are still repainted. For a 1000×800 plan they run from (-1000,-800) to (2000,1600).
    AreaItem(const SurveyAreaEditor& editor, const QRectF& plan)
        : editor_(editor),
          bounds_(plan.adjusted(-plan.width(), -plan.height(), plan.width(), plan.height())) {
        setZValue(1.5);
    }
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        // The item stays at the scene origin and the scene is in plan pixels, so the editor draws
        // with an identity transform.
        editor_.Draw(*p, QTransform());
    }

private:
    const SurveyAreaEditor& editor_;
    QRectF bounds_;
};

class LegendWidget : public QWidget {
public:
    LegendWidget() { setMinimumSize(190, 420); }
    void SetThreshold(double t) {
        threshold_ = t;
        update();
    }
    // What the figures' "surveyed area" is, below the legend: too long for the status bar.
    void SetNote(const QString& note) {
        note_ = note;
        setToolTip(note);
        update();
    }
    const QString& Note() const { return note_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const QRect text(10, 0, width() - 20, height());
        // The note gets its wrapped text height plus a 10-pixel gap, or nothing when it is empty.
        // The legend's rectangle shrinks by that much.
        const int noteH =
            note_.isEmpty() ? 0 : p.boundingRect(text, Qt::TextWordWrap, note_).height() + 10;
        DrawLegend(p, QRectF(10, 10, width() - 20, height() - 20 - noteH), threshold_);
        p.setPen(Qt::black);
        // The note's box starts at height minus noteH and runs to the bottom, right under the
        // shortened legend.
        p.drawText(QRect(10, height() - 10 - noteH + 10, width() - 20, noteH), Qt::TextWordWrap,
                   note_);
    }

private:
    double threshold_ = kDefaultThresholdDbm;
    QString note_;
};

class CoverageWindow : public QMainWindow {
public:
    // The editor's save callback writes the area for the plan via WriteSurveyArea. The callback
    // reads job_.planPath only when a save happens.
    explicit CoverageWindow(Job& job)
        : job_(job),
          area_([this](const SurveyArea& a) { return WriteSurveyArea(job_.planPath, a); }) {
        setWindowTitle("Coverage - " + Q(SurveyNames(job.surveyPaths)) + " on " +
                       Q(std::filesystem::path(job.planPath).filename().string()));
        scene_ = new QGraphicsScene(this);
        view_ = new PlanView(scene_, job.plan.scale);
        view_->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        setCentralWidget(view_);
        // The scene is in plan pixels; a reduced plan picture and its coverage are
        // scaled up to them.
        const QRectF planRect(0, 0, job.plan.width, job.plan.height);
        planItem_ = scene_->addPixmap(QPixmap::fromImage(job.plan.image));
        // The picture may be drawn at job.plan.zoom times the plan's size, and 1/zoom brings it
        // back to plan pixels. At zoom 0.5, a 1000-pixel picture covers a 2000-pixel plan.
        planItem_->setScale(1.0 / job.plan.zoom);
        planItem_->setZValue(0);
        // A translucent white layer over the plan but under the overlay pales the plan so the
        // coverage colours stand out.
        fade_ = scene_->addRect(planRect, Qt::NoPen, QColor(255, 255, 255, 90));
        fade_->setZValue(0.5);
        // The overlay starts empty. Repaint fills it with a picture rendered at the same zoom,
        // hence the same 1/zoom scale.
        overlayItem_ = scene_->addPixmap(QPixmap());
        overlayItem_->setScale(1.0 / job.plan.zoom);
        overlayItem_->setZValue(1);
        // The scene rect is pinned to the plan, so Zoom to fit and scrolling ignore the area
        // item's larger bounds.
        scene_->setSceneRect(planRect);
        area_.SetArea(job.plan.area);
        areaItem_ = new AreaItem(area_, planRect);
        scene_->addItem(areaItem_);

        auto* bar = addToolBar("Coverage");
        bar->setMovable(false);
        bar->addWidget(new QLabel(" Channel "));
        channel_ = new QComboBox;
        bar->addWidget(channel_);
        bar->addWidget(new QLabel("  Statistic "));
        stat_ = new QComboBox;
        // Each item carries the Statistic as int data, which Recompute casts back and findData
        // uses to select the job's statistic.
        for (Statistic s : {Statistic::Median, Statistic::Max, Statistic::P10})
            stat_->addItem(StatisticName(s), int(s));
        stat_->setCurrentIndex(stat_->findData(int(job.statistic)));
        bar->addWidget(stat_);
        bar->addWidget(new QLabel("  Threshold "));
        threshold_ = new QSlider(Qt::Horizontal);
        // The slider is in whole dBm. The first job threshold is truncated toward zero, so -67.5
        // starts the slider at -67.
        threshold_->setRange(-95, -30);
        threshold_->setValue(
            int(job.thresholds.empty() ? kDefaultThresholdDbm : job.thresholds.front()));
        threshold_->setFixedWidth(160);
        bar->addWidget(threshold_);
        thresholdLabel_ = new QLabel;
        thresholdLabel_->setMinimumWidth(70);
        bar->addWidget(thresholdLabel_);
        auto* fit = new QPushButton("Zoom to fit");
        bar->addWidget(fit);
        live_ = new QCheckBox("Live");
        live_->setChecked(true);
        live_->setToolTip("Follow the survey file while the collector adds points to it");
        bar->addWidget(live_);
        auto* areaButton = new QToolButton;
        areaButton->setText("Edit survey area");
        areaButton->setToolTip("The building's outline and the zones inside it that are not "
                               "surveyed: coverage is counted only inside it");
        areaButton->setPopupMode(QToolButton::InstantPopup);
        auto* areaMenu = new QMenu(areaButton);
        areaMenu->addAction("Draw the building outline", this,
                            [this] { StartArea(SurveyAreaEditor::Part::Outline); });
        areaMenu->addAction("Add a zone that is not surveyed", this,
                            [this] { StartArea(SurveyAreaEditor::Part::Exclusion); });
        areaMenu->addAction("Clear the survey area...", this, [this] { ClearArea(); });
        areaButton->setMenu(areaMenu);
        bar->addWidget(areaButton);
        // The view receives key presses and its viewport receives mouse events, so both are
        // filtered. The filter acts only while the editor is drawing.
        view_->installEventFilter(this);
        view_->viewport()->installEventFilter(this);

        legend_ = new LegendWidget;
        auto* side = new QWidget;
        auto* sideLayout = new QVBoxLayout(side);
        sideLayout->setContentsMargins(4, 4, 4, 4);
        sideLayout->addWidget(legend_);
        readings_ = new QLabel("Point the mouse at a survey point to see its readings.");
        readings_->setWordWrap(true);
        readings_->setTextFormat(Qt::RichText);
        readings_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        readings_->setMinimumHeight(200);
        sideLayout->addWidget(readings_, 1);
        auto* dock = new QDockWidget("Legend and readings");
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        dock->setWidget(side);
        addDockWidget(Qt::RightDockWidgetArea, dock);

        figures_ = new QLabel;
        statusBar()->addWidget(figures_, 1);

        connect(channel_, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
        connect(stat_, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
        // A new threshold needs no new grid, so only Repaint runs.
        connect(threshold_, &QSlider::valueChanged, this, [this] { Repaint(); });
        connect(fit, &QPushButton::clicked, view_, [this] { view_->Fit(); });

        for (const std::string& path : job.surveyPaths)
            watcher_.addPath(Q(path));
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Follow(); });
        // The watcher loses a file that is replaced, and some file systems never tell:
        // a slow poll catches whatever it misses.
        poll_.setInterval(2000);
        connect(&poll_, &QTimer::timeout, this, [this] { Follow(); });
        poll_.start();

        // FillChannels must run before Recompute, which reads the selected channel's data.
        FillChannels();
        Recompute();
        for (const std::string& w : warnings_)
            statusBar()->showMessage(Q(w), 15000);
    }

    // Only the first warning reaches the status bar, for 20 seconds. RunWindow has already printed
    // them all to stderr.
    void SetWarnings(std::vector<std::string> w) {
        warnings_ = std::move(w);
        if (!warnings_.empty())
            statusBar()->showMessage(Q(warnings_.front()), 20000);
    }
    void FitSoon() {
        // A zero-time single shot runs after show() and resize() have given the viewport its size;
        // fitting earlier would use the wrong size.
        QTimer::singleShot(0, this, [this] { view_->Fit(); });
    }

private:
    // The selection is kept by channel code across refills. Signals are blocked so that clearing
    // and refilling does not fire Recompute for each item. The choice falls back from the previous
    // selection to the job's --channel code, then to index 0, "best", whose data 0 Recompute reads
    // as no channel.
    void FillChannels() {
        const QVariant keep = channel_->currentData();
        QSignalBlocker block(channel_);
        channel_->clear();
        channel_->addItem("best", 0u);
        for (uint32_t code : job_.survey.Codes())
            channel_->addItem(QString::number(CBoard::ChannelFromCode(code)), code);
        int at = keep.isValid() ? channel_->findData(keep) : -1;
        if (at < 0 && job_.code)
            at = channel_->findData(*job_.code);
        channel_->setCurrentIndex(std::max(at, 0));
    }

    void Recompute() {
        CoverageSettings s = SettingsOf(job_);
        const uint32_t code = channel_->currentData().toUInt();
        // Zero, the "best" entry, becomes nullopt so the coverage takes the best channel.
        s.code = code ? std::optional<uint32_t>(code) : std::nullopt;
        s.statistic = Statistic(stat_->currentData().toInt());
        grid_ = CoverageOf(job_.survey.LivePoints(), job_.plan.width, job_.plan.height, s);
        // Accuracy comes from leave-one-out over samples of the same channel and statistic, using
        // the coverage radius.
        view_->SetAccuracy(AccuracyLine(
            LeaveOneOut(SamplesOf(job_.survey.LivePoints(), s.code, s.statistic), s.radius)));
        // Deleting a QGraphicsItem also removes it from the scene. The markers are rebuilt because
        // the live point set may have changed.
        for (QGraphicsItem* item : points_)
            delete item;
        points_.clear();
        for (const SurveyPoint* p : job_.survey.LivePoints()) {
            auto* item = new PointItem(*p, [this](const SurveyPoint* hovered) { Show(hovered); });
            scene_->addItem(item);
            points_.push_back(item);
        }
        Repaint();
    }

    void Repaint() {
        const double t = threshold_->value();
        thresholdLabel_->setText(" " + QString::number(threshold_->value()) + " dBm");
        legend_->SetThreshold(t);
        overlayItem_->setPixmap(QPixmap::fromImage(
            RenderOverlay(grid_, job_.plan.width, job_.plan.height, t, job_.plan.zoom)));
        const std::vector<double> levels{t};
        const CoverageFigures f = ComputeFigures(grid_, levels);
        // With a plan scale the figures are in metres; otherwise they stay in plan pixels, and the
        // text says so.
        const PlanUnits units{job_.plan.scale ? std::optional(job_.plan.scale->metresPerPixel)
                                              : std::nullopt};
        QString text = QString::number(job_.survey.LivePoints().size()) + " points";
        for (const std::string& l : FigureLines(f, grid_.Cell(), units))
            text += "   |   " + Q(l);
        if (!job_.plan.scale)
            text += "   |   no plan scale: plan pixels";
        figures_->setText(text);
        legend_->SetNote(Q(SurveyedAreaLine(SettingsOf(job_).area, job_.radius, grid_, units)));
    }

    // When the editor is not drawing, events pass straight through, so panning and wheel zoom act
    // as usual. Presses are never consumed, so a drag still pans while drawing. Only double
    // clicks, and keys the editor used, are consumed.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (!area_.Drawing())
            return QMainWindow::eventFilter(watched, e);
        auto planAt = [&](QMouseEvent* m) { return view_->mapToScene(m->position().toPoint()); };
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (auto* m = static_cast<QMouseEvent*>(e); m->button() == Qt::LeftButton)
                pressAt_ = m->position().toPoint();
            break;
        case QEvent::MouseButtonRelease:
            // A click adds a corner; a drag still moves the plan.
            if (auto* m = static_cast<QMouseEvent*>(e);
                m->button() == Qt::LeftButton &&
                (m->position().toPoint() - pressAt_).manhattanLength() <= kClickSlop)
                Handle(area_.Click(planAt(m), kSnapPixels / view_->transform().m11()));
            break;
        case QEvent::MouseButtonDblClick:
            Handle(area_.Close());
            return true;
        case QEvent::MouseMove:
            area_.Hover(planAt(static_cast<QMouseEvent*>(e)));
            areaItem_->update();
            break;
        case QEvent::KeyPress:
            if (const auto o = area_.Key(static_cast<QKeyEvent*>(e)->key());
                o.kind != SurveyAreaEditor::Outcome::Ignored) {
                Handle(o);
                return true;
            }
            break;
        default:
            break;
        }
        return QMainWindow::eventFilter(watched, e);
    }

    void StartArea(SurveyAreaEditor::Part part) {
        area_.Start(part);
        statusBar()->showMessage(area_.Prompt());
        // Focus goes to the view so key presses reach the filter and the editor.
        view_->setFocus();
        areaItem_->update();
    }

    void ClearArea() {
        // Any polygon in progress is dropped first. Without a stored area there is nothing to
        // confirm.
        area_.Cancel();
        areaItem_->update();
        if (area_.Area().Empty()) {
            statusBar()->showMessage("The plan has no survey area to clear.", 6000);
            return;
        }
        if (QMessageBox::question(this, "Clear the survey area",
                                  "Remove the building outline and every excluded zone of " +
                                      Q(BaseName(job_.planPath)) +
                                      "? Coverage is then counted over the whole plan.") !=
            QMessageBox::Yes)
            return;
        Handle(area_.Clear());
    }

    // The area item is repainted for every outcome. Refused shows the editor's reason along with
    // its prompt again.
    void Handle(const SurveyAreaEditor::Outcome& o) {
        areaItem_->update();
        switch (o.kind) {
        case SurveyAreaEditor::Outcome::Ignored:
            return;
        case SurveyAreaEditor::Outcome::Refused:
            statusBar()->showMessage(Q(o.problem) + "  " + area_.Prompt());
            return;
        case SurveyAreaEditor::Outcome::Drawn:
            if (area_.Drawing())
                statusBar()->showMessage(area_.Prompt());
            else
                statusBar()->clearMessage();
            return;
        case SurveyAreaEditor::Outcome::Saved:
            // An empty area is stored as nullopt. The following Recompute and the legend note then
            // count over the new area.
            job_.plan.area = area_.Area().Empty() ? std::nullopt : std::optional(area_.Area());
            Recompute();
            statusBar()->showMessage(area_.Area().Empty()
                                         ? "The survey area is cleared."
                                         : "The survey area is saved in " +
                                               Q(SurveyAreaPath(job_.planPath)) + ".",
                                     8000);
            return;
        }
    }

    void Show(const SurveyPoint* p) {
        if (!p) {
            return; // keep the last readings on screen to read them at leisure
        }
        // Scans are shown 1-based. Each channel gets one row, with "-" where SNR or range is
        // absent.
        QString html = "<b>Point " + QString::number(p->scan + 1) + "</b> at " +
                       QString::number(p->x) + ", " + QString::number(p->y) + "<br>" + Q(p->time) +
                       "<br><table cellspacing=3><tr><th>ch</th><th>n</th>"
                       "<th>max</th><th>med</th><th>p10</th><th>snr</th><th>range</th></tr>";
        for (const ChannelFigures& c : p->channels) {
            const std::optional<double> snr = c.SnrDb();
            html += "<tr><td>" + QString::number(c.channel) + "</td><td align=right>" +
                    QString::number(c.count) + "</td><td align=right>" + Q(FormatDbm(c.maxDbm)) +
                    "</td><td align=right>" + Q(FormatDbm(c.medianDbm)) + "</td><td align=right>" +
                    Q(FormatDbm(c.p10Dbm)) + "</td><td align=right>" +
                    (snr ? Q(FormatFixed(*snr, 1)) : "-") + "</td><td align=right>" +
                    (c.maxRangeDbm ? Q(FormatDbm(*c.maxRangeDbm)) : "-") + "</td><td>" +
                    (c.heard ? "" : "not heard") + "</td></tr>";
        }
        html += "</table>dBm; snr: dB over the channel's estimated noise floor";
        if (p->channels.empty())
            html += "<br>no readings";
        readings_->setText(html);
    }

    // Both the watcher and the poll land here, and unchecking Live makes both ignore changes.
    // Paths the watcher dropped, for example after a file was replaced, are re-added on every
    // call.
    void Follow() {
        if (!live_->isChecked())
            return;
        for (const std::string& path : job_.surveyPaths)
            if (!watcher_.files().contains(Q(path)))
                watcher_.addPath(Q(path));
        bool changed = false;
        // An error is shown for 5 seconds, but a change reported alongside it is still applied
        // below.
        if (std::string e = job_.survey.Update(&changed); !e.empty())
            statusBar()->showMessage(Q(e), 5000);
        // Points read (or dropped, for a survey read again) before a failure are shown
        // too: the markers must never outlive the points they show.
        if (!changed)
            return;
        // A re-read survey can bring new channel codes, so the channel list is refilled before
        // recomputing.
        FillChannels();
        Recompute();
    }

    // A press that moves less than this is a click; a click this near the first corner
    // (screen pixels) closes the polygon.
    static constexpr int kClickSlop = 4;
    static constexpr double kSnapPixels = 8;

    // The Job belongs to the caller and must outlive the window. Saving an area writes it back
    // into job_.plan.area.
    Job& job_;
    SurveyAreaEditor area_;
    AreaItem* areaItem_;
    QPoint pressAt_;
    QGraphicsScene* scene_;
    PlanView* view_;
    QGraphicsPixmapItem* planItem_;
    QGraphicsRectItem* fade_;
    QGraphicsPixmapItem* overlayItem_;
    QComboBox* channel_;
    QComboBox* stat_;
    QSlider* threshold_;
    QLabel* thresholdLabel_;
    QCheckBox* live_;
    LegendWidget* legend_;
    QLabel* readings_;
    QLabel* figures_;
    // The markers are owned by the scene; Recompute deletes them through these pointers.
    std::vector<QGraphicsItem*> points_;
    // The grid is kept between Recompute and Repaint, so threshold moves reuse it.
    CoverageGrid grid_;
    QFileSystemWatcher watcher_;
    QTimer poll_;
    std::vector<std::string> warnings_;
};

} // namespace

// The QApplication must exist before any widget and takes argc by reference. A failed load prints
// its message with the program's name and returns the load's own exit status. Any non-zero result
// from exec() becomes kExitFailure.
int RunWindow(Job& job, int& argc, char** argv) {
    QApplication app(argc, argv);
    std::string err;
    std::vector<std::string> warnings;
    if (int rc = LoadJob(job, err, warnings); rc != kExitOk) {
        std::fprintf(stderr, "vellacorn-coverage: %s\n", err.c_str());
        return rc;
    }
    for (const std::string& w : warnings)
        std::fprintf(stderr, "%s\n", w.c_str());
    CoverageWindow window(job);
    window.SetWarnings(warnings);
    window.resize(1100, 760);
    window.show();
    window.FitSoon();
    return app.exec() == 0 ? kExitOk : kExitFailure;
}

} // namespace vc::coverage
