/*
 * Implements the survey file layout declared in rsv_format.h: encoders for the file header and
 * scan headers, the decoder of scan headers, messages for refused files, and the reader.
 * RsvReader::Open checks the file header and record sizes and positions at the first scan; each
 * Next then decodes one scan header and either counts its records from the file size or reads them
 * through Fetch's block buffer. Both go through an RsvByteSource, so a file descriptor and a
 * memory span are read by the same code. A read error sets failed_, which ends the walk at the
 * next call.
 */
#include "survey/rsv_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytes.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace vc {

// Bytes 9-12 stay zero from the memset; the record-size pair written at 25 and 29 completes the 33
// bytes.
void EncodeRsvFileHeader(uint8_t out[kRsvFirstScanOffset], int64_t createdSeconds) {
    std::memset(out, 0, kRsvFirstScanOffset);
    PutLe32(out, kRsvFileHeaderSize);
    std::memcpy(out + 4, "*VSR", 4);
    out[8] = 1;
    PutLe64(out + 13, uint64_t(createdSeconds));
    PutLe32(out + 21, kRsvSizesOffset);
    PutLe32(out + 25, kRsvScanHeaderSize);
    PutLe32(out + 29, kRsvReportRecordSize);
}

// Bytes 0-30 of the header are written as zeros; the fields occupy bytes 31-44.
void RsvScanHeader::Encode(uint8_t out[kRsvScanHeaderSize]) const {
    std::memset(out, 0, kRsvScanHeaderSize);
    out[31] = month;
    out[32] = day;
    out[33] = year;
    out[34] = hour;
    out[35] = minute;
    out[36] = second;
    PutLe16(out + 37, x);
    PutLe16(out + 39, y);
    PutLe16(out + 41, reportsPerChannel);
    out[43] = channelCount;
    out[kRsvDeletedFlagOffset] = deleted;
}

RsvScanHeader RsvScanHeader::Decode(const uint8_t* p) {
    RsvScanHeader h;
    h.month = p[31];
    h.day = p[32];
    h.year = p[33];
    h.hour = p[34];
    h.minute = p[35];
    h.second = p[36];
    h.x = GetLeU16(p + 37);
    h.y = GetLeU16(p + 39);
    h.reportsPerChannel = GetLeU16(p + 41);
    h.channelCount = p[43];
    h.deleted = p[kRsvDeletedFlagOffset];
    return h;
}

std::string FormatRsvScanTime(const RsvScanHeader& h) {
    // A month of 0 marks a scan taken without a local time; any value above 12 is treated the same
    // way.
    if (h.month == 0 || h.month > 12)
        return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + h.year, h.month, h.day,
                  h.hour, h.minute, h.second);
    return buf;
}

std::string DescribeRsvProblem(std::string_view path, RsvProblem problem, const RsvFileInfo& info,
                               int err) {
    std::string msg = "The file '";
    msg += path;
    switch (problem) {
    case RsvProblem::None:
        return msg + "' is a survey data file.";
    case RsvProblem::ReadError:
        return msg + "' cannot be read: " + Describe(Error::System(err)) + ".";
    case RsvProblem::ShortHeader:
        return msg + "' is not a survey data file: it is shorter than the 25-byte file header.";
    case RsvProblem::WrongTag:
        return msg + "' is not a survey data file: it does not start with the *VSR tag.";
    case RsvProblem::NoRecordSizes:
        return msg + "' is damaged: its record sizes lie past the end of the file.";
    case RsvProblem::TooLarge:
        return msg + "' cannot be used: it is larger than the 4 GiB a survey data file can hold.";
    case RsvProblem::WrongRecordSizes:
        return msg + "' cannot be used: its records are " + std::to_string(info.scanHeaderSize) +
               " and " + std::to_string(info.reportRecordSize) +
               " bytes long, this program reads only 45 and 37.";
    }
    // Reached only for a value outside the enumerators, which the switch does not cover.
    return msg + "' cannot be used.";
}

int64_t RsvFdSource::Read(uint64_t offset, uint8_t* dst, size_t n) {
    const int64_t got = ReadUpTo(fd_, dst, n, offset);
    // errno is kept at once, before later calls can overwrite it, for LastError.
    if (got < 0)
        error_ = errno;
    return got;
}

