// The survey data file (.rsv): its byte layout, and the one reader of its bytes that
// the survey log, the inspector tool and the fuzz target share.
//
//   file header (25 bytes)   length 25, tag "*VSR", 1, 4 reserved, creation time (int64),
//                            offset of the record-size pair (25)
//   record sizes (8 bytes)   scan header size 45, report record size 37
//   scans                    scan header (45 bytes), then channels x reports-per-channel
//                            report records (37 bytes: channel code + the board's report)
//
// Everything is little-endian and unaligned; values are assembled byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/report.h"
#include "platform/bytes.h"

namespace vc {

constexpr uint32_t kRsvFileHeaderSize = 25;
constexpr uint32_t kRsvSizesOffset = 25;
constexpr uint64_t kRsvFirstScanOffset = 33; // header + record-size pair
constexpr uint32_t kRsvScanHeaderSize = 45;
constexpr uint32_t kRsvReportRecordSize = 37;
// Scan offsets are stored in 32 bits, so a survey file must stay below 4 GiB.
constexpr uint64_t kRsvMaxFileSize = 0xFFFFFFFFull;

// The 33 bytes a new file starts with: header and record sizes.
void EncodeRsvFileHeader(uint8_t out[kRsvFirstScanOffset], int64_t createdSeconds);

struct RsvScanHeader {
    // Local time of the scan; year is years since 1980 (mod 256). A scan taken when the
    // local time was unavailable carries month 0, day 0, year 68 and 255 for h, m, s.
    uint8_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    uint16_t x = 0, y = 0;
    uint16_t reportsPerChannel = 0;
    uint8_t channelCount = 0;
    uint8_t deleted = 0;

    uint64_t RecordCount() const { return uint64_t(reportsPerChannel) * channelCount; }
    uint64_t BlockSize() const { return kRsvScanHeaderSize + RecordCount() * kRsvReportRecordSize; }
    void Encode(uint8_t out[kRsvScanHeaderSize]) const;
    static RsvScanHeader Decode(const uint8_t* p);
};
constexpr size_t kRsvDeletedFlagOffset = 44; // within the scan header

// "YYYY-MM-DD hh:mm:ss" of a scan, empty when the scan was taken without a local time.
std::string FormatRsvScanTime(const RsvScanHeader& h);

// A report record of the file: the channel code (4 bytes), then the board's report as
// received (board/report.h).
constexpr size_t kRsvRecordReportAt = 4;
static_assert(kRsvRecordReportAt + kReportSize == kRsvReportRecordSize);
inline uint32_t RsvRecordCode(const uint8_t* record) {
    return GetLeU32(record);
}
inline Report RsvRecordReport(const uint8_t* record) {
    return Report::Decode(record + kRsvRecordReportAt);
}

// Why a file is refused. Nothing is ever written to a refused file.
enum class RsvProblem {
    None,
    ReadError,        // the operating system failed to read it (errno kept by the source)
    ShortHeader,      // shorter than the 25-byte header
    WrongTag,         // bytes 4-7 are not "*VSR"
    NoRecordSizes,    // the record-size pair lies past the end of the file
    WrongRecordSizes, // sizes other than 45 and 37
    TooLarge,         // 4 GiB or more: its scans cannot all be addressed
};
struct RsvFileInfo {
    int64_t created = 0;        // informational; written, never relied upon
    uint32_t sizesOffset = 0;   // header bytes 21-24
    int32_t scanHeaderSize = 0; // as stored
    int32_t reportRecordSize = 0;
    uint64_t firstScan = 0; // sizesOffset + 8
};

// "The file '<path>' ..." sentence saying why the file was refused; err is the errno of
// a read error.
std::string DescribeRsvProblem(std::string_view path, RsvProblem problem, const RsvFileInfo& info,
                               int err = 0);

// Bytes of a file at given offsets. Read returns the bytes placed in dst: fewer than n
// only at the end of the data, -1 on a read error.
class RsvByteSource {
public:
    virtual ~RsvByteSource() = default;
    virtual int64_t Read(uint64_t offset, uint8_t* dst, size_t n) = 0;
    virtual uint64_t Size() = 0;
    virtual int LastError() const { return 0; }
};

// A file descriptor opened by the caller (and closed by it).
class RsvFdSource final : public RsvByteSource {
public:
    explicit RsvFdSource(int fd) : fd_(fd) {}
    int64_t Read(uint64_t offset, uint8_t* dst, size_t n) override;
    uint64_t Size() override;
    int LastError() const override { return error_; }

private:
    int fd_;
    int error_ = 0;
};

class RsvMemorySource final : public RsvByteSource {
public:
    explicit RsvMemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    int64_t Read(uint64_t offset, uint8_t* dst, size_t n) override;
    uint64_t Size() override { return bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
};

// Per channel block of a scan (the records [k*r, (k+1)*r) of channel k).
struct RsvChannelStats {
    uint32_t code = 0;                   // code of the block's first record
    int16_t maxTotalPower = kPowerFloor; // over the block's records present
    int16_t maxRangePower = kPowerFloor;
    uint32_t records = 0; // records present in the block
};

struct RsvScan {
    uint64_t offset = 0; // of the scan header
    RsvScanHeader header;
    uint64_t recordsPresent = 0;     // whole report records present (== RecordCount() unless torn)
    uint32_t partialRecordBytes = 0; // bytes of a cut-off record after the last whole one
    int16_t maxTotalPower = kPowerFloor;
    std::vector<RsvChannelStats> channels; // filled when asked for

