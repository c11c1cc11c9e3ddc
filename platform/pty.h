// Pseudo-terminals, for the simulated board: the board's side is the master, the
// collector opens the slave path like any serial device.
#pragma once

#include <string>

namespace vc {

struct PtyPair {
    int master = -1;
    int slaveKeep = -1; // held open so the master never sees a hang-up between clients
    std::string slavePath;
};

// Opens a pseudo-terminal in raw mode (no echo, no line editing). False on failure.
bool OpenRawPty(PtyPair& pty);
void ClosePty(PtyPair& pty);

} // namespace vc
