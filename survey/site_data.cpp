#include "survey/site_data.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/board.h"
#include "platform/bytes.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace vc {

namespace {

std::string WriteErrorText(std::string_view path, int err, std::string_view consequence) {
    std::string msg = "Cannot write to the file '";
    msg += path;
    msg += "': ";
    msg += Describe(Error::System(err));
    msg += ". ";
    msg += consequence;
    return msg;
}

// Locks out other cooperating writers for the length of one operation.
bool LockFile(int fd, std::string_view path) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK) {
            Messages().Show("The file '" + std::string(path) +
                                "' is in use by another program. Close it there and try again.",
                            MsgButtons::Ok);
        } else {
            Messages().Show(Describe(Error::Open(path, errno)), MsgButtons::Ok);
        }
        return false;
    }
    return true;
}

// A survey is a regular file: a pipe or a device under its name (opened without waiting,
// as O_RDWR does for a pipe) is refused by name rather than failing later on a seek.
bool IsRegularFile(int fd, std::string_view path) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return true;
    Messages().Show(Describe(Error::Open(std::string(path), kErrNotRegularFile)), MsgButtons::Ok);
    return false;
}

// A new directory entry survives a power loss only once its directory is synced.
void SyncDirectoryOf(const std::string& path) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty())
        dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

RsvScanHeader HeaderForNow(int32_t x, int32_t y, uint16_t reportsPerChannel, uint8_t channelCount) {
    RsvScanHeader h;
    if (std::optional<std::tm> t = Clock().LocalTime()) {
        h.month = uint8_t(t->tm_mon + 1);
        h.day = uint8_t(t->tm_mday);
        h.year = uint8_t(t->tm_year + 1900 - 1980);
        h.hour = uint8_t(t->tm_hour);
        h.minute = uint8_t(t->tm_min);
        h.second = uint8_t(t->tm_sec);
    } else {
        h.year = 68;
        h.hour = h.minute = h.second = 255;
    }
    // The file keeps 16 bits of each coordinate.
    h.x = uint16_t(uint32_t(x));
    h.y = uint16_t(uint32_t(y));
    h.reportsPerChannel = reportsPerChannel;
    h.channelCount = channelCount;
    return h;
}

// Stands in for a report the file never received: its own index, no range value and
// the floor for total power, so every reader's maximum over the scan stays what the
// real records give.
void PlaceholderRecord(uint8_t out[kRsvReportRecordSize], uint32_t code, uint16_t index) {
    std::memset(out, 0, kRsvReportRecordSize);
    PutLe32(out, code);
    Report placeholder;
    placeholder.index = index;
    placeholder.totalPower = kPowerFloor;
    placeholder.EncodeInto(out + kRsvRecordReportAt);
}

} // namespace

struct CSiteData::OpenFile {
    explicit OpenFile(int descriptor) : fd(descriptor), source(descriptor), reader(source) {}
    ~OpenFile() {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
    RsvFdSource source;
    RsvReader reader;
};

CSiteData::CSiteData(std::string path, int mode) : path_(std::move(path)) {
    static std::atomic<uint64_t> logs{0};
    id_ = ++logs;
    Touch();
    if (mode == kCreate && !Create()) {
        failed_ = true;
        return;
    }
    std::unique_ptr<OpenFile> f = OpenForUse();
    if (!f) {
        failed_ = true;
        return;
    }
    fileName_ = std::filesystem::path(path_).filename().string();
    if (mode == kOpenExisting)
        Load(*f);
    RememberFile(*f);
    Close(*f);
}

CSiteData::~CSiteData() = default;

bool CSiteData::Create() {
    // Opened without truncating, so that a file another writer holds is not emptied
    // under it; truncated once the lock is ours.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        Messages().Show(Describe(Error::Open(path_, errno)), MsgButtons::Ok);
        return false;
    }
    OpenFile f(fd);
    if (!IsRegularFile(fd, path_) || !LockFile(fd, path_))
        return false;
    uint8_t head[kRsvFirstScanOffset];
    EncodeRsvFileHeader(head, Clock().Now());
    if (::ftruncate(fd, 0) != 0 || !WriteAt(fd, head, sizeof head, 0) || ::fsync(fd) != 0) {
        Messages().Show(WriteErrorText(path_, errno, "No survey file was created."),
                        MsgButtons::Ok);
        return false;
    }
    SyncDirectoryOf(path_);
    return true;
}

