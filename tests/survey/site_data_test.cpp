#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/board.h"
#include "platform/file_io.h"
#include "support/fake_platform.h"
#include "support/stored_report.h"
#include "survey/marker_level.h"
#include "survey/site_data.h"
#include "survey/survey_fixtures.h"

namespace vc {
namespace {

using test::AppendRecord;
using test::AppendScanHeader;
using test::FileStart;
using test::ReadBytes;
using test::WriteBytes;

// A reader written from the format alone, sharing no code with the program's reader.
struct PlainScan {
    size_t offset;
    unsigned x, y, perChannel, channels, deleted;
    size_t records;
    int maxTotal;
};
unsigned U(const std::vector<uint8_t>& b, size_t at, int n) {
    unsigned v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[at + size_t(i)];
    return v;
}
std::vector<PlainScan> PlainRead(const std::vector<uint8_t>& b) {
    std::vector<PlainScan> scans;
    size_t pos = U(b, 21, 4) + 8;
    while (pos + 45 <= b.size()) {
        PlainScan s{
            pos, U(b, pos + 37, 2), U(b, pos + 39, 2), U(b, pos + 41, 2), b[pos + 43], b[pos + 44],
            0,   kPowerFloor};
        pos += 45;
        for (size_t k = 0; k < size_t(s.perChannel) * s.channels && pos + 37 <= b.size(); ++k) {
            s.maxTotal = std::max(s.maxTotal, int(RsvRecordReport(b.data() + pos).totalPower));
            ++s.records;
            pos += 37;
        }
        scans.push_back(s);
    }
    return scans;
}

class SurveyFile : public ::testing::Test {
protected:
    test::FakePlatform fake;
    test::TempFolder dir;
    CBoard board;
    std::string path = dir.File("Data.rsv");

    void SetUp() override { fake.clock.local = test::FakeClock::MakeTm(2007, 3, 5, 9, 7, 2); }

    // Logs a scan of the given channels at (x, y); report j of slot i has total power
    // base - 16 * (i + j) so the strongest is report 0 of slot 0.
    void Log(CSiteData& log, int32_t x, int32_t y, std::vector<uint32_t> codes = {48240},
             uint16_t perChannel = 3, int16_t base = -800) {
        test::FeedScan(board, codes, perChannel,
                       [&](int i, int j) { return int16_t(base - 16 * (i + j)); });
        log.SetPosition(x, y);
        log.LogScan(board);
    }
};

TEST_F(SurveyFile, NewFileIsTheThirtyThreeByteHeader) {
    fake.clock.now = 0x0102030405060708;
    CSiteData log(path, CSiteData::kCreate);
    ASSERT_FALSE(log.IsFailed());
    const std::vector<uint8_t> expected = {
        0x19, 0, 0, 0, 0x2A, 0x56, 0x53, 0x52, 0x01, 0, 0, 0, 0,    0x08, 0x07, 0x06, 0x05,
        0x04, 3, 2, 1, 0x19, 0,    0,    0,    0x2D, 0, 0, 0, 0x25, 0,    0,    0};
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(log.GetFileLength(), 33u);
    EXPECT_EQ(log.GetFileName(), "Data.rsv");
    EXPECT_EQ(log.GetCount(), 0);
    EXPECT_TRUE(fake.messages.shown.empty());

    // Creating over an existing file replaces it; reopening it gives an empty survey.
    Log(log, 1, 2);
    CSiteData again(path, CSiteData::kCreate);
    EXPECT_EQ(ReadBytes(path).size(), 33u);
    CSiteData reopened(path, CSiteData::kOpenExisting);
    EXPECT_FALSE(reopened.IsFailed());
    EXPECT_EQ(reopened.GetCount(), 0);
}

TEST_F(SurveyFile, ScanHeaderAndRecordsAsWritten) {
    CSiteData log(path, CSiteData::kCreate);
    Log(log, 300, 200, {48240}, 1000);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 33u + 45 + 37'000);
    EXPECT_EQ(log.GetFileLength(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 33, bytes.begin() + 64),
              std::vector<uint8_t>(31, 0));
    const std::vector<uint8_t> tail = {0x03, 0x05, 0x1B, 0x09, 0x07, 0x02, 0x2C,
                                       0x01, 0xC8, 0x00, 0xE8, 0x03, 0x01, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64, bytes.begin() + 78), tail);
    // Record 999: the channel code, then the board's report exactly as stored.
    const size_t rec = 78 + 999 * 37;
    EXPECT_EQ(U(bytes, rec, 4), 48240u);
    const ReportRecord report = test::StoredReport(board, 0, 999);
    EXPECT_TRUE(std::equal(report.begin(), report.end(), bytes.begin() + long(rec) + 4));

