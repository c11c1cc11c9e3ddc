/*
 * Handles several survey files taken on one plan. A SurveySet holds one SurveyReader per path, in
 * the order given, and merges their points and channel codes for the figures. Update refreshes the
 * readers in turn and stops at the first failure, reporting its index. The free functions build
 * text for reports: the time span of a set of points, notes on channels heard in only some
 * surveys, and a refusal that names surveys whose plan does not match.
 */
#include "analysis/survey_set.h"

#include <algorithm>
#include <set>

#include "analysis/side_files.h"
#include "board/board.h"

namespace vc::analysis {

SurveySet::SurveySet(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        surveys_.emplace_back(p);
}

std::string SurveySet::Update(bool* changed, size_t* failedIndex) {
    if (changed)
        *changed = false;
    // Surveys after a failing one are not updated on this call, and changed covers only the
    // surveys up to and including the one that failed.
    for (size_t i = 0; i < surveys_.size(); ++i) {
        bool one = false;
        std::string e = surveys_[i].Update(&one);
        if (changed)
            *changed |= one;
        if (!e.empty()) {
            if (failedIndex)
                *failedIndex = i;
            return e;
        }
    }
    return {};
}

std::vector<std::string> SurveySet::Paths() const {
    std::vector<std::string> paths;
    for (const SurveyReader& s : surveys_)
        paths.push_back(s.Path());
    return paths;
}

// Points are joined in survey order, each reader's live points in file order. The pointers point
// into the readers' point vectors, which a later Update may reallocate.
std::vector<const SurveyPoint*> SurveySet::LivePoints() const {
    std::vector<const SurveyPoint*> live;
    for (const SurveyReader& s : surveys_) {
        const auto one = s.LivePoints();
        live.insert(live.end(), one.begin(), one.end());
    }
    return live;
}

// This is the union over all surveys, deduplicated by the set and then put into channel order.
std::vector<uint32_t> SurveySet::Codes() const {
    std::set<uint32_t> seen;
    for (const SurveyReader& s : surveys_)
        for (uint32_t c : s.Codes())
            seen.insert(c);
    std::vector<uint32_t> codes(seen.begin(), seen.end());
    std::sort(codes.begin(), codes.end(), ChannelOrder);
    return codes;
}

// Deleted points are counted too, unlike in LivePoints.
size_t SurveySet::PointCount() const {
    size_t n = 0;
    for (const SurveyReader& s : surveys_)
        n += s.Points().size();
    return n;
}

std::vector<std::string> SurveySet::TornTails() const {
    std::vector<std::string> torn;
    for (const SurveyReader& s : surveys_)
        if (s.TornTail())
            torn.push_back(s.Path());
    return torn;
}

std::string DatesOf(const std::vector<const SurveyPoint*>& points) {
    std::string first, last;
    for (const SurveyPoint* p : points) {
        // Times shorter than 16 characters are treated as unknown and skipped.
        if (p->time.size() < 16) // "YYYY-MM-DD hh:mm:ss", or not known
            continue;
        // The fixed YYYY-MM-DD hh:mm:ss form sorts as text in time order, so plain string
        // comparison finds the earliest and latest times.
        if (first.empty() || p->time < first)
            first = p->time;
        if (last.empty() || p->time > last)
            last = p->time;
    }
    if (first.empty())
        return {};
    // The day, then the minutes.
    const std::string from = first.substr(0, 16);
    // When the first and last times share a day, only the end's hh:mm follows "to"; otherwise the
    // end's full day and minute are shown.
    const std::string to =
        last.compare(0, 10, first, 0, 10) == 0 ? last.substr(11, 5) : last.substr(0, 16);
    // When the first and last times fall in the same minute, that minute is shown alone.
    return from == last.substr(0, 16) ? from : from + " to " + to;
}

std::string SurveyDates(const SurveyReader& survey) {
    return DatesOf(survey.LivePoints());
}

std::vector<std::string> ChannelSetNotes(const SurveySet& set) {
    std::vector<std::string> notes;
    // A single survey cannot differ from itself, so it gets no notes.
    if (set.Size() < 2)
        return notes;
    for (uint32_t code : set.Codes()) {
        std::vector<std::string> heardIn;
        for (size_t i = 0; i < set.Size(); ++i) {
            const auto codes = set.Survey(i).Codes();
            if (std::find(codes.begin(), codes.end(), code) != codes.end())
                heardIn.push_back(set.Survey(i).Path());
        }
        // A channel heard in every survey needs no note.
        if (heardIn.size() == set.Size())
            continue;
        const unsigned ch = CBoard::ChannelFromCode(code);
        std::string names;
        for (const std::string& p : heardIn)
            names += (names.empty() ? "'" : ", '") + p + "'";
        // A code outside the channel plan is named by its raw code.
        notes.push_back("Channel " + (ch ? std::to_string(ch) : "code " + std::to_string(code)) +
                        " was heard only in " + names + ": its figures come from the points of " +
                        (heardIn.size() == 1 ? "that survey." : "those surveys."));
    }
    return notes;
}

std::string RefuseSurveysOfOtherPlans(const std::vector<std::string>& surveyPaths,
                                      const std::string& planPath) {
    std::string refused;
    size_t count = 0;
    for (const std::string& s : surveyPaths)
        if (std::string w = CheckSurveyPlan(s, planPath); !w.empty()) {
            // Here it is no warning but the reason for refusing.
            if (const std::string lead = "Warning: "; w.rfind(lead, 0) == 0)
                w = "T" + w.substr(lead.size() + 1);
            // Each reason is appended after a space, with the "Warning: " lead and the letter
            // after it replaced by a capital T.
            refused += (refused.empty() ? "" : " ") + w;
            ++count;
        }
    // The result is empty when every survey matches the plan, and also when no surveys are given.
    if (!count)
        return {};
    // For example, one refusal out of three surveys reads "Refused: 1 of the 3 surveys was not
    // taken on the plan given", followed by the reasons.
    return "Refused: " + std::to_string(count) + " of the " + std::to_string(surveyPaths.size()) +
           " surveys " + (count == 1 ? "was" : "were") +
           " not taken on the plan given, so their points would land in the wrong places. " +
           refused + " Give only the surveys of the plan '" + planPath + "'.";
}

} // namespace vc::analysis
