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

std::unique_ptr<CBitmapFile> OpenPlanBitmap(QWidget* parent, CSiteProjection& projection,
                                            const std::string& path) {
    // The plan is read from its file window by window as the view moves, never whole:
    // a scanned sheet can be far larger than the memory of the machine. When the load
    // fails the window goes on with the plan of the previous load, so that bitmap is
    // opened again; its path is taken before the load, whatever a failed load leaves.
    auto bitmap = std::make_unique<CBitmapFile>();
    bool loaded = false;
    {
        OpenProgress progress(parent);
        auto update = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
        const std::string previousBitmap = projection.BitmapPath();
        projection.SetProgress(update);
        const bool opened = projection.Open(path) == 0;
        projection.SetProgress({});
        const std::string bitmapPath = opened ? projection.BitmapPath() : previousBitmap;
        loaded = !bitmapPath.empty() && bitmap->Open(bitmapPath, update);
    }
    if (!loaded) {
        Messages().Show("Cannot Load Bitmap", MsgButtons::Ok);
        return nullptr;
    }
    return bitmap;
}

} // namespace vc
