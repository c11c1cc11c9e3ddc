// Opening plans (projection files) and survey data files in the site view.
#include "view/site_view.h"

#include <QApplication>
#include <algorithm>

#include "analysis/side_files.h"
#include "platform/platform.h"
#include "site/projection.h"
#include "view/open_progress.h"

namespace vc {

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

void CSiteView::NoteSurveyPlan() {
    // A side file that cannot be written leaves the survey without its plan named,
    // nothing worse: the survey goes on.
    if (OpenLog() && planLoaded)
        analysis::RecordSurveyPlan(OpenLog()->GetPath(), projection.Path());
}

} // namespace vc
