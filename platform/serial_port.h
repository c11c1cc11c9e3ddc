// The serial port as the board link uses it, on termios. The interface lets tests put
// a scripted port under the link.
//
// One error convention for every operation: the result carries the system's error
// number (errno), 0 on success, so a caller can both tell a dead adapter from a quiet
// one and name the system's reason in a message. Operations that move bytes carry the
// count beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vc {

struct IoResult {
    size_t count = 0; // bytes waiting, read or written; 0 when error is set
    int error = 0;    // errno of the failure; 0 on success

    bool Ok() const { return error == 0; }
    static IoResult Failed(int err) { return IoResult{0, err}; }
};

class ISerialPort {
public:
    virtual ~ISerialPort() = default;
    // Opens the device for reading and writing, exclusively.
    virtual int Open(const std::string& device) = 0;
    // Applies the line settings: 115200 baud, 8N1, raw, no flow control, DTR held off,
    // RTS held on, reads that never wait long.
    virtual int Configure() = 0;
    // Discards pending output, then pending input.
    virtual int Purge() = 0;
    // Bytes waiting in the input queue.
    virtual IoResult InputCount() = 0;
    // One read / one write.
    virtual IoResult Read(uint8_t* buffer, size_t size) = 0;
    virtual IoResult Write(const uint8_t* data, size_t size) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

std::unique_ptr<ISerialPort> MakeTermiosSerialPort();

// "COM1:" and friends name the first serial ports: COMn: is /dev/ttyS(n-1). Anything
// else is taken as a device path.
std::string DevicePathFor(const std::string& portName);

// True for the errors with which a device that has gone away answers (an adapter
// pulled out, a pseudo-terminal whose other side closed, a node removed): the port will
// not work again until it is opened afresh. A single bad read is not one of them.
bool IsDeviceGone(int error);

} // namespace vc
