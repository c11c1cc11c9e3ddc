// The site file: what it reads, and each thing it refuses with the line to look at.
#include <gtest/gtest.h>

#include "analysis/site_file.h"
#include "survey/survey_fixtures.h"

namespace vc::analysis {
namespace {

// The header line ends in "\r\n" and the last line has no newline, so both line endings must be
// accepted. The unknown "colour" key is passed over rather than refused. Names and values lose the
// spaces and tabs around them, so "site  Harbour House " reads as "Harbour House".
TEST(SiteFile, ReadsFloorsWithPathsFromItsFolder) {
    Site site;
    const Error e = ParseSite("vellacorn-site 1\r\n"
                              "# a comment\n"
                              "\n"
                              "site  Harbour House \n"
                              "colour blue\n" // a key of a later version
                              "floor Ground floor\n"
                              "plan ground.mpj\n"
                              "survey day one.rsv\n"
                              "survey ../older/day2.rsv\n"
                              "floor First\n"
                              "\tplan /plans/first.mpj\n"
                              "survey first.rsv",
                              "/sites/harbour", site);
    // Describe turns the error into its text, so a failure shows the parser's own message.
    ASSERT_FALSE(e) << Describe(e);
    EXPECT_EQ(site.name, "Harbour House");
    ASSERT_EQ(site.floors.size(), 2u);
    EXPECT_EQ(site.floors[0].name, "Ground floor");
    // Relative paths are joined to the folder passed as the second argument, so
    // "../older/day2.rsv" under "/sites/harbour" becomes "/sites/older/day2.rsv". An absolute path
    // such as "/plans/first.mpj" is kept as written.
    EXPECT_EQ(site.floors[0].planPath, "/sites/harbour/ground.mpj");
    EXPECT_EQ(site.floors[0].surveyPaths,
              (std::vector<std::string>{"/sites/harbour/day one.rsv", "/sites/older/day2.rsv"}));
    EXPECT_EQ(site.floors[1].planPath, "/plans/first.mpj");
    EXPECT_EQ(site.floors[1].surveyPaths, (std::vector<std::string>{"/sites/harbour/first.rsv"}));
}

TEST(SiteFile, RefusesWhatIsNoSite) {
    const std::string floor = "floor A\nplan a.mpj\nsurvey a.rsv\n";
    struct Case {
        std::string text, problem;
    } cases[] = {
        {"", "it is empty"},
        {"# only a comment\n", "it is empty"},
        {"vellacorn-plan-scale 1\n", "does not start with 'vellacorn-site'"},
        {"vellacorn-site 2\n" + floor, "of version '2'"},
        {"vellacorn-site 1\n", "names no floor"},
        {"vellacorn-site 1\nplan a.mpj\n", "line 2: 'plan' before any floor"},
        {"vellacorn-site 1\nfloor A\nsurvey a.rsv\n", "the floor 'A' has no plan"},
        {"vellacorn-site 1\nfloor A\nplan a.mpj\nfloor B\n", "the floor 'A' has no survey"},
        {"vellacorn-site 1\nfloor A\nplan a.mpj\nplan b.mpj\n", "line 4: a second plan"},
        {"vellacorn-site 1\n" + floor + floor, "line 5: a second floor named 'A'"},
        {"vellacorn-site 1\nsite X\nsite Y\n" + floor, "line 3: the site is named twice"},
        {"vellacorn-site 1\nfloor\n", "line 2: 'floor' needs a name"},
        {"vellacorn-site 1\nfloor A\nplan a.mpj\nsurvey \n", "line 4: 'survey' needs a file"},
        {std::string("vellacorn-site 1\n\0", 18) + floor, "not text"},
        {"vellacorn-site 1\n" + std::string(kMaxSiteFile, '#'), "larger than"},
    };
    // Each case only needs some error whose description contains the expected piece, so the
    // wording around that piece may change.
    for (const Case& c : cases) {
        Site site;
        const Error e = ParseSite(c.text, "", site);
        ASSERT_TRUE(e) << c.text;
        EXPECT_NE(Describe(e).find(c.problem), std::string::npos)
            << "'" << c.text.substr(0, 60) << "' gave: " << Describe(e);
    }
}

// The five bytes are a cut-off header. The error from ReadSite names the file's path, and
// LooksLikeSite agrees with ReadSite on both contents written here.
TEST(SiteFile, ReadSiteNamesTheFile) {
    TempFolder dir;
    const std::string path = dir.File("site.vsite");
    test::WriteBytes(path, {'v', 'e', 'l', 'l', 'a'});
    Site site;
    const Error e = ReadSite(path, site);
    ASSERT_TRUE(e);
    EXPECT_NE(Describe(e).find("The site file '" + path + "' cannot be used"), std::string::npos)
        << Describe(e);
    EXPECT_FALSE(LooksLikeSite(path));
    const std::string text = "vellacorn-site 1\nfloor A\nplan a.mpj\nsurvey a.rsv\n";
    test::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_TRUE(LooksLikeSite(path));
    ASSERT_FALSE(ReadSite(path, site));
    // The relative plan path is taken from the folder of the site file itself.
    EXPECT_EQ(site.floors[0].planPath, dir.File("a.mpj"));
    // With no "site" line, the title falls back to the file's name.
    EXPECT_EQ(site.Title(), "site.vsite");
    // A file that does not exist also gives an error.
    EXPECT_TRUE(ReadSite(dir.File("missing.vsite"), site));
}

} // namespace
} // namespace vc::analysis
