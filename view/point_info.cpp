#include "view/point_info.h"

#include <vector>

#include "platform/platform.h"
#include "survey/info_dialog.h"
#include "survey/site_data.h"

namespace vc {

bool ShowPointNear(QWidget* parent, CSiteData* log, int32_t x, int32_t y,
                   const std::function<int(QDialog&)>& runDialog) {
    _scandata found;
    if (!log || log->FindNearest(x, y, found) != 0) {
        Messages().Show("No survey point within range.", MsgButtons::Ok);
        return false;
    }
    // The point's own readings; when the file cannot give them the user has been told
    // why, and the dialog still shows the position and offers the delete.
    std::vector<RsvChannelStats> channels;
    log->ReadChannels(found, channels);
    CInfo dialog(parent);
    dialog.SetPoint(found);
    dialog.SetChannels(std::move(channels));
    if (runDialog(dialog) != CInfo::kDeleteConfirmed)
        return false;
    // DeleteCurrent checks that the file still holds the point found above: a scan may
    // have been logged while the dialog was open.
    log->DeleteCurrent();
    return true;
}

} // namespace vc
