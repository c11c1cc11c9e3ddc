// Keeps the window alive while a large plan opens: after a short while a progress
// dialog shows how far the expansion is, and the window goes on repainting and
// handling the board's notifications. Input to the program waits until the plan is
// open, so no command can run in the middle of the open.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <cstdint>
#include <memory>

class QWidget;

namespace vc {

class OpenProgress {
public:
    explicit OpenProgress(QWidget* parent);
    ~OpenProgress();
    OpenProgress(const OpenProgress&) = delete;
    OpenProgress& operator=(const OpenProgress&) = delete;

    // done of total stream bytes expanded.
    void Update(uint64_t done, uint64_t total);

private:
    QWidget* parent_;
    QElapsedTimer clock_;
    qint64 lastEvents_ = 0;
    std::unique_ptr<QProgressDialog> dialog_;
};

} // namespace vc