std::unique_ptr<CSiteData::OpenFile> CSiteData::OpenForUse() {
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        Messages().Show(Describe(Error::Open(path_, errno)), MsgButtons::Ok);
        return nullptr;
    }
    auto f = std::make_unique<OpenFile>(fd);
    if (!IsRegularFile(fd, path_) || !LockFile(fd, path_))
        return nullptr;
    // Checked on every open: the file may have been replaced between two operations.
    RsvProblem problem = f->reader.Open();
    if (problem != RsvProblem::None) {
        Messages().Show(DescribeRsvProblem(path_, problem, f->reader.Info(), f->source.LastError()),
                        MsgButtons::Ok);
        return nullptr;
    }
    return f;
}

void CSiteData::Close(OpenFile& f) {
    fileLength_ = f.source.Size();
    ::close(f.fd);
    f.fd = -1;
}

void CSiteData::Touch() {
    static std::atomic<uint64_t> last{0};
    revision_ = ++last;
}

void CSiteData::RememberFile(OpenFile& f) {
    struct stat st {};
    if (::fstat(f.fd, &st) == 0) {
        seen_.device = uint64_t(st.st_dev);
        seen_.inode = uint64_t(st.st_ino);
    }
    std::memset(seen_.fileHeader, 0, sizeof seen_.fileHeader);
    std::memset(seen_.lastScan, 0, sizeof seen_.lastScan);
    f.source.Read(0, seen_.fileHeader, sizeof seen_.fileHeader);
    if (!records_.empty())
        f.source.Read(records_.back().fileOffset, seen_.lastScan, sizeof seen_.lastScan);
}

// Another program may have replaced the file between two operations, also by copying
// another survey over it in place (same inode). Its file header carries the creation
// time to the second, and the header of the last scan this log knows carries position,
// time and sizes: a file that still has both, under the same identity, is the one the
// list describes.
bool CSiteData::SameFileAsRemembered(OpenFile& f) {
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || uint64_t(st.st_dev) != seen_.device ||
        uint64_t(st.st_ino) != seen_.inode)
        return false;
    uint8_t head[kRsvFileHeaderSize];
    if (f.source.Read(0, head, sizeof head) != int64_t(sizeof head) ||
        std::memcmp(head, seen_.fileHeader, sizeof head) != 0)
        return false;
    if (records_.empty())
        return true;
    uint8_t last[kRsvDeletedFlagOffset];
    return f.source.Read(records_.back().fileOffset, last, sizeof last) == int64_t(sizeof last) &&
           std::memcmp(last, seen_.lastScan, sizeof last) == 0;
}

void CSiteData::FileChangedMessage(std::string_view consequence) {
    std::string msg =
        "The survey data file '" + path_ + "' was changed by another program since it was opened. ";
    msg += consequence;
    Messages().Show(msg, MsgButtons::Ok);
}

void CSiteData::Load(OpenFile& f) {
    Touch();
    ++loads_;
    records_.clear();
    RsvScan scan;
    while (f.reader.Next(scan, RsvReader::Detail::MaxPower)) {
        records_.push_back(_scandata{scan.header.x, scan.header.y, scan.maxTotalPower,
                                     uint32_t(scan.offset), scan.header.deleted});
        // A torn scan is the last one a reader can place: what follows it would be read
        // as its missing records.
        if (!scan.Complete())
            break;
    }
    if (f.reader.Failed()) {
        Messages().Show(
            DescribeRsvProblem(path_, RsvProblem::ReadError, f.reader.Info(), f.source.LastError()),
            MsgButtons::Ok);
    }
}

