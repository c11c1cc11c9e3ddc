// "Scan List": the user's choice of the channels the board scans, two columns of check
// boxes (2.4 GHz and 5 GHz). OK stores every box as 1 or 0; cancelling stores nothing.
// Nothing is sent to the board when the dialog closes.
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;

namespace vc {

class CScanList : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFirstBoxId = 1001; // box 1001 + i is channel-plan position i

    explicit CScanList(QWidget* parent = nullptr);

    // The check box with control id (1001..1026), nullptr for any other id.
    QCheckBox* Box(int id) const;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::array<QCheckBox*, 26> boxes_{};
    bool initialised_ = false;
};

} // namespace vc
