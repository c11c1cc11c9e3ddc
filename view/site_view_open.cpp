// Opening plans (projection files) and survey data files in the site view.
#include "view/site_view.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>

#include "analysis/side_files.h"
#include "platform/platform.h"
#include "site/projection.h"
#include "view/plan_open.h"

namespace vc {

void CSiteView::OnOpenProjection() {
    if (opening_)
        return; // one plan opens at a time; the command is disabled meanwhile
    if (auto path = AskProjectionPath())
        OpenProjectionFile(*path);
    Repaint();
}

bool CSiteView::OpenProjectionFile(const std::string& path) {
    // The progress dialog of a large plan runs the event loop, and a timer (the start-up
    // step for --projection) can ask for another plan meanwhile. Two expansions must not
    // share the one projection: the later request waits its turn and the latest one
    // wins, opened once the current one is over.
    if (opening_) {
        queuedOpen_ = path;
        return false;
    }
    bool shown = OpenOneProjection(path);
    while (queuedOpen_) {
        const std::string next = std::move(*queuedOpen_);
        queuedOpen_.reset();
        shown = OpenOneProjection(next);
    }
    return shown;
}

bool CSiteView::OpenOneProjection(const std::string& path) {
    opening_ = true;
    emit openingChanged(true);
    struct EndOpening {
        CSiteView* view;
        ~EndOpening() {
            view->opening_ = false;
            emit view->openingChanged(false);
        }
    } endOpening{this};

    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;

    // A projection that fails to load has already been reported; the bitmap of the
    // previous load (if any) is then loaded again below, as the view goes on with it.
    std::unique_ptr<CBitmapFile> bitmap = OpenPlanBitmap(this, projection_, path);
    plan_.Clear();
    const Rect client = ClientRect();
    if (!bitmap) {
        if (!planPixels_)
            return false;
    } else {
        planPixels_ = std::make_unique<FilePixels>(std::move(bitmap));
        layer_.Invalidate();
        planLostTold_ = false;
    }
    const int32_t width = planPixels_->Width(), height = planPixels_->Height();
    plan_.SetClient(client);
    plan_.SetImage(width, height);
    plan_.SetView(std::min(client.Width(), client.Height()));
    FitBarsToPlan(width, height, client);
    planLoaded = true;
    NoteSurveyPlan();
    Repaint();
    return true;
}

bool CSiteView::OpenDataFile(const std::string& path, int mode) {
    const uint64_t before = siteData ? siteData->Id() : 0;
    siteData.reset(); // the old log goes first: it may be the same file
    auto data = std::make_unique<CSiteData>(path, mode);
    logOpen = !data->IsFailed();
    siteData = logOpen ? std::move(data) : nullptr;
    SurveyMayHaveChanged(before);
    Repaint();
    return logOpen;
}

void CSiteView::OnOpenData() {
    if (opening_)
        return; // a plan is opening: the command is disabled until it is over
    // A cancelled dialog keeps the current log; a new one replaces it.
    const uint64_t before = siteData ? siteData->Id() : 0;
    logOpen = OpenOrCreateDataFile(siteData);
    SurveyMayHaveChanged(before);
    Repaint();
}

void CSiteView::SurveyMayHaveChanged(uint64_t idBefore) {
    // By id, not by address: the new log may well be allocated where the old one was.
    const uint64_t now = siteData ? siteData->Id() : 0;
    if (now == idBefore)
        return;
    // A scan started for the old log is not logged into the new one.
    CaptureDone(capture_.SurveyChanged(OpenLog()));
    NoteSurveyPlan();
}

void CSiteView::CheckPlanFile() {
    // While a plan opens, its new side file may replace the one shown (the same
    // projection opened again): the new plan takes over in a moment anyway.
    if (opening_)
        return;
    switch (planPixels_->Refresh()) {
    case CBitmapFile::Freshness::kSame:
        break;
    case CBitmapFile::Freshness::kReread:
        layer_.Invalidate();
        planLostTold_ = false;
        break;
    case CBitmapFile::Freshness::kLost:
        // Said once, and not from inside the paint: the parts already read stay shown.
        if (!planLostTold_) {
            planLostTold_ = true;
            QTimer::singleShot(0, this, [path = projection_.BitmapPath()] {
                Messages().Show("The plan bitmap '" + path +
                                    "' was changed since the plan was opened and can no "
                                    "longer be shown. Open the projection again.",
                                MsgButtons::Ok);
            });
        }
        break;
    }
}

void CSiteView::NoteSurveyPlan() {
    // A side file that cannot be written leaves the survey without its plan named,
    // nothing worse: the survey goes on, and the user knows why the tools will not say
    // which plan it was taken on.
    if (!OpenLog() || !planLoaded)
        return;
    const analysis::BoardIdentity board{board_.AnsweredFirmwareVersion(),
                                        board_.AnsweredSerialNumber()};
    boardNoted_ = !board.firmware.empty() || !board.serial.empty();
    if (std::string err = analysis::RecordSurveyPlan(OpenLog()->GetPath(), projection_.Path(),
                                                     projection_.FileSha256(), board);
        !err.empty())
        Messages().Show(err + " The survey goes on; only the note of its plan is missing.",
                        MsgButtons::Ok);
}

} // namespace vc