    _scandata s;
    log.GetScan(0, s);
    EXPECT_EQ(s.x, 300);
    EXPECT_EQ(s.y, 200);
    EXPECT_EQ(s.fileOffset, 33u);
    EXPECT_EQ(s.maxTotalPower, -800);
    EXPECT_EQ(s.deleted, 0);
}

TEST_F(SurveyFile, WithoutLocalTimeTheHeaderCarriesTheUnknownDate) {
    fake.clock.local = std::nullopt;
    CSiteData log(path, CSiteData::kCreate);
    Log(log, 0, 0);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64, bytes.begin() + 70),
              (std::vector<uint8_t>{0, 0, 68, 255, 255, 255}));
}

TEST_F(SurveyFile, AppendDeleteAndReloadRoundTrip) {
    CSiteData log(path, CSiteData::kCreate);
    Log(log, 10, 20, {48240, 48740, 49240}, 500, -700);
    Log(log, 70000, 100, {116100}, 1000, -900); // x above 65535: the file keeps 16 bits
    Log(log, 400, 400, {48240, 103600}, 750, -1000);
    ASSERT_EQ(log.GetCount(), 3);
    EXPECT_EQ(log.GetFileLength(), 33u + 3 * 45 + 37u * (1500 + 1000 + 1500));

    const std::vector<uint8_t> before = ReadBytes(path);
    _scandata found;
    ASSERT_EQ(log.FindNearest(400, 430, found), 0);
    log.DeleteCurrent();
    const std::vector<uint8_t> after = ReadBytes(path);
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        changed += before[i] != after[i];
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(after[found.fileOffset + 44], 1);
    EXPECT_EQ(fake.messages.shown.back(), "Deleted.");
    EXPECT_EQ(log.GetCount(), 3);
    _scandata s;
    log.GetScan(2, s);
    EXPECT_EQ(s.deleted, 1);

    // Deleting again: same flag, same message, same bytes.
    log.DeleteCurrent();
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(fake.messages.shown.size(), 2u);

    CSiteData reloaded(path, CSiteData::kOpenExisting);
    ASSERT_EQ(reloaded.GetCount(), 3);
    const int32_t xs[] = {10, 70000 - 65536, 400};
    for (int32_t i = 0; i < 3; ++i) {
        _scandata a, b;
        log.GetScan(i, a);
        reloaded.GetScan(i, b);
        EXPECT_EQ(b.x, xs[i]);
        EXPECT_EQ(b.y, a.y);
        EXPECT_EQ(b.fileOffset, a.fileOffset);
        EXPECT_EQ(b.deleted, a.deleted);
        EXPECT_EQ(b.maxTotalPower, a.maxTotalPower);
    }
    EXPECT_EQ(reloaded.GetFileLength(), after.size());

    // Another reader sees the same scans.
    const std::vector<PlainScan> plain = PlainRead(after);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[1].x, 70000u - 65536u);
    EXPECT_EQ(plain[2].deleted, 1u);
    EXPECT_EQ(plain[0].maxTotal, -700);
    EXPECT_EQ(plain[0].records, 1500u);
}

