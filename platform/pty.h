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
// Takes back the exclusive claim (TIOCEXCL) that a client such as the collector makes
// on the slave. On a pseudo-terminal the claim outlives the client's close, so without
// this every later client that is not root would be refused (EBUSY): the board check's
// info and then its scan, or the collector started again. Servers call it as they run.
void ReleaseExclusive(const PtyPair& pty);

} // namespace vc
