// CSiteView: the site survey view, the program's working screen. It shows the plan with
// the logged points, a readings panel and a status panel, and answers the toolbar's
// plan and data commands, the scroll bars, the arrow keys and taps on the plan.
//
// What the view does is split by name: site_view.cpp (the window, its commands and the
// board's notifications), site_view_open.cpp, site_view_navigation.cpp,
// site_view_capture.cpp, site_view_render.cpp; site_client.cpp is the client area and
// its tap-and-hold gesture, marker_level.cpp the colours of the points.
//
// The widget is the view's window: a client area (where everything is painted, in
// pixels fixed for a 240-pixel-wide screen) with a 12-pixel vertical scroll bar on its
// right and a horizontal one below it. At the device's 240 x 268 view size the client
// area is 228 x 256: the panels' width and the status panel's last row exactly.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "site/site_plan.h"
#include "survey/capture.h"
#include "survey/site_data.h"
#include "ui/commands.h"
#include "ui/draw.h"
#include "view/link_watch.h"
#include "view/marker_level.h"
#include "view/plan_layer.h"

class QDialog;
class QScrollBar;

namespace vc {

class CSiteProjection;
class QtNotifyTarget;

// Scroll codes as the scroll handlers number them.
enum ScrollCode : int {
    SB_LINELEFT = 0,
    SB_LINERIGHT = 1,
    SB_PAGELEFT = 2,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
};

constexpr int kScrollBarSize = 12;

class CSiteView : public QWidget {
    Q_OBJECT
public:
    // The board whose scans the view shows and logs, the plan geometry it moves and the
    // projection it opens plans with: the program's own, handed in by whoever creates
    // the view (tests hand their own). All three outlive the view.
    CSiteView(CBoard& board, CSitePlan& plan, CSiteProjection& projection,
              QWidget* parent = nullptr);
    ~CSiteView() override;

    // First show: registers with the board for scan notifications and starts the
    // 5-second board poll. Called once by whoever creates the view.
    void OnInitialUpdate();

    // Runs a toolbar command; false when the id is not the site view's.
    bool OnCommand(int id);
    void OnOpenProjection(); // 32771: file dialog, then OpenProjectionFile
    void OnOpenData();       // 32772: open or create a survey data file
    void OnScanList();       // 32778: the Scan List dialog
    void OnZoomIn();         // 32773
    void OnZoomOut();        // 32774

    // Loads a projection and its plan bitmap (also used by --projection). True when a
    // plan is shown afterwards. Asked while another plan opens, it only notes the path
    // (false): that plan is opened as soon as the current one is, the latest ask winning.
    bool OpenProjectionFile(const std::string& path);
    // A plan is being opened (the open commands do nothing meanwhile).
    bool Opening() const { return opening_; }
    // Opens (mode 1) or creates (mode 0) a survey data file without asking (--data).
    bool OpenDataFile(const std::string& path, int mode);

    // Scrolling with a scroll code and thumb position, as the scroll bars deliver them.
    void OnHScroll(int code, int position);
    void OnVScroll(int code, int position);
    // The board poll (every 5 s): command 8 while no scan runs.
    void OnTimer();
    // A scan notification (wParam 0: progress, 1: the scan is over).
    void OnScanNotify(uint32_t wParam, uint32_t lParam);
    // A tap on the client area: plain, or tap-and-hold.
    void OnTap(QPoint client, bool hold);

    // One label or value of the panels, where it is drawn.
    struct TextItem {
        Rect rect;
        QString text;
        bool operator==(const TextItem&) const = default;
    };
    // The panels' texts as the next paint shows them, in drawing order.
    std::vector<TextItem> ReadingsTexts() const;
    std::vector<TextItem> StatusTexts() const;
    // The progress bar's percentage, or nullopt when no scan runs (no bar).
    std::optional<uint16_t> ProgressPercent() const;

    // The whole client picture as the next paint will show it.
    QImage Render();
    QScrollBar* HorizontalBar() const { return hbar_; }
    QScrollBar* VerticalBar() const { return vbar_; }
    Rect ClientRect() const;
    const PlanLayer& Layer() const { return layer_; }

    // The board link's watch (the frame's; none in tests that drive the board alone):
    // taps without a board say so, scans that the board gives up are dropped.
    void SetLinkWatch(CLinkWatch* watch);

    // Runs a modal dialog and returns its end code; tests replace it to answer dialogs.
    std::function<int(QDialog&)> runDialog;

    // Called after a plain tap has set the position of the next scan (plan pixels).
    // The application's simulation mode uses it to move the simulated surveyor.
    std::function<void(int32_t x, int32_t y)> scanPositionHook;

    // The survey data file scans are logged to; nullptr while none is open.
    CSiteData* OpenLog() const { return logOpen ? siteData.get() : nullptr; }

    // State shared by the handlers.
    bool logOpen = false;
    bool planLoaded = false;
    std::unique_ptr<CSiteData> siteData;
    Rect tapArea{0, 51, 228, 215};

signals:
    // A plan starts or stops opening: whoever shows the open commands disables them.
    void openingChanged(bool opening);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class SiteClient;
    CBoard& board_;
    CSitePlan& plan_;
    CSiteProjection& projection_;
    CCapture capture_; // between a tap and its logged scan
    void Paint(QPainter& p, int width, int height);
    void PaintReadings(QPainter& p);
    void PaintStatus(QPainter& p);
    void ConnectScrollBars();
    bool OpenOneProjection(const std::string& path);
    // Notices a plan bitmap written over since it was opened (before each paint).
    void CheckPlanFile();
    // The bars span a newly loaded plan, a page being the client area.
    void FitBarsToPlan(int32_t width, int32_t height, const Rect& client);
    void SyncBars(bool horizontal, bool vertical);
    void LayoutChildren();
    void Repaint();
    // Beside the open survey, the name and hash of the plan it is taken on, and the board
    // that measures it once the board has said which it is.
    void NoteSurveyPlan();
    // The tap's check that a board answers; false (after telling the user) when none.
    bool BoardAnswersTap();
    // What the capture answered: the link watch stops watching a scan no longer awaited.
    void CaptureDone(const CCapture::Result& result);
    // The open survey may have changed (by its id before).
    void SurveyMayHaveChanged(uint64_t idBefore);

    // Whether the survey's note names the board; a board that answers only after the
    // survey was opened is noted at the first point it logs.
    bool boardNoted_ = false;
    QWidget* client_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    QTimer timer_;
    std::unique_ptr<QtNotifyTarget> notify_;
    bool registered_ = false;
    // Wheel turns not yet worth a line step (touchpads send fractions of a notch).
    QPoint wheelRest_;
    QPointer<CLinkWatch> linkWatch_;

    bool opening_ = false;                   // OpenProjectionFile is running
    std::optional<std::string> queuedOpen_;  // a plan asked for meanwhile
    bool planLostTold_ = false;              // the user knows the plan file changed
    std::unique_ptr<PlanPixels> planPixels_; // the plan of the projection's bitmap file
    QImage targetBitmap_;                    // bitmap 132
    PlanLayer layer_;                        // plan and points, drawn once per change
};

} // namespace vc