TEST_F(SurveyFile, FilesFromAnotherWriterLoadAsThatWriterMeantThem) {
    std::vector<uint8_t> v = FileStart();
    AppendScanHeader(v, 300, 200, 2, 2, 0);
    AppendRecord(v, 48240, 0, -900);
    AppendRecord(v, 48240, 1, -400);
    AppendRecord(v, 48740, 0, -1200);
    AppendRecord(v, 48740, 1, int16_t(-2000));
    AppendScanHeader(v, 65535, 7, 1, 1, 1); // deleted
    AppendRecord(v, 49240, 0, -100);
    AppendScanHeader(v, 5, 6, 0, 3, 0); // no reports at all
    AppendScanHeader(v, 1, 2, 3, 1, 0); // torn: 1 record and part of another
    AppendRecord(v, 49240, 0, -650);
    v.insert(v.end(), {0x58, 0xC0, 0, 0, 1});
    WriteBytes(dir.File("other.rsv"), v);

    CSiteData log(dir.File("other.rsv"), CSiteData::kOpenExisting);
    ASSERT_FALSE(log.IsFailed());
    ASSERT_EQ(log.GetCount(), 4);
    const _scandata expected[] = {
        {300, 200, -400, 33, 0},
        {65535, 7, -100, 33 + 45 + 4 * 37, 1},
        {5, 6, -2000, 33 + 2 * 45 + 5 * 37, 0},
        {1, 2, -650, 33 + 3 * 45 + 5 * 37, 0},
    };
    for (int32_t i = 0; i < 4; ++i) {
        _scandata s;
        log.GetScan(i, s);
        EXPECT_EQ(s.x, expected[i].x) << i;
        EXPECT_EQ(s.y, expected[i].y) << i;
        EXPECT_EQ(s.maxTotalPower, expected[i].maxTotalPower) << i;
        EXPECT_EQ(s.fileOffset, expected[i].fileOffset) << i;
        EXPECT_EQ(s.deleted, expected[i].deleted) << i;
    }
    EXPECT_EQ(log.GetFileLength(), v.size());
    EXPECT_TRUE(fake.messages.shown.empty());

    // A cut-off scan header at the end is ignored.
    std::vector<uint8_t> w = FileStart();
    AppendScanHeader(w, 9, 9, 1, 1, 0);
    AppendRecord(w, 48240, 0, -300);
    w.insert(w.end(), 30, 0);
    WriteBytes(dir.File("cut.rsv"), w);
    CSiteData cut(dir.File("cut.rsv"), CSiteData::kOpenExisting);
    EXPECT_EQ(cut.GetCount(), 1);
}

TEST_F(SurveyFile, RefusedFilesAreNamedWithTheReasonAndLeftAlone) {
    std::vector<uint8_t> wrongTag = FileStart();
    wrongTag[4] = 'X';
    std::vector<uint8_t> shortHeader = FileStart();
    shortHeader.resize(24);
    std::vector<uint8_t> sizesPastEnd = FileStart();
    sizesPastEnd[21] = 200;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"short.rsv", shortHeader, "shorter than the 25-byte file header"},
        {"tag.rsv", wrongTag, "*VSR tag"},
        {"big-header.rsv", FileStart(46, 37), "46 and 37 bytes long"},
        {"small-record.rsv", FileStart(45, 12), "45 and 12 bytes long"},
        {"sizes.rsv", sizesPastEnd, "record sizes lie past the end"},
    };
    for (const Case& c : cases) {
        fake.messages.shown.clear();
        const std::string file = dir.File(c.name);
        WriteBytes(file, c.bytes);
        CSiteData log(file, CSiteData::kOpenExisting);
        EXPECT_TRUE(log.IsFailed()) << c.name;
        ASSERT_EQ(fake.messages.shown.size(), 1u) << c.name;
        EXPECT_NE(fake.messages.shown[0].find(file), std::string::npos) << c.name;
        EXPECT_NE(fake.messages.shown[0].find(c.reason), std::string::npos)
            << fake.messages.shown[0];
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.name;
    }
}

TEST_F(SurveyFile, FileReplacedBetweenOperationsIsNotWritten) {
    CSiteData log(path, CSiteData::kCreate);
    Log(log, 1, 1);
    const std::vector<uint8_t> foreign = {'n', 'o', 't', ' ', 'a', ' ', 's', 'u', 'r',
                                          'v', 'e', 'y', ' ', 'f', 'i', 'l', 'e', ' ',
                                          'a', 't', ' ', 'a', 'l', 'l', '!', '!'};
    WriteBytes(path, foreign);
    Log(log, 2, 2);
    EXPECT_EQ(ReadBytes(path), foreign);
    EXPECT_EQ(log.GetCount(), 1);
    ASSERT_FALSE(fake.messages.shown.empty());
    EXPECT_NE(fake.messages.shown.back().find("*VSR"), std::string::npos);
}

