// Checks that an operation does not wait on a named pipe someone left where a file was
// expected. Should it wait, the pipe is given a writer that closes at once, so the
// operation ends and the test fails instead of hanging.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <unistd.h>

namespace vc::test {

template <class F> bool RunsWithoutWaitingOn(const std::string& fifo, F f) {
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    for (;;) {
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (w >= 0)
            ::close(w);
        if (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
            return false;
    }
}

} // namespace vc::test
