// vellacorn-board: checks a measurement board before a survey, and runs the simulated
// board standalone.
//
//   vellacorn-board [--port PATH | --simulate] [--timeout S] info
//   vellacorn-board [--port PATH | --simulate] [--timeout S] scan --channels 1,6,11
//   vellacorn-board simulate [--paced] [--seed N] [--bad-check RATE] [--noise RATE]
//                            [--lose-scan-end]
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "link/com.h"
#include "platform/program_version.h"
#include "sim/sim.h"

using namespace vc;
using Clock = std::chrono::steady_clock;

namespace {

const char* kUsage =
    "Usage: vellacorn-board [--port PATH | --simulate] [--timeout SECONDS] info\n"
    "  or:  vellacorn-board [--port PATH | --simulate] [--timeout SECONDS] scan --channels 1,6,11\n"
    "  or:  vellacorn-board simulate [--paced] [--seed N] [--bad-check RATE] [--noise RATE] "
    "[--lose-scan-end]\n"
    "\n"
    "  info      runs the start-up exchange and prints the firmware version and serial number\n"
    "  scan      scans the channels once and prints, per channel, the reports received and\n"
    "            the strongest total and range power\n"
    "  simulate  runs a simulated board on a pseudo-terminal and prints its device path\n"
    "\n"
    "Without --port the board's port is searched among the system's serial devices.\n";

int Fail(int code, const std::string& text) {
    std::fprintf(stderr, "vellacorn-board: %s\n", text.c_str());
    return code;
}

// Watches the packets the board sends and the scan notifications the dispatch posts.
class Watch final : public INotifyTarget {
public:
    void PostNotification(uint32_t wParam, uint32_t) override {
        std::lock_guard g(lock_);
        if (wParam == 1)
            scanEnded_ = true;
        cv_.notify_all();
    }

    void Packet(uint8_t type, const uint8_t* payload, uint32_t length, int32_t channel) {
        // The same check the dispatch applies: what fails it is dropped there.
        const bool bad = PacketCheck(type, payload, length) != 0;
        std::lock_guard g(lock_);
        lastPacket_ = Clock::now();
        if (bad) {
            ++badPackets_;
            return;
        }
        seen_[type]++;
        if (type == PKT_REPORT && length >= 2 && (payload[0] | (payload[1] << 8)) < kReportsPerSlot)
            reportsByCode_[channel]++;
        cv_.notify_all();
    }

    // Waits until pred holds, or until nothing has arrived for `quiet`.
    template <class Pred> bool WaitFor(Pred pred, std::chrono::seconds quiet) {
        std::unique_lock g(lock_);
        lastPacket_ = Clock::now();
        while (!pred()) {
            if (Clock::now() - lastPacket_ > quiet)
                return false;
            cv_.wait_for(g, std::chrono::milliseconds(50));
        }
        return true;
    }

    int Seen(uint8_t type) const { return seen_.count(type) ? seen_.at(type) : 0; }
    bool ScanEnded() const { return scanEnded_; }
    int Reports(int32_t code) const {
        return reportsByCode_.count(code) ? reportsByCode_.at(code) : 0;
    }
    int BadPackets() const { return badPackets_; }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    Clock::time_point lastPacket_ = Clock::now();
    std::map<uint8_t, int> seen_;
    std::map<int32_t, int> reportsByCode_;
    bool scanEnded_ = false;
    int badPackets_ = 0;
};

std::optional<std::vector<int>> ParseChannels(const std::string& text) {
    std::vector<int> positions;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        long number = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0')
            return std::nullopt;
        int position = -1;
        for (int i = 0; i < kPlanChannels; ++i) {
            if (kChannelPlanNumbers[size_t(i)] == number)
                position = i;
        }
        if (position < 0)
            return std::nullopt;
        positions.push_back(position);
    }
    if (positions.empty())
        return std::nullopt;
    return positions;
}

std::string Dbm(int16_t sixteenths) {
    if (sixteenths == kPowerFloor)
        return "n/a";
    return std::to_string(sixteenths / 16) + " dBm";
}

std::atomic<bool> g_stop{false};
void OnSignal(int) {
    g_stop.store(true);
}

