// Serves a recording (tools/board/recording.h) on a pseudo-terminal, as the board it
// was recorded from: the collector opens the terminal like any serial device.
//
// The board's side is the recorded bytes, exactly, noise and broken frames included;
// nothing of it is built anew. The collector's commands must come in the recorded
// order: each one that equals the next recorded command is answered with the bytes the
// board sent after it in the recording, with the recorded delays (or at once, fast).
// A command that is not the next recorded one is not answered, as a board may ignore a
// command, and is reported; the replay goes on waiting for the recorded one. (So the
// collector's 5-second board-table poll, which falls where it will, is answered only
// where the recording has it; the collector does not mind.) Board bytes recorded before
// the first command are served from the start, at their recorded times.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pty.h"
#include "tools/board/recording.h"

namespace vc::rec {

class Replayer {
public:
    using Clock = std::chrono::steady_clock;
    // Called on the replay's thread with one line for the user (an unexpected command,
    // the end of the recording).
    using Report = std::function<void(const std::string& line)>;

    Replayer(Script script, bool fast, Report report);
    ~Replayer();
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;

    // Opens the pseudo-terminal and starts serving. False when no pty can be had.
    bool Start();
    void Stop();
    const std::string& DevicePath() const { return pty_.slavePath; }

    size_t Commands() const { return script_.steps.size(); }
    // Recorded commands received and answered so far.
    size_t Answered() const { return answered_.load(); }
    size_t Unexpected() const { return unexpected_.load(); }
    // Every recorded command answered and every board byte written.
    bool PlayedToEnd() const { return playedToEnd_.load(); }
    // The next recorded command, for a message when the replay ends short of it.
    std::string NextExpected() const;

private:
    struct Due {
        Clock::time_point at;
        std::vector<uint8_t> bytes;
    };
    void Run();
    void Schedule(const std::vector<Script::Timed>& bytes, Clock::time_point from);
    void Received(const std::vector<uint8_t>& command, Clock::time_point now);
    // Writes what is due; false when the terminal is gone.
    bool WriteDue(Clock::time_point now);

    const Script script_;
    const bool fast_;
    Report report_;
    PtyPair pty_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> answered_{0};
    std::atomic<size_t> unexpected_{0};
    std::atomic<bool> playedToEnd_{false};
    // The replay thread's own.
    CommandSplitter splitter_;
    std::deque<Due> queue_;
    size_t written_ = 0; // of queue_.front()
    bool endReported_ = false;
};

} // namespace vc::rec
