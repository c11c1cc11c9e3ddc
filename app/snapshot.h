// The camera button: saves what the active view shows as a numbered baseline JPEG.
//
// The picture is always 240 x 265 pixels: the 265 rows of the view that end one row above
// its bottom edge, all 240 columns, as the handheld's screen showed them. A small counter
// file keeps the numbering (dc000001.jpg, dc000002.jpg, ...) across runs; it advances once
// per confirmed save, also when the JPEG could not be written, and stays put on cancel.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

class QWidget;

namespace vc {

// Writes a baseline JPEG of width x height pixels at `quality` (0..100). `pixels` holds
// rows of width x 3 bytes (red, green, blue) stored bottom-up: JPEG row r (0 at the top)
// is buffer row height - r, so the buffer holds height + 1 rows. On failure returns
// the error (Describe words it for the message box) and leaves no partly written file
// behind.
Error WriteJpeg(const std::string& path, int width, int height, int quality, const uint8_t* pixels);

constexpr int kSnapshotWidth = 240;
constexpr int kSnapshotHeight = 265;
constexpr int kSnapshotQuality = 100;

// The counter file: one decimal number and a newline, the number of the next snapshot.
// A missing file reads as 1, a file without a number at its start as 0.
int64_t ReadSnapshotCounter(const std::string& path);
// Writes the file anew, by rename; false when it cannot be written (the old number then
// stays).
bool WriteSnapshotCounter(const std::string& path, int64_t counter);
// "dc000001.jpg": six digits at least, larger numbers in full.
std::string SnapshotFileName(int64_t counter);
// Where the counter lives for this user: the application's data folder
// (~/.local/share/VellacornCollector/dcimgcnt.cnt), created when missing.
std::string DefaultSnapshotCounterPath();

// The view's picture at one device pixel per pixel, whatever the screen's scale: a
// 240-pixel-wide image at least 266 rows high, view at the top-left, white elsewhere.
QImage CaptureView(QWidget& view);
// The capture as the snapshot stores it before compression: bottom-up rows of 240 RGB
// pixels, so that WriteJpeg(path, 240, 265, ...) takes rows H - 266 .. H - 2.
std::vector<uint8_t> BottomUpRgb(const QImage& capture);

// The whole command: sound, capture, counter, save dialog, JPEG, counter update.
void TakeSnapshot(QWidget& activeView, const std::string& counterPath);
// The same for a picture of any size (the desktop window's plan area), saved whole.
void TakeSnapshot(const QImage& picture, const std::string& counterPath);

} // namespace vc
