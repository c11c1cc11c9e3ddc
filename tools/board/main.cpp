// vellacorn-board: checks a measurement board before a survey, and runs the simulated
// board standalone.
//
//   vellacorn-board [--port PATH | --simulate] [--timeout S] info
//   vellacorn-board [--port PATH | --simulate] [--timeout S] scan --channels 1,6,11
//   vellacorn-board simulate [--paced] [--seed N] [--bad-check RATE] [--noise RATE]
//                            [--lose-scan-end]
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "link/board_link.h"
#include "link/com.h"
#include "platform/exit_status.h"
#include "platform/program_version.h"
#include "sim/sim.h"
#include "tools/board/board_check.h"

using namespace vc;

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
    "Without --port the board's port is searched among the system's serial devices.\n"
    "--timeout (default 5 s) is how long the board may stay silent: no valid packet for\n"
    "that long ends the check with an error (status 4), also in the middle of a scan.\n";

int Help() {
    std::printf("%s\n%s", kUsage, kExitStatusHelp);
    return kExitOk;
}

int Fail(int code, const std::string& text) {
    std::fprintf(stderr, "vellacorn-board: %s\n", text.c_str());
    return code;
}

std::optional<std::vector<int>> ParseChannels(const std::string& text) {
    std::vector<int> positions;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        long number = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0')
            return std::nullopt;
        const int position = CBoard::PlanPositionOf(number);
        if (position < 0)
            return std::nullopt;
        positions.push_back(position);
    }
    if (positions.empty())
        return std::nullopt;
    return positions;
}

