// The points of a survey as a surveyor reads them: per live point and channel, what the
// board measured there over all its reports, not just the strongest one.
//
// A report record counts as a reading unless
//  - its total power is kPowerFloor (the placeholder a writer puts where no report
//    came), or
//  - its 33 report bytes are all zero: the collector logs every slot of its report
//    table, and a slot the board has not filled since the program started holds zeros
//    (a real report always carries a non-zero total power).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/coverage.h"
#include "platform/file_io.h"
#include "survey/rsv_format.h"

namespace vc::analysis {

enum class Statistic { Max, Median, P10 };
const char* StatisticName(Statistic s); // "max", "median", "p10"
std::optional<Statistic> ParseStatistic(const std::string& text);

// Figures of one channel at one point, in dBm.
struct ChannelFigures {
    uint32_t code = 0;
    unsigned channel = 0; // 0 for a code outside the channel plan
    uint32_t count = 0;   // readings
    double maxDbm = 0, medianDbm = 0, p10Dbm = 0;
    std::optional<double> maxRangeDbm; // none when no reading carried a range power
    std::vector<int16_t> readings;     // every total power, sorted (sixteenths of a dBm)
    // The survey's estimate of the channel's noise floor, and whether the channel was
    // heard over it here (analysis/noise_floor.h): set by SurveyReader for its points.
    std::optional<double> noiseFloorDbm;
    bool heard = true;

    double Value(Statistic s) const;
    // Signal over the estimated floor: the median less the floor, in dB.
    std::optional<double> SnrDb() const;
};

// Count, maximum, median and 10th percentile of total powers (sixteenths of a dBm).
// The median of an even count is the mean of the two middle values; the 10th
// percentile is the nearest-rank one (the smallest value with at least 10 % of the
// readings at or below it). Sorts the vector.
ChannelFigures FiguresOf(std::vector<int16_t>& totals);

struct SurveyPoint {
    size_t scan = 0;     // 0-based scan number in the file
    uint64_t offset = 0; // of its scan header
    int32_t x = 0, y = 0;
    bool deleted = false;
    std::string time;                     // "YYYY-MM-DD hh:mm:ss", empty when unknown
    std::vector<ChannelFigures> channels; // channels with at least one reading, by channel

    const ChannelFigures* Channel(uint32_t code) const;
    // The heard channel with the highest value of s; ties go to the lower channel. None
    // when no channel was heard here.
    const ChannelFigures* Best(Statistic s) const;
};

// A survey file read into points. Update() reads what was appended since the last call
// (the whole file the first time) and refreshes the deleted flags, so a window can
// follow a survey while the collector writes it. A torn last scan (the collector in the
// middle of appending it) is left for the next call. A file that is no longer the one
// read (another file under the name, or this one cut short and written again: shorter
// than what was read, or with other headers where the points were) is read again from
// its start.
class SurveyReader {
public:
    explicit SurveyReader(std::string path) : path_(std::move(path)) {}

    // Empty on success, else a sentence naming the file and the problem.
    std::string Update(bool* changed = nullptr);

    const std::vector<SurveyPoint>& Points() const { return points_; } // deleted ones too
    std::vector<const SurveyPoint*> LivePoints() const;
    // Channel codes with readings at any live point, in channel order.
    std::vector<uint32_t> Codes() const;
    const std::string& Path() const { return path_; }
    // Set when the file ends in a scan that is not complete yet (or never will be).
    bool TornTail() const { return tornTail_; }

private:
    // Whether the file still starts with what was read from it: the same file, no
    // shorter, the same file header and the same scan headers (the deleted flags aside,
    // which are taken from it).
    bool StillTheSameSurvey(const InputFile& file, RsvByteSource& source, bool* changed);

    std::string path_;
    uint64_t next_ = 0; // offset of the first scan not read yet; 0 = not opened
    std::pair<uint64_t, uint64_t> identity_;
    std::array<uint8_t, kRsvFirstScanOffset> fileHead_{};
    std::vector<RsvScanHeader> scanHeads_; // per point, as read

    std::vector<SurveyPoint> points_;
    bool tornTail_ = false;
};

// The values the coverage grid interpolates: per point, statistic s of one channel (the
// points with no reading on it are left out), or of the point's best channel when code
// is empty. A point where the channel (or, for the best channel, every channel) stayed
// at the noise floor is a sample that heard nothing.
std::vector<GridSample> SamplesOf(const std::vector<const SurveyPoint*>& points,
                                  std::optional<uint32_t> code, Statistic s);

// What a coverage view starts with unless told otherwise (vellacorn-coverage and the
// collector's live overlay alike): a point's reading reaches 5 m, or 100 plan pixels on
// a plan without a scale; the figures are read against -67 and -75 dBm, and a map marks
// the cells below the first of them.
constexpr double kDefaultRadiusMetres = 5;
constexpr double kDefaultRadiusPixels = 100;
inline constexpr double kDefaultThresholdsDbm[] = {-67, -75};
constexpr double kDefaultThresholdDbm = kDefaultThresholdsDbm[0];

struct CoverageSettings {
    std::optional<uint32_t> code; // empty: the best channel of each point
    Statistic statistic = Statistic::Median;
    double radius = kDefaultRadiusPixels; // plan pixels
    double cell = 1;                      // plan pixels
};
// The default radius in plan pixels for a plan of this scale (0 or less: none).
double DefaultRadius(double metresPerPixel);
// The defaults for a plan: the best channel, the median, DefaultRadius, DefaultCellSize.
CoverageSettings DefaultCoverageSettings(int32_t planWidth, int32_t planHeight,
                                         double metresPerPixel);
CoverageGrid CoverageOf(const std::vector<const SurveyPoint*>& points, int32_t planWidth,
                        int32_t planHeight, const CoverageSettings& settings);
// One grid per 2.4 GHz channel heard, then their overlap above the level.
OverlapFigures OverlapOf(const std::vector<const SurveyPoint*>& points,
                         const std::vector<uint32_t>& codes, int32_t planWidth, int32_t planHeight,
                         CoverageSettings settings);

} // namespace vc::analysis
