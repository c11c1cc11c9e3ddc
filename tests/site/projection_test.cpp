#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "site/compress_writer.h"
#include "site/projection.h"
#include "stream_fixture.h"
#include "support/fake_platform.h"

namespace vc {
namespace {

// A projection file around a stream: any header, the stream, optional trailing bytes.
std::vector<uint8_t> ProjectionBytes(const std::vector<uint8_t>& stream,
                                     std::vector<uint8_t> trailer = {}) {
    std::vector<uint8_t> f(146 + stream.size() + trailer.size(), 0x11);
    std::copy(stream.begin(), stream.end(), f.begin() + 146);
    std::copy(trailer.begin(), trailer.end(), f.begin() + 146 + long(stream.size()));
    return f;
}

class Projection : public testing::Test {
protected:
    test::FakePlatform fake;
    test::FakeMessageBox& messages = fake.messages;
    test::FakeSound& sound = fake.sound;
    test::TempDir dir;
    std::vector<uint8_t> plan = test::RandomBytes(40000, 5);
    std::vector<uint8_t> stream = *CompressStream(plan);
};

TEST_F(Projection, WritesBothSideFilesBesideTheProjection) {
    const std::string path = dir / "SITE.mpj";
    test::WriteFile(path, ProjectionBytes(stream));
    test::WriteFile(path + "c", {1, 2, 3});
    test::WriteFile(path + "b", std::vector<uint8_t>(100000, 9));

    CSiteProjection p;
    ASSERT_EQ(p.Open(path), 0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(p.FileName(), "SITE.mpj");
    EXPECT_EQ(p.FileLength(), 146 + stream.size());
    EXPECT_EQ(p.BitmapPath(), dir / "SITE.mpjb");
    EXPECT_EQ(test::ReadFile(dir / "SITE.mpjc"), stream);
    EXPECT_EQ(test::ReadFile(dir / "SITE.mpjb"), plan);
}

TEST_F(Projection, TrailingBytesAreNotRead) {
    const std::string path = dir / "t.mpj";
    test::WriteFile(path, ProjectionBytes(stream, std::vector<uint8_t>(777, 0xEE)));
    CSiteProjection p;
    ASSERT_EQ(p.Open(path), 0);
    EXPECT_EQ(p.FileLength(), 146 + stream.size() + 777);
    EXPECT_EQ(test::ReadFile(path + "c"), stream);
    EXPECT_EQ(test::ReadFile(path + "b"), plan);
}

TEST_F(Projection, SecondLoadReplacesTheFirstAndLeavesItsSideFiles) {
    const std::string first = dir / "a.mpj", second = dir / "b.mpj";
    const auto other = test::RandomBytes(100, 6);
    test::WriteFile(first, ProjectionBytes(stream));
    test::WriteFile(second, ProjectionBytes(*CompressStream(other)));
    CSiteProjection p;
    ASSERT_EQ(p.Open(first), 0);
    ASSERT_EQ(p.Open(second), 0);
    EXPECT_EQ(p.FileName(), "b.mpj");
    EXPECT_EQ(p.BitmapPath(), second + "b");
    EXPECT_EQ(test::ReadFile(second + "b"), other);
    EXPECT_EQ(test::ReadFile(first + "b"), plan);
    EXPECT_TRUE(std::filesystem::exists(first + "c"));
}

// Each failure tells the user once, returns -1 and keeps what the last good load set.
TEST_F(Projection, FailuresAreReportedOnceAndChangeNothing) {
    const std::string good = dir / "good.mpj";
    test::WriteFile(good, ProjectionBytes(stream));

    std::vector<uint8_t> pastEnd = ProjectionBytes(stream);
    PutLe32(pastEnd.data() + 146, uint32_t(stream.size() + 1));
    std::vector<uint8_t> huge = ProjectionBytes(stream);
    PutLe32(huge.data() + 146, 0xFFFFFFFFu);

    struct Case {
        std::string name;
        std::vector<uint8_t> bytes; // empty: no file at all
        std::string expectedText;
        bool redAlert;
        std::string blockedSideFile; // made a folder so that it cannot be written
    };
    const std::vector<Case> cases = {
        {"missing", {}, "No such file or directory", false, ""},
        {"shorter than its header", std::vector<uint8_t>(149, 0), "shorter than its header", false,
         ""},
        {"stream past the end", pastEnd, "only", false, ""},
        {"stream length beyond memory", huge, "4294967295 bytes", false, ""},
        {"stream file cannot be created", ProjectionBytes(stream), "Is a directory", true, "c"},
        {"bitmap cannot be written", ProjectionBytes(stream), "Is a directory", false, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / ("bad-" + std::to_string(&c - cases.data()) + ".mpj");
        if (!c.bytes.empty())
            test::WriteFile(path, c.bytes);
        if (!c.blockedSideFile.empty())
            std::filesystem::create_directory(path + c.blockedSideFile);
        CSiteProjection p;
        ASSERT_EQ(p.Open(good), 0);
        messages.shown.clear();
        sound.waves.clear();

        EXPECT_EQ(p.Open(path), -1);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_NE(messages.shown[0].find(c.expectedText), std::string::npos) << messages.shown[0];
        EXPECT_EQ(sound.waves,
                  c.redAlert ? std::vector<std::string>{"REDALERT"} : std::vector<std::string>{});
        EXPECT_EQ(p.FileName(), "good.mpj");
        EXPECT_EQ(p.BitmapPath(), good + "b");
        // A file that is refused before the copy leaves no side files behind.
        if (c.blockedSideFile.empty()) {
            EXPECT_FALSE(std::filesystem::exists(path + "c"));
            EXPECT_FALSE(std::filesystem::exists(path + "b"));
        }
    }
}

} // namespace
} // namespace vc
