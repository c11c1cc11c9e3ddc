/*
 * Shows a progress dialog during a long plan open and keeps the event loop turning while it runs.
 */
#include "view/open_progress.h"

#include <QCoreApplication>

namespace vc {

namespace {
constexpr qint64 kShowAfterMs = 500; // a plan that opens quicker shows no dialog
constexpr qint64 kEventsEveryMs = 40;
} // namespace

OpenProgress::OpenProgress(QWidget* parent) : parent_(parent) {
    clock_.start();
}

OpenProgress::~OpenProgress() = default;

void OpenProgress::Update(uint64_t done, uint64_t total) {
    const qint64 now = clock_.elapsed();
    // Calls that come within 40 ms of the last handled one return at once.
    if (now - lastEvents_ < kEventsEveryMs)
        return;
    lastEvents_ = now;
    // The dialog is created once, and only after 500 ms.
    if (!dialog_ && now >= kShowAfterMs) {
        dialog_ = std::make_unique<QProgressDialog>("Opening the site plan...", QString(), 0, 100,
                                                    parent_);
        dialog_->setWindowTitle("Projection");
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->show();
    }
    if (dialog_)
        dialog_->setValue(total == 0 ? 0 : int(std::min<uint64_t>(done * 100 / total, 100)));
    // User input stays queued, so no command can run during the open.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace vc
