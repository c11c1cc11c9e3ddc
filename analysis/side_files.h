// The two small text files of our own that the coverage tools keep beside the files
// the collector writes.
//
// Plan scale, beside a plan: PLAN.mpj.scale
//
//   vellacorn-plan-scale 1
//   metres-per-pixel 0.05
//   from 120,340
//   to 620,340
//   metres 25
//
// The first line names the format and its version; metres-per-pixel is what the tools
// use; from, to and metres record how it was measured (two plan points and the
// distance between them) and are optional. Lines starting with '#' and blank lines are
// ignored, and so are keys this version does not know.
//
// Survey plan, beside a survey: SURVEY.rsv.plan
//
//   vellacorn-survey-plan 1
//   plan office.mpj
//   sha256 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
//
//   firmware 2.10
//   serial 00417
//
// The plan the survey was taken on: its file name (no folder: surveys and plans move
// together between machines) and the SHA-256 of its bytes. Both lines are required.
// firmware and serial name the board that measured it, as the board reported them;
// they are optional (older files, or a board that had not answered yet).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vc::analysis {

// Our side files are read the same way: the first meaningful line must be "<tag> 1";
// after it line(key, value) is called for each line that is not blank or a '#' comment,
// and the first text it returns stops the reading. Returns what is wrong, or empty.
std::string EachSideFileLine(
    std::string_view text, std::string_view tag,
    const std::function<std::string(std::string_view key, std::string_view value)>& line);

struct PlanScale {
    double metresPerPixel = 0;
    // How it was measured; present only when the file said so.
    std::optional<double> fromX, fromY, toX, toY, metres;
};

std::string PlanScalePath(const std::string& planPath); // planPath + ".scale"
// From two plan points and the distance between them; empty on success, else why not.
std::string PlanScaleFromPoints(double x1, double y1, double x2, double y2, double metres,
                                PlanScale& out);
std::string FormatPlanScale(const PlanScale& scale);
// Empty on success, else what is wrong with the text.
std::string ParsePlanScale(std::string_view text, PlanScale& out);
// A missing side file is no error: out stays empty. Empty on success, else a sentence
// naming the file.
std::string ReadPlanScale(const std::string& planPath, std::optional<PlanScale>& out);
std::string WritePlanScale(const std::string& planPath, const PlanScale& scale);

struct SurveyPlan {
    std::string planName; // file name of the plan, no folder
    std::string sha256;   // 64 lower-case hex digits
    std::string firmware; // of the board; empty when not known
    std::string serial;
};

// The board that takes a survey, as it answered; empty fields when it has not.
struct BoardIdentity {
    std::string firmware, serial;
};

std::string SurveyPlanPath(const std::string& surveyPath); // surveyPath + ".plan"
std::string FormatSurveyPlan(const SurveyPlan& link);
std::string ParseSurveyPlan(std::string_view text, SurveyPlan& out);
// SHA-256 of a file's bytes in hex; empty string with err set when it cannot be read.
std::string FileSha256(const std::string& path, std::string& err);
std::string ReadSurveyPlan(const std::string& surveyPath, std::optional<SurveyPlan>& out);
// Records that the survey is taken on the plan, by the board when it has answered (a
// board that has not leaves the one noted before in place). Rewrites the side file only
// when it would change. planSha256 is the plan file's hash when the caller has it already
// (the projection hashes the file as it loads it); empty, the plan is read to hash it.
// Empty on success, else a sentence naming the file.
std::string RecordSurveyPlan(const std::string& surveyPath, const std::string& planPath,
                             const std::string& planSha256 = {}, const BoardIdentity& board = {});
// A warning when the survey was taken on another plan (or on another version of this
// one); empty when it matches or when the survey does not say.
std::string CheckSurveyPlan(const std::string& surveyPath, const std::string& planPath);

} // namespace vc::analysis
