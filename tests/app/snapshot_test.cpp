// The camera command: the JPEG writer, the counter file and the whole command with a
// scripted save dialog.
#include "app/snapshot.h"

#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/fake_platform.h"
#include "support/no_wait.h"
#include "support/qt_app.h"

namespace vc {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

QImage ReadJpeg(const std::string& path) {
    QImageReader reader(QString::fromStdString(path), "jpeg");
    return reader.read();
}

bool Near(QRgb got, QColor want, int tolerance = 6) {
    return std::abs(qRed(got) - want.red()) <= tolerance &&
           std::abs(qGreen(got) - want.green()) <= tolerance &&
           std::abs(qBlue(got) - want.blue()) <= tolerance;
}

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        ASSERT_TRUE(dir.isValid());
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    test::FakePlatform fake;
};

// A bottom-up buffer of height + 1 rows whose row i is grey level i: JPEG row r must come
// from buffer row height - r, so the picture darkens from top to bottom.
TEST_F(Snapshot, WriteJpegTakesRowsBottomUpIntoABaselineFile) {
    constexpr int w = 240, h = 265;
    std::vector<uint8_t> pixels(size_t(w) * 3 * (h + 1));
    for (int row = 0; row <= h; ++row)
        std::fill_n(pixels.begin() + ptrdiff_t(size_t(row) * w * 3), w * 3, uint8_t(row * 255 / h));
    const std::string path = Path("rows.jpg");
    const Error error = WriteJpeg(path, w, h, 100, pixels.data());
    ASSERT_FALSE(error) << Describe(error);

    const QImage jpeg = ReadJpeg(path);
    ASSERT_EQ(jpeg.size(), QSize(w, h));
    for (int r : {0, 1, 100, 263, 264}) {
        const int level = (h - r) * 255 / h;
        EXPECT_TRUE(Near(jpeg.pixel(120, r), QColor(level, level, level))) << "row " << r;
    }
    // Baseline: a SOF0 marker and no progressive SOF2.
    const std::string bytes = Slurp(path);
    EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos);
    EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos);
}

TEST_F(Snapshot, WriteJpegFailuresLeaveTheReasonAndNoFile) {
    const std::vector<uint8_t> pixels(240 * 3 * 266, 0x80);
    // The file cannot be created: the message names it between double quotes.
    const std::string missing = Path("no/such/folder/x.jpg");
    EXPECT_EQ(Describe(WriteJpeg(missing, 240, 265, 100, pixels.data())),
              "Can't open file\"" + missing + "\"");

    // libjpeg refuses the image: its own message, and no half-made file stays behind.
    const std::string empty = Path("empty.jpg");
    const std::string refused = Describe(WriteJpeg(empty, 0, 265, 100, pixels.data()));
    EXPECT_NE(refused.find("Empty JPEG image"), std::string::npos) << refused;
    EXPECT_FALSE(std::filesystem::exists(empty));

    // The disk fills up half-way through replacing a picture: the old one stays, and no
    // temporary is left beside it.
    const std::string old = Path("old.jpg");
    Spit(old, "an earlier picture");
    std::vector<uint8_t> noise(pixels.size());
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t((i * 7919) ^ (i >> 3));
    {
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit was{};
        ::getrlimit(RLIMIT_FSIZE, &was);
        rlimit small = was;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const Error full = WriteJpeg(old, 240, 265, 100, noise.data());
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, handler);
        EXPECT_TRUE(full);
        EXPECT_FALSE(Describe(full).empty());
    }
    EXPECT_EQ(Slurp(old), "an earlier picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 1);

    // A pipe named like the picture is refused, not waited on.
    const std::string pipe = Path("dc000001.jpg");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Error refusedPipe;
    EXPECT_TRUE(test::RunsWithoutWaitingOn(
        pipe, [&] { refusedPipe = WriteJpeg(pipe, 240, 265, 100, pixels.data()); }));
    EXPECT_EQ(Describe(refusedPipe), "Can't open file\"" + pipe + "\"");

    // A later success works as ever.
    EXPECT_FALSE(WriteJpeg(Path("ok.jpg"), 240, 265, 100, pixels.data()));
}

