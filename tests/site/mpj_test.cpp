/*
 * Checks the mpj tool's pack, unpack and info operations end to end. Packing a PNG, BMP or JPEG
 * and unpacking it again must give back the decoded pixels, and the projection loader must write
 * the very same bitmap. Info must report the size and bit depth. Bad inputs must return an error
 * text holding a known phrase and leave no output or temporary file. The command line must exit
 * with 0 on success, 1 on a failed operation and 2 on an unknown command.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "platform/platform.h"
#include "site/projection.h"
#include "stream_fixture.h"
#include "tools/mpj/mpj.h"

namespace vc {
namespace {

// A plan-like image with an odd width (row padding) and some colour.
QImage TestPlan() {
    // At 3 bytes a pixel, 301 pixels make 903 bytes a row, which is not a multiple of 4, so every
    // 24-bit bitmap row carries one padding byte (904).
    QImage img(301, 77, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(QColor(20, 20, 20), 3));
    p.drawRect(5, 5, 290, 66);
    p.drawLine(150, 5, 150, 71);
    p.setPen(QColor(200, 30, 40));
    p.drawEllipse(QPoint(70, 38), 20, 20);
    p.end();
    // The last pixel of the last row gets a colour nothing else uses, so a lost final column or
    // row shows in the comparison.
    img.setPixelColor(300, 76, QColor(1, 2, 3));
    return img;
}

bool SamePixels(const QImage& a, const QImage& b) {
    // Both images are converted to one format, so the comparison sees pixel values only and not
    // how each file was loaded.
    return a.convertToFormat(QImage::Format_RGB888) == b.convertToFormat(QImage::Format_RGB888);
}

class Mpj : public testing::Test {
protected:
    test::TempDir dir;
    std::ostringstream report;
};

TEST_F(Mpj, PackedImagesComeBackPixelForPixel) {
    for (const char* format : {"png", "bmp", "jpg"}) {
        SCOPED_TRACE(format);
        const std::string image = dir / (std::string("plan.") + format);
        const std::string mpj = dir / "plan.mpj";
        const std::string bmp = dir / "plan.bmp";
        ASSERT_TRUE(TestPlan().save(QString::fromStdString(image)));
        // JPEG is lossy, so the reference is the saved file as decoded rather than TestPlan
        // itself.
        const QImage source(QString::fromStdString(image)); // JPEG: as decoded

        // Pack, Unpack and Info return an empty string on success and the error text otherwise.
        ASSERT_EQ(mpj::Pack(image, mpj, report), "");
        ASSERT_EQ(mpj::Unpack(mpj, bmp, report), "");
        EXPECT_TRUE(SamePixels(QImage(QString::fromStdString(bmp)), source));

        // The collector's loader writes the same bitmap beside the projection.
        ASSERT_EQ(projection.Open(mpj), 0);
        EXPECT_EQ(test::ReadFile(projection.BitmapPath()), test::ReadFile(bmp));

        std::ostringstream info;
        ASSERT_EQ(mpj::Info(mpj, info), "");
        // The report is matched as a substring, so other lines of the Info text do not matter.
        EXPECT_NE(info.str().find("301 x 77 pixels, 24 bits per pixel"), std::string::npos)
            << info.str();
    }
}

TEST_F(Mpj, BadInputsFailWithoutLeavingOutput) {
    const std::string out = dir / "out.file";
    const std::string notImage = dir / "notes.png";
    test::WriteFile(notImage, {'h', 'e', 'l', 'l', 'o'});
    const std::string shortMpj = dir / "short.mpj";
    test::WriteFile(shortMpj, std::vector<uint8_t>(100, 0));
    // The word at offset 146 claims a 5000-byte stream where only 1032 bytes follow the header.
    std::vector<uint8_t> pastEnd(146 + 1032, 0);
    PutLe32(pastEnd.data() + 146, 5000);
    const std::string damaged = dir / "damaged.mpj";
    test::WriteFile(damaged, pastEnd);
    const std::string good = dir / "good.mpj";
    ASSERT_EQ(mpj::PackImage(TestPlan(), good, report), "");

    struct Case {
        std::string name, error;
        std::function<std::string()> run;
    };
    const std::vector<Case> cases = {
        {"missing image", "No such file", [&] { return mpj::Pack(dir / "none.png", out, report); }},
        {"not an image", "cannot read the image", [&] { return mpj::Pack(notImage, out, report); }},
        {"short projection", "shorter than its header",
         [&] { return mpj::Unpack(shortMpj, out, report); }},
        {"stream past the end", "damaged", [&] { return mpj::Unpack(damaged, out, report); }},
        {"info of a damaged file", "damaged", [&] { return mpj::Info(damaged, report); }},
        {"unwritable output", "No such file",
         [&] { return mpj::Unpack(good, dir / "no/such/dir/out.bmp", report); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = c.run();
        // Errors are matched by substring, and no case may create the output file, not even a
        // partial one.
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Nothing half-written, not even a temporary file.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / ""))
        files += e.is_regular_file();
    // Only notes.png, short.mpj, damaged.mpj and good.mpj may remain, so any leftover temporary
    // file raises the count.
    EXPECT_EQ(files, 4u);
}

TEST_F(Mpj, CommandLineExitCodes) {
    const std::string tool = VC_MPJ_TOOL;
    const std::string png = dir / "p.png";
    ASSERT_TRUE(TestPlan().save(QString::fromStdString(png)));
    auto run = [&](const std::string& args) {
        // The command runs through the shell with its output discarded; a status that is not a
        // normal exit, such as a death by signal, maps to -1.
        const int status = std::system((tool + " " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("pack " + png + " " + (dir / "p.mpj")), 0);
    EXPECT_EQ(run("info " + (dir / "p.mpj")), 0);
    EXPECT_EQ(run("unpack " + (dir / "p.mpj") + " " + (dir / "p.bmp")), 0);
    // A PNG is not a projection, so unpacking it is a failed operation and exits with 1.
    EXPECT_EQ(run("unpack " + png + " " + (dir / "q.bmp")), 1);
    EXPECT_EQ(run("pack " + (dir / "none.png") + " " + (dir / "q.mpj")), 1);
    // An unknown subcommand exits with 2, kept apart from the 1 of a failed operation.
    EXPECT_EQ(run("frobnicate"), 2);
}

} // namespace
} // namespace vc
