// vellacorn-board: checks a measurement board before a survey, and runs the simulated
// board standalone.
//
//   vellacorn-board [--port PATH | --simulate] [--timeout S] info
//   vellacorn-board [--port PATH | --simulate] [--timeout S] scan --channels 1,6,11
//   vellacorn-board simulate [--at X,Y | --walk FILE] [--paced] [--seed N] [--ap-power CH=DBM]
//                            [--bad-check RATE] [--noise RATE] [--lose-scan-end]
//   vellacorn-board record --port PATH FILE
//   vellacorn-board replay [--fast] FILE
#include <atomic>
#include <cerrno>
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
#include "platform/command_line.h"
#include "platform/exit_status.h"
#include "platform/file_io.h"
#include "platform/program_version.h"
#include "sim/sim.h"
#include "sim/walk_file.h"
#include "tools/board/board_check.h"
#include "tools/board/record_commands.h"

using namespace vc;

namespace {

// The program's name, handed to the command line together with the usage and help texts below.
constexpr const char* kProgram = "vellacorn-board";

// One line per way of calling the tool; kHelp explains each subcommand and option named here, so a
// new option belongs in both texts.
const char* kUsage =
    "Usage: vellacorn-board [--port PATH | --simulate] [--timeout SECONDS] info\n"
    "  or:  vellacorn-board [--port PATH | --simulate] [--timeout SECONDS] scan --channels 1,6,11\n"
    "  or:  vellacorn-board simulate [--at X,Y | --walk FILE] [--paced] [--seed N] "
    "[--ap-power CH=DBM]... [--bad-check RATE] [--noise RATE] [--lose-scan-end]\n"
    "  or:  vellacorn-board record --port PATH FILE\n"
    "  or:  vellacorn-board replay [--fast] FILE\n";

// The numbers quoted here must stay in step with the code: the 5 s default is
// LinkOptions::timeout, the 3600 s cap is kMaxTimeoutSeconds, and the 0 to 1 share ranges are the
// bounds RunSimulator passes to DecimalNumber.
const char* kHelp =
    "  info      runs the start-up exchange and prints the firmware version and serial number\n"
    "  scan      scans the channels once and prints, per channel, the reports received and\n"
    "            the strongest total and range power\n"
    "  simulate  runs a simulated board on a pseudo-terminal and prints its device path\n"
    "  record    stands between the collector and the board on PATH: prints the path of a\n"
    "            pseudo-terminal for the collector, passes the bytes both ways and writes\n"
    "            them with their timing to FILE, a text file, until Ctrl+C\n"
    "  replay    serves a recording on a pseudo-terminal and prints its path: each command\n"
    "            the collector sends in the recorded order is answered with the board's\n"
    "            recorded bytes, at the recorded pace (--fast: at once); any other command\n"
    "            is reported and not answered\n"
    "\n"
    "Without --port the board's port is searched among the system's serial devices.\n"
    "--timeout (default 5 s, at most 3600) is how long the board may stay silent: no valid\n"
    "packet for that long ends the check with an error (status 4), also in the middle of a\n"
    "scan.\n"
    "\n"
    "The simulated board measures the sample office (the sample site plan, office.mpj)\n"
    "--at X,Y in plan pixels (default 0,0, the plan's top-left corner, outside the\n"
    "building), or walks: --walk FILE holds one X,Y a line, and each scan is measured at\n"
    "the next point, the last one staying. --seed N (0 to 4294967295) gives another\n"
    "shadowing and fading; --ap-power CH=DBM sets the power of the access point on channel\n"
    "CH (10 dBm on 1, 6 and 11, 15 dBm on 36), as between a survey and one after a change,\n"
    "and may be given for several channels; --bad-check and --noise (shares of packets, 0 to 1) "
    "and\n"
    "--lose-scan-end are faults for testing; --paced sends at the real 115200 baud.\n";

// Upper bound for --timeout; info then waits at most twice this in all, so a check never runs past
// two hours.
constexpr int64_t kMaxTimeoutSeconds = 3600;

// Turns "1,6,11" into plan positions, not channel numbers. Each item must be a whole number from 1
// to 255 that PlanPositionOf maps to a non-negative position. Any refused item makes the whole
// list fail, and a repeated channel is pushed twice.
std::optional<std::vector<int>> ParseChannels(const std::string& text) {
    std::vector<int> positions;
    std::stringstream in(text);
    std::string item;
    // getline yields no empty last item for "1,6,", so a trailing comma is caught only by the
    // check after the loop.
    while (std::getline(in, item, ',')) {
        const auto number = ParseWholeNumber(item, 1, 255);
        if (!number)
            return std::nullopt;
        const int position = CBoard::PlanPositionOf(int(*number));
        if (position < 0)
            return std::nullopt;
        positions.push_back(position);
    }
    // positions.empty() is tested first, so text.back() never runs on an empty string.
    if (positions.empty() || text.back() == ',')
        return std::nullopt;
    return positions;
}

// Nothing measured (no report on the channel) shows as "n/a", never as a power.
std::string Dbm(int16_t sixteenths, bool measured) {
    // A power still at kPowerFloor also prints as "n/a", even on a channel whose reports were
    // counted.
    if (!measured || sixteenths == kPowerFloor)
        return "n/a";
    return std::to_string(WholeDbm(sixteenths)) + " dBm";
}

// Set by OnSignal on SIGINT or SIGTERM; RunSimulator polls it every 100 ms and then stops the
// board.
std::atomic<bool> g_stop{false};
void OnSignal(int) {
    g_stop.store(true);
}

// Reads a walk (sim/walk_file.h). Returns kExitOk, or a status after saying what is
// wrong with the file.
int ReadWalk(const ToolCommandLine& cl, const std::string& path,
             std::vector<sim::PlanPoint>& walk) {
    // An open error caused by the path itself (not a regular file, or a directory) is the input's
    // fault and gives kExitBadInput; any other open error gives kExitFailure.
    InputFile file;
    if (!file.Open(path))
        return cl.Fail(file.Error() == kErrNotRegularFile || file.Error() == EISDIR ? kExitBadInput
                                                                                    : kExitFailure,
                       Describe(Error::Open(path, file.Error())));
    // A walk is a few hundred lines; a file far beyond that is no walk.
    constexpr size_t kMaxWalkBytes = size_t(1) << 24;
    std::string text;
    uint8_t buffer[4096];
    // The loop ends when ReadUpTo returns 0; a negative return is a read error reported with
    // errno.
    for (int64_t n; (n = ReadUpTo(file.fd(), buffer, sizeof buffer, text.size())) != 0;) {
        if (n < 0)
            return cl.Fail(kExitFailure, "cannot read the walk '" + path +
                                             "': " + Describe(Error::System(errno)));
        // The size check runs before each append, on what has been read so far, so a file is
        // refused once its text passes 16 MiB.
        if (text.size() > kMaxWalkBytes)
            return cl.Fail(kExitBadInput, "the walk '" + path + "' is too long for a walk");
        text.append(reinterpret_cast<const char*>(buffer), size_t(n));
    }
    std::string problem;
    // ParseWalk fills problem when it finds nothing usable, and an empty walk is the only failure
    // it signals here.
    walk = sim::ParseWalk(text, problem);
    if (walk.empty())
        return cl.Fail(kExitBadInput, "the walk '" + path + "': " + problem);
    return kExitOk;
}

// What comes before the subcommand (and, for info and scan, anywhere after it).
struct LinkOptions {
    // Absent means the port is searched among the system's serial devices, as the help text says.
    std::optional<std::string> port;
    bool simulate = false;
    // Seconds without a valid packet before a check gives up.
    int64_t timeout = 5;
};

// Reads one of the link options just returned by Next(); false when it is none of them.
bool LinkOption(ToolCommandLine& cl, const std::string& a, LinkOptions& o) {
    // Returns true whenever the word is a link option, even if its value was refused: the refusal
    // stays in cl, and callers look at cl.Failed() after their loop.
    if (a == "--port") {
        std::string v;
        if (cl.Value(a, v))
            o.port = v;
    } else if (a == "--simulate") {
        o.simulate = true;
    } else if (a == "--timeout") {
        cl.WholeNumber(a, 1, kMaxTimeoutSeconds, o.timeout);
    } else {
        return false;
    }
    return true;
}

// Link options given before the subcommand are refused outright; after it they reach the
// unknown-option branch, since this loop never calls LinkOption. Parsing stops at the first
// refusal, so only one message is given.
int RunSimulator(ToolCommandLine& cl, LinkOptions link) {
    if (link.port || link.simulate)
        return cl.UsageError("simulate takes no --port or --simulate: it is the board");
    sim::SimOptions options;
    bool at = false;
    std::string walkFile;
    while (!cl.AtEnd() && !cl.Failed()) {
        const std::string a = cl.Next();
        if (a == "--paced") {
            options.paced = true;
        } else if (a == "--lose-scan-end") {
            options.faults.loseNextScanEnd = true;
        } else if (a == "--seed") {
            int64_t seed = 0;
            // The 0 to UINT32_MAX range makes the narrowing cast exact.
            if (cl.WholeNumber(a, 0, UINT32_MAX, seed))
                options.seed = uint32_t(seed);
        } else if (a == "--bad-check") {
            cl.DecimalNumber(a, 0, 1, options.faults.badCheckRate);
        } else if (a == "--noise") {
            cl.DecimalNumber(a, 0, 1, options.faults.noiseRate);
        } else if (a == "--at") {
            // Records only a --at whose value parsed, for the exclusion check after the loop.
            at = cl.Point(a, options.start.x, options.start.y);
        } else if (a == "--walk") {
            cl.Value(a, walkFile);
        } else if (a == "--ap-power") {
            std::string text, problem;
            int channel = 0;
            double dbm = 0;
            // --ap-power may be repeated; each value is checked and then applied to options.radio
            // in turn, so a later value for the same channel is applied after the earlier one.
            if (cl.Value(a, text)) {
                if (!sim::ParseAccessPointPower(text, channel, dbm, problem))
                    cl.Refuse("--ap-power " + problem);
                else if (!sim::SetAccessPointPower(options.radio, channel, dbm))
                    cl.Refuse("--ap-power " + text +
                              ": no access point of the sample office is "
                              "on channel " +
                              std::to_string(channel) +
                              " (they are on 1, 6, 11 "
                              "and 36)");
            }
        } else {
            cl.Refuse(cl.IsOption() ? "unknown option '" + a + "' for simulate"
                                    : "unexpected argument '" + a + "'");
        }
    }
    // Checked only when nothing failed yet, so the user sees a single usage message.
    if (!cl.Failed() && at && !walkFile.empty())
        cl.Refuse("--at and --walk exclude each other");
    if (cl.Failed())
        return cl.UsageError();
    // The walk is read only after every argument has been accepted, so a usage error never touches
    // the file system.
    if (!walkFile.empty()) {
        if (const int status = ReadWalk(cl, walkFile, options.walk); status != kExitOk)
            return status;
    }
    sim::BoardSimulator board(options);
    if (!board.Start())
        return cl.Fail(kExitFailure,
                       std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    // The path is flushed at once so a program reading stdout through a pipe gets it before the
    // simulator starts waiting.
    std::printf("%s\n", board.DevicePath().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The simulator runs on its own; this thread only waits for a signal.
    while (!g_stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    board.Stop();
    return kExitOk;
}

// options arrives by value, so link options after the subcommand override those given before it.
// --channels is taken only by scan; info refuses it as an unknown option.
int RunCheck(ToolCommandLine& cl, LinkOptions options, const std::string& command) {
    std::string channels;
    while (!cl.AtEnd() && !cl.Failed()) {
        const std::string a = cl.Next();
        if (LinkOption(cl, a, options))
            continue;
        if (a == "--channels" && command == "scan")
            cl.Value(a, channels);
        else
            cl.Refuse(cl.IsOption() ? "unknown option '" + a + "' for " + command
                                    : "unexpected argument '" + a + "'");
    }
    if (cl.Failed())
        return cl.UsageError();
    if (options.simulate && options.port)
        return cl.UsageError("--port and --simulate exclude each other");
    std::optional<std::string> port = options.port;
    const bool simulate = options.simulate;
    const int64_t timeout = options.timeout;
    std::vector<int> positions;
    if (command == "scan") {
        auto parsed = ParseChannels(channels);
        if (!parsed)
            return cl.UsageError("scan needs --channels with Wi-Fi channel numbers of the plan "
                                 "(1-14, 36-64 in steps of 4, 149-161 in steps of 4), e.g. 1,6,11");
        positions = *parsed;
    }

    // With --simulate a simulated board is started here and its pseudo-terminal replaces the port.
    std::optional<sim::BoardSimulator> simulator;
    if (simulate) {
        simulator.emplace();
        if (!simulator->Start())
            return cl.Fail(kExitFailure,
                           std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
        port = simulator->DevicePath();
    }

    CBoard& board = TheBoard();
    BoardWatch watch(board);
    CCom com;
    // The watch sees every frame before the dispatch does; only the info check runs the
    // start-up exchange.
    CBoardLink::Ends ends = CBoardLink::EndsOf(board);
    // The watch runs before HandlePacket, so it judges a report against the channel the board
    // announced before this packet.
    ends.dispatch = [&](uint8_t type, const uint8_t* payload, uint32_t length) {
        watch.Packet(type, payload, length);
        board.HandlePacket(type, payload, length);
    };
    // Without greet the link skips the start-up exchange, so a scan starts straight away.
    if (command != "info")
        ends.greet = nullptr;
    CBoardLink link(com, std::move(ends));
    // Registered as the link's notification target: a notification with wParam 1 marks the end of
    // the scan in the watch.
    link.SetViewWindow(&watch);
    // Stopping the link then also stops the simulator, on every path that reaches link.Stop().
    if (simulator)
        link.AtStop([&] { simulator->Stop(); });
    // This early return comes before Start, so link.Stop() is not needed here.
    if (link.Open(port) != 0)
        return cl.Fail(kExitNoBoard, "cannot use the board's port " + com.PortName());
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
                cl.Fail(kExitNoBoard, "no answer from the board on " + com.PortName() + " within " +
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
            // Firmware and serial number are passed through PrintableText before printing.
            std::printf("Port:      %s\nFirmware:  %s\nSerial:    %s\nTable:     %s\n",
                        com.PortName().c_str(), PrintableText(board.FirmwareVersion()).c_str(),
                        PrintableText(board.SerialNumber()).c_str(),
                        table ? "answered" : "not answered");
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
        // Without a scan start, no channel counts as measured, so maxima already held by the board
        // never print as powers.
        const bool started = watch.Seen(PKT_SCAN_START) > 0;
        // The table follows the board's scan list, in its order.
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
        // Done leaves kExitOk. Silent is split by whether the scan ever started; TooLong means
        // packets kept coming but the scan's end did not. The table above prints in every case.
        if (result == BoardWatch::Wait::Silent && !started)
            status = cl.Fail(kExitNoBoard,
                             "no answer from the board on " + com.PortName() + " within " + secs);
        else if (result == BoardWatch::Wait::Silent)
            status = cl.Fail(kExitNoBoard, "the board stopped answering during the scan: no valid "
                                           "packet for " +
                                               secs + "; the scan is incomplete");
        else if (result == BoardWatch::Wait::TooLong)
            status = cl.Fail(kExitNoBoard, "the board did not end the scan in the time it takes; "
                                           "the scan is incomplete");
    }
    // Also runs the AtStop callback, which stops the simulator.
    link.Stop();
    return status;
}

// The subcommands; one that takes the link options reads them where it reads its own.
// One whose parser takes argc and argv starts at cl.Argv()[cl.NextIndex()].
struct Subcommand {
    // Matched against the first word that is not a link option.
    const char* name;
    int (*run)(ToolCommandLine& cl, const LinkOptions& link, const std::string& name);
};
const Subcommand kSubcommands[] = {
    {"info", [](ToolCommandLine& cl, const LinkOptions& l,
                const std::string& n) { return RunCheck(cl, l, n); }},
    {"scan", [](ToolCommandLine& cl, const LinkOptions& l,
                const std::string& n) { return RunCheck(cl, l, n); }},
    {"simulate", [](ToolCommandLine& cl, const LinkOptions& l,
                    const std::string&) { return RunSimulator(cl, l); }},
    {"record",
     [](ToolCommandLine& cl, const LinkOptions& l, const std::string&) {
         // record and replay parse their own arguments from argc and argv; record also receives
         // the --port given before it, while replay ignores every link option.
         return rec::RunRecordCommand(cl.Argc(), cl.Argv(), cl.NextIndex(), l.port);
     }},
    {"replay",
     [](ToolCommandLine& cl, const LinkOptions&, const std::string&) {
         return rec::RunReplayCommand(cl.Argc(), cl.Argv(), cl.NextIndex());
     }},
};

// Link options may come before the subcommand; the first plain word must name one. An option
// refused earlier turns a known subcommand into a usage error instead of running it.
int Run(int argc, char** argv) {
    ToolCommandLine cl(kProgram, kUsage, kHelp, argc, argv);
    // When Answered returns a status, the command line was handled there and Run ends with that
    // status.
    if (const auto answered = cl.Answered(PrintVersion))
        return *answered;
    LinkOptions link;
    while (!cl.AtEnd() && !cl.Failed()) {
        const std::string a = cl.Next();
        if (LinkOption(cl, a, link))
            continue;
        if (cl.IsOption())
            return cl.UsageError("unknown option '" + a + "'");
        for (const Subcommand& command : kSubcommands) {
            if (a == command.name)
                return cl.Failed() ? cl.UsageError() : command.run(cl, link, a);
        }
        return cl.UsageError("unknown command '" + a + "'");
    }
    // After a refusal the message has already been recorded, so an empty string is passed;
    // otherwise the words ran out before any command.
    return cl.UsageError(cl.Failed() ? std::string() : "no command given");
}

} // namespace

// Only std::bad_alloc is turned into a message and kExitFailure; any other exception leaves main
// uncaught.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vellacorn-board: not enough memory\n");
        return kExitFailure;
    }
}
