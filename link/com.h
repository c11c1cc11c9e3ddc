// CCom: the serial link to the board and its I/O thread.
//
// One thread owns the port: it reads whatever waits, feeds the framer, hands complete
// packets on, and writes the pending command only when nothing waits to be read. Other
// threads reach the port only through Send, which hands a whole frame over in a
// single transmit slot under a short lock: the I/O thread takes the frame out under the
// same lock and writes its own copy, so no frame is ever written torn, whichever
// threads send.
#pragma once

#include <atomic>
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

class CCom final : public IFrameSink {
public:
    using PacketHandler =
        std::function<void(uint8_t type, const uint8_t* payload, uint32_t length)>;

    static constexpr size_t kTransmitSize = 128;
    static constexpr size_t kReceiveSize = 10000;

    explicit CCom(std::unique_ptr<ISerialPort> port = MakeTermiosSerialPort());
    ~CCom() override;
    CCom(const CCom&) = delete;
    CCom& operator=(const CCom&) = delete;

    // The table the search walks (the system's serial devices when none is set).
    void SetDriverTable(IDriverTable* table) { driverTable_ = table; }
    // A port named by the user: the search is skipped.
    void SetPortOverride(std::optional<std::string> device) { override_ = std::move(device); }
    // Who gets each completed packet; set before the I/O thread starts.
    void SetPacketHandler(PacketHandler handler) { handler_ = std::move(handler); }

    // Finds, opens and configures the port. 0 on success; -1 after telling the user.
    int OpenPort();
    const std::string& PortName() const { return portName_; }
    bool IsOpen() const { return port_->IsOpen(); }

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
    std::unique_ptr<ISerialPort> port_;
    IDriverTable* driverTable_ = nullptr;
    std::optional<std::string> override_;
    std::string portName_ = "COM1:";
    PacketHandler handler_;
    CParser parser_;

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