TEST_F(Snapshot, CounterFileAndSuggestedNames) {
    const std::string counter = Path("dcimgcnt.cnt");
    EXPECT_EQ(ReadSnapshotCounter(counter), 1); // no file yet
    struct Case {
        const char* content;
        int64_t value;
    } cases[] = {{"41\n", 41},   {"1234567\n", 1234567}, {"7 and more\n", 7},
                 {"  12\n", 12}, {"abc\n", 0},           {"", 0}};
    for (const Case& c : cases) {
        Spit(counter, c.content);
        EXPECT_EQ(ReadSnapshotCounter(counter), c.value) << '"' << c.content << '"';
    }
    ASSERT_TRUE(WriteSnapshotCounter(counter, 43));
    EXPECT_EQ(Slurp(counter), "43\n");
    EXPECT_FALSE(WriteSnapshotCounter(Path("no/such/dcimgcnt.cnt"), 1));

    // A link there is replaced, never written through: the user's file stays.
    const std::string users = Path("thesis.txt");
    Spit(users, "three years of work");
    std::filesystem::remove(counter);
    std::filesystem::create_symlink(users, counter);
    EXPECT_EQ(ReadSnapshotCounter(counter), 0);
    ASSERT_TRUE(WriteSnapshotCounter(counter, 1));
    EXPECT_EQ(Slurp(users), "three years of work");
    EXPECT_FALSE(std::filesystem::is_symlink(counter));
    EXPECT_EQ(Slurp(counter), "1\n");

    // A pipe there: read as no counter, not written, never waited on.
    std::filesystem::remove(counter);
    ASSERT_EQ(::mkfifo(counter.c_str(), 0600), 0);
    int64_t read = 0;
    bool written = true;
    EXPECT_TRUE(test::RunsWithoutWaitingOn(counter, [&] {
        read = ReadSnapshotCounter(counter);
        written = WriteSnapshotCounter(counter, 2);
    }));
    EXPECT_EQ(read, 1);
    EXPECT_FALSE(written);

    EXPECT_EQ(SnapshotFileName(1), "dc000001.jpg");
    EXPECT_EQ(SnapshotFileName(999999), "dc999999.jpg");
    EXPECT_EQ(SnapshotFileName(1234567), "dc1234567.jpg");
}

// A 240 x 268 view whose rows tell where the crop falls: red above row 2, green from row
// 2 to row 266, blue on the last row.
class BandedView : public QWidget {
public:
    BandedView() { resize(240, 268); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, 240, 2, Qt::red);
        p.fillRect(0, 2, 240, 265, QColor(0, 160, 0));
        p.fillRect(0, 267, 240, 1, Qt::blue);
    }
};

TEST_F(Snapshot, CommandSavesTheCropNumbersAndCountsConfirmedSaves) {
    BandedView view;
    const std::string counter = Path("dcimgcnt.cnt");
    // Three saves from no counter file; the second under a name of the user's own.
    fake.files.answers = {Path("dc000001.jpg"), Path("my own name.jpg"), Path("dc000003.jpg")};
    for (int i = 0; i < 3; ++i)
        TakeSnapshot(view, counter);
    ASSERT_EQ(fake.files.requests.size(), 3u);
    EXPECT_EQ(fake.files.requests[0].initialName, "dc000001.jpg");
    EXPECT_EQ(fake.files.requests[1].initialName, "dc000002.jpg");
    EXPECT_EQ(fake.files.requests[2].initialName, "dc000003.jpg");
    const FileDialogRequest& r = fake.files.requests[0];
    EXPECT_TRUE(r.save);
    EXPECT_TRUE(r.mustExist);
    EXPECT_EQ(r.defaultExt, ".JPG");
    EXPECT_EQ(r.filter, "Snapshot JPEG (*.jpg)|*.jpg|All Files (*.*)|*.*||");
    EXPECT_EQ(Slurp(counter), "4\n");
    EXPECT_EQ(fake.sound.waves, (std::vector<std::string>{"CAMERA", "CAMERA", "CAMERA"}));
    EXPECT_TRUE(fake.messages.shown.empty());

    // Rows 2..266 exactly: green from the first row to the last, no red, no blue.
    const QImage jpeg = ReadJpeg(Path("my own name.jpg"));
    ASSERT_EQ(jpeg.size(), QSize(240, 265));
    for (QPoint at :
         {QPoint(0, 0), QPoint(239, 0), QPoint(120, 132), QPoint(0, 264), QPoint(239, 264)})
        EXPECT_TRUE(Near(jpeg.pixel(at), QColor(0, 160, 0), 12))
            << at.x() << "," << at.y() << " " << std::hex << jpeg.pixel(at);
}

