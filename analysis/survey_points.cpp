/*
 * Turns a survey file into SurveyPoints and those into coverage samples. SurveyReader::Update
 * checks that what it read before is still at the head of the file, then reads only the scans
 * appended since. For each scan it gathers, per channel code, the total power of every record that
 * counts as a reading and the strongest range power. FiguresOf reduces each channel's totals to
 * its max, median and 10th percentile, and ApplyNoiseFloors then reruns over all points.
 * SamplesOf, CoverageOf and OverlapOf take one statistic per point, for one channel or for the
 * point's best, and hand the samples to the coverage code.
 */
#include "analysis/survey_points.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>

#include "analysis/noise_floor.h"
#include "board/board.h"
#include "platform/bytes.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace vc::analysis {

const char* StatisticName(Statistic s) {
    switch (s) {
    case Statistic::Max:
        return "max";
    case Statistic::Median:
        return "median";
    case Statistic::P10:
        return "p10";
    }
    // Reached only for a value outside the enum, which falls back to the median name.
    return "median";
}

// The inverse of StatisticName, matched exactly and case-sensitively, so "Median" or "P10" give
// nullopt.
std::optional<Statistic> ParseStatistic(const std::string& text) {
    for (Statistic s : {Statistic::Max, Statistic::Median, Statistic::P10})
        if (text == StatisticName(s))
            return s;
    return std::nullopt;
}

double ChannelFigures::Value(Statistic s) const {
    switch (s) {
    case Statistic::Max:
        return maxDbm;
    case Statistic::Median:
        return medianDbm;
    case Statistic::P10:
        return p10Dbm;
    }
    return medianDbm;
}

// Needs the floor that the reader's noise-floor pass sets. For example, a median of -60 dBm over a
// floor of -92 dBm gives 32 dB.
std::optional<double> ChannelFigures::SnrDb() const {
    if (!noiseFloorDbm)
        return std::nullopt;
    return medianDbm - *noiseFloorDbm;
}

ChannelFigures FiguresOf(std::vector<int16_t>& totals) {
    ChannelFigures f;
    f.count = uint32_t(totals.size());
    // An empty vector leaves the count at 0 and every figure at 0 rather than indexing into
    // nothing.
    if (totals.empty())
        return f;
    std::sort(totals.begin(), totals.end());
    const size_t n = totals.size();
    f.maxDbm = ExactDbm(totals.back());
    f.medianDbm =
        n % 2 ? ExactDbm(totals[n / 2]) : ExactDbm((totals[n / 2 - 1] + totals[n / 2]) / 2.0);
    // For example, n = 25 gives rank 3, which is totals[2]; any n from 1 to 10 gives rank 1, the
    // smallest value.
    const size_t rank = (n + 9) / 10; // ceil(0.1 n), at least 1
    f.p10Dbm = ExactDbm(totals[rank - 1]);
    return f;
}

const ChannelFigures* SurveyPoint::Channel(uint32_t code) const {
    for (const ChannelFigures& c : channels)
        if (c.code == code)
            return &c;
    return nullptr;
}

// Strict > keeps the first of equal values, and channels are stored in ChannelOrder, so the lower
// channel wins a tie; unheard channels never win.
const ChannelFigures* SurveyPoint::Best(Statistic s) const {
    const ChannelFigures* best = nullptr;
    for (const ChannelFigures& c : channels)
        if (c.heard && (!best || c.Value(s) > best->Value(s)))
            best = &c;
    return best;
}

namespace {

bool IsReading(const uint8_t* record) {
    // A kPowerFloor total rejects the record outright; otherwise it counts as a reading only when
    // some byte of its report area is non-zero.
    if (RsvRecordReport(record).totalPower == kPowerFloor)
        return false;
    for (size_t i = kRsvRecordReportAt; i < kRsvReportRecordSize; ++i)
        if (record[i] != 0)
            return true;
    return false;
}

// Orders channels as a surveyor lists them: by channel number, unknown codes last.
bool ChannelOrder(uint32_t a, uint32_t b) {
    // Codes with channel 0 (outside the channel plan) sort after every known channel. Equal
    // channels, or two unknown codes, fall back to the raw code so that the order stays strict.
    const unsigned ca = CBoard::ChannelFromCode(a), cb = CBoard::ChannelFromCode(b);
    if ((ca == 0) != (cb == 0))
        return ca != 0;
    return ca != cb ? ca < cb : a < b;
}

} // namespace

