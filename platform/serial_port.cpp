#include "platform/serial_port.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vc {

std::string DevicePathFor(const std::string& portName) {
    unsigned n = 0;
    char colon = 0;
    if (std::sscanf(portName.c_str(), "COM%u%c", &n, &colon) == 2 && colon == ':' && n >= 1)
        return "/dev/ttyS" + std::to_string(n - 1);
    return portName;
}

bool IsDeviceGone(int error) {
    // EIO: the tty was hung up (USB adapter unplugged, pty master closed); ENXIO and
    // ENODEV: no device behind the node any more; EBADF: the descriptor was revoked.
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

namespace {

class TermiosSerialPort final : public ISerialPort {
public:
    ~TermiosSerialPort() override { Close(); }

    int Open(const std::string& device) override {
        Close();
        // O_NONBLOCK so that opening does not wait for carrier; cleared right after.
        int fd = ::open(DevicePathFor(device).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno;
        // No sharing: a second program on the same port would steal the board's bytes.
        if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
            int err = errno;
            ::close(fd);
            return err;
        }
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        fd_ = fd;
        return 0;
    }

    int Configure() override {
        termios tio{};
        if (fd_ < 0)
            return EBADF;
        if (::tcgetattr(fd_, &tio) != 0)
            return errno;
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        // Reads only ever ask for bytes already waiting; the timeout is a safety net of
        // about the original's 250 ms.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 3;
        if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0)
            return errno;
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
            return errno;
        // Pseudo-terminals and some adapters have no modem lines: refusing these is not
        // an error.
        int dtr = TIOCM_DTR, rts = TIOCM_RTS;
        (void)::ioctl(fd_, TIOCMBIC, &dtr);
        (void)::ioctl(fd_, TIOCMBIS, &rts);
        return 0;
    }

    int Purge() override {
        if (fd_ < 0)
            return EBADF;
        if (::tcflush(fd_, TCOFLUSH) != 0 || ::tcflush(fd_, TCIFLUSH) != 0)
            return errno;
        return 0;
    }

    IoResult InputCount() override {
        int n = 0;
        if (fd_ < 0)
            return IoResult::Failed(EBADF);
        if (::ioctl(fd_, FIONREAD, &n) != 0)
            return IoResult::Failed(errno);
        return IoResult{size_t(n < 0 ? 0 : n), 0};
    }

    IoResult Read(uint8_t* buffer, size_t size) override {
        if (fd_ < 0)
            return IoResult::Failed(EBADF);
        const ssize_t n = ::read(fd_, buffer, size);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return IoResult{}; // nothing this time, which is no error
        if (n < 0)
            return IoResult::Failed(errno);
        // A tty that has been hung up reads as the end of the file although bytes were
        // announced: only a device that has gone away does that.
        if (n == 0 && size > 0 && HungUp())
            return IoResult::Failed(EIO);
        return IoResult{size_t(n), 0};
    }

    IoResult Write(const uint8_t* data, size_t size) override {
        if (fd_ < 0)
            return IoResult::Failed(EBADF);
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return IoResult{}; // a short write of nothing
        if (n < 0)
            return IoResult::Failed(errno);
        return IoResult{size_t(n), 0};
    }

    void Close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    bool IsOpen() const override { return fd_ >= 0; }

private:
    bool HungUp() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    int fd_ = -1;
};

} // namespace

std::unique_ptr<ISerialPort> MakeTermiosSerialPort() {
    return std::make_unique<TermiosSerialPort>();
}

} // namespace vc
