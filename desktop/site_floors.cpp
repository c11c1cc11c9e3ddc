/*
 * Adds a Site menu and a floor toolbar (hidden until a site is open) to the survey window, reads a
 * site file, and opens one floor at a time by having the window open that floor's plan and then
 * its survey. OpenSite refills the selector with the floor names while its signals are blocked,
 * shows the toolbar, sets the title and switches to the first floor. A floor chosen in the
 * selector goes through SwitchFloor too. floor_ changes only when both the plan and the survey of
 * a floor have opened, and the selector is always put back on floor_ afterwards.
 */
#include "desktop/site_floors.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QToolBar>

#include <filesystem>

#include "desktop/survey_window.h"
#include "platform/platform.h"
#include "survey/site_data.h"

namespace vc {

SiteFloors::SiteFloors(DesktopSurveyWindow& window) : QObject(&window), window_(window) {
    // Beside the other menus, before Help.
    QMenuBar* bar0 = window.menuBar();
    // Taken before the new menu is added: the last menu so far is Help, because CreateActions
    // builds Help last and only then constructs this object. With no menus yet, a null action
    // appends.
    const QList<QAction*> menus = bar0->actions();
    QMenu* site = new QMenu(tr("S&ite"), bar0);
    bar0->insertMenu(menus.isEmpty() ? nullptr : menus.back(), site);
    connect(site->addAction(tr("Open S&ite...")), &QAction::triggered, this,
            [this] { OnOpenSite(); });
    auto* bar = window.addToolBar(tr("Floor"));
    bar->setMovable(false);
    selector_ = new QComboBox(bar);
    selector_->setToolTip(tr("The floor of the site being surveyed"));
    bar->addWidget(new QLabel(tr(" Floor "), bar));
    selectorAction_ = bar->addWidget(selector_);
    bar->setVisible(false);
    // activated fires only for the user's choices, not for setCurrentIndex, so the programmatic
    // resets below do not re-enter SwitchFloor.
    connect(selector_, &QComboBox::activated, this, [this](int index) {
        // A floor that cannot be opened leaves the selector on the floor shown.
        if (!SwitchFloor(index)) {
            // Blocked so that moving the selector back emits nothing.
            const QSignalBlocker quiet(selector_);
            selector_->setCurrentIndex(floor_);
        }
    });
}

void SiteFloors::OnOpenSite() {
    FileDialogRequest request;
    request.defaultExt = "vsite";
    request.initialName = "Site";
    request.mustExist = true;
    request.filter = "Site Files (*.vsite)|*.vsite|All Files (*.*)|*.*||";
    if (auto path = FileDialogs().Ask(request))
        OpenSite(*path);
}

bool SiteFloors::OpenSite(const std::string& path) {
    analysis::Site site;
    if (const Error e = analysis::ReadSite(path, site)) {
        Messages().Show(Describe(e), MsgButtons::Ok);
        return false;
    }
    site_ = std::move(site);
    // Reset before switching, so a first floor that cannot be opened leaves the selector at index
    // -1 with no floor selected.
    floor_ = -1;
    {
        const QSignalBlocker quiet(selector_);
        selector_->clear();
        for (const analysis::SiteFloor& f : site_.floors)
            selector_->addItem(QString::fromStdString(f.name));
    }
    // The selector's parent is the floor toolbar, which was hidden in the constructor.
    selector_->parentWidget()->setVisible(true);
    window_.setWindowTitle(QString::fromStdString(site_.Title()) + " - VellacornCollector");
    const bool shown = SwitchFloor(0);
    const QSignalBlocker quiet(selector_);
    selector_->setCurrentIndex(floor_);
    return shown;
}

bool SiteFloors::SwitchFloor(int index) {
    if (index < 0 || size_t(index) >= site_.floors.size())
        return false;
    const analysis::SiteFloor& f = site_.floors[size_t(index)];
    // The plan shown must be this floor's: one that cannot be opened has been reported
    // and leaves the last one shown.
    std::error_code ec;
    // OpenProjectionFile also returns true when it fails but an earlier plan is still shown, so
    // the path check confirms that the plan now shown is this floor's. The error_code overload
    // makes a missing file give false instead of throwing.
    if (!window_.OpenProjectionFile(f.planPath) ||
        !std::filesystem::equivalent(window_.OpenPlanPath(), f.planPath, ec))
        return false;
    // The last survey listed for the floor is the one that is opened, or created when it does not
    // exist.
    const std::string& survey = f.surveyPaths.back();
    const bool exists = std::filesystem::exists(survey, ec);
    if (!window_.OpenDataFile(survey, exists ? CSiteData::kOpenExisting : CSiteData::kCreate))
        return false;
    floor_ = index;
    return true;
}

} // namespace vc
