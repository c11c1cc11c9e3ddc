// Opening a site plan, as both survey windows do it: the file dialog, then the
// projection expanded and its bitmap opened for reading window by window, with the
// progress shown. The windows then show the plan their own way.
#pragma once

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace vc {

class CBitmapFile;
class CSiteProjection;

// The projection file the user picks; nullopt when the dialog is cancelled.
std::optional<std::string> AskProjectionPath();

// Opens the projection at path and its expanded bitmap (after a failed load, the bitmap
// of the previous one). nullptr after telling the user ("Cannot Load Bitmap") when there
// is no plan to show; the projection has reported its own problems by then.
std::unique_ptr<CBitmapFile> OpenPlanBitmap(QWidget* parent, CSiteProjection& projection,
                                            const std::string& path);

} // namespace vc
