// One report of the board's table, read the way logging reads the table: through a scan
// snapshot, opened to every slot and index for the look and set back afterwards.
#pragma once

#include "board/board.h"

namespace vc::test {

inline ReportRecord StoredReport(CBoard& board, int slot, int index) {
    const uint8_t channels = board.scanChannelCount.load();
    const uint16_t perChannel = board.reportsPerChannel.load();
    board.scanChannelCount = kSlotCount;
    board.reportsPerChannel = kReportsPerSlot;
    ScanSnapshot scan;
    board.SnapshotScan(scan);
    board.scanChannelCount = channels;
    board.reportsPerChannel = perChannel;
    return scan.reports.at(size_t(slot) * kReportsPerSlot + size_t(index));
}

} // namespace vc::test