std::string SurveyReader::Update(bool* changed) {
    if (changed)
        *changed = false;
    InputFile file;
    if (!file.Open(path_))
        return Describe(Error::Open(path_, file.Error()));
    RsvFdSource source(file.fd());
    RsvReader reader(source);
    if (RsvProblem p = reader.Open(); p != RsvProblem::None)
        return DescribeRsvProblem(path_, p, reader.Info(), source.LastError());

    // This check runs only after a first read. If the path now holds another file, or this one was
    // rewritten, everything is dropped, reading restarts at the first scan, and a change is
    // reported.
    if (next_ != 0 && !StillTheSameSurvey(file, source, changed)) {
        points_.clear();
        scanHeads_.clear();
        next_ = 0;
        if (changed)
            *changed = true;
    }
    // On a first read or a restart, this records where scans begin, the file's identity and its
    // head bytes, which StillTheSameSurvey compares on later calls.
    if (next_ == 0) {
        next_ = reader.Info().firstScan;
        identity_ = file.Identity();
        fileHead_.fill(0);
        source.Read(0, fileHead_.data(), fileHead_.size());
    }
    reader.Seek(next_);
    std::map<uint32_t, std::vector<int16_t>> totals;
    std::map<uint32_t, int16_t> ranges;
    // Called for each record of the scan that Next reads. It keeps only readings, collecting every
    // total power per code and the highest strongest-range power.
    reader.SetRecordVisitor([&](uint64_t, const uint8_t* record) {
        if (!IsReading(record))
            return;
        const uint32_t code = RsvRecordCode(record);
        const Report report = RsvRecordReport(record);
        totals[code].push_back(report.totalPower);
        const int16_t range = report.StrongestRangePower();
        // try_emplace stores a code's first range; later ranges replace it only when higher, so
        // the map ends up holding the maximum.
        auto [it, fresh] = ranges.try_emplace(code, range);
        if (!fresh && range > it->second)
            it->second = range;
    });
    tornTail_ = false;
    RsvScan scan;
    while (true) {
        // The visitor fills these maps while Next runs, so they are cleared before each scan and
        // hold that scan's records only.
        totals.clear();
        ranges.clear();
        if (!reader.Next(scan, RsvReader::Detail::Channels))
            break;
        // An incomplete scan yields no point and next_ stays before it, so the next Update reads
        // it again from its start.
        if (!scan.Complete()) {
            tornTail_ = true;
            break;
        }
        SurveyPoint point;
        // This is the index in points_, which keeps deleted points too, so it follows the scans'
        // order in the file.
        point.scan = points_.size();
        point.offset = scan.offset;
        point.x = scan.header.x;
        point.y = scan.header.y;
        point.deleted = scan.header.deleted != 0;
        point.time = FormatRsvScanTime(scan.header);
        std::vector<uint32_t> codes;
        for (auto& [code, values] : totals)
            codes.push_back(code);
        // The map orders codes by raw value; re-sorting gives the channel order that Best relies
        // on for ties.
        std::sort(codes.begin(), codes.end(), ChannelOrder);
        for (uint32_t code : codes) {
            ChannelFigures f = FiguresOf(totals[code]);
            f.code = code;
            f.channel = CBoard::ChannelFromCode(code);
            // A range still at kPowerFloor means no reading carried one, so maxRangeDbm is left
            // empty.
            if (ranges[code] != kPowerFloor)
                f.maxRangeDbm = ExactDbm(ranges[code]);
            f.readings = std::move(totals[code]);
            point.channels.push_back(f);
        }
        points_.push_back(std::move(point));
        scanHeads_.push_back(scan.header);
        // next_ advances only past a complete scan, so a later failure or torn tail resumes here.
        next_ = reader.Position();
        if (changed)
            *changed = true;
    }
    // A point added or deleted can move a channel's quietest place, and with it what
    // every point heard.
    ApplyNoiseFloors(points_);
    // Points read before a read failure are kept, and next_ already lies past them.
    if (reader.Failed())
        return DescribeRsvProblem(path_, RsvProblem::ReadError, reader.Info(), source.LastError());
    // Leftover bytes that the reader reports after its last scan also mark the tail as torn.
    if (reader.TailBytes() > 0)
        tornTail_ = true;
    return {};
}

