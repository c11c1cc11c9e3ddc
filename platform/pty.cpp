#include "platform/pty.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vc {

bool OpenRawPty(PtyPair& pty) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return false;
    }
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        return false;
    }
    // Raw from the start: with the default echo, the board would read back its own
    // output until the collector configures the line.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    pty.master = master;
    pty.slaveKeep = slave;
    pty.slavePath = name;
    return true;
}

void ReleaseExclusive(const PtyPair& pty) {
    if (pty.slaveKeep >= 0)
        ::ioctl(pty.slaveKeep, TIOCNXCL);
}

void ClosePty(PtyPair& pty) {
    if (pty.slaveKeep >= 0)
        ::close(pty.slaveKeep);
    if (pty.master >= 0)
        ::close(pty.master);
    pty = PtyPair{};
}

} // namespace vc
