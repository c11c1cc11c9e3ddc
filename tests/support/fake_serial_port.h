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
        std::vector<char> log; // 'R' read, 'W' write
        bool openOk = true, configureOk = true;
        bool open = false, closedOnce = false, usedAfterClose = false;
        std::string openedName;
    };

    explicit FakeSerialPort(std::shared_ptr<Shared> s) : s_(std::move(s)) {}

    bool Open(const std::string& device) override {
        std::lock_guard g(s_->lock);
        s_->openedName = device;
        if (!s_->openOk) {
            errno = ENOENT;
            return false;
        }
        s_->open = true;
        return true;
    }
    bool Configure() override {
        std::lock_guard g(s_->lock);
        return s_->configureOk;
    }
    void Purge() override {}
    size_t InputCount() override {
        std::lock_guard g(s_->lock);
        Touch();
        return s_->input.empty() ? 0 : s_->input.front().size();
    }
    long Read(uint8_t* buffer, size_t size) override {
        std::lock_guard g(s_->lock);
        Touch();
        if (s_->input.empty())
            return 0;
        auto chunk = s_->input.front();
        s_->input.pop_front();
        size_t n = std::min(size, chunk.size());
        std::copy_n(chunk.begin(), n, buffer);
        s_->log.push_back('R');
        return long(n);
    }
    long Write(const uint8_t* data, size_t size) override {
        std::lock_guard g(s_->lock);
        Touch();
        s_->writes.emplace_back(data, data + size);
        s_->log.push_back('W');
        return long(size);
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