// The desktop window's picture is saved whole, the right way up, under the same
// numbering as the handheld's.
TEST_F(Snapshot, APictureOfAnySizeIsSavedWholeUnderTheNextNumber) {
    QImage picture(500, 300, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 200));
    QPainter(&picture).fillRect(0, 0, 500, 100, QColor(200, 0, 0)); // red top band
    const std::string counter = Path("dcimgcnt.cnt");
    Spit(counter, "7\n");
    fake.files.answers = {Path("dc000007.jpg")};
    TakeSnapshot(picture, counter);
    ASSERT_EQ(fake.files.requests.size(), 1u);
    EXPECT_EQ(fake.files.requests[0].initialName, "dc000007.jpg");
    EXPECT_EQ(Slurp(counter), "8\n");
    EXPECT_EQ(fake.sound.waves, std::vector<std::string>{"CAMERA"});
    const QImage jpeg = ReadJpeg(Path("dc000007.jpg"));
    ASSERT_EQ(jpeg.size(), QSize(500, 300));
    for (QPoint at : {QPoint(0, 0), QPoint(499, 90)})
        EXPECT_TRUE(Near(jpeg.pixel(at), QColor(200, 0, 0), 12)) << at.x() << "," << at.y();
    for (QPoint at : {QPoint(0, 299), QPoint(499, 110)})
        EXPECT_TRUE(Near(jpeg.pixel(at), QColor(0, 0, 200), 12)) << at.x() << "," << at.y();
}

TEST_F(Snapshot, CancelChangesNothingAndAFailedSaveStillUsesItsNumber) {
    BandedView view;
    const std::string counter = Path("dcimgcnt.cnt");
    Spit(counter, "1234567\n");
    fake.files.answers = {std::nullopt};
    TakeSnapshot(view, counter);
    EXPECT_EQ(fake.files.requests.back().initialName, "dc1234567.jpg");
    EXPECT_EQ(Slurp(counter), "1234567\n");
    EXPECT_TRUE(fake.messages.shown.empty());

    const std::string unwritable = Path("gone/dc1234567.jpg");
    fake.files.answers = {unwritable};
    TakeSnapshot(view, counter);
    EXPECT_EQ(fake.messages.shown,
              std::vector<std::string>{"Can't open file\"" + unwritable + "\""});
    EXPECT_EQ(Slurp(counter), "1234568\n");
    EXPECT_EQ(fake.sound.waves.size(), 2u);
}

TEST_F(Snapshot, AnExistingPictureIsReplacedOnlyWhenTheUserSaysSo) {
    BandedView view;
    const std::string counter = Path("dcimgcnt.cnt");
    const std::string old = Path("old.jpg");
    Spit(old, "an earlier picture");
    const std::string question =
        "The file '" + old + "' already exists. Do you want to replace it?";
    // No: the dialog again, where the user picks a new name.
    fake.messages.answers = {kIdNo};
    fake.files.answers = {old, Path("new.jpg")};
    TakeSnapshot(view, counter);
    EXPECT_EQ(fake.messages.shown, std::vector<std::string>{question});
    EXPECT_EQ(fake.files.requests.size(), 2u);
    EXPECT_EQ(Slurp(old), "an earlier picture");
    EXPECT_EQ(ReadJpeg(Path("new.jpg")).size(), QSize(240, 265));
    // Yes: replaced.
    fake.messages.answers = {kIdYes};
    fake.files.answers = {old};
    TakeSnapshot(view, counter);
    EXPECT_EQ(ReadJpeg(old).size(), QSize(240, 265));
}

} // namespace
} // namespace vc
