// DesktopSurveyWindow: the survey as a laptop shows it. A resizable main window with the
// whole plan at once (zoom, pan), the survey's points and path, a readings panel beside
// the plan and a status bar, on the same board, settings, survey files and side files as
// the handheld window. A click where the surveyor stands measures there; a right click
// (or press-and-hold) on a point shows its figures and offers to delete it; Ctrl+Z marks
// the last point deleted and Ctrl+Shift+Z brings it back.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/plan_pyramid.h"
#include "desktop/plan_view.h"
#include "site/site_plan.h"
#include "survey/capture.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;

namespace vc {

namespace analysis {
class LiveCoverage;
}
class CBoard;
class CLinkWatch;
class DesktopAreaEditing;
class CSiteData;
class CSiteProjection;
class PlanPixels;
class QtNotifyTarget;
class SiteFloors;

class DesktopSurveyWindow final : public QMainWindow {
    Q_OBJECT
public:
    // The board it measures with and the projection its plans are opened into (the
    // program's ones, handed over by the application; tests give their own).
    DesktopSurveyWindow(CBoard& board, CSiteProjection& projection, QWidget* parent = nullptr);
    ~DesktopSurveyWindow() override;

    // Registers with the board for scan notifications and starts the 5-second board
    // poll. Called once by whoever creates the window.
    void OnInitialUpdate();
    // The board link's watch (none in tests that drive the board alone).
    void SetLinkWatch(CLinkWatch* watch);

    // The menu and toolbar commands.
    void OnOpenProjection();
    void OnOpenData();
    void OnScanList();
    // Loads a projection and shows the whole plan; true when a plan is shown afterwards.
    bool OpenProjectionFile(const std::string& path);
    // Opens (mode 1) or creates (mode 0) a survey data file without asking (--data).
    bool OpenDataFile(const std::string& path, int mode);

    // A click at a plan position: measure there. A hold: the nearest point's figures.
    void OnTap(PlanPoint at);
    void OnHold(PlanPoint at);
    // A scan notification (wParam 0: progress, 1: the scan is over).
    void OnScanNotify(uint32_t wParam, uint32_t lParam);
    // Set Scale: the next two clicks pick two plan points, then the distance between
    // them is asked for and the plan's scale written beside it (PLAN.mpj.scale).
    void OnSetScale();
    // Ctrl+Z: the last live point is marked deleted; Ctrl+Shift+Z: the point undone last
    // is live again. Each is one byte of the file, changed in place.
    void UndoLastPoint();
    void RedoLastPoint();

    // The live coverage overlay under the markers: the survey's coverage as
    // `vellacorn-coverage view` first shows it, worked out afresh after every logged scan
    // on a thread of its own.
    void SetCoverageShown(bool shown);
    bool CoverageShown() const { return coverageShown_; }
    // The overlay's newest picture has arrived for everything asked so far.
    bool CoverageCurrent() const;

    // The Tools menu: commands that work on the plan (Set Scale, and more to come).
    QMenu* ToolsMenu() const { return toolsMenu_; }

    CSiteData* OpenLog() const { return siteData_.get(); }
    const std::string& OpenPlanPath() const { return planPath_; }
    // The floors of a site, when one is open (desktop/site_floors.h).
    SiteFloors* Floors() const { return floors_; }
    // The plan's survey area, drawn on the plan (Plan > Draw Survey Area Outline...).
    DesktopAreaEditing* AreaEditing() const { return areaEdit_.get(); }
    DesktopPlanView* PlanView() const { return planView_; }
    // The readings panel and the status bar, label and value, as shown.
    std::vector<std::pair<QString, QString>> Readings() const;
    std::vector<QString> StatusTexts() const;

    // Runs a modal dialog and returns its end code; tests replace it to answer dialogs.
    std::function<int(QDialog&)> runDialog;
    // Told each position a scan is measured at (the simulated board follows it).
    std::function<void(int32_t x, int32_t y)> scanPositionHook;
    // The application's snapshot and about box (the window has no snapshot counter or
    // product text of its own).
    std::function<void(const QImage& picture)> onSnapshot;
    std::function<void()> onAbout;
    // Asks for the distance in metres between the two points picked for the scale
    // (pixels apart on the plan); nullopt when the user cancels.
    std::function<std::optional<double>(double pixels)> askDistance;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void CreateActions();
    void UpdateReadings();
    void UpdateStatus();
    void NoteSurveyPlan();
    bool BoardAnswersTap();
    // Follows a capture result: the link watch, the progress mark, the status bar.
    void CaptureDone(const CCapture::Result& result);
    // The open survey is another than the one with this id (0: none) was.
    void SurveyMayHaveChanged(uint64_t idBefore);
    void PickScalePoint(PlanPoint at);
    void EndScalePick();
    // Asks for the overlay afresh (the survey, its points or the plan changed).
    void RefreshCoverage();
    void CoverageArrived(uint64_t generation, const QImage& overlay, const QString& error);

    CBoard& board_;
    // Whether the survey's note names the board (see NoteSurveyPlan).
    bool boardNoted_ = false;
    CSiteProjection& projection_;
    DesktopPlanView* planView_;
    std::unique_ptr<PlanPixels> planPixels_;
    PlanPyramid pyramid_;
    std::string planPath_;
    std::string planSha256_; // of the plan file as it was read when opened
    std::unique_ptr<CSiteData> siteData_;
    QPointer<CLinkWatch> linkWatch_;
    std::unique_ptr<QtNotifyTarget> notify_;
    bool registered_ = false;
    QTimer poll_;

    CCapture capture_; // between a click and its logged scan
    // Where the awaited scan is measured, while the capture awaits one.
    std::optional<PlanPoint> pending_;
    // While the scale is being set: the points picked so far (the clicks pick, they do
    // not measure).
    std::optional<std::vector<PlanPoint>> scalePick_;
    // Points undone in this session, the last undone at the back.
    std::vector<int32_t> undone_;
    std::unique_ptr<DesktopAreaEditing> areaEdit_;

    bool coverageShown_ = false;
    QAction* coverageAction_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    // The questions asked of the worker: the newest, and the first one asked about the
    // plan and survey shown now (answers to older ones are of another plan or survey).
    uint64_t coverageAsked_ = 0, coverageFrom_ = 0, coverageShownGen_ = 0;
    std::vector<std::pair<QString, QLabel*>> readings_;
    QProgressBar* progress_ = nullptr;
    QLabel* linkLabel_ = nullptr;
    QLabel* surveyLabel_ = nullptr;
    QLabel* planLabel_ = nullptr;
    SiteFloors* floors_ = nullptr;
    // Its worker hands answers to this window; the destructor ends it first of all.
    std::unique_ptr<analysis::LiveCoverage> coverage_;
};

} // namespace vc
