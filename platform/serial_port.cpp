#include "platform/serial_port.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

namespace {

class TermiosSerialPort final : public ISerialPort {
public:
    ~TermiosSerialPort() override { Close(); }

    bool Open(const std::string& device) override {
        Close();
        // O_NONBLOCK so that opening does not wait for carrier; cleared right after.
        int fd = ::open(DevicePathFor(device).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        // No sharing: a second program on the same port would steal the board's bytes.
        if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
            int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        fd_ = fd;
        return true;
    }

    bool Configure() override {
        termios tio{};
        if (fd_ < 0 || ::tcgetattr(fd_, &tio) != 0)
            return false;
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        // Reads only ever ask for bytes already waiting; the timeout is a safety net of
        // about the original's 250 ms.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 3;
        if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0)
            return false;
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
            return false;
        // Pseudo-terminals and some adapters have no modem lines: refusing these is not
        // an error.
        int dtr = TIOCM_DTR, rts = TIOCM_RTS;
        (void)::ioctl(fd_, TIOCMBIC, &dtr);
        (void)::ioctl(fd_, TIOCMBIS, &rts);
        return true;
    }

    void Purge() override {
        if (fd_ >= 0) {
            ::tcflush(fd_, TCOFLUSH);
            ::tcflush(fd_, TCIFLUSH);
        }
    }

    size_t InputCount() override {
        int n = 0;
        if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0)
            return 0;
        return size_t(n);
    }

    long Read(uint8_t* buffer, size_t size) override {
        if (fd_ < 0)
            return -1;
        return long(::read(fd_, buffer, size));
    }

    long Write(const uint8_t* data, size_t size) override {
        if (fd_ < 0)
            return -1;
        return long(::write(fd_, data, size));
    }

    void Close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    bool IsOpen() const override { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace

std::unique_ptr<ISerialPort> MakeTermiosSerialPort() {
    return std::make_unique<TermiosSerialPort>();
}

} // namespace vc
