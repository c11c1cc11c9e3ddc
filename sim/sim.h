// A simulated measurement board. BoardEngine is the board's protocol logic (bytes in,
// bytes out) with a small radio model for its readings; BoardSimulator runs an engine
// on the master side of a pseudo-terminal in a thread of its own, so the collector
// talks to it exactly as to a board on a serial adapter.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "link/parser.h"
#include "platform/pty.h"

namespace vc::sim {

struct AccessPoint {
    double x = 0, y = 0;      // plan pixels
    int channel = 1;          // Wi-Fi channel number
    double txPowerDbm = 20.0; // effective radiated power
};

struct RadioModel {
    std::vector<AccessPoint> aps;
    double pixelsPerMetre = 20.0;
    double pathLossExponent = 3.0; // indoor, walls included on average
    double lossAt1mDb = 40.0;      // 2.4 GHz free space at one metre
    double noiseSigmaDb = 3.0;     // per-report fading
    double noiseFloorDbm = -95.0;
};

// A plausible office: a few access points on the usual non-overlapping channels.
RadioModel DefaultRadioModel();

struct Faults {
    double badCheckRate = 0.0;    // share of packets sent with a wrong check byte
    double noiseRate = 0.0;       // share of packets preceded by noise (never 0x11)
    bool loseNextScanEnd = false; // the next scan's end announcement is not sent
};

struct SimOptions {
    uint32_t seed = 1;
    std::string firmware = "1.02";
    std::string serial = "VS200731";
    RadioModel radio = DefaultRadioModel();
    Faults faults;
    bool paced = false; // pace output at 115200 baud (10 bits a byte)
};

struct ReceivedCommand {
    uint8_t type;
    std::vector<uint8_t> data; // without the check byte
};

class BoardEngine {
public:
    explicit BoardEngine(const SimOptions& options);

    // Feeds bytes from the collector; appends the board's answers to out.
    void Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

    // Where the simulated surveyor stands (plan pixels): readings follow it.
    void SetPosition(double x, double y);
    void SetFaults(const Faults& faults);

    std::vector<ReceivedCommand> Commands() const;
    int ScansRun() const { return scans_; }

    // Frames a board packet with the check byte that zeroes the XOR (or, with a
    // non-zero checkFlip, one that is wrong by those bits).
    static void AppendPacket(std::vector<uint8_t>& out, uint8_t type,
                             const std::vector<uint8_t>& body, uint8_t checkFlip = 0);

private:
    void HandleCommand(uint8_t type, const uint8_t* payload, size_t length,
                       std::vector<uint8_t>& out);
    void RunScan(uint16_t perChannel, const std::vector<uint32_t>& codes,
                 std::vector<uint8_t>& out);
    void Emit(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& body);
    double ReceivedDbm(const AccessPoint& ap, int channel, double x, double y);

    SimOptions options_;
    CParser parser_;
    std::mt19937 rng_;
    double x_ = 0, y_ = 0;
    mutable std::mutex lock_; // commands_ and position are read by other threads
    std::vector<ReceivedCommand> commands_;
    int scans_ = 0;
};

class BoardSimulator {
public:
    explicit BoardSimulator(SimOptions options = {});
    ~BoardSimulator();

    // Opens the pseudo-terminal and starts answering. False when no pty can be had.
    bool Start();
    void Stop();
    const std::string& DevicePath() const { return pty_.slavePath; }

    void SetPosition(double x, double y);
    void SetFaults(const Faults& faults);
    std::vector<ReceivedCommand> Commands() const;

private:
    void Run();

    mutable std::mutex engineLock_;
    BoardEngine engine_;
    bool paced_;
    PtyPair pty_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace vc::sim
