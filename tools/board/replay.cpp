/*
 * Serves a Script on a pseudo-terminal from one background thread. Start opens the pty, makes its
 * master non-blocking and launches Run, which loops until Stop raises stop_. Each pass writes the
 * board bytes that are due, polls the master for the collector's bytes, cuts them into commands
 * with the splitter and passes each one to Received. A command equal to the next recorded one
 * schedules that step's answer on queue_, timed from when the command was read; any other command
 * is counted and reported. The counters are atomics so that other threads can read progress while
 * Run alone touches the queue, splitter and written_.
 */
#include "tools/board/replay.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vc::rec {

namespace {
// How long the thread sleeps in poll when nothing is due: also how soon it sees Stop.
constexpr auto kIdleWait = std::chrono::milliseconds(20);
} // namespace

Replayer::Replayer(Script script, bool fast, Report report)
    : script_(std::move(script)), fast_(fast), report_(std::move(report)) {}

// Stop joins the thread before the pty is closed, so destroying a running Replayer never leaves
// Run using a closed descriptor.
Replayer::~Replayer() {
    Stop();
}

bool Replayer::Start() {
    // A second Start while the thread runs does nothing and reports success.
    if (thread_.joinable())
        return true;
    if (!OpenRawPty(pty_))
        return false;
    // Writes must never hold up reading the collector's commands.
    ::fcntl(pty_.master, F_SETFL, ::fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
    // Stop leaves the flag true, so without this reset a restarted thread would leave Run at once.
    stop_.store(false);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void Replayer::Stop() {
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
    ClosePty(pty_);
}

std::string Replayer::NextExpected() const {
    const size_t next = answered_.load();
    return next < script_.steps.size() ? DescribeCommand(script_.steps[next].command)
                                       : std::string();
}

void Replayer::Schedule(const std::vector<Script::Timed>& bytes, Clock::time_point from) {
    for (const Script::Timed& t : bytes) {
        // Fast mode queues every answer at the command's own time and ignores the delays;
        // otherwise answer delays of 14 and 30 ms for a command read at T fall due at T+14 and
        // T+30.
        Clock::time_point at = fast_ ? from : from + std::chrono::milliseconds(t.delayMs);
        // Bytes go out in the recorded order, whenever their command came.
        if (!queue_.empty())
            at = std::max(at, queue_.back().at);
        queue_.push_back(Due{at, t.bytes});
    }
}

void Replayer::Received(const std::vector<uint8_t>& command, Clock::time_point now) {
    const size_t next = answered_.load();
    // Only the very next step can match; the replay never searches ahead, so one command the
    // collector never sends stalls every step after it.
    if (next < script_.steps.size() && command == script_.steps[next].command) {
        Schedule(script_.steps[next].answer, now);
        answered_.store(next + 1);
        return;
    }
    unexpected_.fetch_add(1);
    report_("unexpected command " + DescribeCommand(command) + " from the collector, " +
            (next < script_.steps.size()
                 ? "expected " + DescribeCommand(script_.steps[next].command)
                 : std::string("after the last recorded one")) +
            ": not answered");
}

bool Replayer::WriteDue(Clock::time_point now) {
    while (!queue_.empty() && queue_.front().at <= now) {
        const std::vector<uint8_t>& bytes = queue_.front().bytes;
        // written_ is how much of the front chunk an earlier partial write already sent, so the
        // write resumes mid-chunk.
        const ssize_t n = ::write(pty_.master, bytes.data() + written_, bytes.size() - written_);
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        written_ += size_t(n);
        if (written_ < bytes.size())
            return true; // the terminal is full: the rest when it has room
        written_ = 0;
        queue_.pop_front();
    }
    return true;
}

void Replayer::Run() {
    // Board bytes recorded before the first command are timed from the moment the thread starts.
    Schedule(script_.before, Clock::now());
    uint8_t buf[4096];
    std::vector<std::vector<uint8_t>> commands;
    while (!stop_.load()) {
        ReleaseExclusive(pty_);
        Clock::time_point now = Clock::now();
        if (!WriteDue(now))
            break;
        // Without anything due sooner, poll waits kIdleWait, which bounds how late a Stop is
        // noticed.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kIdleWait);
        pollfd p{pty_.master, POLLIN, 0};
        if (!queue_.empty()) {
            // The front is due yet still queued after WriteDue, so the terminal was full; POLLOUT
            // wakes the loop as soon as there is room.
            if (queue_.front().at <= now) {
                // Waiting for room to write; a command may come meanwhile.
                p.events |= POLLOUT;
            } else {
                // Rounding up keeps poll from waking a fraction early and spinning with a zero
                // timeout: 3.2 ms left becomes a 4 ms wait.
                wait = std::min(
                    wait, std::chrono::ceil<std::chrono::milliseconds>(queue_.front().at - now));
            }
        }
        // A poll that fails or times out simply falls through to the next pass.
        if (::poll(&p, 1, int(wait.count())) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(pty_.master, buf, sizeof buf);
            if (n > 0) {
                commands.clear();
                splitter_.Push(buf, size_t(n), commands);
                // The clock is read again after the read, so answer delays count from when the
                // command arrived rather than from before the wait.
                now = Clock::now();
                for (const auto& c : commands)
                    Received(c, now);
            }
        }
        // Reported once, when every step is answered and the queue is drained, which means every
        // board byte has been written.
        if (!endReported_ && queue_.empty() && answered_.load() == script_.steps.size()) {
            endReported_ = true;
            playedToEnd_.store(true);
            report_("the recording has been played to its end (" +
                    std::to_string(script_.steps.size()) + " commands answered)");
        }
    }
}

} // namespace vc::rec
