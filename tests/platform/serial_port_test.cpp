// The line settings the board needs, read back from the device itself: a pseudo-terminal
// set up the way a freshly plugged-in adapter might be (slow, 7 bits, even parity, line
// editing, flow control) and then configured by the port.
#include <gtest/gtest.h>

#include <termios.h>

#include "platform/pty.h"
#include "platform/serial_port.h"

namespace vc {
namespace {

TEST(SerialPort, ConfigureSets115200EightNoneOneRawWithoutFlowControl) {
    PtyPair pty;
    ASSERT_TRUE(OpenRawPty(pty));
    termios cooked{};
    ASSERT_EQ(::tcgetattr(pty.slaveKeep, &cooked), 0);
    cooked.c_cflag = (cooked.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB | CRTSCTS;
    cooked.c_iflag |= IXON | IXOFF | ICRNL | ISTRIP;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    ASSERT_EQ(::cfsetispeed(&cooked, B9600), 0);
    ASSERT_EQ(::cfsetospeed(&cooked, B9600), 0);
    ASSERT_EQ(::tcsetattr(pty.slaveKeep, TCSANOW, &cooked), 0);

    std::unique_ptr<ISerialPort> port = MakeTermiosSerialPort();
    ASSERT_TRUE(port->Open(pty.slavePath));
    ASSERT_TRUE(port->Configure());
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.slaveKeep, &t), 0);
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << "parity, two stop bits or RTS/CTS";
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u) << "XON/XOFF flow control";
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    port->Close();
    ClosePty(pty);
}

} // namespace
} // namespace vc