    bool Complete() const { return recordsPresent == header.RecordCount(); }
};

// Walks a file scan by scan, reading the source in large blocks (one read per buffer,
// not one per record). A torn last scan (fewer records than its header announces) is
// returned with the records present; a cut-off scan header at the end ends the walk and
// is reported by TailBytes().
class RsvReader {
public:
    enum class Detail {
        HeadersOnly, // skips over the records: counts them from the file size
        MaxPower,    // reads records for the scan's maximum total power
        Channels,    // also the per-channel statistics
    };

    explicit RsvReader(RsvByteSource& source, size_t bufferSize = size_t(1) << 20);

    // Reads and checks the file header and the record sizes; positions at the first scan.
    RsvProblem Open();
    const RsvFileInfo& Info() const { return info_; }

    // The next scan; false at the end of the data (or on a read error, see Failed()).
    bool Next(RsvScan& out, Detail detail = Detail::MaxPower);
    // Continue the walk at a given scan header offset.
    void Seek(uint64_t offset) { pos_ = offset; }
    uint64_t Position() const { return pos_; }
    // Bytes of a cut-off scan header found at the end of the data (0 when the data ends
    // on a scan boundary). Valid once Next has returned false.
    uint32_t TailBytes() const { return tailBytes_; }
    bool Failed() const { return failed_; }
    // Sees every whole report record a Channels walk reads, with its index in the scan,
    // for readers that need more of a record than the statistics above.
    using RecordVisitor = std::function<void(uint64_t index, const uint8_t* record)>;
    void SetRecordVisitor(RecordVisitor visitor) { visitor_ = std::move(visitor); }

private:
    // Makes [off, off+n) available; returns how many of those n bytes exist (fewer only
    // at the end of the data) and points p at them.
    size_t Fetch(uint64_t off, size_t n, const uint8_t*& p);

    RsvByteSource& source_;
    size_t bufferSize_;
    std::unique_ptr<uint8_t[]> buffer_; // allocated on the first buffered read
    uint64_t bufferStart_ = 0;
    size_t bufferLength_ = 0;
    RsvFileInfo info_;
    uint64_t pos_ = 0;
    uint32_t tailBytes_ = 0;
    bool failed_ = false;
    RecordVisitor visitor_;
};

} // namespace vc
