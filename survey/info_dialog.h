// "Location Information": one logged point's plan position and, per channel of its
// scan, the strongest total and range power its stored records hold, with "Delete This
// Point". The dialog changes nothing itself; it ends with kDeleteConfirmed when the
// user confirmed the delete, and the caller deletes.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "survey/rsv_format.h"
#include "survey/site_data.h"

class QListWidget;
class QPushButton;

namespace vc {

class CInfo : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDeleteConfirmed = 2; // end code; OK ends with 1

    explicit CInfo(QWidget* parent = nullptr);

    void SetPoint(const _scandata& point) { point_ = point; }
    // The point's per-channel figures, as CSiteData::ReadChannels gives them.
    void SetChannels(std::vector<RsvChannelStats> channels) { channels_ = std::move(channels); }
    // The list box lines for the point.
    QStringList Lines() const;

    QListWidget* List() const { return list_; }
    QPushButton* DeleteButton() const { return delete_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnDelete();
    void FitToLines();

    _scandata point_;
    std::vector<RsvChannelStats> channels_;
    QListWidget* list_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool filled_ = false;
};

} // namespace vc
