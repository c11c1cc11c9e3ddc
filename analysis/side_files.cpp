/*
 * Reads, writes and checks two small side files: a plan's scale (the plan path plus ".scale") and
 * the note of which plan a survey was taken on (the survey path plus ".plan"). Each kind has a
 * Format function that writes the tagged text and a Parse function that walks it through EachLine,
 * keeping the keys it knows and passing over others. The Read functions add the file's path to any
 * problem and treat a missing file as no error, leaving their optional empty. Problems travel as
 * strings, empty meaning success. RecordSurveyPlan reads the old note before writing it, and
 * CheckSurveyPlan compares the noted hash with the plan file's current SHA-256.
 */
#include "analysis/side_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <vector>

#include "analysis/number_format.h"
#include "analysis/side_file_text.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/sha256.h"
#include "site/plan_file.h"

namespace vc::analysis {

namespace {

// Side files are a few lines; anything larger is not one of ours.
constexpr size_t kMaxSideFile = 4096;

// A scale file's first meaningful line must be this tag followed by " 1"; FormatPlanScale writes
// it that way.
constexpr std::string_view kScaleTag = "vellacorn-plan-scale";
constexpr std::string_view kPlanTag = "vellacorn-survey-plan";

// The walk of side_file_text.h with this file's "empty on success" problems.
template <class Fn> std::string EachLine(std::string_view text, std::string_view tag, Fn line) {
    // An empty problem becomes a default Error and any other text an Error::Other, and Describe
    // turns the walk's result back into text, so the callers here deal only in strings.
    return Describe(EachSideFileLine(text, tag, kMaxSideFile, [&](auto key, auto value) {
        std::string problem = line(key, value);
        return problem.empty() ? Error() : Error::Other(std::move(problem));
    }));
}

// Splits at the first comma and trims both halves; x and y are set only when both halves parse.
// For example, "120, 340" gives 120 and 340, while "120" has no comma and is refused with both
// outputs untouched.
std::string ParsePair(std::string_view value, std::optional<double>& x, std::optional<double>& y) {
    const size_t comma = value.find(',');
    double a, b;
    if (comma == std::string_view::npos || !ParseNumber(TrimLine(value.substr(0, comma)), a) ||
        !ParseNumber(TrimLine(value.substr(comma + 1)), b))
        return "'" + std::string(value) + "' is not a plan point X,Y";
    x = a;
    y = b;
    return {};
}

// missing reports an absent file, which ReadPlanScale and ReadSurveyPlan take as "no side file"
// rather than as an error.
std::string ReadSideFile(const std::string& path, std::string& text, bool& missing) {
    return Describe(ReadSideFileText(path, kMaxSideFile, text, missing));
}

// The board's own texts go into a line of the side file: printable ASCII only, so no
// byte it sends can end the line or hide in it.
constexpr size_t kMaxBoardText = 31;

// Used when parsing, and it refuses rather than repairs: the value is rejected when empty, when
// longer than 31 bytes, or when it holds any byte outside 0x20..0x7e.
bool IsBoardText(std::string_view v) {
    return !v.empty() && v.size() <= kMaxBoardText &&
           std::all_of(v.begin(), v.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Used when recording, and it repairs instead: it drops every byte outside 0x20..0x7e, keeps at
// most 31, then trims. "2.10\r\n" becomes "2.10". An empty result means the board gave nothing
// usable.
std::string BoardText(std::string_view v) {
    std::string out;
    for (char c : v)
        if (c >= 0x20 && c < 0x7f && out.size() < kMaxBoardText)
            out += c;
    return std::string(TrimLine(out));
}

std::string Write(const std::string& path, const std::string& text) {
    return Describe(WriteSideFileText(path, text));
}

} // namespace

// This overload has no size argument and passes kMaxSideFile to the walk.
std::string EachSideFileLine(
    std::string_view text, std::string_view tag,
    const std::function<std::string(std::string_view key, std::string_view value)>& line) {
    return EachLine(text, tag, line);
}

std::string PlanScalePath(const std::string& planPath) {
    return planPath + ".scale";
}

std::string PlanScaleFromPoints(double x1, double y1, double x2, double y2, double metres,
                                PlanScale& out) {
    // Plan points (120,340) and (620,340) are 500 pixels apart; 25 metres over them gives 0.05 m
    // per pixel.
    const double pixels = std::hypot(x2 - x1, y2 - y1);
    // The negated test also refuses NaN coming from NaN coordinates. The next test catches an
    // infinite distance coming from infinite ones.
    if (!(pixels >= 1.0))
        return "the two points must lie at least one plan pixel apart";
    if (!std::isfinite(pixels))
        return "the two points must lie on the plan";
    // The negated comparison refuses zero, negatives and NaN; isfinite refuses infinity.
    if (!(metres > 0) || !std::isfinite(metres))
        return "the distance must be more than 0 metres";
    // Only a scale its readers take is written: it is checked as they will read it.
    const PlanScale scale{metres / pixels, x1, y1, x2, y2, metres};
    PlanScale read;
    // The text is formatted and parsed back, so any limit of ParsePlanScale applies here. For
    // example, 1e7 metres over one pixel exceeds its 1e6 metres-per-pixel cap and is refused.
    if (std::string err = ParsePlanScale(FormatPlanScale(scale), read); !err.empty())
        return "the scale they give (" + FormatShortest(scale.metresPerPixel) +
               " m per plan pixel) is out of range";
    // out is written only when every check passed.
    out = scale;
    return {};
}

std::string FormatPlanScale(const PlanScale& s) {
    // metres-per-pixel is always written; a point is written only when both of its coordinates are
    // present.
    std::string t = std::string(kScaleTag) + " 1\n";
    t += "metres-per-pixel " + FormatShortest(s.metresPerPixel) + "\n";
    if (s.fromX && s.fromY)
        t += "from " + FormatShortest(*s.fromX) + "," + FormatShortest(*s.fromY) + "\n";
    if (s.toX && s.toY)
        t += "to " + FormatShortest(*s.toX) + "," + FormatShortest(*s.toY) + "\n";
    if (s.metres)
        t += "metres " + FormatShortest(*s.metres) + "\n";
    return t;
}

std::string ParsePlanScale(std::string_view text, PlanScale& out) {
    PlanScale s;
    bool haveScale = false;
    // Unknown keys fall through to the empty return and are ignored. A repeated known key
    // overwrites the earlier value.
    std::string err = EachLine(text, kScaleTag, [&](std::string_view key, std::string_view value) {
        double v;
        if (key == "metres-per-pixel") {
            // Accepts values greater than 0 and at most 1e6; NaN fails the negated comparison.
            if (!ParseNumber(value, v) || !(v > 0) || v > 1e6)
                return "'" + std::string(value) + "' is not a scale in metres per pixel";
            s.metresPerPixel = v;
            haveScale = true;
        } else if (key == "metres") {
            if (!ParseNumber(value, v) || !(v > 0))
                return "'" + std::string(value) + "' is not a distance in metres";
            s.metres = v;
        } else if (key == "from") {
            return ParsePair(value, s.fromX, s.fromY);
        } else if (key == "to") {
            return ParsePair(value, s.toX, s.toY);
        }
        return std::string();
    });
    if (!err.empty())
        return err;
    // Only metres-per-pixel is required. from, to and metres are kept as given and are not checked
    // against it.
    if (!haveScale)
        return "it has no metres-per-pixel line";
    // On any error out keeps whatever the caller had in it.
    out = s;
    return {};
}

std::string ReadPlanScale(const std::string& planPath, std::optional<PlanScale>& out) {
    // Reset first, so an error or a missing file leaves out empty.
    out.reset();
    const std::string path = PlanScalePath(planPath);
    std::string text;
    bool missing;
    // A missing file returns the empty err, which is success with no scale. A read error is
    // returned as Describe worded it.
    if (std::string err = ReadSideFile(path, text, missing); !err.empty() || missing)
        return err;
    PlanScale s;
    if (std::string err = ParsePlanScale(text, s); !err.empty())
        return "The plan scale file '" + path + "' cannot be used: " + err + ".";
    out = s;
    return {};
}

std::string WritePlanScale(const std::string& planPath, const PlanScale& scale) {
    return Write(PlanScalePath(planPath), FormatPlanScale(scale));
}

std::string SurveyPlanPath(const std::string& surveyPath) {
    return surveyPath + ".plan";
}

std::string FormatSurveyPlan(const SurveyPlan& link) {
    // plan and sha256 are always written. firmware and serial are written only when known,
    // matching the parser, which treats them as optional.
    std::string t =
        std::string(kPlanTag) + " 1\nplan " + link.planName + "\nsha256 " + link.sha256 + "\n";
    if (!link.firmware.empty())
        t += "firmware " + link.firmware + "\n";
    if (!link.serial.empty())
        t += "serial " + link.serial + "\n";
    return t;
}

std::string ParseSurveyPlan(std::string_view text, SurveyPlan& out) {
    SurveyPlan link;
    std::string err = EachLine(text, kPlanTag, [&](std::string_view key, std::string_view value) {
        if (key == "plan") {
            // Only a bare file name is taken: "floors/office.mpj" is refused.
            if (value.empty() || value.find('/') != std::string_view::npos)
                return std::string("the plan is not named by a file name");
            link.planName = value;
        } else if (key == "sha256") {
            // Exactly 64 digits from 0-9 and a-f; upper-case hex is refused.
            if (value.size() != 64 ||
                value.find_first_not_of("0123456789abcdef") != std::string_view::npos)
                return std::string("the sha256 is not 64 lower-case hex digits");
            link.sha256 = value;
        } else if (key == "firmware" || key == "serial") {
            if (!IsBoardText(value))
                return "the " + std::string(key) + " is not a short line of printable text";
            (key == "firmware" ? link.firmware : link.serial) = value;
        }
        return std::string();
    });
    if (!err.empty())
        return err;
    // Both keys are required; a repeated one keeps its last value.
    if (link.planName.empty() || link.sha256.empty())
        return "it does not name both the plan and its sha256";
    out = link;
    return {};
}

// Hashes the file by reading it at increasing offsets until ReadUpTo returns 0. A negative return
// is a read error, reported with errno. On success err is cleared; on failure the result is empty.
std::string FileSha256(const std::string& path, std::string& err) {
    InputFile file;
    if (!file.Open(path)) {
        err = Describe(Error::Read(path, file.Error()));
        return {};
    }
    Sha256 hash;
    // One 1 MiB (1,048,576 byte) buffer is reused for every read.
    std::vector<uint8_t> piece(size_t(1) << 20);
    for (uint64_t at = 0;;) {
        // at advances by the bytes actually read, so a short read simply continues from the next
        // offset.
        const int64_t got = ReadUpTo(file.fd(), piece.data(), piece.size(), at);
        if (got < 0) {
            // errno is read straight after the failed call, before anything else can change it.
            err = Describe(Error::Read(path, errno));
            return {};
        }
        if (got == 0)
            break;
        hash.Add(piece.data(), size_t(got));
        at += uint64_t(got);
    }
    // Cleared so that a caller reusing err sees success.
    err.clear();
    return hash.Hex();
}

std::string ReadSurveyPlan(const std::string& surveyPath, std::optional<SurveyPlan>& out) {
    out.reset();
    const std::string path = SurveyPlanPath(surveyPath);
    std::string text;
    bool missing;
    if (std::string err = ReadSideFile(path, text, missing); !err.empty() || missing)
        return err;
    SurveyPlan link;
    if (std::string err = ParseSurveyPlan(text, link); !err.empty())
        return "The survey plan file '" + path + "' cannot be used: " + err + ".";
    out = link;
    return {};
}

std::string RecordSurveyPlan(const std::string& surveyPath, const std::string& planPath,
                             const std::string& planSha256, const BoardIdentity& board) {
    std::string err;
    // The caller's hash is used when given; otherwise the plan file is read and hashed, which may
    // set err. The fields follow SurveyPlan's order: name, hash, firmware, serial.
    SurveyPlan link{BaseName(planPath), planSha256.empty() ? FileSha256(planPath, err) : planSha256,
                    BoardText(board.firmware), BoardText(board.serial)};
    if (!err.empty())
        return "Cannot note the survey's plan: " + err + ".";
    std::optional<SurveyPlan> old;
    // A note that cannot be read leaves old empty, and the new note is then written over it.
    ReadSurveyPlan(surveyPath, old);
    // A board that has not answered yet does not unsay the one that measured before.
    if (old && link.firmware.empty() && link.serial.empty()) {
        link.firmware = old->firmware;
        link.serial = old->serial;
    }
    // An unchanged note is not rewritten.
    if (old && old->planName == link.planName && old->sha256 == link.sha256 &&
        old->firmware == link.firmware && old->serial == link.serial)
        return {};
    return Write(SurveyPlanPath(surveyPath), FormatSurveyPlan(link));
}

std::string CheckSurveyPlan(const std::string& surveyPath, const std::string& planPath) {
    std::optional<SurveyPlan> link;
    // A note that cannot be read comes back as its error sentence rather than as a warning.
    if (std::string err = ReadSurveyPlan(surveyPath, link); !err.empty())
        return err;
    // A survey with no note gets no warning.
    if (!link)
        return {};
    std::string err;
    const std::string hash = FileSha256(planPath, err);
    // A plan that cannot be hashed gives no warning, and neither does a matching hash.
    if (!err.empty() || hash == link->sha256)
        return {};
    const std::string name = BaseName(planPath);
    // Same name with a different hash means the plan's content changed. With a different name
    // (noted office.mpj, checked against office-v2.mpj) the survey is said to belong to the other
    // plan.
    if (name == link->planName)
        return "Warning: the survey '" + surveyPath +
               "' was taken on another version of the plan '" + name +
               "' (its content has changed since).";
    return "Warning: the survey '" + surveyPath + "' was taken on the plan '" + link->planName +
           "', not on '" + name + "'.";
}

} // namespace vc::analysis
