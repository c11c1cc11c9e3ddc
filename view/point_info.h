// The location information of a logged point, as both survey windows show it on a
// tap-and-hold (or right click): the point nearest the plan position within 40 plan
// pixels, its per-channel figures read from the survey file, and the delete it offers.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

class QWidget;

namespace vc {

class CSiteData;

// Shows the point of log nearest (x, y) through runDialog (parent: the dialog's), or
// says that none is in range. True when the user deleted it (the user has been told so).
bool ShowPointNear(QWidget* parent, CSiteData* log, int32_t x, int32_t y,
                   const std::function<int(QDialog&)>& runDialog);

} // namespace vc
