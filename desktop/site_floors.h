// A building in the desktop survey window: "Open Site..." reads a site file, and a floor
// selector on the toolbar switches between its floors. A floor opens its plan and the
// last survey the site lists for it (the one a surveyor carries on with), created when
// it does not exist yet.
#pragma once

#include <QObject>

#include <string>

#include "analysis/site_file.h"

class QAction;
class QComboBox;

namespace vc {

class DesktopSurveyWindow;

class SiteFloors : public QObject {
    Q_OBJECT
public:
    // Adds its menu entry and its selector (hidden until a site is open) to the window.
    explicit SiteFloors(DesktopSurveyWindow& window);

    void OnOpenSite();
    // Reads the site and switches to its first floor; false, after telling the user,
    // when the site cannot be used (the site open so far, if any, stays).
    bool OpenSite(const std::string& path);
    // Opens the plan and survey of a floor of the open site; false when they cannot be.
    bool SwitchFloor(int index);

    const analysis::Site& Site() const { return site_; }
    int Floor() const { return floor_; }
    QComboBox* Selector() const { return selector_; }

private:
    DesktopSurveyWindow& window_;
    analysis::Site site_;
    int floor_ = -1;
    QComboBox* selector_ = nullptr;
    QAction* selectorAction_ = nullptr;
};

} // namespace vc
