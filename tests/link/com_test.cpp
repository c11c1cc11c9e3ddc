/*
 * Exercises the serial link class CCom together with the port search over a driver table.
 * SearchPort is checked against table-driven cases, and the remaining tests drive a CCom built
 * over a FakeSerialPort. Each FakeSerialPort shares a Shared state object with the test, which
 * sets errors and input on it and reads back writes, opens and a read/write log, taking its lock
 * while the I/O thread runs. ComTest installs RecordingMessages as the platform's message box in
 * SetUp and resets the platform in TearDown, so every failure message lands in `messages.shown`.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/com.h"
#include "platform/platform.h"
#include "support/fake_serial_port.h"

namespace vc {
namespace {

using test::FakeSerialPort;
using test::WaitUntil;
using Bytes = std::vector<uint8_t>;

// Each case fills a MemoryDriverTable under Drivers\Active\<key> and lets SearchPort replace
// "COM1:". The expectations show that the matched texts are case-sensitive, that a key without a
// Name is passed over, and that key 50 is searched while key 51 is not.
TEST(PortSearch, FollowsTheDriverTableRules) {
    struct Case {
        const char* legend;
        std::vector<std::tuple<std::string, std::string, std::string>> keys; // subkey, PnpId, Name
        std::string expected;
    } cases[] = {
        {"Quatech with more text wins over a later Socket key",
         {{"00", "Serial8250", "/dev/ttyS0"},
          {"03", "QuatechSSP-100 rev2", "/dev/ttyUSB4"},
          {"07", "Socket CF", "/dev/ttyUSB7"}},
         "/dev/ttyUSB4"},
        {"lower-case quatech does not match", {{"00", "quatech", "/dev/ttyUSB1"}}, "COM1:"},
        {"CF-Serial_I-O matches", {{"00", "CF-Serial_I-O card", "/dev/ttyS3"}}, "/dev/ttyS3"},
        {"Quatech without a Name falls through",
         {{"00", "Quatech", ""}, {"01", "CF-Serial_I-O", "/dev/x"}},
         "/dev/x"},
        {"numbered key 07 with Socket",
         {{"07", "Socket Communications", "/dev/ttyUSB9"}},
         "/dev/ttyUSB9"},
        {"keys above 50 are never looked at", {{"51", "Socket", "/dev/ttyUSB51"}}, "COM1:"},
        {"key 50 is", {{"50", "Socket", "/dev/ttyUSB50"}}, "/dev/ttyUSB50"},
        {"nothing matches", {{"00", "FTDI FT232R", "/dev/ttyUSB0"}}, "COM1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        MemoryDriverTable table;
        for (const auto& [key, pnp, name] : c.keys) {
            std::string path = "Drivers\\Active\\" + key;
            table.Set(path, "PnpId", pnp);
            // An empty name leaves the Name value unset, which is how the "falls through" case
            // gets a key with a matching PnpId and no Name.
            if (!name.empty())
                table.Set(path, "Name", name);
        }
        // Cases where nothing matches expect this starting value back unchanged.
        std::string port = "COM1:";
        SearchPort(table, port);
        EXPECT_EQ(port, c.expected);
        EXPECT_EQ(table.OpenCount(), 0) << "every key opened is closed again";
    }
}

// Records every text shown and always answers kIdOk, so no failure path waits on a dialog.
class RecordingMessages final : public IMessageBox {
public:
    int Show(std::string_view text, MsgButtons) override {
        shown.emplace_back(text);
        return kIdOk;
    }
    std::vector<std::string> shown;
};

class ComTest : public ::testing::Test {
protected:
    // Only the message-box slot is filled; the other platform services stay null for these tests.
    void SetUp() override { InstallPlatform({&messages, nullptr, nullptr, nullptr, nullptr}); }
    void TearDown() override { ResetPlatform(); }

    std::unique_ptr<CCom> MakeCom() {
        // The fake receives the shared state pointer, so the test still sees opens, writes and the
        // log after CCom owns the port.
        auto com = std::make_unique<CCom>(std::make_unique<FakeSerialPort>(port));
        // The override makes OpenPort use /dev/fake, and that name is what the messages and
        // DescribeLink are expected to show.
        com->SetPortOverride("/dev/fake");
        return com;
    }

    RecordingMessages messages;
    std::shared_ptr<FakeSerialPort::Shared> port = std::make_shared<FakeSerialPort::Shared>();
};

// The message keeps its first line and names below it the device, the system's
// reason and what to do about it.
TEST_F(ComTest, OpenFailuresShowOneMessageNamingThePortAndTheReason) {
    struct Case {
        int openError, configureError;
        std::vector<std::string> lines;
    } cases[] = {
        {ENOENT,
         0,
         {"Cannot Open Connection To Board.", "/dev/fake: No such file or directory.",
          "Is the board's adapter plugged in? The port is opened as soon as it appears.",
          "Name another port with --port."}},
        {EACCES,
         0,
         {"Cannot Open Connection To Board.", "/dev/fake: Permission denied.",
          "To use serial ports, join the group 'dialout' (sudo usermod -aG dialout $USER) and "
          "log in again.",
          "Name another port with --port."}},
        {EBUSY,
         0,
         {"Cannot Open Connection To Board.", "/dev/fake: Device or resource busy.",
          "Another program is using this port.", "Name another port with --port."}},
        {0,
         EINVAL,
         {"Could not SetCommState", "/dev/fake: Invalid argument.",
          "Name another port with --port."}},
    };
    for (const Case& c : cases) {
        // The second line carries the errno text, which differs in every case, so it identifies
        // the failing case.
        SCOPED_TRACE(c.lines[1]);
        messages.shown.clear();
        port->openError = c.openError;
        port->configureError = c.configureError;
        auto com = MakeCom();
        com->SetPortHint("Name another port with --port.");
        EXPECT_EQ(com->OpenPort(), -1);
        ASSERT_EQ(messages.shown.size(), 1u);
        std::vector<std::string> lines;
        // The single message is split at newlines; its last line is the hint passed to SetPortHint
        // just above.
        std::stringstream text(messages.shown[0]);
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        EXPECT_FALSE(com->IsOpen());
        const LinkStatus status = com->Status();
        EXPECT_EQ(status.state, LinkState::kNoPort);
        // With openError 0 the open succeeds and configuring fails, so the status carries
        // configureError instead.
        EXPECT_EQ(status.error, c.openError ? c.openError : c.configureError);
        EXPECT_EQ(DescribeLink(status), "Cannot open /dev/fake");
    }

    // Without a port the thread still runs and queued commands are dropped.
    auto com = MakeCom();
    // The fake is left with openError 0 from the last case, so this open fails on its EINVAL
    // configure error.
    EXPECT_EQ(com->OpenPort(), -1);
    com->StartIoThread();
    const uint8_t frame[] = {0x11, 0x12, 0x01, 0x00, 0x11, 0x13};
    com->Send(frame, sizeof frame);
    com->Stop();
    EXPECT_TRUE(port->writes.empty());
}

// A pulled adapter: the port answers with "device gone" errors. The thread closes it,
// leaves it alone, opens it again once it is back and runs the reconnect handler after
// the settle time; single errors of another kind change nothing.
TEST_F(ComTest, ALostDeviceIsClosedLeftAloneAndOpenedAgainWhenBack) {
    auto com = MakeCom();
    std::atomic<int> greetings{0};
    com->SetReconnectHandler([&] { greetings.fetch_add(1); });
    // Short timings keep the lose-and-return cycle below the waits used further down.
    com->SetReconnectTiming({std::chrono::milliseconds(20), std::chrono::milliseconds(30)});
    const uint8_t firmware[] = {0x11, 0x12, 0x01, 0x31, 0x00, 0x30, 0x11, 0x13};
    // A firmware frame is the first input, so the thread receives a packet and Status().answered
    // becomes true.
    port->input = {Bytes(firmware, firmware + sizeof firmware)};
    ASSERT_EQ(com->OpenPort(), 0);
    com->StartIoThread();
    ASSERT_TRUE(WaitUntil([&] { return com->Status().answered; }));
    EXPECT_TRUE(com->Status().BoardAnswers());
    EXPECT_EQ(DescribeLink(com->Status()), "Board answers on /dev/fake");

    {
        std::lock_guard g(port->lock);
        port->failWith = EPROTO; // a line error, not a lost device
    }
    // Give the thread time to meet the EPROTO errors; the state must still be kOpen afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(com->Status().state, LinkState::kOpen);

    {
        std::lock_guard g(port->lock);
        port->failWith = EIO;
        // Reopen attempts keep failing with ENOENT until the test clears it, so the link stays
        // kLost.
        port->openError = ENOENT; // and the node is gone with it
    }
    ASSERT_TRUE(WaitUntil([&] { return com->Status().state == LinkState::kLost; }));
    LinkStatus lost = com->Status();
    EXPECT_EQ(lost.error, EIO);
    EXPECT_EQ(lost.losses, 1u);
    EXPECT_FALSE(lost.answered);
    EXPECT_EQ(DescribeLink(lost), "Board disconnected from /dev/fake");
    // Commands queued meanwhile are lost, as on a dead line; the closed port is not used.
    const uint8_t poll[] = {0x11, 0x12, 0x08, 0x00, 0x11, 0x13};
    com->Send(poll, sizeof poll);
    // 100 ms is longer than both timings (20 and 30 ms), so reopen attempts fall in this wait yet
    // still fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(com->Status().state, LinkState::kLost);
    EXPECT_EQ(greetings.load(), 0);
    {
        std::lock_guard g(port->lock);
        EXPECT_FALSE(port->usedAfterClose);
        EXPECT_TRUE(port->writes.empty());
        // Clearing both errors lets the next reopen succeed, after which the reconnect handler
        // runs once.
        port->failWith = 0;
        port->openError = 0;
    }
    ASSERT_TRUE(WaitUntil([&] { return greetings.load() == 1; }));
    LinkStatus back = com->Status();
    EXPECT_EQ(back.state, LinkState::kOpen);
    EXPECT_EQ(back.error, 0);
    EXPECT_EQ(back.losses, 1u);
    // Two opens: the first OpenPort and the reopen. No input follows, so answered stays false and
    // DescribeLink reports that no board answers.
    EXPECT_EQ(back.opens, 2u);
    EXPECT_EQ(DescribeLink(back), "No board answers on /dev/fake");
    com->Stop();
    std::lock_guard g(port->lock);
    EXPECT_EQ(port->opens, 2);
}

// The three chunks hold two frames split across chunk edges. "RRRW" means every pending chunk was
// read before the one write, and only `second` went out because the later Send replaced `first`.
// The packets traced: 0D 0D gives type 0x0D with payload {0x0D}, and 0C 00 00 00 00 0C gives type
// 0x0C with payload {0,0,0,0,0x0C}.
TEST_F(ComTest, ReadingWinsOverWritingAndOnlyTheLatestCommandGoesOut) {
    auto com = MakeCom();
    ASSERT_EQ(com->OpenPort(), 0);
    std::vector<std::pair<uint8_t, Bytes>> packets;
    com->SetPacketHandler([&](uint8_t type, const uint8_t* p, uint32_t n) {
        packets.emplace_back(type, Bytes(p, p + n));
    });
    // Three chunks wait; two commands are queued before the thread runs.
    port->input = {{0x11, 0x12, 0x0D},
                   {0x0D, 0x11, 0x13, 0x11, 0x12},
                   {0x0C, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x11, 0x13}};
    const uint8_t first[] = {0x11, 0x12, 0x01, 0x00, 0x11, 0x13};
    const uint8_t second[] = {0x11, 0x12, 0x08, 0x00, 0x11, 0x13};
    com->Send(first, sizeof first);
    com->Send(second, sizeof second);
    com->StartIoThread();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard g(port->lock);
        return !port->writes.empty();
    }));
    com->Stop();
    // Read without the lock because Stop has returned and the I/O thread no longer touches the
    // fake.
    EXPECT_EQ(std::string(port->log.begin(), port->log.end()), "RRRW");
    ASSERT_EQ(port->writes.size(), 1u);
    EXPECT_EQ(port->writes[0], Bytes(second, second + sizeof second));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].first, 0x0D);
    EXPECT_EQ(packets[1].second, (Bytes{0, 0, 0, 0, 0x0C}));
    EXPECT_FALSE(port->usedAfterClose);
}

TEST_F(ComTest, FramesFromManyThreadsAreNeverTorn) {
    auto com = MakeCom();
    ASSERT_EQ(com->OpenPort(), 0);
    com->StartIoThread();
    // Each sender repeats one recognisable frame; every frame written must be exactly
    // one of them, whatever the interleaving.
    std::vector<Bytes> frames;
    // Four 100-byte frames filled with 1, 2, 3 and 4, so any mix of two senders' bytes would match
    // none of them.
    for (uint8_t t = 1; t <= 4; ++t)
        frames.push_back(Bytes(100, t));
    std::vector<std::thread> senders;
    for (const auto& f : frames) {
        senders.emplace_back([&com, &f] {
            for (int i = 0; i < 2000; ++i)
                com->Send(f.data(), f.size());
        });
    }
    for (auto& t : senders)
        t.join();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard g(port->lock);
        return !port->writes.empty();
    }));
    com->Stop();
    EXPECT_FALSE(port->usedAfterClose);
    // Only whole frames are required; the number of writes is not checked, since queued frames may
    // replace one another.
    for (const auto& w : port->writes) {
        bool whole = std::find(frames.begin(), frames.end(), w) != frames.end();
        ASSERT_TRUE(whole) << "a torn frame was written";
    }
}

// A frame longer than the transmit slot is refused whole rather than cut (a cut frame
// has no end marks), and a frame already waiting in the slot is not disturbed.
TEST_F(ComTest, AFrameLongerThanTheSlotIsRefusedWhole) {
    auto com = MakeCom();
    ASSERT_EQ(com->OpenPort(), 0);
    // A frame of exactly kTransmitSize fills the slot and is accepted; one byte more returns -1
    // and leaves that frame in place.
    const Bytes waiting(CCom::kTransmitSize, 0x42);
    EXPECT_EQ(com->Send(waiting.data(), waiting.size()), 0);
    const Bytes big(CCom::kTransmitSize + 1, 0x43);
    EXPECT_EQ(com->Send(big.data(), big.size()), -1);
    com->StartIoThread();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard g(port->lock);
        return !port->writes.empty();
    }));
    com->Stop();
    ASSERT_EQ(port->writes.size(), 1u);
    EXPECT_EQ(port->writes[0], waiting);
}

} // namespace
} // namespace vc