TEST_F(SurveyFile, MissingAndLockedFilesAreReported) {
    CSiteData missing(dir.File("none.rsv"), CSiteData::kOpenExisting);
    EXPECT_TRUE(missing.IsFailed());
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0], DescribeFileError(dir.File("none.rsv"), ENOENT));

    CSiteData log(path, CSiteData::kCreate);
    Log(log, 1, 1);
    const std::vector<uint8_t> before = ReadBytes(path);
    int other = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    Log(log, 2, 2);
    EXPECT_NE(fake.messages.shown.back().find("in use by another program"), std::string::npos);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(log.GetCount(), 1);
    CSiteData blocked(path, CSiteData::kCreate); // must not empty a file in use
    EXPECT_TRUE(blocked.IsFailed());
    EXPECT_EQ(ReadBytes(path), before);
    ::close(other);
    Log(log, 3, 3);
    EXPECT_EQ(log.GetCount(), 2);
}

TEST_F(SurveyFile, APipeIsRefusedByNameInEitherMode) {
    const std::string pipe = dir.File("pipe.rsv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (int mode : {CSiteData::kOpenExisting, CSiteData::kCreate}) {
        fake.messages.shown.clear();
        CSiteData log(pipe, mode);
        EXPECT_TRUE(log.IsFailed());
        ASSERT_EQ(fake.messages.shown.size(), 1u) << mode;
        EXPECT_EQ(fake.messages.shown[0], DescribeFileProblem(pipe, kErrNotRegularFile));
    }
}

