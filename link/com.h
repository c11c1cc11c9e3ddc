// CCom: the serial link to the board and its I/O thread.
//
// One thread owns the port: it reads whatever waits, feeds the framer, hands complete
// packets on, and writes the pending command only when nothing waits to be read. Other
// threads reach the port only through Send, which hands a whole frame over in a
// single transmit slot under a short lock: the I/O thread takes the frame out under the
// same lock and writes its own copy, so no frame is ever written torn, whichever
// threads send.
//
// A board that has gone away is not a bad packet. When the port answers with an error
// that means the device itself is gone (an adapter pulled out, see IsDeviceGone), the
// I/O thread closes it, stops touching it and tries to open it again every
// ReconnectTiming::retry, the same way it was found the first time (the path the user
// named, or the port search). Once it opens and has had its settle time, the reconnect
// handler runs on the I/O thread (it queues the start-up exchange's first command).
// Everything the user interface may want to know about this is in Status(), plain
// values read without waiting for the I/O thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/frame.h"
#include "link/parser.h"
#include "platform/driver_table.h"
#include "platform/serial_port.h"

namespace vc {

// Finds the board's port in the active-driver table: "Quatech" or "CF-Serial_I-O"
// drivers first, then the numbered keys 00..50 with a "Socket" card. Leaves portName
// alone (and returns false) when nothing matches.
bool SearchPort(IDriverTable& table, std::string& portName);

enum class LinkState : uint8_t {
    kNoPort, // never opened, or opening failed
    kOpen,   // the port is open (whether a board answers is LinkStatus::answered)
    kLost,   // the device went away; the I/O thread is trying to open it again
};

struct LinkStatus {
    LinkState state = LinkState::kNoPort;
    std::string port;      // the port opened or tried last ("COM1:" style names kept)
    int error = 0;         // errno of the failed open or of the loss; 0 while all is well
    bool answered = false; // a packet with a good check has arrived since the port opened
    uint32_t losses = 0;   // times the device went away since the program started
    uint32_t opens = 0;    // times the port was opened (the first open included)
    // When the last packet with a good check arrived (the epoch when none has).
    std::chrono::steady_clock::time_point lastPacket{};

    bool BoardAnswers() const { return state == LinkState::kOpen && answered; }
};

// The port's device path as the user should read it (COM1: is /dev/ttyS0).
std::string PortDisplayName(const std::string& portName);
// The lines below "Cannot Open Connection To Board.": the device, the system's reason,
// and what the user can do about it.
std::string OpenFailureDetail(const std::string& portName, int error);
// One line for the link's state: "Board answers on /dev/ttyUSB0" and the like.
std::string DescribeLink(const LinkStatus& status);

class CCom final : public IFrameSink {
public:
    using PacketHandler =
        std::function<void(uint8_t type, const uint8_t* payload, uint32_t length)>;
    using Clock = std::chrono::steady_clock;

    static constexpr size_t kTransmitSize = 128;
    static constexpr size_t kReceiveSize = 10000;

    struct ReconnectTiming {
        // How often a lost (or never opened) port is tried again.
        std::chrono::milliseconds retry{1000};
        // From the reopen to the reconnect handler: the board's settle time, the same
        // pause the start-up makes after opening the port.
        std::chrono::milliseconds settle{2000};
    };

    explicit CCom(std::unique_ptr<ISerialPort> port = MakeTermiosSerialPort());
    ~CCom() override;
    CCom(const CCom&) = delete;
    CCom& operator=(const CCom&) = delete;

    // A port named by the user: the search is skipped.
    void SetPortOverride(std::optional<std::string> device) { override_ = std::move(device); }
    // Who gets each completed packet; set before the I/O thread starts.
    void SetPacketHandler(PacketHandler handler) { handler_ = std::move(handler); }
    // Runs on the I/O thread when a lost port is open again and has settled; set before
    // the I/O thread starts.
    void SetReconnectHandler(std::function<void()> handler) { reconnect_ = std::move(handler); }
    // Runs on the I/O thread on every pass of its loop (a few milliseconds apart at most,
    // also while the port is lost): the work of the thread that owns the board state
    // that no packet brings. Set before the I/O thread starts.
    void SetTickHandler(std::function<void()> handler) { tick_ = std::move(handler); }
    void SetReconnectTiming(ReconnectTiming timing) { timing_ = timing; }
    // A line added to the open failure message on how to name another port.
    void SetPortHint(std::string hint) { hint_ = std::move(hint); }

    // Finds, opens and configures the port. 0 on success; -1 after telling the user.
    // Called before the I/O thread starts; from then on a failed port is retried by
    // the I/O thread without further messages.
    int OpenPort();
    std::string PortName() const;
    bool IsOpen() const { return state_.load() == LinkState::kOpen; }
    // The link's state, from any thread.
    LinkStatus Status() const;

    // Puts a frame (at most 128 bytes) in the transmit slot; a frame still waiting there
    // is replaced. Always returns 1.
    int Send(const uint8_t* frame, size_t length) override;

    // Starts the I/O thread (once). The thread runs IoThreadProc until Stop.
    void StartIoThread();
    // Stops the I/O thread and waits for it to leave the port; then closes the port.
    // Safe to call more than once; the destructor calls it.
    void Stop();
    bool IoThreadRunning() const { return thread_.joinable(); }

    // The I/O thread's body; returns 0 when the stop flag ends its loop.
    int IoThreadProc();

private:
    // Resolves the port name and opens and configures it; 0 or the errno of the
    // failure; settingsRefused tells a refused configuration from a failed open.
    int Connect(bool& settingsRefused);
    // Closes the port after an error that means the device has gone; false (nothing
    // done) for any other error, which is dropped as a single bad read or write is.
    bool LoseIfGone(int error);
    void SetPortName(const std::string& name);

    std::unique_ptr<ISerialPort> port_;
    std::optional<std::string> override_;
    std::string hint_;
    PacketHandler handler_;
    std::function<void()> reconnect_;
    std::function<void()> tick_;
    ReconnectTiming timing_;
    CParser parser_;

    mutable std::mutex nameLock_;
    std::string portName_ = "COM1:";

    std::atomic<LinkState> state_{LinkState::kNoPort};
    std::atomic<int> error_{0};
    std::atomic<bool> answered_{false};
    std::atomic<uint32_t> losses_{0};
    std::atomic<uint32_t> opens_{0};
    std::atomic<Clock::rep> lastPacket_{0};
    // OpenPort has run, so the I/O thread knows how to find the port again.
    std::atomic<bool> retry_{false};

    std::mutex txLock_;
    uint8_t txBuffer_[kTransmitSize] = {};
    size_t txLength_ = 0;
    std::atomic<bool> txPending_{false}; // the transmit event

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The program's one serial link.
CCom& TheCom();

} // namespace vc
