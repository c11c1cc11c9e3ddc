// Numbers keep their decimal point under a locale whose decimal sign is a comma. The
// application's QApplication sets the C locale from the environment, so a German or
// French user would otherwise see "= 2437,0000" in the readings panel and find commas
// in the tools' output.
#include <QImage>
#include <clocale>
#include <cstdio>
#include <regex>
#include <sys/wait.h>

#include "platform/format.h"
#include "survey/info_dialog.h"
#include "survey/survey_fixtures.h"
#include "view_fixture.h"

namespace vc::test {
namespace {

constexpr const char* kCommaLocale = "de_DE.UTF-8";

std::string RunTool(const std::string& command) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int status = p ? pclose(p) : -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << out;
    return out;
}

class CommaLocale : public SiteViewTest {
protected:
    void SetUp() override {
        SiteViewTest::SetUp(); // the QApplication exists from here on
        // A missing locale fails the test: passing without it would prove nothing.
        ASSERT_NE(std::setlocale(LC_ALL, kCommaLocale), nullptr)
            << "the " << kCommaLocale << " locale is missing: run scripts/install-deps.sh";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << kCommaLocale << " does not write a decimal comma";
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        SiteViewTest::TearDown();
    }
};

TEST_F(CommaLocale, PanelsAndDialogKeepTheDecimalPoint) {
    EXPECT_EQ(FormatC("%.4f %.1f %d", 2437.0, -0.25, -1234), "2437.0000 -0.2 -1234");
    board.scanActive = 1;
    board.currentChannel = 48740;
    board.reportsPerChannel = 1000;
    board.scanChannelCount = 1;
    EXPECT_EQ(view->ReadingsTexts()[1].text, "= 2437.0000");
    board.scanActive = 0;
    LogPoints({{1234, 567, -700}});
    EXPECT_EQ(view->StatusTexts().back().text, "= survey.rsv (115 bytes)");
    CInfo info;
    info.SetPoint(_scandata{1234, 567, -700, 33, 0});
    info.SetChannels({{48240, -700, -1000, 1}});
    EXPECT_EQ(info.Lines()[1], "  1234       567");
    EXPECT_EQ(info.Lines()[4], "01                    -43         -62");
}

TEST_F(CommaLocale, ToolsWriteTheDecimalPoint) {
    const std::string env = std::string("LC_ALL=") + kCommaLocale + " ";
    const std::regex comma("[0-9],[0-9]");
#ifdef VC_MPJ_TOOL
    const std::string png = (dir.path() + "/p.png").toStdString();
    QImage plan(400, 300, QImage::Format_RGB32);
    plan.fill(Qt::white);
    ASSERT_TRUE(plan.save(QString::fromStdString(png)));
    const std::string packed =
        RunTool(env + VC_MPJ_TOOL + " pack " + png + " " + dir.path().toStdString() + "/p.mpj");
    EXPECT_TRUE(std::regex_search(packed, std::regex("[0-9]\\.[0-9] MB"))) << packed;
    EXPECT_FALSE(std::regex_search(packed, comma)) << packed;
#endif
#ifdef VC_RSV_TOOL
    std::vector<uint8_t> v = FileStart();
    AppendScanHeader(v, 300, 200, 1, 1, 0);
    AppendRecord(v, 48240, 0, -900, -1000);
    const std::string rsv = (dir.path() + "/s.rsv").toStdString();
    WriteBytes(rsv, v);
    for (const char* format : {"csv", "json"}) {
        const std::string args = std::string(" dump ") + rsv + " --format " + format;
        EXPECT_EQ(RunTool(env + VC_RSV_TOOL + args),
                  RunTool(std::string("LC_ALL=C ") + VC_RSV_TOOL + args))
            << format;
    }
#endif
}

} // namespace
} // namespace vc::test
