/*
 * Tests the mpj tool, which packs a plan image into a projection file and unpacks it back to a
 * bitmap, in two ways: by calling mpj::Pack, Unpack, Info and PackImage directly, and by running
 * the built tool through a shell that can set ulimit limits first. The direct tests check that
 * pixels survive the round trip, that each failure names its cause in Outcome::error, and that a
 * failure leaves no output or temporary file behind. The shell tests check exit statuses, refusal
 * of outputs that are the input or are pipes, and behaviour under memory and file-size limits.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/platform.h"
#include "site/bitmap_file.h"
#include "site/projection.h"
#include "site/stream_fixture.h"
#include "support/tool_run.h"
#include "tools/mpj/mpj.h"

namespace vc {
namespace {

// A plan-like image with an odd width (row padding) and some colour.
QImage TestPlan() {
    // A width of 301 at 3 bytes a pixel gives rows of 903 bytes, which bitmap rows pad to 904, so
    // the round trip also covers row padding.
    QImage img(301, 77, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(QColor(20, 20, 20), 3));
    p.drawRect(5, 5, 290, 66);
    p.drawLine(150, 5, 150, 71);
    p.setPen(QColor(200, 30, 40));
    p.drawEllipse(QPoint(70, 38), 20, 20);
    p.end();
    // The bottom-right pixel gets a colour of its own, so a flipped row order or a lost last
    // column would change the comparison.
    img.setPixelColor(300, 76, QColor(1, 2, 3));
    return img;
}

// Both images are converted to RGB888 first, so only pixel values count and a different in-memory
// format does not.
bool SamePixels(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB888) == b.convertToFormat(QImage::Format_RGB888);
}

class Mpj : public testing::Test {
protected:
    TempFolder dir{"vc-site"};
    std::ostringstream report;
};

TEST_F(Mpj, PackedImagesComeBackPixelForPixel) {
    for (const char* format : {"png", "bmp", "jpg"}) {
        SCOPED_TRACE(format);
        const std::string image = dir / (std::string("plan.") + format);
        const std::string mpj = dir / "plan.mpj";
        const std::string bmp = dir / "plan.bmp";
        ASSERT_TRUE(TestPlan().save(QString::fromStdString(image)));
        // The source is read back from the saved file, not taken from TestPlan(), because JPEG
        // changes pixels on save and the unpacked bitmap can only match what was decoded.
        const QImage source(QString::fromStdString(image)); // JPEG: as decoded

        ASSERT_EQ(mpj::Pack(image, mpj, report).error, "");
        ASSERT_EQ(mpj::Unpack(mpj, bmp, report).error, "");
        EXPECT_TRUE(SamePixels(QImage(QString::fromStdString(bmp)), source));

        // The collector's loader writes the same bitmap beside the projection.
        ASSERT_EQ(projection.Open(mpj), 0);
        // The loader's bitmap must be byte-identical to what Unpack writes, not just equal in
        // pixels.
        EXPECT_EQ(test::ReadFile(projection.BitmapPath()), test::ReadFile(bmp));

        std::ostringstream info;
        ASSERT_EQ(mpj::Info(mpj, info).error, "");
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
    // A length of 5000 is stored at offset 146, though only 1032 bytes follow it, so Unpack and
    // Info must both report the file as damaged.
    std::vector<uint8_t> pastEnd(146 + 1032, 0);
    PutLe32(pastEnd.data() + 146, 5000);
    const std::string damaged = dir / "damaged.mpj";
    test::WriteFile(damaged, pastEnd);
    const std::string good = dir / "good.mpj";
    ASSERT_EQ(mpj::PackImage(TestPlan(), good, report).error, "");
    // A scan too large for the image reader (above 16384 x 16384 pixels), cut short.
    std::vector<uint8_t> huge(kBitmapHeadersSize + 4096, 0);
    // These are the standard bitmap header fields: pixel data at offset 54, a 40-byte info header,
    // 20000 x 14000 pixels, one plane and 24 bits. The pixels would take 840,000,000 bytes, but
    // only 4096 follow the headers.
    huge[0] = 'B', huge[1] = 'M';
    PutLe32(huge.data() + 10, 54);
    PutLe32(huge.data() + 14, 40);
    PutLe32(huge.data() + 18, 20000);
    PutLe32(huge.data() + 22, 14000);
    PutLe16(huge.data() + 26, 1);
    PutLe16(huge.data() + 28, 24);
    const std::string hugeBmp = dir / "scan.bmp";
    test::WriteFile(hugeBmp, huge);

    struct Case {
        std::string name, error;
        std::function<mpj::Outcome()> run;
    };
    // Each case must put its text somewhere in the error and must not create out.
    const std::vector<Case> cases = {
        {"missing image", "No such file", [&] { return mpj::Pack(dir / "none.png", out, report); }},
        {"not an image", "cannot read the image", [&] { return mpj::Pack(notImage, out, report); }},
        {"huge bitmap cut short", "'" + hugeBmp + "' (20000 x 14000 pixels)",
         [&] { return mpj::Pack(hugeBmp, out, report); }},
        {"short projection", "shorter than its header",
         [&] { return mpj::Unpack(shortMpj, out, report); }},
        {"stream past the end", "damaged", [&] { return mpj::Unpack(damaged, out, report); }},
        {"info of a damaged file", "damaged", [&] { return mpj::Info(damaged, report); }},
        {"unwritable output", "No such file",
         [&] { return mpj::Unpack(good, dir / "no/such/dir/out.bmp", report); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = c.run().error;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Nothing half-written, not even a temporary file.
    size_t files = 0;
    // Five regular files are expected: notes.png, short.mpj, damaged.mpj, good.mpj and scan.bmp.
    // Any output or temporary file left by a failed case raises the count.
    for (const auto& e : std::filesystem::directory_iterator(dir / ""))
        files += e.is_regular_file();
    EXPECT_EQ(files, 5u);
}

// Through the shell, which can set limits first (ulimit -v, -f).
using test::ToolRun;

// limits is shell text placed before the command, such as "ulimit -f 1; ".
ToolRun RunTool(const std::string& args, const std::string& limits = "") {
    return test::RunTool(VC_MPJ_TOOL, args, limits);
}

TEST_F(Mpj, CommandLineExitStatus) {
    const std::string png = dir / "p.png", mpjFile = dir / "p.mpj";
    ASSERT_TRUE(TestPlan().save(QString::fromStdString(png)));
    auto status = [&](const std::string& args) { return RunTool(args).status; };
    // As used here, status 0 is success and 1 is a failure to open or write a file. 2 is a usage
    // error (unknown command or missing argument), and 3 is an input the tool refuses (a PNG given
    // to unpack).
    EXPECT_EQ(status("pack " + png + " " + mpjFile), 0);
    EXPECT_EQ(status("info " + mpjFile), 0);
    EXPECT_EQ(status("unpack " + mpjFile + " " + (dir / "p.bmp")), 0);
    EXPECT_EQ(status("unpack " + png + " " + (dir / "q.bmp")), 3);
    EXPECT_EQ(status("pack " + (dir / "none.png") + " " + (dir / "q.mpj")), 1);
    EXPECT_EQ(status("unpack " + mpjFile + " " + (dir / "no/such/q.bmp")), 1);
    EXPECT_EQ(status("frobnicate"), 2);
    EXPECT_EQ(status("info"), 2);
    const ToolRun help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status:\n  0  success"), std::string::npos) << help.out;
}

// An output that is the input (by name, through a link or a second name) would destroy
// it; pipes and devices would hang the tool in open(). All are refused before anything
// is written.
TEST_F(Mpj, RefusesToOverwriteItsInputOrToWaitOnAPipe) {
    const std::string png = dir / "same.png", mpjFile = dir / "same.mpj";
    ASSERT_TRUE(TestPlan().save(QString::fromStdString(png)));
    ASSERT_EQ(RunTool("pack " + png + " " + mpjFile).status, 0);
    // A symlink and a hard link give the same files second names, so checking names alone would
    // not catch them.
    std::filesystem::create_symlink(mpjFile, dir / "link.mpj");
    std::filesystem::create_hard_link(png, dir / "hard.png");
    const auto pngBytes = test::ReadFile(png), mpjBytes = test::ReadFile(mpjFile);
    const std::string fifo = dir / "pipe";
    // Opening a FIFO blocks until its other end is opened, so these cases pass only if the tool
    // refuses it before opening.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string args, says;
    } cases[] = {
        {"pack " + png + " " + png, "is the input file"},
        {"pack " + png + " " + (dir / "hard.png"), "is the input file"},
        {"unpack " + mpjFile + " " + mpjFile, "is the input file"},
        {"unpack " + mpjFile + " " + (dir / "link.mpj"), "is the input file"},
        {"pack " + fifo + " " + (dir / "x.mpj"), "not a regular file"},
        {"unpack " + fifo + " " + (dir / "x.bmp"), "not a regular file"},
        {"info " + fifo, "not a regular file"},
        {"unpack " + mpjFile + " " + fifo, "not a regular file"},
        {"info " + (dir / ""), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // The inputs keep their bytes, and the link and FIFO are still what they were, so no case
    // wrote through a second name.
    EXPECT_EQ(test::ReadFile(png), pngBytes);
    EXPECT_EQ(test::ReadFile(mpjFile), mpjBytes);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.mpj"));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.mpj"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
}

// A stream that cannot hold a picture is an error, whatever its length; nothing is
// written for it.
TEST_F(Mpj, StreamsWithoutAPictureAreErrors) {
    const std::string out = dir / "out.bmp";
    std::vector<uint8_t> notBitmap(60, 'x');
    // This header claims 100 x 100 pixels at 24 bits, which needs 100 rows of 300 bytes (30000
    // bytes), but the case below supplies only 100 bytes after the headers.
    std::vector<uint8_t> cutShort(kBitmapHeadersSize, 0);
    cutShort[0] = 'B';
    cutShort[1] = 'M';
    PutLe32(cutShort.data() + 10, 54);
    PutLe32(cutShort.data() + 14, 40);
    PutLe32(cutShort.data() + 18, 100);
    PutLe32(cutShort.data() + 22, 100);
    PutLe16(cutShort.data() + 28, 24);
    struct Case {
        std::string name;
        uint32_t length;
        std::vector<uint8_t> expandsTo;
        std::string says;
    } cases[] = {
        {"length 0", 0, {}, "too short"},
        {"length 5", 5, {}, "too short"},
        {"one byte short of the code table", 1031, {}, "too short"},
        {"code table only", 1032, {}, "expands to 0 bytes"},
        {"not a bitmap", uint32_t(1032 + notBitmap.size()), notBitmap,
         "does not start like a bitmap"},
        {"pixels cut short", uint32_t(1032 + cutShort.size() + 100), cutShort, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / "bad.mpj";
        // Lengths are measured against the 1032-byte code table: 1031 is one byte short of it, and
        // 1032 holds the table and nothing else.
        test::WriteSparseProjection(file, c.length, c.expandsTo);
        // Both unpack and info must reject the stream with status 3, and unpack must leave no
        // output.
        for (const std::string& args : {"unpack " + file + " " + out, "info " + file}) {
            const ToolRun r = RunTool(args);
            EXPECT_EQ(r.status, 3) << args << "\n" << r.out;
            EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        }
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Memory does not follow the file: a plan stream of 200 MB is looked at and expanded
// in pieces under an address-space limit far below it (the old tools read the whole
// file, then held its expansion). A file-size limit ends a write with a message and
// removes the temporary file instead of killing the tool.
TEST_F(Mpj, BoundedMemoryAndFileSizeLimits) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#endif
    const int32_t side = 8192;
    std::vector<uint8_t> bmp(kBitmapHeadersSize, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe32(bmp.data() + 10, 54);
    PutLe32(bmp.data() + 14, 40);
    PutLe32(bmp.data() + 18, uint32_t(side));
    PutLe32(bmp.data() + 22, uint32_t(side));
    PutLe16(bmp.data() + 28, 24);
    // 8192 x 8192 x 3 is 201,326,592 pixel bytes; adding the 1032-byte table and 54 header bytes
    // gives 201,327,678, which still fits in 32 bits. The product is taken in 64 bits.
    const uint32_t length = uint32_t(1032 + 54 + uint64_t(side) * side * 3);
    const std::string big = dir / "big.mpj";
    test::WriteSparseProjection(big, length, bmp);

    // ulimit -v is given in KiB, so 300000 is about 293 MiB of address space for the whole tool
    // process.
    const std::string limitAs = "ulimit -v 300000; ";
    const ToolRun info = RunTool("info " + big, limitAs);
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("8192 x 8192 pixels"), std::string::npos) << info.out;

    // 1 MB of output allowed: the expansion of the big plan does not fit.
    const std::string out = dir / "big.bmp";
    // The shell applies both the memory and the file-size limit to this run. A status of 1 with
    // the text "File too large" shows the write failed and was reported, rather than the process
    // being killed.
    const ToolRun unpack = RunTool("unpack " + big + " " + out, limitAs + "ulimit -f 2048; ");
    EXPECT_EQ(unpack.status, 1) << unpack.out;
    EXPECT_NE(unpack.out.find("File too large"), std::string::npos) << unpack.out;
    EXPECT_FALSE(std::filesystem::exists(out));
    const std::string png = dir / "p.png";
    ASSERT_TRUE(TestPlan().save(QString::fromStdString(png)));
    // A limit of a single block is below even the small plan's output, so pack must fail the same
    // way.
    const ToolRun pack = RunTool("pack " + png + " " + (dir / "p.mpj"), "ulimit -f 1; ");
    EXPECT_EQ(pack.status, 1) << pack.out;
    EXPECT_NE(pack.out.find("File too large"), std::string::npos) << pack.out;
    // A dot-named entry in the folder after these failures would be a leftover temporary file.
    for (const auto& e : std::filesystem::directory_iterator(dir / ""))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

} // namespace
} // namespace vc