// A crash or a pulled battery while a scan was written leaves its block short: a cut-off
// scan header, or fewer report records than the header announces. Every reader steps
// from header to header by the announced sizes, so a scan appended straight after such a
// tail would be read as the torn scan's missing records and be lost to every reader.
// The tail is therefore completed before the append, so that the next scan lands where
// every reader expects it:
//  - missing report records are filled with placeholders that carry the channel code of
//    their block (when any record of the block survived), their report index, no range
//    value and the floor (kPowerFloor) for total power, so the scan's maximum, and the point
//    drawn for it, stay exactly what the surviving records give. The torn scan keeps its
//    deleted flag: it was measured, and it stays on the plan as before the repair.
//  - a cut-off scan header is completed with zeros and marked deleted: it never carried
//    a report, so there is no point to show. Its records, if the completed header
//    announces any, are filled as above.
// Nothing the file holds is overwritten; the repair only appends.
bool CSiteData::RepairTail(OpenFile& f, uint64_t& end, uint64_t blockSize) {
    auto tooLarge = [&] {
        Messages().Show("The survey data file '" + path_ +
                            "' cannot grow past the 4 GiB a survey file can hold. This scan "
                            "was not logged: create a new data file to go on.",
                        MsgButtons::Ok);
        return false;
    };
    auto writeFailed = [&] {
        Messages().Show(WriteErrorText(path_, errno, "This scan was not logged."), MsgButtons::Ok);
        return false;
    };

    RsvReader& reader = f.reader;
    // The file only ever grows at its end, and every scan before the last one this log
    // holds was whole when it was loaded or appended: the walk starts at that scan, so
    // logging a scan costs a read or two however long the survey has grown. A file that
    // is no longer the one the list describes is loaded again and walked from its first
    // scan: read from a stale offset, its records would pass for scan headers.
    if (!SameFileAsRemembered(f)) {
        Load(f);
        RememberFile(f);
        FileChangedMessage("Its points are shown as the file holds them now, and this scan "
                           "is added after them.");
    }
    reader.Seek(records_.empty() ? reader.Info().firstScan : records_.back().fileOffset);
    RsvScan last;
    bool haveLast = false;
    RsvScan scan;
    while (reader.Next(scan, RsvReader::Detail::HeadersOnly)) {
        last = scan;
        haveLast = true;
        if (!scan.Complete())
            break;
    }
    if (reader.Failed()) {
        Messages().Show(
            DescribeRsvProblem(path_, RsvProblem::ReadError, reader.Info(), f.source.LastError()) +
                " This scan was not logged.",
            MsgButtons::Ok);
        return false;
    }
    end = reader.Position();

    RsvScan torn;
    bool cutHeader = false;
    std::vector<uint8_t> chunk; // what goes to the file next
    if (haveLast && !last.Complete()) {
        reader.Seek(last.offset);
        reader.Next(torn, RsvReader::Detail::Channels);
        end = torn.offset + kRsvScanHeaderSize + torn.recordsPresent * kRsvReportRecordSize +
              torn.partialRecordBytes;
    } else if (reader.TailBytes() > 0) {
        uint8_t raw[kRsvScanHeaderSize] = {};
        uint32_t have = reader.TailBytes();
        if (f.source.Read(end, raw, have) != int64_t(have))
            return writeFailed();
        raw[kRsvDeletedFlagOffset] = 1; // the flag byte is never among the bytes present
        chunk.assign(raw + have, raw + kRsvScanHeaderSize);
        torn.offset = end;
        torn.header = RsvScanHeader::Decode(raw);
        torn.channels.resize(torn.header.channelCount);
        end += have;
        cutHeader = true;
    } else {
        // Nothing torn: the next scan goes at the end of the last whole one.
        return end + blockSize <= sizeLimit_ || tooLarge();
    }

    // A crash tears a scan this program wrote, and no such scan holds more than the
    // board's table. A header announcing more is damage of another kind: completing it
    // would write up to 600 MB of filler on one tap.
    if (torn.header.channelCount > kSlotCount || torn.header.reportsPerChannel > kReportsPerSlot) {
        Messages().Show("The survey data file '" + path_ +
                            "' ends in a damaged scan whose header announces " +
                            std::to_string(torn.header.channelCount) + " channels of " +
                            std::to_string(torn.header.reportsPerChannel) +
                            " reports, more than one board scan can hold (32 channels of 1000). "
                            "Nothing was added to the file. This scan was not logged: create a "
                            "new data file to go on.",
                        MsgButtons::Ok);
        return false;
    }
    const uint64_t missing = torn.header.RecordCount() - torn.recordsPresent;
    const uint64_t padBytes =
        chunk.size() + missing * kRsvReportRecordSize - torn.partialRecordBytes;
    if (end + padBytes + blockSize > sizeLimit_)
        return tooLarge();

    constexpr size_t kChunk = size_t(1) << 20;
    uint64_t at = end;
    const uint32_t perChannel = torn.header.reportsPerChannel;
    for (uint64_t k = torn.recordsPresent; k < torn.header.RecordCount(); ++k) {
        const RsvChannelStats& ch = torn.channels[size_t(k / perChannel)];
        uint8_t rec[kRsvReportRecordSize];
        PlaceholderRecord(rec, ch.records ? ch.code : 0, uint16_t(k % perChannel));
        size_t from = 0;
        if (k == torn.recordsPresent && torn.partialRecordBytes > 0) {
            // Complete the cut-off record rather than add a placeholder. Should only the
            // high byte of its total power be missing, the lowest high byte keeps the
            // value below any real reading.
            from = torn.partialRecordBytes;
            constexpr size_t kTotalPowerHigh = kRsvRecordReportAt + Report::kTotalPowerAt + 1;
            if (from == kTotalPowerHigh)
                rec[kTotalPowerHigh] = 0x80;
        }
        chunk.insert(chunk.end(), rec + from, rec + kRsvReportRecordSize);
        if (chunk.size() >= kChunk) {
            if (!WriteAt(f.fd, chunk.data(), chunk.size(), at))
                return writeFailed();
            at += chunk.size();
            chunk.clear();
        }
    }
    if (!chunk.empty() && !WriteAt(f.fd, chunk.data(), chunk.size(), at))
        return writeFailed();
    at += chunk.size();
    if (::fsync(f.fd) != 0)
        return writeFailed();
    end = at;
    if (cutHeader) {
        // Now a whole (deleted) scan: the list shows it as a reload of the file would.
        records_.push_back(
            _scandata{torn.header.x, torn.header.y, kPowerFloor, uint32_t(torn.offset), 1});
        RememberFile(f);
    }
    return true;
}

