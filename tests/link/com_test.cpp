#include <gtest/gtest.h>

#include <atomic>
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
            if (!name.empty())
                table.Set(path, "Name", name);
        }
        std::string port = "COM1:";
        SearchPort(table, port);
        EXPECT_EQ(port, c.expected);
        EXPECT_EQ(table.OpenCount(), 0) << "every key opened is closed again";
    }
}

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
    void SetUp() override { InstallPlatform({&messages, nullptr, nullptr, nullptr, nullptr}); }
    void TearDown() override { ResetPlatform(); }

    std::unique_ptr<CCom> MakeCom() {
        auto com = std::make_unique<CCom>(std::make_unique<FakeSerialPort>(port));
        com->SetPortOverride("/dev/fake");
        return com;
    }

    RecordingMessages messages;
    std::shared_ptr<FakeSerialPort::Shared> port = std::make_shared<FakeSerialPort::Shared>();
};

TEST_F(ComTest, OpenFailuresShowExactlyOneMessage) {
    port->openOk = false;
    auto com = MakeCom();
    EXPECT_EQ(com->OpenPort(), -1);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Cannot Open Connection To Board."});

    messages.shown.clear();
    port->openOk = true;
    port->configureOk = false;
    auto com2 = MakeCom();
    EXPECT_EQ(com2->OpenPort(), -1);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Could not SetCommState"});
    EXPECT_FALSE(com2->IsOpen());

    // Without a port the thread still runs and queued commands are dropped.
    com2->StartIoThread();
    const uint8_t frame[] = {0x11, 0x12, 0x01, 0x00, 0x11, 0x13};
    com2->Send(frame, sizeof frame);
    com2->Stop();
    EXPECT_TRUE(port->writes.empty());
}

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
    for (const auto& w : port->writes) {
        bool whole = std::find(frames.begin(), frames.end(), w) != frames.end();
        ASSERT_TRUE(whole) << "a torn frame was written";
    }
}

TEST_F(ComTest, LongFramesAreCutToTheSlot) {
    auto com = MakeCom();
    ASSERT_EQ(com->OpenPort(), 0);
    Bytes big(300, 0x42);
    EXPECT_EQ(com->Send(big.data(), big.size()), 1);
    com->StartIoThread();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard g(port->lock);
        return !port->writes.empty();
    }));
    com->Stop();
    EXPECT_EQ(port->writes[0].size(), CCom::kTransmitSize);
}

} // namespace
} // namespace vc
