#include "view/plan_open.h"

#include "platform/platform.h"
#include "site/bitmap_reader.h"
#include "site/projection.h"
#include "view/open_progress.h"

namespace vc {

std::optional<std::string> AskProjectionPath() {
    FileDialogRequest request;
    request.defaultExt = "MPJ";
    request.initialName = "DEFAULT";
    request.mustExist = true;
    request.filter = "Projection Files (*.mpj)|*.mpj|All Files (*.*)|*.*||";
    return FileDialogs().Ask(request);
}

std::unique_ptr<CBitmapFile> OpenPlanBitmap(QWidget* parent, const std::string& path) {
    // The plan is read from its file window by window as the view moves, never whole:
    // a scanned sheet can be far larger than the memory of the machine.
    auto bitmap = std::make_unique<CBitmapFile>();
    bool loaded = false;
    {
        OpenProgress progress(parent);
        auto update = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
        projection.SetProgress(update);
        projection.Open(path);
        projection.SetProgress({});
        const std::string bitmapPath = projection.BitmapPath();
        loaded = !bitmapPath.empty() && bitmap->Open(bitmapPath, update);
    }
    if (!loaded) {
        Messages().Show("Cannot Load Bitmap", MsgButtons::Ok);
        return nullptr;
    }
    return bitmap;
}

} // namespace vc