bool CSiteData::LogScan(const CBoard& board) {
    // Copied first, under the board's short lock, so the file write below never holds
    // up the I/O thread.
    ScanSnapshot snap;
    board.SnapshotScan(snap);
    return LogScan(snap);
}

bool CSiteData::LogScan(const ScanSnapshot& snap) {
    std::unique_ptr<OpenFile> f = OpenForUse();
    if (!f)
        return false;

    // The header announces exactly the records written (the snapshot holds at most
    // the table's 32 x 1000), so the block can never be torn by construction.
    const uint8_t channels = uint8_t(std::min<size_t>(snap.scanChannelCount, kSlotCount));
    const uint16_t perChannel =
        channels ? uint16_t(snap.reports.size() / channels) : snap.reportsPerChannel;
    const RsvScanHeader header = HeaderForNow(positionX_, positionY_, perChannel, channels);

    // One block, one write: a scan is either whole in the file or, after a crash,
    // a torn tail that the next append repairs.
    std::vector<uint8_t> block(header.BlockSize());
    header.Encode(block.data());
    uint8_t* out = block.data() + kRsvScanHeaderSize;
    for (size_t i = 0; i < channels; ++i) {
        for (size_t j = 0; j < perChannel; ++j) {
            PutLe32(out, snap.scanChannels[i]);
            std::memcpy(out + kRsvRecordReportAt, snap.reports[i * perChannel + j].data(),
                        kReportSize);
            out += kRsvReportRecordSize;
        }
    }

    // The point's colour comes from the records as written, read back the way a
    // reload reads them, so the marker drawn now is the one the file will give.
    RsvMemorySource written(block);
    RsvReader blockReader(written, block.size());
    RsvScan logged;
    blockReader.Seek(0);
    blockReader.Next(logged, RsvReader::Detail::MaxPower);

    uint64_t end = 0;
    if (!RepairTail(*f, end, block.size())) {
        Close(*f);
        return false;
    }
    if (!WriteAt(f->fd, block.data(), block.size(), end) || ::fsync(f->fd) != 0) {
        const int err = errno;
        // Take back what part of the block made it, so the file ends on a whole scan.
        if (::ftruncate(f->fd, off_t(end)) == 0)
            ::fsync(f->fd);
        Messages().Show(WriteErrorText(path_, err, "This scan was not logged."), MsgButtons::Ok);
        Close(*f);
        return false;
    }
    // The record joins the list only once its scan is on stable storage.
    records_.push_back(_scandata{positionX_, positionY_, logged.maxTotalPower, uint32_t(end), 0});
    Touch();
    RememberFile(*f);
    Close(*f);
    return true;
}

