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
#include <string_view>
#include <thread>
#include <vector>

#include "link/parser.h"
#include "platform/pty.h"
#include "sim/sample_site.h"

namespace vc::sim {

struct AccessPoint {
    double x = 0, y = 0;      // plan pixels
    int channel = 1;          // Wi-Fi channel number
    double txPowerDbm = 14.0; // effective radiated power
};

// A wall the signal loses power through; a door is an opening, so it is no wall.
struct Wall {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // plan pixels
    double lossDb = 0;                     // at 2.4 GHz
};

// What a board standing at a point hears from an access point: log-distance path loss
// from the ceiling, a loss for every wall on the straight path, shadowing that changes
// from place to place but not from report to report, and a little fading per report.
struct RadioModel {
    std::vector<AccessPoint> aps;
    std::vector<Wall> walls;
    double pixelsPerMetre = sample::kPixelsPerMetre;
    double pathLossExponent = 3.3; // offices with furniture and people; walls apart
    double lossAt1mDb = 40.0;      // 2.4 GHz free space at one metre
    double extraLossDb5GHz = 6.6;  // free space at one metre is that much worse at 5.2 GHz
    double wallFactor5GHz = 1.5;   // and walls take a larger share of it
    double apHeightMetres = 1.4;   // ceiling above the surveyor's hand
    double shadowSigmaDb = 3.0;    // furniture, people, cabinets: fixed for a place
    double shadowCellMetres = 2.0; // the distance over which shadowing changes
    // A board standing still sees its readings flutter by a dB or two; never more than
    // fadeLimitDb, so the strongest of a thousand reports stays close to the typical one.
    double fadeSigmaDb = 1.5;
    double fadeLimitDb = 3.0;
    double noiseFloorDbm = -95.0;
    double sensitivityDbm = -100.0; // weaker stations are not reported
};

// The sample office (sim/sample_site.h) with its access points and walls.
RadioModel DefaultRadioModel();

// Sets the radiated power of the access points on a Wi-Fi channel, as an installer
// turns one up or down between two surveys. False when none is on that channel.
bool SetAccessPointPower(RadioModel& m, int channel, double txPowerDbm);
// "CH=DBM" as the simulators take it on their command lines (6=-5: the channel 6
// access point at -5 dBm); false, with the problem in words, when it is not one.
bool ParseAccessPointPower(std::string_view text, int& channel, double& txPowerDbm,
                           std::string& problem);

// Loss of the walls on the straight path between two points, at 2.4 GHz.
double WallLossDb(const RadioModel& m, double x1, double y1, double x2, double y2);

// An access point's power at a point on a channel, before the per-report fading; the
// shadowing is drawn from seed. Below -200 dBm when the channel does not hear it.
double MeanDbm(const RadioModel& m, size_t apIndex, int channel, double x, double y, uint32_t seed);

struct Faults {
    double badCheckRate = 0.0;    // share of packets sent with a wrong check byte
    double noiseRate = 0.0;       // share of packets preceded by noise (never 0x11)
    bool loseNextScanEnd = false; // the next scan's end announcement is not sent
};

struct PlanPoint {
    double x = 0, y = 0; // plan pixels
};

struct SimOptions {
    uint32_t seed = 1;
    // Where the simulated surveyor stands until told otherwise (SetPosition).
    PlanPoint start;
    // A walk planned in advance: each scan is measured at the next of these points, and
    // the board stays at the last one. Empty: scans are measured where the board stands.
    std::vector<PlanPoint> walk;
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
    double Fade();

    SimOptions options_;
    CParser parser_;
    std::mt19937 rng_;
    double x_ = 0, y_ = 0;
    size_t walked_ = 0;       // points of the walk already measured
    mutable std::mutex lock_; // commands_ and position are read by other threads
    std::vector<ReceivedCommand> commands_;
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
