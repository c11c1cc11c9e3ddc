// "Location Information": one logged point's plan position and the board's per-channel
// maxima, with "Delete This Point". The dialog changes nothing itself; it ends with
// kDeleteConfirmed when the user confirmed the delete, and the caller deletes.
#pragma once

#include <QDialog>
#include <QStringList>

#include "survey/site_data.h"

class QListWidget;
class QPushButton;

namespace vc {

class CBoard;

class CInfo : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDeleteConfirmed = 2; // end code; OK ends with 1

    explicit CInfo(QWidget* parent = nullptr);
    // Shows board (the current scan list and maxima) instead of the program's board.
    explicit CInfo(const CBoard& board, QWidget* parent = nullptr);

    void SetPoint(const _scandata& point) { point_ = point; }
    // The list box lines for the point and the board's state as they are now.
    QStringList Lines() const;

    QListWidget* List() const { return list_; }
    QPushButton* DeleteButton() const { return delete_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnDelete();

    const CBoard& board_;
    _scandata point_;
    QListWidget* list_;
    QPushButton* delete_;
    bool filled_ = false;
};

} // namespace vc