void CSiteData::GetScan(int32_t index, _scandata& out) const {
    if (index < 0 || size_t(index) >= records_.size()) {
        out = _scandata{};
        return;
    }
    out = records_[size_t(index)];
}

int CSiteData::FindNearest(int32_t x, int32_t y, _scandata& out) {
    if (records_.empty())
        return -1;
    // 40 plan pixels, squared; a point exactly 40 away counts.
    int64_t best = 1601;
    for (size_t i = 0; i < records_.size(); ++i) {
        const int64_t dx = int64_t(records_[i].x) - x;
        const int64_t dy = int64_t(records_[i].y) - y;
        const int64_t d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            current_ = records_[i];
            currentIndex_ = int32_t(i);
            currentLoad_ = loads_;
            out = current_;
        }
    }
    return best > 1600 ? -1 : 0;
}

void CSiteData::DeleteCurrent() {
    if (currentIndex_ < 0 || size_t(currentIndex_) >= records_.size())
        return; // nothing has been found to delete
    // Found before the location dialog opened; a scan logged while it was open may have
    // found the file replaced and loaded it again. The offset then lies inside another
    // survey's scans, and the list index names another point.
    if (!WriteDeletedFlag(currentIndex_, 1, "The point was not deleted.", true,
                          "The point was not deleted. Its points are now shown as the file "
                          "holds them: tap and hold the point again to delete it."))
        return;
    current_.deleted = 1;
    Messages().Show("Deleted.", MsgButtons::Ok);
}

bool CSiteData::SetDeleted(int32_t index, bool deleted) {
    if (index < 0 || size_t(index) >= records_.size())
        return false;
    if (records_[size_t(index)].deleted == uint8_t(deleted))
        return true;
    const std::string notDone =
        deleted ? "The point was not deleted." : "The point was not restored.";
    return WriteDeletedFlag(index, deleted ? 1 : 0, notDone, false,
                            notDone + " Open the file again to see what it holds.");
}

