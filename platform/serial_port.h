// The serial port as the board link uses it, on termios. The interface lets tests put
// a scripted port under the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vc {

class ISerialPort {
public:
    virtual ~ISerialPort() = default;
    // Opens the device for reading and writing, exclusively. False (errno set) on failure.
    virtual bool Open(const std::string& device) = 0;
    // Applies the line settings: 115200 baud, 8N1, raw, no flow control, DTR held off,
    // RTS held on, reads that never wait long. False when the settings were refused.
    virtual bool Configure() = 0;
    // Discards pending output, then pending input.
    virtual void Purge() = 0;
    // Bytes waiting in the input queue; 0 on error.
    virtual size_t InputCount() = 0;
    // One read / one write; the byte count, or -1 on error.
    virtual long Read(uint8_t* buffer, size_t size) = 0;
    virtual long Write(const uint8_t* data, size_t size) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

std::unique_ptr<ISerialPort> MakeTermiosSerialPort();

// "COM1:" and friends name the first serial ports: COMn: is /dev/ttyS(n-1). Anything
// else is taken as a device path.
std::string DevicePathFor(const std::string& portName);

} // namespace vc
