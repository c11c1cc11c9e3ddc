/*
 * Tests how a channel choice travels from the settings to the board. SetChannelSelected and
 * IsChannelSelected work over one INI section, and SendScanList turns the ticks into a single
 * command 13 frame caught by a recording sink. The reports-per-channel table is checked on its
 * own. The INI store is tested directly: unreadable values, failed writes, a pipe or symlink in
 * place of its file, and text it must keep. The ScanList fixture takes its settings and message
 * boxes from the fake platform, while some IniStore tests install a real IniSettings in the
 * platform instead.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "board/board.h"
#include "platform/settings_store.h"
#include "support/fake_platform.h"
#include "support/no_wait.h"

namespace vc {
namespace {

// Copies each frame so a test can compare it byte for byte with Frame; every send returns 1.
class RecordingSink final : public IFrameSink {
public:
    std::vector<std::vector<uint8_t>> frames;
    int Send(const uint8_t* frame, size_t length) override {
        frames.emplace_back(frame, frame + length);
        return 1;
    }
};

// Section that holds the ScanList0 to ScanList25 entries, one per plan position.
constexpr const char* kSection = "ZelVellacornCollector";

class ScanList : public ::testing::Test {
protected:
    test::FakePlatform fake;
    RecordingSink sink;
    CBoard board;

    void SetUp() override { board.SetFrameSink(&sink); }
    void Select(std::initializer_list<int> positions) {
        for (int p : positions)
            SetChannelSelected(p, true);
    }
    // The command 13 frame the board receives for this payload: 11 12, type, the payload
    // with every 0x11 escaped, check byte, 11 13.
    static std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload) {
        // Every expected frame here carries 0x00 in the check byte position, as in the outgoing
        // frames these tests compare.
        std::vector<uint8_t> f = {0x11, 0x12, 0x0D};
        for (uint8_t b : payload) {
            f.push_back(b);
            // 0x11 opens the 11 12 and 11 13 markers, so a payload byte 0x11 is followed by 0x14
            // to keep it from being read as a marker.
            if (b == 0x11)
                f.push_back(0x14);
        }
        f.insert(f.end(), {0x00, 0x11, 0x13});
        return f;
    }
    // Layout: reports per channel as a little-endian 16-bit value, one count byte, then each code
    // as a little-endian 32-bit value. For example, 500 gives F4 01 and 48240 (0xBC70) gives 70 BC
    // 00 00.
    static std::vector<uint8_t> Payload(uint16_t perChannel, std::vector<uint32_t> codes) {
        std::vector<uint8_t> p = {uint8_t(perChannel), uint8_t(perChannel >> 8),
                                  uint8_t(codes.size())};
        for (uint32_t c : codes)
            for (int i = 0; i < 4; ++i)
                p.push_back(uint8_t(c >> (8 * i)));
        return p;
    }
};

TEST_F(ScanList, ChannelsOneSixElevenGiveTheKnownPayload) {
    Select({10, 0, 5});
    board.SendScanList();
    ASSERT_EQ(sink.frames.size(), 1u);
    // Three channels give 500 reports (0x01F4), and the codes 48240, 48740 and 49240 are 0xBC70,
    // 0xBE64 and 0xC058, written low byte first.
    const std::vector<uint8_t> payload = {0xF4, 0x01, 0x03, 0x70, 0xBC, 0x00, 0x00, 0x64,
                                          0xBE, 0x00, 0x00, 0x58, 0xC0, 0x00, 0x00};
    EXPECT_EQ(sink.frames[0], Frame(payload));
    EXPECT_EQ(board.reportsPerChannel.load(), 500);
    EXPECT_EQ(board.scanChannelCount.load(), 3);
}

TEST_F(ScanList, AllTwentySixAndSeventeenChannels) {
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, true);
    board.SendScanList();
    std::vector<uint32_t> all(kChannelPlanCodes.begin(), kChannelPlanCodes.end());
    const std::vector<uint8_t> payload = Payload(100, all);
    // 2 bytes of report count, 1 count byte and 26 codes of 4 bytes make 107; 26 channels give 100
    // reports per channel.
    EXPECT_EQ(payload.size(), 107u);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], Frame(payload));

    for (int i = 17; i < kPlanChannels; ++i)
        SetChannelSelected(i, false);
    board.SendScanList();
    ASSERT_EQ(sink.frames.size(), 2u);
    // The count byte 0x11 goes out escaped as 11 14.
    EXPECT_EQ(sink.frames[1][5], 0x11);
    // The frame bytes are 11 12 0D, then 64 00 for 100 reports, so the count 17 (0x11) sits at
    // index 5 with its 0x14 after it.
    EXPECT_EQ(sink.frames[1][6], 0x14);
    EXPECT_EQ(sink.frames[1],
              Frame(Payload(100, std::vector<uint32_t>(all.begin(), all.begin() + 17))));
    // Slots past the new count keep the codes of the longer list.
    EXPECT_EQ(board.scanChannels[25].load(), 116100u);
}

TEST_F(ScanList, ChannelPlanOrderWhateverTheTickingOrder) {
    Select({25});
    Select({0});
    board.SendScanList();
    ASSERT_EQ(sink.frames.size(), 1u);
    // Two channels give 750 reports, and the codes follow plan order, position 0 before 25.
    EXPECT_EQ(sink.frames[0], Frame(Payload(750, {48240, 116100})));
}

TEST_F(ScanList, NothingSelectedShowsTheMessageAndSendsNothing) {
    // An explicit 0 counts as unticked, so nothing is selected. The count of scan channels drops
    // to 0, while the report count keeps its starting 200.
    fake.settings.Set(kSection, "ScanList3", 0);
    board.SendScanList();
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(fake.messages.shown,
              std::vector<std::string>{"No Channels Selected. Go to Scan List Dialog."});
    EXPECT_EQ(fake.messages.buttons[0], MsgButtons::Ok);
    EXPECT_EQ(board.scanChannelCount.load(), 0);
    EXPECT_EQ(board.reportsPerChannel.load(), 200);
}

TEST_F(ScanList, StoredValuesAndEntryNames) {
    fake.settings.Set(kSection, "ScanList7", 5); // any value but 0 counts as selected
    fake.settings.Set(kSection, "ScanList8", -1);
    EXPECT_TRUE(IsChannelSelected(7));
    EXPECT_TRUE(IsChannelSelected(8));
    EXPECT_FALSE(IsChannelSelected(9));
    SetChannelSelected(25, true);
    SetChannelSelected(7, false);
    EXPECT_EQ(fake.settings.Get(kSection, "ScanList25"), 1);
    EXPECT_EQ(fake.settings.Get(kSection, "ScanList7"), 0);
    // From here on every settings write fails.
    fake.settings.failWrites = true;
    SetChannelSelected(3, true); // not reported, not stored
    EXPECT_FALSE(IsChannelSelected(3));
}

TEST(ReportsPerChannel, FollowsTheNumberOfChannels) {
    // Counts outside 1 to 26 (0, 27, -1, 32) give 200, the same as 7 to 10 channels.
    const std::pair<int, int> table[] = {
        {1, 1000}, {2, 750},  {3, 500},  {4, 400},  {5, 300}, {6, 250},  {7, 200},  {10, 200},
        {11, 150}, {12, 150}, {13, 100}, {26, 100}, {0, 200}, {27, 200}, {-1, 200}, {32, 200},
    };
    for (auto [count, reports] : table)
        EXPECT_EQ(ReportsPerChannelFor(count), reports) << count;
}

// The INI store, pointed at a file of the test's own.
class IniStore : public ::testing::Test {
protected:
    // The process id in the folder name keeps concurrent test processes from sharing one file.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vc-settings-" + std::to_string(::getpid()));
    std::string file = (dir / "VellacornCollector.ini").string();
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void Write(const std::string& text) { std::ofstream(file) << text; }
};

TEST_F(IniStore, ReadsAndWritesTheScanListSection) {
    {
        // The store goes out of scope before the file is read back as text.
        IniSettings store(file);
        EXPECT_EQ(store.GetInt(kSection, "ScanList0", 0), 0);
        EXPECT_TRUE(store.WriteInt(kSection, "ScanList0", 1));
        EXPECT_TRUE(store.WriteInt(kSection, "ScanList25", 0));
    }
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[ZelVellacornCollector]"), std::string::npos) << text;
    EXPECT_NE(text.find("ScanList0=1"), std::string::npos) << text;
    IniSettings again(file);
    EXPECT_EQ(again.GetInt(kSection, "ScanList0", 0), 1);
    EXPECT_EQ(again.GetInt(kSection, "ScanList25", 7), 0);
    EXPECT_EQ(again.GetInt("Other", "ScanList0", 9), 9);
}

TEST_F(IniStore, UnreadableValuesCountAsNotSelected) {
    // The values "yes" and empty, and a number too large for an int, read as unselected; " 1 "
    // with spaces around it reads as 1.
    Write("[ZelVellacornCollector]\nScanList0=yes\nScanList1= 1 \nScanList2=\nScanList3=1\n"
          "ScanList4=99999999999999\n");
    IniSettings store(file);
    // Puts the store in the fourth slot of the platform so that IsChannelSelected reads this file;
    // ResetPlatform below undoes it.
    InstallPlatform({nullptr, nullptr, nullptr, &store, nullptr});
    EXPECT_FALSE(IsChannelSelected(0));
    EXPECT_TRUE(IsChannelSelected(1));
    EXPECT_FALSE(IsChannelSelected(2));
    EXPECT_TRUE(IsChannelSelected(3));
    EXPECT_FALSE(IsChannelSelected(4));
    ResetPlatform();
}

TEST_F(IniStore, AFailedWriteIsReportedNotFatal) {
    // A folder where the file should be: nothing can be written there.
    std::filesystem::create_directories(file);
    IniSettings store(file);
    EXPECT_FALSE(store.WriteInt(kSection, "ScanList0", 1));
    // A read from the unusable path falls back to the default it is given.
    EXPECT_EQ(store.GetInt(kSection, "ScanList5", 0), 0);
}

TEST_F(IniStore, WhatIsPutUnderItsNameIsNeitherWaitedOnNorWrittenThrough) {
    test::FakePlatform fake;
    // A pipe: the start-up reads no choice and says so once, without waiting.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    IniSettings store(file);
    int selected = -1;
    // Opening a FIFO for reading blocks until a writer appears, so the read must finish without
    // opening it that way.
    EXPECT_TRUE(test::RunsWithoutWaitingOn(
        file, [&] { selected = store.GetInt(kSection, "ScanList0", 0); }));
    EXPECT_EQ(selected, 0);
    // Both reads fail, yet only one message is shown.
    EXPECT_EQ(store.GetString("Link", "Port"), std::nullopt);
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_NE(fake.messages.shown[0].find("The settings cannot be read: cannot read '" + file),
              std::string::npos)
        << fake.messages.shown[0];
    std::filesystem::remove(file);

    // A link to a file of the user's: saving replaces the link, never the file.
    const std::string users = (dir / "notes.txt").string();
    std::ofstream(users) << "my notes\n";
    // The ini name now points at the user's notes file.
    std::filesystem::create_symlink(users, file);
    EXPECT_TRUE(store.WriteInt(kSection, "ScanList3", 1));
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    std::ifstream notes(users);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "my notes\n");
    EXPECT_EQ(IniSettings(file).GetInt(kSection, "ScanList3", 0), 1);
}

TEST_F(IniStore, AChoiceTheFileCannotKeepHoldsForTheRunAndTheUserIsTold) {
    test::FakePlatform fake;
    std::filesystem::create_directories(file); // a folder where the file should be
    IniSettings store(file);
    InstallPlatform({nullptr, nullptr, nullptr, &store, nullptr});
    for (int i = 0; i < kPlanChannels; ++i)
        SetChannelSelected(i, i == 0 || i == 5);
    // Twenty-six writes fail, and the user still gets a single message.
    ASSERT_EQ(fake.messages.shown.size(), 1u) << "one message for the whole choice";
    EXPECT_EQ(fake.messages.shown[0],
              "The scan list cannot be saved: cannot write '" + file +
                  "': Is a directory. The channels chosen hold until the program ends.");
    // The choices are kept in memory even though the file could not store them.
    EXPECT_TRUE(IsChannelSelected(0));
    EXPECT_TRUE(IsChannelSelected(5));
    EXPECT_FALSE(IsChannelSelected(1));
}

TEST_F(IniStore, KeepsWhatElseTheFileHolds) {
    // The file has a hand comment, a quoted value, a blank line and a key the store does not
    // manage.
    Write("; written by hand\n[Link]\nPort=\"/dev/ttyUSB1\"\n\n[ZelVellacornCollector]\n"
          "ScanList0=0\nOther=x\n");
    IniSettings store(file);
    EXPECT_TRUE(store.WriteInt(kSection, "ScanList0", 1));
    EXPECT_TRUE(store.WriteInt(kSection, "ScanList12", 1));
    EXPECT_TRUE(store.WriteInt("New", "A", 2));
    std::ifstream in(file);
    // An existing key changes in place, a new key is appended at the end of its section, and a new
    // section follows a blank line; everything else is kept as it was.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "; written by hand\n[Link]\nPort=\"/dev/ttyUSB1\"\n\n[ZelVellacornCollector]\n"
              "ScanList0=1\nOther=x\nScanList12=1\n\n[New]\nA=2\n");
    // The surrounding quotes are dropped on read.
    EXPECT_EQ(store.GetString("Link", "Port"), "/dev/ttyUSB1");
}

TEST(IniStoreLocation, PerUserConfigurationFile) {
    // The default constructor picks a per-user file; only the two names in its path are checked.
    IniSettings store;
    const std::string name = store.FileName();
    EXPECT_NE(name.find("Local AppWizard-Generated Applications"), std::string::npos) << name;
    EXPECT_NE(name.find("VellacornCollector.ini"), std::string::npos) << name;
}

} // namespace
} // namespace vc
