#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/platform.h"
#include "platform/sha256.h"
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
    TempFolder dir{"vc-site"};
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

std::string HashOf(const std::vector<uint8_t>& bytes) {
    Sha256 h;
    h.Add(bytes.data(), bytes.size());
    return h.Hex();
}

// The survey's binding to its plan uses the hash the load takes of every byte of the
// file, header and trailing bytes included, however many pieces the stream is read in.
TEST_F(Projection, HashesTheWholeFileAsItLoads) {
    const std::vector<uint8_t> big = test::RandomBytes(3 << 20, 9);
    const std::vector<std::vector<uint8_t>> files = {
        ProjectionBytes(stream),
        ProjectionBytes(stream, std::vector<uint8_t>(777, 0xEE)),
        ProjectionBytes(*CompressStream(big), test::RandomBytes((1 << 20) + 3, 4)),
    };
    CSiteProjection p;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = dir / ("h" + std::to_string(i) + ".mpj");
        test::WriteFile(path, files[i]);
        ASSERT_EQ(p.Open(path), 0);
        EXPECT_EQ(p.FileSha256(), HashOf(files[i])) << i;
    }
    // A failed load keeps the hash of the plan still shown.
    EXPECT_EQ(p.Open(dir / "missing.mpj"), -1);
    EXPECT_EQ(p.FileSha256(), HashOf(files.back()));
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

// The side files' names may be taken by what someone else planted in a shared folder:
// a link is replaced, never written through; a pipe, a device or a folder is refused
// by name, without the open ever blocking; the projection itself must be a file too.
TEST_F(Projection, WhatOthersLeaveUnderTheSideFileNamesIsNeverWrittenThrough) {
    const std::string path = dir / "plan.mpj";
    test::WriteFile(path, ProjectionBytes(stream));
    const std::string survey = dir / "survey.rsv", other = dir / "other";
    const std::vector<uint8_t> surveyBytes(5000, 0x2A), otherBytes = {1, 2, 3};
    test::WriteFile(survey, surveyBytes);
    test::WriteFile(other, otherBytes);
    std::filesystem::create_symlink(survey, path + "b");
    std::filesystem::create_symlink(other, path + "c");

    CSiteProjection p;
    ASSERT_EQ(p.Open(path), 0);
    EXPECT_EQ(test::ReadFile(survey), surveyBytes);
    EXPECT_EQ(test::ReadFile(other), otherBytes);
    EXPECT_FALSE(std::filesystem::is_symlink(path + "b"));
    EXPECT_EQ(test::ReadFile(path + "b"), plan);
    EXPECT_EQ(test::ReadFile(path + "c"), stream);

    for (const char* side : {"c", "b"}) {
        SCOPED_TRACE(side);
        const std::string fifoPlan = dir / (std::string("fifo-") + side + ".mpj");
        test::WriteFile(fifoPlan, ProjectionBytes(stream));
        ASSERT_EQ(::mkfifo((fifoPlan + side).c_str(), 0600), 0);
        messages.shown.clear();
        EXPECT_EQ(p.Open(fifoPlan), -1);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_NE(messages.shown[0].find(fifoPlan + side), std::string::npos) << messages.shown[0];
        EXPECT_NE(messages.shown[0].find("not a regular file"), std::string::npos);
        EXPECT_EQ(p.BitmapPath(), path + "b");
    }

    const std::string fifo = dir / "pipe.mpj";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    messages.shown.clear();
    EXPECT_EQ(p.Open(fifo), -1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("not a regular file"), std::string::npos);

    // Nothing of ours is left behind: no temporary files beside the plans.
    for (const auto& e : std::filesystem::directory_iterator(dir / ""))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

} // namespace
} // namespace vc