uint64_t RsvFdSource::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // On failure Size reports 0 bytes, and the errno is kept for LastError.
        error_ = errno;
        return 0;
    }
    return uint64_t(st.st_size);
}

int64_t RsvMemorySource::Read(uint64_t offset, uint8_t* dst, size_t n) {
    // Reading past the end counts as the end of the data and returns 0, never -1.
    if (offset >= bytes_.size())
        return 0;
    size_t take = std::min<uint64_t>(n, bytes_.size() - offset);
    std::memcpy(dst, bytes_.data() + offset, take);
    return int64_t(take);
}

// The buffer is at least 4096 bytes, so it always holds a whole scan header and at least one
// record.
RsvReader::RsvReader(RsvByteSource& source, size_t bufferSize)
    : source_(source), bufferSize_(std::max<size_t>(bufferSize, 4096)) {}

size_t RsvReader::Fetch(uint64_t off, size_t n, const uint8_t*& p) {
    // The order of the tests keeps the unsigned subtractions from wrapping. For example, with
    // bytes [1000, 1001000) buffered, a request for 45 bytes at 1045 is served without a read, and
    // a request at 1000990 refills from there.
    if (off < bufferStart_ || off - bufferStart_ > bufferLength_ ||
        bufferLength_ - (off - bufferStart_) < n) {
        // Not cleared: only the bytes a read put there are handed out, and a short file
        // then touches only the pages it fills.
        if (!buffer_)
            buffer_ = std::make_unique_for_overwrite<uint8_t[]>(bufferSize_);
        int64_t got = source_.Read(off, buffer_.get(), bufferSize_);
        bufferStart_ = off;
        // After a failed read the buffer is left empty, so Fetch returns 0 bytes and the caller
        // stops.
        bufferLength_ = got < 0 ? 0 : size_t(got);
        if (got < 0)
            failed_ = true;
    }
    size_t at = size_t(off - bufferStart_);
    p = buffer_.get() + at;
    return std::min(n, bufferLength_ - at);
}

RsvProblem RsvReader::Open() {
    uint8_t head[kRsvFileHeaderSize];
    int64_t got = source_.Read(0, head, sizeof head);
    if (got < 0)
        return RsvProblem::ReadError;
    if (got < int64_t(sizeof head))
        return RsvProblem::ShortHeader;
    if (std::memcmp(head + 4, "*VSR", 4) != 0)
        return RsvProblem::WrongTag;
    // This is checked before any offset from the header is used.
    if (source_.Size() > kRsvMaxFileSize)
        return RsvProblem::TooLarge;
    info_.created = GetLeI64(head + 13);
    info_.sizesOffset = GetLeU32(head + 21);
    uint8_t sizes[8];
    // The pair is read where the header says it lies, which need not be byte 25.
    got = source_.Read(info_.sizesOffset, sizes, sizeof sizes);
    if (got < 0)
        return RsvProblem::ReadError;
    if (got < int64_t(sizeof sizes))
        return RsvProblem::NoRecordSizes;
    info_.scanHeaderSize = GetLeI32(sizes);
    info_.reportRecordSize = GetLeI32(sizes + 4);
    // Our buffers hold exactly one scan header and one report record; other sizes would
    // either overrun them or step through the file at the wrong places.
    if (info_.scanHeaderSize != int32_t(kRsvScanHeaderSize) ||
        info_.reportRecordSize != int32_t(kRsvReportRecordSize))
        return RsvProblem::WrongRecordSizes;
    info_.firstScan = uint64_t(info_.sizesOffset) + 8;
    pos_ = info_.firstScan;
    // Any bytes buffered by an earlier walk are dropped, so the first Fetch reads afresh.
    bufferLength_ = 0;
    return RsvProblem::None;
}

