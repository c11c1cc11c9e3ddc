// Records the traffic between the collector and a real board: the recorder opens the
// board's serial device and a pseudo-terminal for the collector, passes every byte
// both ways as it comes, and writes each chunk, with its direction and time, to a
// recording (tools/board/recording.h).
//
// The file is written as the bytes pass, into a hidden file beside its name, and takes
// its name only when the recording ends: a recording that went wrong never replaces a
// good one under the same name.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "platform/pty.h"
#include "platform/serial_port.h"
#include "tools/board/recording.h"

namespace vc::rec {

class Recorder {
public:
    using Clock = std::chrono::steady_clock;

    enum class Failure { kNone, kDevice, kFile, kPty };

    explicit Recorder(std::unique_ptr<ISerialPort> device = MakeTermiosSerialPort());
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Opens the board's device (as the collector would: 115200 8N1, raw), the file and
    // the pseudo-terminal, and starts passing bytes. An empty string, or what failed
    // (failure says which; for the device, the lines below "Cannot Open Connection To
    // Board.").
    std::string Start(const std::string& device, const std::string& file, Failure& failure);
    // The pseudo-terminal the collector is to open.
    const std::string& CollectorPath() const { return pty_.slavePath; }

    // The board's device has gone away (an adapter pulled out): the recording has ended
    // by itself, and error says why.
    bool DeviceGone() const { return gone_.load(); }
    int DeviceError() const { return goneError_.load(); }
    uint64_t Bytes(Direction from) const {
        return (from == Direction::kFromBoard ? fromBoard_ : fromCollector_).load();
    }

    // Ends the recording and gives the file its name. An empty string, or why the file
    // could not be written (the recording is then lost, and nothing else is touched).
    std::string Stop();

private:
    void Run();
    void Note(Direction from, const uint8_t* data, size_t size);
    void FlushToCollector();

    std::unique_ptr<ISerialPort> device_;
    std::unique_ptr<ReplacementFile> file_;
    std::string path_;
    PtyPair pty_;
    Clock::time_point start_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> gone_{false};
    std::atomic<int> goneError_{0};
    std::atomic<uint64_t> fromBoard_{0}, fromCollector_{0};
    // The recorder's thread's own until it has been joined.
    std::vector<uint8_t> toCollector_; // board bytes the collector has not taken yet
    bool stopped_ = true;
};

} // namespace vc::rec
