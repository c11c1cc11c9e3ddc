#include "view/scan_progress.h"

#include "board/board.h"

namespace vc {

std::optional<uint16_t> ScanProgress(const CBoard& board) {
    if (!board.scanActive.load())
        return std::nullopt;
    const uint32_t expected =
        uint32_t(board.reportsPerChannel.load()) * board.scanChannelCount.load();
    // A scan that expects no reports has made no progress to show.
    if (expected == 0)
        return 0;
    return uint16_t(uint32_t(board.reportCount.load()) * 100 / expected);
}

} // namespace vc
