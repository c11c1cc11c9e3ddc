// The one wording of errors: each kind's shape, the system's text for an errno, and one
// wording for "not a regular file" in whichever shape it is told.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error.h"

namespace vc {
namespace {

TEST(Error, EachKindIsWordedInItsOwnShape) {
    EXPECT_FALSE(Error{});
    EXPECT_EQ(Describe(Error{}), "");
    EXPECT_TRUE(Error::System(ENOENT));
    EXPECT_EQ(Describe(Error::System(ENOENT)), "No such file or directory");
    EXPECT_EQ(Describe(Error::Open("/x/y.rsv", ENOENT)),
              "Cannot open file '/x/y.rsv': No such file or directory.");
    EXPECT_EQ(Describe(Error::Read("/x/y.mpj", EACCES)),
              "cannot read '/x/y.mpj': Permission denied");
    EXPECT_EQ(Describe(Error::Write("/x/y.bmp", ENOSPC)),
              "cannot write '/x/y.bmp': No space left on device");
    EXPECT_EQ(Describe(Error::Other("Can't open file\"/x.jpg\"", "/x.jpg")),
              "Can't open file\"/x.jpg\"");
}

TEST(Error, NotARegularFileReadsTheSameEverywhere) {
    const char* reason = "it is a device or a pipe, not a regular file";
    EXPECT_EQ(Describe(Error::System(kErrNotRegularFile)), reason);
    EXPECT_EQ(Describe(Error::Open("/tmp/p", kErrNotRegularFile)),
              std::string("Cannot open file '/tmp/p': ") + reason + ".");
    EXPECT_EQ(Describe(Error::Read("/tmp/p", kErrNotRegularFile)),
              std::string("cannot read '/tmp/p': ") + reason);
    EXPECT_EQ(Describe(Error::Write("/tmp/p", kErrNotRegularFile)),
              std::string("cannot write '/tmp/p': ") + reason);
}

// An errno the system has no text for still gives words, never an empty reason.
TEST(Error, AnUnknownErrnoStillHasWords) {
    EXPECT_FALSE(Describe(Error::System(99999)).empty());
}

} // namespace
} // namespace vc