bool RsvReader::Next(RsvScan& out, Detail detail) {
    // A cleared count makes 0 mean "ended on a scan boundary" when this call stops.
    tailBytes_ = 0;
    if (failed_)
        return false;
    uint8_t raw[kRsvScanHeaderSize];
    size_t got;
    if (detail == Detail::HeadersOnly) {
        // A direct small read: filling a large buffer per header would read the whole
        // file in a header walk.
        int64_t n = source_.Read(pos_, raw, sizeof raw);
        if (n < 0) {
            failed_ = true;
            return false;
        }
        got = size_t(n);
    } else {
        const uint8_t* p = nullptr;
        got = Fetch(pos_, kRsvScanHeaderSize, p);
        // On a read error got is 0, so nothing is copied before failed_ is tested.
        std::memcpy(raw, p, got);
        if (failed_)
            return false;
    }
    // Fewer than 45 bytes, including none at a clean end, end the walk; the count is kept for
    // TailBytes.
    if (got < kRsvScanHeaderSize) {
        tailBytes_ = uint32_t(got);
        return false;
    }
    out.offset = pos_;
    out.header = RsvScanHeader::Decode(raw);
    out.recordsPresent = 0;
    out.partialRecordBytes = 0;
    out.maxTotalPower = kPowerFloor;
    out.channels.clear();
    pos_ += kRsvScanHeaderSize;

    // When reportsPerChannel is 0 this is 0, so the record loop and its division by perChannel
    // never run.
    const uint64_t wanted = out.header.RecordCount();
    if (detail == Detail::HeadersOnly) {
        uint64_t size = source_.Size();
        uint64_t avail = size > pos_ ? size - pos_ : 0;
        // For example, a header announcing 3 channels of 10 reports with 500 bytes after it gives
        // 13 whole records and 19 partial bytes.
        uint64_t whole = avail / kRsvReportRecordSize;
        out.recordsPresent = std::min(wanted, whole);
        if (whole < wanted)
            out.partialRecordBytes = uint32_t(avail % kRsvReportRecordSize);
        // The position moves past the records present only, which leaves it at the cut-off bytes
        // of a torn scan.
        pos_ += out.recordsPresent * kRsvReportRecordSize;
        return true;
    }

    const uint32_t perChannel = out.header.reportsPerChannel;
    if (detail == Detail::Channels)
        out.channels.resize(out.header.channelCount);
    // With the default 1 MiB buffer this is 28339 records per fetch, so each refill reads whole
    // records.
    const size_t perFetch = bufferSize_ / kRsvReportRecordSize;
    while (out.recordsPresent < wanted) {
        size_t count = size_t(std::min<uint64_t>(wanted - out.recordsPresent, perFetch));
        const uint8_t* p = nullptr;
        size_t bytes = Fetch(pos_, count * kRsvReportRecordSize, p);
        size_t whole = bytes / kRsvReportRecordSize;
        for (size_t i = 0; i < whole; ++i) {
            const uint8_t* rec = p + i * kRsvReportRecordSize;
            const Report report = RsvRecordReport(rec);
            int16_t total = report.totalPower;
            if (total > out.maxTotalPower)
                out.maxTotalPower = total;
            if (detail == Detail::Channels) {
                // The record index divided by reports per channel gives the channel block; with 10
                // per channel, record 23 falls in block 2. The index is always below RecordCount,
                // so the block exists.
                RsvChannelStats& ch = out.channels[size_t((out.recordsPresent + i) / perChannel)];
                // The channel code is taken from the block's first record only.
                if (ch.records++ == 0)
                    ch.code = RsvRecordCode(rec);
                if (total > ch.maxTotalPower)
                    ch.maxTotalPower = total;
                int16_t range = report.StrongestRangePower();
                if (range > ch.maxRangePower)
                    ch.maxRangePower = range;
                // The record pointer points into the read buffer, which the next refill
                // overwrites.
                if (visitor_)
                    visitor_(out.recordsPresent + i, rec);
            }
        }
        out.recordsPresent += whole;
        pos_ += whole * kRsvReportRecordSize;
        // A short fetch means either the end of the data or a read error; in both cases the scan
        // is returned with the records read so far.
        if (whole < count) {
            out.partialRecordBytes = uint32_t(bytes % kRsvReportRecordSize);
            break;
        }
    }
    // After a read error the scan is returned with the records read; the walk ends there.
    return true;
}

} // namespace vc