int RunSimulator(int argc, char** argv, int first) {
    sim::SimOptions options;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--paced") {
            options.paced = true;
        } else if (a == "--lose-scan-end") {
            options.faults.loseNextScanEnd = true;
        } else if (a == "--seed" || a == "--bad-check" || a == "--noise") {
            const char* v = value();
            if (!v)
                return Fail(2, "option " + a + " needs a value");
            if (a == "--seed")
                options.seed = uint32_t(std::strtoul(v, nullptr, 10));
            else if (a == "--bad-check")
                options.faults.badCheckRate = std::atof(v);
            else
                options.faults.noiseRate = std::atof(v);
        } else {
            return Fail(2, "unknown option " + a + "\n" + kUsage);
        }
    }
    sim::BoardSimulator board(options);
    if (!board.Start())
        return Fail(2, std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    std::printf("%s\n", board.DevicePath().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    board.Stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> port;
    bool simulate = false;
    int timeout = 5;
    std::string command;
    std::string channels;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version")
            return PrintVersion("vellacorn-board");
        if (a == "simulate" && command.empty())
            return RunSimulator(argc, argv, i + 1);
        if (a == "--port" || a == "--timeout" || a == "--channels") {
            if (i + 1 >= argc)
                return Fail(2, "option " + a + " needs a value");
            std::string v = argv[++i];
            if (a == "--port")
                port = v;
            else if (a == "--channels")
                channels = v;
            else if ((timeout = std::atoi(v.c_str())) <= 0)
                return Fail(2, "--timeout needs a number of seconds above 0");
        } else if (a == "--simulate") {
            simulate = true;
        } else if ((a == "info" || a == "scan") && command.empty()) {
            command = a;
        } else {
            return Fail(2, "unexpected argument '" + a + "'\n" + kUsage);
        }
    }
    if (command.empty())
        return Fail(2, std::string("no command given\n") + kUsage);
    if (simulate && port)
        return Fail(2, "--port and --simulate exclude each other");
    std::vector<int> positions;
    if (command == "scan") {
        auto parsed = ParseChannels(channels);
        if (!parsed)
            return Fail(2, "scan needs --channels with Wi-Fi channel numbers of the plan "
                           "(1-14, 36-64 in steps of 4, 149-161 in steps of 4), e.g. 1,6,11");
        positions = *parsed;
    }

    std::optional<sim::BoardSimulator> simulator;
    if (simulate) {
        simulator.emplace();
        if (!simulator->Start())
            return Fail(2, std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
        port = simulator->DevicePath();
    }

    CBoard& board = TheBoard();
    Watch watch;
    CCom com;
    com.SetPortOverride(port);
    com.SetPacketHandler([&](uint8_t type, const uint8_t* payload, uint32_t length) {
        watch.Packet(type, payload, length, board.currentChannel.load());
        board.HandlePacket(type, payload, length);
    });
    board.SetFrameSink(&com);
    board.SetViewWindow(&watch);
    if (com.OpenPort() != 0)
        return Fail(2, "cannot use the board's port " + com.PortName());
    com.StartIoThread();
    const auto quiet = std::chrono::seconds(timeout);
    int status = 0;

    if (command == "info") {
        board.RequestFirmwareVersion();
        bool ok = watch.WaitFor([&] { return watch.Seen(PKT_SERIAL) > 0; }, quiet);
        if (!ok) {
            status = Fail(1, "no answer from the board on " + com.PortName() + " within " +
                                 std::to_string(timeout) + " s (firmware " +
                                 (watch.Seen(PKT_FIRMWARE) ? "answered" : "not answered") +
                                 ", serial number not answered)");
        } else {
            // The board table ends the exchange; a board that names itself but does not
            // answer it within a second has still answered, and the check says so.
            bool table = watch.WaitFor([&] { return watch.Seen(PKT_BOARD_TABLE) > 0; },
                                       std::chrono::seconds(1));
            // Give the last command (3) its moment on the wire before the port closes.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::printf("Port:      %s\nFirmware:  %s\nSerial:    %s\nTable:     %s\n",
                        com.PortName().c_str(), board.FirmwareVersion().c_str(),
                        board.SerialNumber().c_str(), table ? "answered" : "not answered");
        }
    } else {
        // The scan list is built from a selection of our own, not the collector's.
        for (int i = 0; i < kPlanChannels; ++i)
            SetChannelSelected(i, false);
        for (int p : positions)
            SetChannelSelected(p, true);
        board.SendScanList();
        bool ok = watch.WaitFor([&] { return watch.ScanEnded(); }, quiet);
        std::printf("Port: %s\nReports per channel: %u\n\n", com.PortName().c_str(),
                    unsigned(board.reportsPerChannel.load()));
        std::printf("Channel     MHz  Reports  Max total  Max range\n");
        for (int slot = 0; slot < board.scanChannelCount.load(); ++slot) {
            uint32_t code = board.scanChannels[size_t(slot)].load();
            std::printf("%7u  %6.1f  %7d  %9s  %9s\n", unsigned(CBoard::ChannelFromCode(code)),
                        code * 0.05, watch.Reports(int32_t(code)),
                        Dbm(board.slotMaxTotalPower[size_t(slot)].load()).c_str(),
                        Dbm(board.slotMaxRangePower[size_t(slot)].load()).c_str());
        }
        if (watch.BadPackets() > 0)
            std::printf("\n%d packets failed their check and were dropped\n", watch.BadPackets());
        if (!ok)
            status = Fail(1, watch.Seen(PKT_SCAN_START)
                                 ? "the scan did not end: nothing arrived for " +
                                       std::to_string(timeout) + " s"
                                 : "no answer from the board on " + com.PortName() + " within " +
                                       std::to_string(timeout) + " s");
    }
    board.SetViewWindow(nullptr);
    com.Stop();
    board.SetFrameSink(nullptr);
    if (simulator)
        simulator->Stop();
    return status;
}
