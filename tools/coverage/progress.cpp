/*
 * Turns SIGINT and SIGTERM into a shared flag for as long as an Interruption lives, and draws a
 * one-line progress count on standard error. The constructor clears the flag and keeps the
 * previous handlers in one shared pair, which the destructor puts back. TerminalProgress redraws
 * only when the whole percent changes.
 */
#include "tools/coverage/progress.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace vc::coverage {

namespace {

std::atomic<bool> g_stop{false};
struct sigaction g_oldInt, g_oldTerm;

void OnSignal(int) {
    g_stop.store(true);
}

} // namespace

Interruption::Interruption() {
    g_stop.store(false);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &g_oldInt);
    ::sigaction(SIGTERM, &sa, &g_oldTerm);
}

Interruption::~Interruption() {
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
}

const std::atomic<bool>& Interruption::Stop() {
    return g_stop;
}

TerminalProgress::TerminalProgress(std::string what)
    : what_(std::move(what)), terminal_(::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress() {
    if (open_)
        std::fputc('\n', stderr);
}

void TerminalProgress::Update(size_t done, size_t total) {
    if (!terminal_ || total == 0)
        return;
    // Integer division rounds down: with done 3 and total 7 this is 300 / 7 = 42. Total 0 has
    // already returned, so nothing is divided by zero.
    const int percent = int(done * 100 / total);
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    std::fprintf(stderr, "\r%s: %zu of %zu (%d %%)", what_.c_str(), done, total, percent);
    std::fflush(stderr);
    open_ = true;
}

void TerminalProgress::Finish(const std::string& text) {
    std::fprintf(stderr, "%s%s: %s\n", open_ ? "\r\033[K" : "", what_.c_str(), text.c_str());
    open_ = false;
}

} // namespace vc::coverage