bool SurveyReader::StillTheSameSurvey(const InputFile& file, RsvByteSource& source, bool* changed) {
    // Another file, or one shorter than the offset already reached, cannot hold the scans already
    // read.
    if (file.Identity() != identity_ || file.Size() < next_)
        return false;
    std::array<uint8_t, kRsvFirstScanOffset> head{};
    // A short read, or any change in the bytes before the first scan, means the file was
    // rewritten.
    if (source.Read(0, head.data(), head.size()) != int64_t(head.size()) || head != fileHead_)
        return false;
    // Deleted flags change in place, one byte per scan; the rest of a header never does.
    uint8_t raw[kRsvScanHeaderSize], was[kRsvScanHeaderSize], now[kRsvScanHeaderSize];
    // Each kept scan header is read back at its offset, given the file's deleted flag, and must
    // then encode byte for byte as before.
    for (size_t i = 0; i < points_.size(); ++i) {
        SurveyPoint& point = points_[i];
        if (source.Read(point.offset, raw, sizeof raw) != int64_t(sizeof raw))
            return false;
        const RsvScanHeader header = RsvScanHeader::Decode(raw);
        RsvScanHeader before = scanHeads_[i];
        before.deleted = header.deleted;
        before.Encode(was);
        header.Encode(now);
        if (std::memcmp(was, now, sizeof now) != 0)
            return false;
        const bool deleted = header.deleted != 0;
        // Only a flag that actually flipped counts as a change.
        if (point.deleted != deleted) {
            point.deleted = deleted;
            if (changed)
                *changed = true;
        }
    }
    return true;
}

std::vector<const SurveyPoint*> SurveyReader::LivePoints() const {
    std::vector<const SurveyPoint*> live;
    for (const SurveyPoint& p : points_)
        if (!p.deleted)
            live.push_back(&p);
    return live;
}

// Deleted points add no codes, and the set removes duplicates before the channel sort.
std::vector<uint32_t> SurveyReader::Codes() const {
    std::set<uint32_t> seen;
    for (const SurveyPoint& p : points_)
        if (!p.deleted)
            for (const ChannelFigures& c : p.channels)
                seen.insert(c.code);
    std::vector<uint32_t> codes(seen.begin(), seen.end());
    std::sort(codes.begin(), codes.end(), ChannelOrder);
    return codes;
}

std::vector<GridSample> SamplesOf(const std::vector<const SurveyPoint*>& points,
                                  std::optional<uint32_t> code, Statistic s) {
    std::vector<GridSample> samples;
    for (const SurveyPoint* p : points) {
        // With a code, this takes the point's figures for that channel; without one, it takes the
        // point's best heard channel.
        const ChannelFigures* c = code ? p->Channel(*code) : p->Best(s);
        // With a code, a point lacking that channel adds nothing. Without one, a point with
        // channels but none heard still adds a sample of 0 marked not heard.
        if (c)
            samples.push_back({double(p->x), double(p->y), c->Value(s), c->heard});
        else if (!code && !p->channels.empty())
            samples.push_back({double(p->x), double(p->y), 0, false});
    }
    return samples;
}

double DefaultRadius(double metresPerPixel) {
    // For example, 0.05 m per pixel gives 5 / 0.05 = 100 pixels.
    return metresPerPixel > 0 ? kDefaultRadiusMetres / metresPerPixel : kDefaultRadiusPixels;
}

CoverageSettings DefaultCoverageSettings(int32_t planWidth, int32_t planHeight,
                                         double metresPerPixel) {
    CoverageSettings s;
    s.radius = DefaultRadius(metresPerPixel);
    s.cell = DefaultCellSize(planWidth, planHeight);
    return s;
}

CoverageGrid CoverageOf(const std::vector<const SurveyPoint*>& points, int32_t planWidth,
                        int32_t planHeight, const CoverageSettings& settings) {
    const std::vector<GridSample> samples = SamplesOf(points, settings.code, settings.statistic);
    return ComputeCoverage({planWidth, planHeight, settings.cell, settings.radius}, samples);
}

OverlapFigures OverlapOf(const std::vector<const SurveyPoint*>& points,
                         const std::vector<uint32_t>& codes, int32_t planWidth, int32_t planHeight,
                         CoverageSettings settings) {
    std::vector<CoverageGrid> grids;
    for (uint32_t code : codes) {
        // Only 2.4 GHz channels enter the overlap. settings is a copy, so setting its code for
        // each channel leaves the caller's settings unchanged.
        if (!Is24GHzChannel(CBoard::ChannelFromCode(code)))
            continue;
        settings.code = code;
        grids.push_back(CoverageOf(points, planWidth, planHeight, settings));
    }
    return ComputeOverlap(grids);
}

} // namespace vc::analysis
