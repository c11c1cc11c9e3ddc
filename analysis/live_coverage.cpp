/*
 * Works out coverage on one worker thread fed by a single-slot mailbox. Ask overwrites next_ and
 * raises asked_ under mutex_; Run takes the question, reads and grids outside the lock, and hands
 * the answer to done_ only if no newer question came meanwhile. The destructor sets stop_, drops
 * any waiting question and joins.
 */
#include "analysis/live_coverage.h"

namespace vc::analysis {

LiveCoverage::LiveCoverage(std::function<void(Answer&&)> done)
    : done_(std::move(done)), worker_([this] { Run(); }) {}

LiveCoverage::~LiveCoverage() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        next_.reset();
    }
    wake_.notify_all();
    worker_.join();
}

uint64_t LiveCoverage::Ask(Question question) {
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        next_ = std::move(question);
        generation = ++asked_;
    }
    wake_.notify_one();
    return generation;
}

bool LiveCoverage::Newest(uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return generation == asked_;
}

void LiveCoverage::Run() {
    for (;;) {
        Question q;
        uint64_t generation;
        {
            std::unique_lock lock(mutex_);
            // The predicate guards against spurious wake-ups; stop_ is checked first, so a pending
            // question is dropped on shutdown.
            wake_.wait(lock, [this] { return stop_ || next_.has_value(); });
            if (stop_)
                return;
            q = std::move(*next_);
            next_.reset();
            generation = asked_;
        }
        // The reader is kept while the survey path stays the same, so Update reads on from where
        // it left off.
        if (!reader_ || reader_->Path() != q.survey)
            reader_ = std::make_unique<SurveyReader>(q.survey);
        Answer a;
        a.generation = generation;
        a.planWidth = q.planWidth;
        a.planHeight = q.planHeight;
        a.error = reader_->Update();
        const std::vector<const SurveyPoint*> live = reader_->LivePoints();
        a.points = live.size();
        // Points outside the plan add nothing to it; the grid covers the plan only.
        a.grid = CoverageOf(live, q.planWidth, q.planHeight, q.settings);
        // A question asked while this one was worked out makes the answer stale; it is dropped.
        if (Newest(generation))
            done_(std::move(a));
    }
}

} // namespace vc::analysis