// Torn tails: whatever the crash left, the next scan must land where every reader of the
// format looks for it, and nothing already in the file may change.
TEST_F(SurveyFile, TornTailIsCompletedBeforeTheNextScan) {
    struct Case {
        const char* name;
        size_t cut; // bytes of the second scan that survived
        bool headerDeleted;
    } cases[] = {
        {"records missing", 45 + 2 * 37, false},
        {"record cut in its code", 45 + 3 * 37 + 2, false},
        {"record cut before total power", 45 + 37 + 30, false},
        {"only total power's high byte missing", 45 + 4 * 37 + 36, false},
        {"header cut", 20, true},
        {"header without its flag", 44, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> v = FileStart();
        AppendScanHeader(v, 100, 100, 1, 1, 0);
        AppendRecord(v, 48240, 0, -500);
        const size_t tornAt = v.size();
        std::vector<uint8_t> second;
        AppendScanHeader(second, 200, 200, 3, 2, 0);
        for (int ch = 0; ch < 2; ++ch)
            for (uint16_t j = 0; j < 3; ++j)
                AppendRecord(second, ch ? 48740 : 48240, j, int16_t(-600 - 16 * j));
        v.insert(v.end(), second.begin(), second.begin() + long(c.cut));
        WriteBytes(path, v);

        CSiteData log(path, CSiteData::kOpenExisting);
        ASSERT_FALSE(log.IsFailed());
        const int32_t loaded = log.GetCount();
        EXPECT_EQ(loaded, c.cut >= 45 ? 2 : 1);
        Log(log, 300, 300, {49240}, 2, -300);

        const std::vector<uint8_t> after = ReadBytes(path);
        EXPECT_TRUE(std::equal(v.begin(), v.end(), after.begin())) << "existing bytes changed";
        const std::vector<PlainScan> plain = PlainRead(after);
        ASSERT_EQ(plain.size(), 3u);
        EXPECT_EQ(plain[1].offset, tornAt);
        EXPECT_EQ(plain[1].records, plain[1].perChannel * plain[1].channels);
        EXPECT_EQ(plain[1].deleted, c.headerDeleted ? 1u : 0u);
        EXPECT_EQ(plain[2].x, 300u);
        EXPECT_EQ(plain[2].maxTotal, -300);
        EXPECT_EQ(after.size(), plain[2].offset + 45 + 2 * 37);
        if (!c.headerDeleted) {
            // The padding must not lift the torn scan's maximum above what survived.
            std::vector<uint8_t> cutOnly(v.begin() + long(tornAt), v.end());
            const std::vector<uint8_t> pre(FileStart());
            std::vector<uint8_t> torn = pre;
            torn.insert(torn.end(), cutOnly.begin(), cutOnly.end());
            EXPECT_EQ(plain[1].maxTotal, PlainRead(torn)[0].maxTotal);
            // The placeholders of the first channel carry its code and their index.
            const size_t last = tornAt + 45 + 2 * 37;
            EXPECT_EQ(U(after, last, 4), 48240u);
            EXPECT_EQ(U(after, last + 4, 2), 2u);
        }

        // The list shows what a reload shows, the completed scan included.
        CSiteData reloaded(path, CSiteData::kOpenExisting);
        ASSERT_EQ(reloaded.GetCount(), 3);
        ASSERT_EQ(log.GetCount(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            _scandata l, r;
            log.GetScan(i, l);
            reloaded.GetScan(i, r);
            EXPECT_EQ(l.x, r.x) << i;
            EXPECT_EQ(l.y, r.y) << i;
            EXPECT_EQ(l.maxTotalPower, r.maxTotalPower) << i;
            EXPECT_EQ(l.fileOffset, r.fileOffset) << i;
            EXPECT_EQ(l.deleted, r.deleted) << i;
        }
    }
}

// A tail whose header announces more than one board scan can hold is no torn scan of
// ours: completing it would write hundreds of megabytes of filler.
TEST_F(SurveyFile, OversizedTailsAreRefusedWithNothingWritten) {
    std::vector<uint8_t> cutHeader = FileStart();
    AppendScanHeader(cutHeader, 100, 100, 2, 1, 0);
    AppendRecord(cutHeader, 48240, 0, -500);
    AppendRecord(cutHeader, 48240, 1, -500);
    cutHeader.insert(cutHeader.end(), 41, 0);
    cutHeader.insert(cutHeader.end(), {0xFF, 0xFF, 0xFF});
    ASSERT_EQ(cutHeader.size(), 196u);
    std::vector<uint8_t> bigHeader = FileStart();
    AppendScanHeader(bigHeader, 100, 100, 1, 1, 0);
    AppendRecord(bigHeader, 48240, 0, -500);
    AppendScanHeader(bigHeader, 7, 7, 65535, 255, 0);
    while (bigHeader.size() + 37 <= 448)
        AppendRecord(bigHeader, 48240, 0, -500);
    bigHeader.resize(448, 0);
    for (const auto& bytes : {cutHeader, bigHeader}) {
        SCOPED_TRACE(bytes.size());
        WriteBytes(path, bytes);
        CSiteData log(path, CSiteData::kOpenExisting);
        ASSERT_FALSE(log.IsFailed());
        const int32_t count = log.GetCount();
        fake.messages.shown.clear();
        Log(log, 300, 300);
        EXPECT_EQ(ReadBytes(path), bytes);
        EXPECT_EQ(log.GetCount(), count);
        ASSERT_EQ(fake.messages.shown.size(), 1u);
        EXPECT_NE(fake.messages.shown[0].find(path), std::string::npos);
        EXPECT_NE(fake.messages.shown[0].find("255 channels of 65535 reports"), std::string::npos)
            << fake.messages.shown[0];
    }
}

// Another survey copied over the open file, in place: the next scan goes after that
// survey's last scan, and the list shows the file as it now is.
TEST_F(SurveyFile, FileReplacedBetweenTwoTapsIsWalkedFromItsStart) {
    struct Case {
        const char* name;
        bool sameFileHeader; // even the creation time matches
    } cases[] = {{"another survey", false}, {"a survey made the same second", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSiteData log(path, CSiteData::kCreate);
        for (int i = 0; i < 3; ++i)
            Log(log, 10 * i, 10, {48240}, 3);
        std::vector<uint8_t> other = FileStart();
        if (c.sameFileHeader) {
            const std::vector<uint8_t> ours = ReadBytes(path);
            std::copy(ours.begin(), ours.begin() + 33, other.begin());
        }
        AppendScanHeader(other, 500, 600, 40, 2, 0);
        for (int k = 0; k < 80; ++k)
            AppendRecord(other, k < 40 ? 48240 : 48740, uint16_t(k % 40), -900);
        WriteBytes(path, other);
        fake.messages.shown.clear();
        Log(log, 77, 88, {49240}, 2, -300);

        const std::vector<uint8_t> after = ReadBytes(path);
        EXPECT_TRUE(std::equal(other.begin(), other.end(), after.begin()));
        const std::vector<PlainScan> plain = PlainRead(after);
        ASSERT_EQ(plain.size(), 2u);
        EXPECT_EQ(plain[1].offset, other.size());
        EXPECT_EQ(plain[1].x, 77u);
        EXPECT_EQ(after.size(), other.size() + 45 + 2 * 37);
        ASSERT_EQ(log.GetCount(), 2);
        _scandata first, added;
        log.GetScan(0, first);
        log.GetScan(1, added);
        EXPECT_EQ(first.x, 500);
        EXPECT_EQ(first.maxTotalPower, -900);
        EXPECT_EQ(added.fileOffset, other.size());
        ASSERT_EQ(fake.messages.shown.size(), 1u);
        EXPECT_NE(fake.messages.shown[0].find("changed by another program"), std::string::npos);
        // The next tap finds the file as it left it: no message, no reload.
        Log(log, 1, 2);
        EXPECT_EQ(log.GetCount(), 3);
        EXPECT_EQ(fake.messages.shown.size(), 1u);
    }
}

// A delete is told as done only once its flag byte is on disk.
TEST_F(SurveyFile, DeleteThatCannotReachTheFileLeavesThePoint) {
    CSiteData log(path, CSiteData::kCreate);
    Log(log, 1, 1);
    Log(log, 100, 100);
    const std::vector<uint8_t> before = ReadBytes(path);
    _scandata found;
    ASSERT_EQ(log.FindNearest(1, 1, found), 0);
    auto stillLive = [&] {
        _scandata s;
        log.GetScan(0, s);
        EXPECT_EQ(s.deleted, 0);
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_NE(fake.messages.shown.back(), "Deleted.");
        EXPECT_EQ(std::count(fake.messages.shown.begin(), fake.messages.shown.end(), "Deleted."),
                  0);
    };

    int other = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    log.DeleteCurrent();
    EXPECT_NE(fake.messages.shown.back().find("in use by another program"), std::string::npos);
    stillLive();
    ::close(other);

    // Cut short by another program: the point's header is gone.
    std::vector<uint8_t> cut(before.begin(), before.begin() + 33 + 20);
    WriteBytes(path, cut);
    log.DeleteCurrent();
    EXPECT_NE(fake.messages.shown.back().find("not deleted"), std::string::npos);
    _scandata s;
    log.GetScan(0, s);
    EXPECT_EQ(s.deleted, 0);
    EXPECT_EQ(ReadBytes(path), cut);

    WriteBytes(path, before);
    log.DeleteCurrent();
    EXPECT_EQ(fake.messages.shown.back(), "Deleted.");
    log.GetScan(0, s);
    EXPECT_EQ(s.deleted, 1);
}

// The point is found before the location dialog opens; a scan logged while it is open
// may find another survey copied over the file and load that one. The delete confirmed
// afterwards must not write its flag at the old offset, inside the other survey's
// scans, nor mark whichever point now has the old index.
TEST_F(SurveyFile, DeleteAfterTheFileWasLoadedAgainChangesNothing) {
    CSiteData log(path, CSiteData::kCreate);
    Log(log, 10, 10, {48240, 48740, 49240, 49340, 49440}, 1);
    Log(log, 300, 300, {48240, 48740, 49240, 49340, 49440}, 1);
    _scandata found;
    ASSERT_EQ(log.FindNearest(300, 300, found), 0);
    ASSERT_EQ(found.fileOffset, 33u + 45 + 5 * 37);

    std::vector<uint8_t> other = FileStart();
    for (int scan = 0; scan < 2; ++scan) {
        AppendScanHeader(other, uint16_t(50 + scan), 60, 10, 1, 0);
        for (int k = 0; k < 10; ++k)
            AppendRecord(other, 48240, uint16_t(k), -900);
    }
    WriteBytes(path, other);
    Log(log, 77, 88); // the scan end while the dialog is open
    ASSERT_EQ(log.GetCount(), 3);
    const std::vector<uint8_t> before = ReadBytes(path);
    fake.messages.shown.clear();

    log.DeleteCurrent();
    EXPECT_EQ(ReadBytes(path), before);
    for (int32_t i = 0; i < log.GetCount(); ++i) {
        _scandata s;
        log.GetScan(i, s);
        EXPECT_EQ(s.deleted, 0) << "point " << i;
    }
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_NE(fake.messages.shown[0].find("The point was not deleted."), std::string::npos);

    // Found again, in the file as it is now, it is deleted as usual.
    ASSERT_EQ(log.FindNearest(51, 60, found), 0);
    log.DeleteCurrent();
    EXPECT_EQ(fake.messages.shown.back(), "Deleted.");
    const std::vector<uint8_t> after = ReadBytes(path);
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        changed += after[i] != before[i];
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(after[found.fileOffset + 44], 1);
}

TEST_F(SurveyFile, AnAppendPastTheSizeLimitIsRefused) {
    CSiteData log(path, CSiteData::kCreate);
    const uint64_t oneScan = 45 + 37 * 3;
    log.SetSizeLimit(33 + 2 * oneScan);
    Log(log, 1, 1);
    Log(log, 2, 2); // exactly at the limit: accepted
    EXPECT_EQ(log.GetCount(), 2);
    const std::vector<uint8_t> before = ReadBytes(path);
    Log(log, 3, 3);
    EXPECT_EQ(log.GetCount(), 2);
    EXPECT_EQ(ReadBytes(path), before);
    ASSERT_FALSE(fake.messages.shown.empty());
    EXPECT_NE(fake.messages.shown.back().find("4 GiB"), std::string::npos);
    EXPECT_NE(fake.messages.shown.back().find(path), std::string::npos);
}

class Nearest : public SurveyFile {
protected:
    void SetUp() override {
        SurveyFile::SetUp();
        log = std::make_unique<CSiteData>(path, CSiteData::kCreate);
    }
    std::unique_ptr<CSiteData> log;
};

TEST_F(Nearest, FindsWithinFortyPlanPixelsFirstLoggedWinningTies) {
    _scandata out;
    out.x = 77;
    EXPECT_EQ(log->FindNearest(0, 0, out), -1);
    EXPECT_EQ(out.x, 77);

    Log(*log, 1000, 1000);
    Log(*log, 1060, 1000);
    Log(*log, 1000, 1100);
    struct Case {
        int32_t x, y;
        int result;
        int32_t foundX, foundY;
    } cases[] = {
        {1024, 1032, 0, 1000, 1000}, // 24 and 32 apart: exactly 40
        {1030, 1000, 0, 1000, 1000}, // 30 from the first two: the first logged
        {1059, 1000, 0, 1060, 1000},
        {1000, 1060, 0, 1000, 1100}, // 60 from the first, exactly 40 from the third
        {1000, 1041, -1, 0, 0},      // 41 from the first, 59 from the third
        {1000, 959, -1, 0, 0},       // 41 away
        {1060, 1041, -1, 0, 0},      // 41 from the second
        {-70000, -70000, -1, 0, 0},  // differences far beyond 16 bits
    };
    for (const Case& c : cases) {
        _scandata found;
        found.x = -1;
        EXPECT_EQ(log->FindNearest(c.x, c.y, found), c.result) << c.x << "," << c.y;
        if (c.result == 0) {
            EXPECT_EQ(found.x, c.foundX);
            EXPECT_EQ(found.y, c.foundY);
        }
    }
}

TEST_F(Nearest, DeletedPointsAreStillFoundAndNotFoundLeavesCurrent) {
    Log(*log, 10, 10);
    Log(*log, 200, 200);
    _scandata found;
    ASSERT_EQ(log->FindNearest(200, 200, found), 0);
    log->DeleteCurrent();
    ASSERT_EQ(log->FindNearest(5, 5, found), 0);
    EXPECT_EQ(found.x, 10);
    EXPECT_EQ(log->FindNearest(200, 230, found), 0);
    EXPECT_EQ(found.deleted, 1);
    // A miss keeps the last found record as current: deleting now hits (200, 200) again.
    EXPECT_EQ(log->FindNearest(5000, 5000, found), -1);
    log->DeleteCurrent();
    _scandata first;
    log->GetScan(0, first);
    EXPECT_EQ(first.deleted, 0);
}

// The point's maximum is the one its written records give, so the marker drawn live is
// the one a reload draws: whatever the board's own running maximum says.
TEST_F(SurveyFile, LoggedMaximumIsTheWrittenRecordsMaximum) {
    CSiteData log(path, CSiteData::kCreate);
    Log(log, 1, 1, {48240}, 2, -1500);
    struct Case {
        const char* name;
        int16_t boardMax; // the board's maximum when the scan is logged
    } cases[] = {
        {"a following scan start has reset it", kPowerFloor},
        {"raised by a report beyond the scan's reports", -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FeedScan(board, {48240}, 2, [](int, int j) { return int16_t(-1200 - 16 * j); });
        board.maxTotalPower = c.boardMax;
        log.SetPosition(5, 5);
        log.LogScan(board);
        _scandata live;
        log.GetScan(log.GetCount() - 1, live);
        EXPECT_EQ(live.maxTotalPower, -1200);
        CSiteData reloaded(path, CSiteData::kOpenExisting);
        _scandata again;
        reloaded.GetScan(log.GetCount() - 1, again);
        EXPECT_EQ(again.maxTotalPower, live.maxTotalPower);
    }
    // No report delivered: the slots written are what the table held before.
    const uint8_t start[] = {PKT_SCAN_START};
    board.HandlePacket(PKT_SCAN_START, start, 1);
    log.LogScan(board);
    _scandata empty;
    log.GetScan(log.GetCount() - 1, empty);
    EXPECT_EQ(empty.maxTotalPower, -1200);
}

class OpenOrCreate : public SurveyFile {};

TEST_F(OpenOrCreate, DialogsAndOutcomes) {
    std::unique_ptr<CSiteData> current;
    // No, then cancel the save dialog: the message, nothing open.
    fake.messages.answers = {kIdNo};
    EXPECT_FALSE(OpenOrCreateDataFile(current));
    EXPECT_EQ(fake.messages.shown,
              (std::vector<std::string>{"Do you wish to open an existing data file?",
                                        "No data file selected, data can not be collected."}));
    ASSERT_EQ(fake.files.requests.size(), 1u);
    const FileDialogRequest& r = fake.files.requests[0];
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.defaultExt, "rsv");
    EXPECT_EQ(r.initialName, "Data");
    EXPECT_EQ(r.filter, "Data Files (*.rsv)|*.rsv|All Files (*.*)|*.*||");
    EXPECT_TRUE(r.mustExist);

    // No, then a path: a new file.
    fake.messages.shown.clear();
    fake.messages.answers = {kIdNo};
    fake.files.answers = {path};
    EXPECT_TRUE(OpenOrCreateDataFile(current));
    ASSERT_TRUE(current);
    Log(*current, 50, 60);
    CSiteData* created = current.get();

    // Yes, then cancel: nothing shown besides the question, the log stays.
    fake.messages.shown.clear();
    fake.messages.answers = {kIdYes};
    EXPECT_TRUE(OpenOrCreateDataFile(current));
    EXPECT_EQ(current.get(), created);
    EXPECT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_FALSE(fake.files.requests.back().save);

    // Yes, then the file: loaded.
    fake.messages.answers = {kIdYes};
    fake.files.answers = {path};
    EXPECT_TRUE(OpenOrCreateDataFile(current));
    EXPECT_EQ(current->GetCount(), 1);

    // No, then the name of an existing survey: asked first. No shows the dialog again
    // (here cancelled), and the survey stays as it was.
    const std::vector<uint8_t> survey = ReadBytes(path);
    fake.messages.shown.clear();
    fake.messages.answers = {kIdNo, kIdNo};
    fake.files.answers = {path, std::nullopt};
    EXPECT_TRUE(OpenOrCreateDataFile(current));
    EXPECT_EQ(fake.messages.shown,
              (std::vector<std::string>{"Do you wish to open an existing data file?",
                                        "The file '" + path +
                                            "' already exists. Do you want to replace it?",
                                        "No data file selected, data can not be collected."}));
    EXPECT_EQ(ReadBytes(path), survey);
    EXPECT_EQ(current->GetCount(), 1);
    // Yes to the question: replaced by a new, empty survey.
    fake.messages.answers = {kIdNo, kIdYes};
    fake.files.answers = {path};
    EXPECT_TRUE(OpenOrCreateDataFile(current));
    EXPECT_EQ(current->GetCount(), 0);
    EXPECT_EQ(ReadBytes(path).size(), 33u);

    // Yes, then a file that is refused: no log any more.
    WriteBytes(dir.File("bad.rsv"), {1, 2, 3});
    fake.messages.answers = {kIdYes};
    fake.files.answers = {dir.File("bad.rsv")};
    EXPECT_FALSE(OpenOrCreateDataFile(current));
    EXPECT_FALSE(current);
}

// The marker colours' bands as the user reads them: black up to -91 dBm, red -90 to
// -71, green -70 to -51, blue -50 to -31, white from -30; -481 shows as -30 dBm.
TEST(MarkerLevel, FollowsTheWholeDbmShown) {
    const struct {
        int16_t maxTotalPower;
        int level;
    } cases[] = {
        {kPowerFloor, 0},   {-91 * 16, 0}, {-90 * 16 - 15, 1}, {-71 * 16, 1}, {-70 * 16, 2},
        {-51 * 16 - 15, 2}, {-50 * 16, 3}, {-31 * 16, 3},      {-481, 4},     {0, 4},
        {400, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelOf(c.maxTotalPower), c.level) << c.maxTotalPower;
}

} // namespace
} // namespace vc
