// How far the board's running scan is, as both survey windows show it.
#pragma once

#include <cstdint>
#include <optional>

namespace vc {

class CBoard;

// The running scan's progress in percent of the reports it expects, or nullopt when no
// scan runs.
std::optional<uint16_t> ScanProgress(const CBoard& board);

} // namespace vc