bool CSiteData::WriteDeletedFlag(int32_t index, uint8_t flag, std::string_view notDone, bool found,
                                 std::string_view notThisPointText) {
    _scandata& record = records_[size_t(index)];
    std::unique_ptr<OpenFile> f = OpenForUse();
    if (!f)
        return false; // the user has been told why; the point stays
    if (!SameFileAsRemembered(*f)) {
        // The offset may now lie inside another survey's records: writing there would
        // damage that file.
        FileChangedMessage(std::string(notDone) + " Open the file again to see what it holds.");
        Close(*f);
        return false;
    }
    auto notThisPoint = [&] {
        FileChangedMessage(notThisPointText);
        Close(*f);
        return false;
    };
    if (found && !CurrentStillListed())
        return notThisPoint();
    uint8_t raw[kRsvScanHeaderSize];
    if (f->source.Read(record.fileOffset, raw, sizeof raw) != int64_t(sizeof raw)) {
        Messages().Show("The survey data file '" + path_ +
                            "' no longer holds this point's scan whole. " + std::string(notDone),
                        MsgButtons::Ok);
        Close(*f);
        return false;
    }
    const RsvScanHeader held = RsvScanHeader::Decode(raw);
    if (held.x != uint16_t(uint32_t(record.x)) || held.y != uint16_t(uint32_t(record.y)))
        return notThisPoint();
    // The flag is the only byte that changes, so only it is written.
    if (!WriteAt(f->fd, &flag, 1, uint64_t(record.fileOffset) + kRsvDeletedFlagOffset) ||
        ::fsync(f->fd) != 0) {
        Messages().Show(WriteErrorText(path_, errno, notDone), MsgButtons::Ok);
        Close(*f);
        return false;
    }
    Close(*f);
    // Only now is the change on disk: the list follows the file.
    record.deleted = flag;
    Touch();
    return true;
}

bool CSiteData::CurrentStillListed() const {
    if (currentLoad_ != loads_)
        return false;
    const _scandata& listed = records_[size_t(currentIndex_)];
    return listed.fileOffset == current_.fileOffset && listed.x == current_.x &&
           listed.y == current_.y;
}

bool CSiteData::ReadChannels(const _scandata& point, std::vector<RsvChannelStats>& out) {
    out.clear();
    std::unique_ptr<OpenFile> f = OpenForUse();
    if (!f)
        return false;
    bool ok = SameFileAsRemembered(*f);
    if (!ok) {
        FileChangedMessage("This point's readings cannot be shown. Open the file again to see "
                           "what it holds.");
    } else {
        RsvScan scan;
        f->reader.Seek(point.fileOffset);
        ok = f->reader.Next(scan, RsvReader::Detail::Channels) && !f->reader.Failed();
        if (ok)
            out = std::move(scan.channels);
        else if (f->reader.Failed())
            Messages().Show(DescribeRsvProblem(path_, RsvProblem::ReadError, f->reader.Info(),
                                               f->source.LastError()),
                            MsgButtons::Ok);
        else
            Messages().Show("The survey data file '" + path_ +
                                "' no longer holds this point's scan.",
                            MsgButtons::Ok);
    }
    Close(*f);
    return ok;
}

bool OpenOrCreateDataFile(std::unique_ptr<CSiteData>& current) {
    FileDialogRequest request;
    request.defaultExt = "rsv";
    request.initialName = "Data";
    request.filter = "Data Files (*.rsv)|*.rsv|All Files (*.*)|*.*||";
    request.mustExist = true;
    const bool open =
        Messages().Show("Do you wish to open an existing data file?", MsgButtons::YesNo) == kIdYes;
    request.save = !open;
    // Creating empties the file: an existing one is replaced only when the user says so.
    std::optional<std::string> chosen = open ? FileDialogs().Ask(request) : AskSaveFile(request);
    if (!chosen) {
        if (!open)
            Messages().Show("No data file selected, data can not be collected.", MsgButtons::Ok);
        return current && !current->IsFailed();
    }
    current.reset(); // the old log goes before the new one is made
    current =
        std::make_unique<CSiteData>(*chosen, open ? CSiteData::kOpenExisting : CSiteData::kCreate);
    if (current->IsFailed())
        current.reset();
    return current != nullptr;
}

} // namespace vc
