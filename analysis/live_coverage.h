// LiveCoverage: the coverage of a survey that is still being walked, worked out on a
// thread of its own so that the window asking never waits for it.
//
// Each Ask() replaces whatever was asked before and not yet started: a survey that grows
// by a scan every few seconds needs only its newest picture, not a queue of stale ones.
// The worker reads the survey file incrementally (SurveyReader) and hands each result to
// the done callback, on the worker thread; a result that a newer question has made stale
// by the time it is ready is not handed on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "analysis/survey_points.h"

namespace vc::analysis {

class LiveCoverage {
public:
    struct Question {
        std::string survey; // the survey data file
        int32_t planWidth = 0, planHeight = 0;
        CoverageSettings settings;
    };
    struct Answer {
        uint64_t generation = 0; // Ask()'s number for the question answered
        std::string error;       // empty, or why the survey could not be read
        size_t points = 0;       // live points the grid was worked out from
        CoverageGrid grid;
        int32_t planWidth = 0, planHeight = 0;
    };
    // done runs on the worker thread; it may do further slow work with the answer (draw
    // it) before passing it to its window's thread.
    explicit LiveCoverage(std::function<void(Answer&&)> done);
    ~LiveCoverage(); // waits for the answer being worked out, drops any question left
    LiveCoverage(const LiveCoverage&) = delete;
    LiveCoverage& operator=(const LiveCoverage&) = delete;

    // Asks for the coverage now; returns the question's number (increasing).
    uint64_t Ask(Question question);
    // Whether generation is still the newest question asked.
    bool Newest(uint64_t generation) const;

private:
    void Run();

    std::function<void(Answer&&)> done_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Question> next_; // guarded by mutex_
    uint64_t asked_ = 0;           // guarded by mutex_
    bool stop_ = false;            // guarded by mutex_
    // The worker's own: the survey read so far, kept between questions about one file.
    std::unique_ptr<SurveyReader> reader_;
    std::thread worker_;
};

} // namespace vc::analysis
