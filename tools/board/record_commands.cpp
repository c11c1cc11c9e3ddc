/*
 * Runs the record and replay subcommands: each reads its own words, starts a Recorder or a
 * Replayer, prints the pseudo-terminal's path alone on stdout, and writes its messages to stderr.
 * It then waits for Ctrl+C or SIGTERM, or, when recording, for the board's device to go away, and
 * only then stops the worker and reports. Usage errors, a missing board, a refused recording and
 * other failures each return their own exit status.
 */
#include "tools/board/record_commands.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "link/com.h"
#include "platform/exit_status.h"
#include "platform/platform.h"
#include "tools/board/record.h"
#include "tools/board/replay.h"

namespace vc::rec {

namespace {

// Only OnSignal sets this and nothing in this file clears it.
std::atomic<bool> g_end{false};
void OnSignal(int) {
    g_end.store(true);
}

// Ctrl+C and a polite kill end the recording or the replay cleanly.
template <class Done> void WaitForSignal(Done done) {
    // The handlers are installed on each wait, and the flag and done() are checked every 50 ms.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_end.load() && !done())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

int Fail(int code, const std::string& text) {
    std::fprintf(stderr, "vellacorn-board: %s\n", text.c_str());
    return code;
}

void Say(const std::string& text) {
    std::fprintf(stderr, "vellacorn-board: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

// A --port here replaces one given before the subcommand, and the last one wins. Any other word
// starting with '-', even "-" alone, is refused, and there can be only one plain word, the file.
int RunRecordCommand(int argc, char** argv, int first, std::optional<std::string> port) {
    std::optional<std::string> file;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port") {
            if (i + 1 >= argc)
                return Fail(kExitUsage, "option --port needs a value");
            port = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return Fail(kExitUsage, "unknown option " + a + " for record");
        } else if (file) {
            return Fail(kExitUsage, "unexpected argument '" + a + "': record writes one file");
        } else {
            file = a;
        }
    }
    if (!port || !file)
        return Fail(kExitUsage, "record needs the board's port and a file: "
                                "vellacorn-board record --port PATH FILE");

    Recorder recorder;
    Recorder::Failure failure = Recorder::Failure::kNone;
    const std::string problem = recorder.Start(*port, *file, failure);
    // Only a device failure gets the no-board status and that heading; a file or pseudo-terminal
    // failure gets the general one.
    if (failure == Recorder::Failure::kDevice)
        return Fail(kExitNoBoard, "Cannot Open Connection To Board.\n" + problem);
    if (failure != Recorder::Failure::kNone)
        return Fail(kExitFailure, problem);
    // The path goes alone to stdout so that a caller can read it there, apart from the prose on
    // stderr.
    std::printf("%s\n", recorder.CollectorPath().c_str());
    std::fflush(stdout);
    Say("recording the board on " + PortDisplayName(*port) + " to " + *file +
        "; connect the collector to " + recorder.CollectorPath() + ". Ctrl+C ends the recording.");
    WaitForSignal([&] { return recorder.DeviceGone(); });
    // These are read before Stop so that the report can tell a lost device from an ending by
    // signal.
    const bool gone = recorder.DeviceGone();
    const int goneError = recorder.DeviceError();
    // Stop joins the thread, so the counts read after it are final. A file that could not be saved
    // is reported instead of the counts or a lost device.
    const std::string saved = recorder.Stop();
    if (!saved.empty())
        return Fail(kExitFailure, saved);
    Say("recorded " + std::to_string(recorder.Bytes(Direction::kFromCollector)) +
        " bytes from the collector and " + std::to_string(recorder.Bytes(Direction::kFromBoard)) +
        " from the board in " + *file);
    if (gone)
        return Fail(kExitNoBoard, "the board's port " + PortDisplayName(*port) + " went away (" +
                                      Describe(Error::System(goneError)) +
                                      "); the recording up to then is kept");
    return kExitOk;
}

int RunReplayCommand(int argc, char** argv, int first) {
    bool fast = false;
    std::optional<std::string> file;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fast")
            fast = true;
        else if (!a.empty() && a[0] == '-')
            return Fail(kExitUsage, "unknown option " + a + " for replay");
        else if (file)
            return Fail(kExitUsage, "unexpected argument '" + a + "': replay serves one file");
        else
            file = a;
    }
    if (!file)
        return Fail(kExitUsage, "replay needs a recording: vellacorn-board replay [--fast] FILE");

    Recording recording;
    bool refused = false;
    // refused means the file is not a usable recording, which gets the bad-input status; other
    // read errors get the general one.
    const std::string problem = ReadRecording(*file, recording, refused);
    if (!problem.empty())
        return Fail(refused ? kExitBadInput : kExitFailure, problem);
    Replayer replayer(BuildScript(recording), fast, Say);
    if (!replayer.Start())
        return Fail(kExitFailure,
                    "cannot open a pseudo-terminal: " + Describe(Error::System(errno)));
    std::printf("%s\n", replayer.DevicePath().c_str());
    std::fflush(stdout);
    Say("serving " + *file + " (" + std::to_string(replayer.Commands()) + " commands) on " +
        replayer.DevicePath() + ". Ctrl+C ends the replay.");
    // With a predicate that is always false, only a signal ends this wait.
    WaitForSignal([] { return false; });
    replayer.Stop();
    if (!replayer.PlayedToEnd())
        return Fail(
            kExitFailure,
            "the replay ended before the recording did: " + std::to_string(replayer.Answered()) +
                " of " + std::to_string(replayer.Commands()) +
                " commands answered, the next one expected was " + replayer.NextExpected());
    return kExitOk;
}

} // namespace vc::rec
