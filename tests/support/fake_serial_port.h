// A scripted serial port: input is fed in chunks (one read returns at most one chunk),
// writes are recorded, and every call is logged so tests can check the order of reads
// and writes and that nothing touches the port after it is closed.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_port.h"

namespace vc::test {

class FakeSerialPort final : public ISerialPort {
public:
    struct Shared {
        std::mutex lock;
        std::deque<std::vector<uint8_t>> input;
        std::vector<std::vector<uint8_t>> writes;
        std::vector<char> log;                 // 'R' read, 'W' write
        int openError = 0, configureError = 0; // errno the open / the settings fail with
        int failWith = 0; // errno every call on the open port fails with (a pulled adapter)
        int opens = 0;
        bool open = false, closedOnce = false, usedAfterClose = false;
        std::string openedName;
    };

    explicit FakeSerialPort(std::shared_ptr<Shared> s) : s_(std::move(s)) {}

    int Open(const std::string& device) override {
        std::lock_guard g(s_->lock);
        s_->openedName = device;
        if (s_->openError)
            return s_->openError;
        s_->open = true;
        ++s_->opens;
        return 0;
    }
    int Configure() override {
        std::lock_guard g(s_->lock);
        return s_->configureError;
    }
    int Purge() override { return 0; }
    IoResult InputCount() override {
        std::lock_guard g(s_->lock);
        Touch();
        if (s_->failWith)
            return IoResult::Failed(s_->failWith);
        return IoResult{s_->input.empty() ? 0 : s_->input.front().size(), 0};
    }
    IoResult Read(uint8_t* buffer, size_t size) override {
        std::lock_guard g(s_->lock);
        Touch();
        if (s_->failWith)
            return IoResult::Failed(s_->failWith);
        if (s_->input.empty())
            return IoResult{};
        auto chunk = s_->input.front();
        s_->input.pop_front();
        size_t n = std::min(size, chunk.size());
        std::copy_n(chunk.begin(), n, buffer);
        s_->log.push_back('R');
        return IoResult{n, 0};
    }
    IoResult Write(const uint8_t* data, size_t size) override {
        std::lock_guard g(s_->lock);
        Touch();
        if (s_->failWith)
            return IoResult::Failed(s_->failWith);
        s_->writes.emplace_back(data, data + size);
        s_->log.push_back('W');
        return IoResult{size, 0};
    }
    void Close() override {
        std::lock_guard g(s_->lock);
        if (s_->open)
            s_->closedOnce = true;
        s_->open = false;
    }
    bool IsOpen() const override {
        std::lock_guard g(s_->lock);
        return s_->open;
    }

private:
    void Touch() {
        if (s_->closedOnce && !s_->open)
            s_->usedAfterClose = true;
    }
    std::shared_ptr<Shared> s_;
};

// Polls cond until it holds or a generous deadline passes.
template <class Cond>
bool WaitUntil(Cond cond, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace vc::test
