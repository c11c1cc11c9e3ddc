// Several surveys of one floor read as one: a floor takes a morning, a building days,
// and a surveyor comes back for the rooms that were locked. Points of every survey
// count; each survey is read (and followed) on its own.
#pragma once

#include <string>
#include <vector>

#include "analysis/survey_points.h"

namespace vc::analysis {

class SurveySet {
public:
    SurveySet() = default;
    explicit SurveySet(const std::vector<std::string>& paths);

    // Reads what was appended to every survey since the last call. Empty on success,
    // else the sentence of the first survey that could not be read; failedIndex, when
    // given, then names it.
    std::string Update(bool* changed = nullptr, size_t* failedIndex = nullptr);

    size_t Size() const { return surveys_.size(); }
    const SurveyReader& Survey(size_t i) const { return surveys_[i]; }
    std::vector<std::string> Paths() const;
    // The live points of all surveys, survey after survey.
    std::vector<const SurveyPoint*> LivePoints() const;
    // Channels with readings at any live point of any survey, in channel order.
    std::vector<uint32_t> Codes() const;
    size_t PointCount() const; // deleted points too
    // Paths of the surveys whose last scan is not complete.
    std::vector<std::string> TornTails() const;

private:
    std::vector<SurveyReader> surveys_;
};

// "2026-12-01 09:12 to 11:40", or across days "2026-11-30 17:02 to 2026-12-01 09:15", from
// the times the collector wrote with each scan; empty when the points hold none.
std::string DatesOf(const std::vector<const SurveyPoint*>& points);
// The same of a survey's live points.
std::string SurveyDates(const SurveyReader& survey);

// Sentences for the channels that not every survey heard: their figures come from the
// points of the surveys that scanned them. None when all surveys heard the same ones.
std::vector<std::string> ChannelSetNotes(const SurveySet& set);

// Several surveys are drawn as one only when each was taken on this plan: the surveys
// whose plan note names another plan (or another version of it) are refused, each
// named. Empty when none is.
std::string RefuseSurveysOfOtherPlans(const std::vector<std::string>& surveyPaths,
                                      const std::string& planPath);

} // namespace vc::analysis
