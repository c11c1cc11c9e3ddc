// The writer by rename: what killed writers leave behind is cleared by the next write of
// the same file, and nothing else is touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/temp_folder.h"
#include "support/fake_platform.h"

namespace vc {
namespace {

namespace fs = std::filesystem;

void MakeFile(const std::string& path, size_t bytes, bool old) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    if (old) {
        const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

TEST(StaleTemporaries, TheNextWriteOfTheNameRemovesOnlyDeadWritersLeftovers) {
    test::FakePlatform fake;
    TempFolder dir;
    const std::string d = dir.Path() + "/";
    const std::string target = d + "office.mpjb";
    MakeFile(target, 10, false);
    // Left by two killed expansions: ours by name, old, held by nobody.
    MakeFile(d + ".office.mpjb.a1B2c3", 3'000'000, true);
    MakeFile(d + ".office.mpjb.ZZ9yy8", 2'000'000, true);
    // Kept: a live writer's (locked), one just made, other names, a pipe, a link.
    MakeFile(d + ".office.mpjb.Live00", 10, true);
    const int live = ::open((d + ".office.mpjb.Live00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    MakeFile(d + ".office.mpjb.New000", 10, false);
    MakeFile(d + ".office.mpjc.a1B2c3", 10, true); // another file's
    MakeFile(d + ".office.mpjb.a1B2c3d", 10, true);
    MakeFile(d + "office.mpjb.a1B2c3", 10, true);
    ASSERT_EQ(::mkfifo((d + ".office.mpjb.Pipe00").c_str(), 0600), 0);
    fs::create_symlink(d + "office.mpjb", d + ".office.mpjb.Link00");

    {
        ReplacementFile out(target);
        ASSERT_TRUE(out.Create());
        ASSERT_TRUE(out.Write(reinterpret_cast<const uint8_t*>("new"), 3));
        ASSERT_TRUE(out.Commit(false));
    }

    EXPECT_FALSE(fs::exists(d + ".office.mpjb.a1B2c3"));
    EXPECT_FALSE(fs::exists(d + ".office.mpjb.ZZ9yy8"));
    for (const char* kept : {".office.mpjb.Live00", ".office.mpjb.New000", ".office.mpjc.a1B2c3",
                             ".office.mpjb.a1B2c3d", "office.mpjb.a1B2c3", ".office.mpjb.Pipe00"})
        EXPECT_TRUE(fs::exists(d + kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(d + ".office.mpjb.Link00"));
    EXPECT_EQ(fs::file_size(target), 3u);
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0], "Removed 2 temporary files (5.0 MB) left beside '" + target +
                                          "' by earlier writes that were interrupted.");

    // Nothing left to remove: nothing said.
    ASSERT_EQ(WriteFileAtomically(target, {}), "");
    EXPECT_EQ(fake.messages.shown.size(), 1u);
    // Once its writer is gone, the last one goes too.
    ::close(live);
    ASSERT_EQ(WriteFileAtomically(target, {}), "");
    EXPECT_FALSE(fs::exists(d + ".office.mpjb.Live00"));
    ASSERT_EQ(fake.messages.shown.size(), 2u);
    EXPECT_NE(fake.messages.shown[1].find("Removed 1 temporary file (1 KB)"), std::string::npos)
        << fake.messages.shown[1];
}

} // namespace
} // namespace vc