// Nothing measured (no report on the channel) shows as "n/a", never as a power.
std::string Dbm(int16_t sixteenths, bool measured) {
    if (!measured || sixteenths == kPowerFloor)
        return "n/a";
    return std::to_string(WholeDbm(sixteenths)) + " dBm";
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
                return Fail(kExitUsage, "option " + a + " needs a value");
            if (a == "--seed")
                options.seed = uint32_t(std::strtoul(v, nullptr, 10));
            else if (a == "--bad-check")
                options.faults.badCheckRate = std::atof(v);
            else
                options.faults.noiseRate = std::atof(v);
        } else {
            return Fail(kExitUsage, "unknown option " + a + "\n" + kUsage);
        }
    }
    sim::BoardSimulator board(options);
    if (!board.Start())
        return Fail(kExitFailure,
                    std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    std::printf("%s\n", board.DevicePath().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    board.Stop();
    return kExitOk;
}

int Run(int argc, char** argv) {
    std::optional<std::string> port;
    bool simulate = false;
    int timeout = 5;
    std::string command;
    std::string channels;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h")
            return Help();
        if (a == "--version")
            return PrintVersion("vellacorn-board");
        if (a == "simulate" && command.empty())
            return RunSimulator(argc, argv, i + 1);
        if (a == "--port" || a == "--timeout" || a == "--channels") {
            if (i + 1 >= argc)
                return Fail(kExitUsage, "option " + a + " needs a value");
            std::string v = argv[++i];
            if (a == "--port")
                port = v;
            else if (a == "--channels")
                channels = v;
            else if ((timeout = std::atoi(v.c_str())) <= 0)
                return Fail(kExitUsage, "--timeout needs a number of seconds above 0");
        } else if (a == "--simulate") {
            simulate = true;
        } else if ((a == "info" || a == "scan") && command.empty()) {
            command = a;
        } else {
            return Fail(kExitUsage, "unexpected argument '" + a + "'\n" + kUsage);
        }
    }
    if (command.empty())
        return Fail(kExitUsage, std::string("no command given\n") + kUsage);
    if (simulate && port)
        return Fail(kExitUsage, "--port and --simulate exclude each other");
    std::vector<int> positions;
    if (command == "scan") {
        auto parsed = ParseChannels(channels);
        if (!parsed)
            return Fail(kExitUsage,
                        "scan needs --channels with Wi-Fi channel numbers of the plan "
                        "(1-14, 36-64 in steps of 4, 149-161 in steps of 4), e.g. 1,6,11");
        positions = *parsed;
    }

    std::optional<sim::BoardSimulator> simulator;
    if (simulate) {
        simulator.emplace();
        if (!simulator->Start())
            return Fail(kExitFailure,
                        std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
        port = simulator->DevicePath();
    }

    CBoard& board = TheBoard();
    BoardWatch watch(board);
    CCom com;
    // The watch sees every frame before the dispatch does; only the info check runs the
    // start-up exchange.
    CBoardLink::Ends ends = CBoardLink::EndsOf(board);
    ends.dispatch = [&](uint8_t type, const uint8_t* payload, uint32_t length) {
        watch.Packet(type, payload, length);
        board.HandlePacket(type, payload, length);
    };
    if (command != "info")
        ends.greet = nullptr;
    CBoardLink link(com, std::move(ends));
    link.SetViewWindow(&watch);
    if (simulator)
        link.AtStop([&] { simulator->Stop(); });
    if (link.Open(port) != 0)
        return Fail(kExitNoBoard, "cannot use the board's port " + com.PortName());
    link.Start();
    const auto quiet = std::chrono::seconds(timeout);
    int status = kExitOk;

    if (command == "info") {
        // A board that keeps sending valid packets but never its serial number is no
        // board either: the exchange takes well under a second.
        const bool ok = watch.WaitFor([&] { return watch.Seen(PKT_SERIAL) > 0; }, quiet,
                                      quiet * 2) == BoardWatch::Wait::Done;
        if (!ok) {
            status =
                Fail(kExitNoBoard, "no answer from the board on " + com.PortName() + " within " +
                                       std::to_string(timeout) + " s (firmware " +
                                       (watch.Seen(PKT_FIRMWARE) ? "answered" : "not answered") +
                                       ", serial number not answered)");
        } else {
            // The board table ends the exchange; a board that names itself but does not
            // answer it within a second has still answered, and the check says so.
            const bool table = watch.WaitFor([&] { return watch.Seen(PKT_BOARD_TABLE) > 0; },
                                             std::chrono::seconds(1),
                                             std::chrono::seconds(1)) == BoardWatch::Wait::Done;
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
        // However busy the line, a scan ends in the time its reports take on the wire
        // (about 40 bytes each at 115200 baud) and then some; a board that talks on
        // without ending it is reported too.
        const uint64_t reports =
            uint64_t(board.reportsPerChannel.load()) * board.scanChannelCount.load();
        const auto limit = quiet + std::chrono::milliseconds(10 + reports * 20);
        const BoardWatch::Wait result =
            watch.WaitFor([&] { return watch.ScanEnded(); }, quiet, limit);
        std::printf("Port: %s\nReports per channel: %u\n\n", com.PortName().c_str(),
                    unsigned(board.reportsPerChannel.load()));
        std::printf("Channel     MHz  Reports  Max total  Max range\n");
        const bool started = watch.Seen(PKT_SCAN_START) > 0;
        for (int slot = 0; slot < board.scanChannelCount.load(); ++slot) {
            uint32_t code = board.scanChannels[size_t(slot)].load();
            const bool measured = started && watch.Reports(slot) > 0;
            std::printf("%7u  %6.1f  %7d  %9s  %9s\n", unsigned(CBoard::ChannelFromCode(code)),
                        ChannelMhz(code), watch.Reports(slot),
                        Dbm(board.slotMaxTotalPower[size_t(slot)].load(), measured).c_str(),
                        Dbm(board.slotMaxRangePower[size_t(slot)].load(), measured).c_str());
        }
        if (watch.OtherReports() > 0)
            std::printf("\n%d reports arrived under channels outside the scan list\n",
                        watch.OtherReports());
        if (watch.BadPackets() > 0)
            std::printf("\n%d packets failed their check and were dropped\n", watch.BadPackets());
        const std::string secs = std::to_string(timeout) + " s";
        if (result == BoardWatch::Wait::Silent && !started)
            status = Fail(kExitNoBoard,
                          "no answer from the board on " + com.PortName() + " within " + secs);
        else if (result == BoardWatch::Wait::Silent)
            status = Fail(kExitNoBoard, "the board stopped answering during the scan: no valid "
                                        "packet for " +
                                            secs + "; the scan is incomplete");
        else if (result == BoardWatch::Wait::TooLong)
            status = Fail(kExitNoBoard, "the board did not end the scan in the time it takes; "
                                        "the scan is incomplete");
    }
    link.Stop();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vellacorn-board: not enough memory\n");
        return kExitFailure;
    }
}
