// The frame's command ids: one per toolbar button (the button's bitmap in res/icons/ is
// named after it). The frame handles some itself and routes the others to the view.
#pragma once

namespace vc {

enum Command : int {
    ID_OPEN_PROJECTION = 32771,
    ID_OPEN_DATA = 32772,
    ID_ZOOM_IN = 32773,
    ID_ZOOM_OUT = 32774,
    ID_SNAPSHOT = 32775,
    ID_SCAN_LIST = 32778,
    ID_APP_ABOUT = 57664,
};

} // namespace vc
