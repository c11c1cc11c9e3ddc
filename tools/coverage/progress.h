// Long work on a terminal: how far it has come, and Ctrl+C ending it cleanly. The
// outputs are written whole by rename once everything is done, so an interrupted run
// leaves no file behind; the interrupt is only noticed between steps.
#pragma once

#include <atomic>
#include <string>

namespace vc::coverage {

// While one lives, SIGINT and SIGTERM set Stop() instead of ending the program.
class Interruption {
public:
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    static const std::atomic<bool>& Stop();
    static bool Requested() { return Stop().load(); }
};

// "what: done of total" on standard error, rewritten in place, only when standard error
// is a terminal (a log gets only the final line).
class TerminalProgress {
public:
    explicit TerminalProgress(std::string what);
    ~TerminalProgress();
    void Update(size_t done, size_t total);
    // Ends the progress line with the final word (always printed).
    void Finish(const std::string& text);

private:
    std::string what_;
    bool terminal_ = false;
    bool open_ = false; // a progress line is on the screen
    int lastPercent_ = -1;
};

} // namespace vc::coverage
