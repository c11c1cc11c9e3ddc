// The open survey log: the survey data file and one in-memory record per scan in it.
//
// Every operation opens the file, works and closes it again, so the file is never left
// open between taps. While it is open an exclusive advisory lock (flock) keeps other
// cooperating writers out; programs that ignore advisory locks are not stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "survey/rsv_format.h"

namespace vc {

class CBoard;
struct ScanSnapshot;

// One logged point, as the views use it. Copied by value across interfaces.
struct _scandata {
    int32_t x = 0;
    int32_t y = 0;
    int16_t maxTotalPower = kPowerFloor; // 1/16 dBm
    uint32_t fileOffset = 0;             // of the scan header in the file
    uint8_t deleted = 0;
};

class CSiteData {
public:
    enum Mode { kCreate = 0, kOpenExisting = 1 };

    // Creates (mode 0, replacing any file at path) or opens and loads (mode 1) a survey
    // data file. Problems are shown to the user; IsFailed() then reports them.
    CSiteData(std::string path, int mode);
    virtual ~CSiteData();
    CSiteData(const CSiteData&) = delete;
    CSiteData& operator=(const CSiteData&) = delete;

    bool IsFailed() const { return failed_; }
    void SetPosition(int32_t x, int32_t y) {
        positionX_ = x;
        positionY_ = y;
    }
    // Appends a finished scan at the position set last; false (after telling the user)
    // when it could not be written. The first form takes the board's scan as it stands.
    bool LogScan(const CBoard& board);
    bool LogScan(const ScanSnapshot& scan);
    int32_t GetCount() const { return int32_t(records_.size()); }
    // Copies record index out; an index outside 0..GetCount()-1 gives an empty record.
    void GetScan(int32_t index, _scandata& out) const;
    // The record nearest to (x, y) within 40 plan pixels (first logged wins ties): 0 and
    // the record, or -1.
    int FindNearest(int32_t x, int32_t y, _scandata& out);
    // Marks the record last found by FindNearest deleted: first the flag in the file,
    // then, once it is on disk, the list record, and says "Deleted.". When the file
    // cannot be changed, or no longer holds that point where it was found (the list was
    // loaded again meanwhile), the user is told why and nothing changes.
    void DeleteCurrent();
    // Marks record index deleted, or live again, in the same way, without a word when it
    // worked (the undo and redo of the last point). False (after telling the user) when
    // the file could not be changed; the point then stays as it was.
    bool SetDeleted(int32_t index, bool deleted);
    // The per-channel figures of a logged point, read from its scan in the file. False
    // (after telling the user) when the file cannot be read or is no longer the one
    // this log holds.
    bool ReadChannels(const _scandata& point, std::vector<RsvChannelStats>& out);
    std::string GetFileName() const { return fileName_; }
    uint64_t GetFileLength() const { return fileLength_; }
    const std::string& GetPath() const { return path_; }
    // Changes whenever the list of records does (a scan logged, a point deleted, the
    // file loaded), and differs between any two logs: a picture of the points drawn at
    // one revision stays right until the revision moves.
    uint64_t Revision() const { return revision_; }
    // Tells this log from every other one made in this run, also from a later log that
    // happens to live at the same address.
    uint64_t Id() const { return id_; }

    // The largest size the file may grow to; the 32-bit offsets' limit unless a test
    // lowers it to exercise the refusal without writing gigabytes.
    void SetSizeLimit(uint64_t bytes) { sizeLimit_ = bytes; }

private:
    struct OpenFile;
    std::unique_ptr<OpenFile> OpenForUse();
    void Close(OpenFile& f);
    bool Create();
    void Load(OpenFile& f);
    bool RepairTail(OpenFile& f, uint64_t& end, uint64_t blockSize);
    void Touch();
    // Whether the list still holds current_ where FindNearest found it.
    bool CurrentStillListed() const;
    // What identifies the file this log was loaded from or last appended to.
    void RememberFile(OpenFile& f);
    bool SameFileAsRemembered(OpenFile& f);
    void FileChangedMessage(std::string_view consequence);
    // Writes record index's deleted flag; found: the record is the one FindNearest
    // found (checked to be still listed). notThisPoint is said when the file no longer
    // holds that record's scan where the list has it.
    bool WriteDeletedFlag(int32_t index, uint8_t flag, std::string_view notDone, bool found,
                          std::string_view notThisPoint);

    bool failed_ = false;
    std::string path_;
    std::string fileName_;
    uint64_t fileLength_ = 0;
    int32_t positionX_ = 0;
    int32_t positionY_ = 0;
    std::vector<_scandata> records_;
    _scandata current_;
    int32_t currentIndex_ = -1; // nothing found yet
    // Loads of the list so far, and the load that current_ was found in.
    uint64_t loads_ = 0;
    uint64_t currentLoad_ = 0;
    uint64_t id_ = 0;
    uint64_t sizeLimit_ = kRsvMaxFileSize;
    uint64_t revision_ = 0;
    // The file as this log last saw it: its identity, its file header and the header of
    // its last scan (without the deleted flag, which a delete may change).
    struct Seen {
        uint64_t device = 0, inode = 0;
        uint8_t fileHeader[kRsvFileHeaderSize] = {};
        uint8_t lastScan[kRsvDeletedFlagOffset] = {};
    } seen_;
};

// The open-or-create command: asks whether to open an existing file, shows the file
// dialog, and replaces current with the new log (or with nothing when it failed). A
// cancelled dialog changes nothing. Returns whether a survey log is open afterwards.
bool OpenOrCreateDataFile(std::unique_ptr<CSiteData>& current);

} // namespace vc
