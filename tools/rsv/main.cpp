// vellacorn-rsv: looks into a survey data file without changing it.
//
//   vellacorn-rsv info FILE                    scans, channels, time span, size
//   vellacorn-rsv dump FILE --format csv|json  one row per scan
//
// The file is walked scan by scan and nothing is kept per scan, so memory stays the same
// whatever the file's headers announce.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/command_line.h"
#include "platform/exit_status.h"
#include "platform/file_io.h"
#include "platform/program_version.h"
#include "survey/rsv_format.h"

namespace {

using namespace vc;

const char* kUsage = "Usage: vellacorn-rsv info FILE\n"
                     "  or:  vellacorn-rsv dump FILE --format csv|json\n";

const char* kHelp =
    "  info  what the survey file holds: scans (live and deleted), channels, time span\n"
    "  dump  one row per scan with its strongest power per channel, as CSV or JSON\n"
    "\n"
    "A damaged file (its last scan cut off) is still shown, and the status is 3.\n";

// Walks every scan of a survey file, handing each to `visit` with its per-channel
// statistics. Returns kExitOk, or a status after a message; `damage` says how the file
// ends when it does not end on a whole scan.
int WalkSurvey(const std::string& path, RsvReader::Detail detail,
               const std::function<void(const RsvScan&)>& visit, uint64_t* size = nullptr,
               std::string* damage = nullptr) {
    // Opening errors are sorted into two statuses. A path that is not a regular file, or is a
    // directory, is bad input; any other error number is a failure.
    InputFile file;
    if (!file.Open(path)) {
        std::fprintf(stderr, "%s\n", DescribeFileProblem(path, file.Error()).c_str());
        return file.Error() == kErrNotRegularFile || file.Error() == EISDIR ? kExitBadInput
                                                                            : kExitFailure;
    }
    RsvFdSource source(file.fd());
    RsvReader reader(source);
    // The reader's Open checks the file's start before any scan is walked. A read error there is a
    // failure, and every other problem is reported as bad input.
    if (const RsvProblem problem = reader.Open(); problem != RsvProblem::None) {
        std::fprintf(stderr, "%s\n",
                     DescribeRsvProblem(path, problem, reader.Info(), source.LastError()).c_str());
        return problem == RsvProblem::ReadError ? kExitFailure : kExitBadInput;
    }
    // Size is filled only once the file has been accepted, so a refused file leaves *size as the
    // caller set it.
    if (size)
        *size = source.Size();
    RsvScan scan;
    std::string torn;
    // Each scan is handed to visit before its completeness is checked, so a torn last scan is
    // still shown. The walk then stops at it with a text such as "the last scan (at offset 4096)
    // has 3 of its 8 report records".
    while (reader.Next(scan, detail)) {
        visit(scan);
        if (!scan.Complete()) {
            torn = "the last scan (at offset " + std::to_string(scan.offset) + ") has " +
                   std::to_string(scan.recordsPresent) + " of its " +
                   std::to_string(scan.header.RecordCount()) + " report records";
            break;
        }
    }
    // A read error during the walk wins over damage: the scans already visited have been shown,
    // but the status is a failure and *damage is left unset.
    if (reader.Failed()) {
        std::fprintf(
            stderr, "%s\n",
            DescribeRsvProblem(path, RsvProblem::ReadError, reader.Info(), source.LastError())
                .c_str());
        return kExitFailure;
    }
    // Leftover tail bytes count as damage only when no torn scan was found, since a torn scan
    // already explains how the file ends.
    if (torn.empty() && reader.TailBytes() > 0)
        torn =
            "it ends in a cut-off scan header of " + std::to_string(reader.TailBytes()) + " bytes";
    if (damage)
        *damage = torn;
    return kExitOk;
}

// What is there has been shown; a damaged end is said last and sets the status.
int Finish(const std::string& path, const std::string& damage) {
    if (damage.empty())
        return kExitOk;
    std::fprintf(stderr, "The file '%s' is damaged: %s.\n", path.c_str(), damage.c_str());
    return kExitBadInput;
}

// Walks with per-channel statistics and keeps only running results: scan and deleted totals, the
// distinct channel codes heard in first-seen order, and the earliest and latest scan times.
int Info(const std::string& path) {
    uint64_t size = 0, scans = 0, deleted = 0;
    std::string damage;
    // At most one entry per distinct channel code; a file can name only so many.
    std::vector<uint32_t> codes;
    std::set<uint32_t> seen;
    std::string first, last;
    const int rc = WalkSurvey(
        path, RsvReader::Detail::Channels,
        [&](const RsvScan& scan) {
            ++scans;
            // A nonzero deleted field adds exactly one, so deleted never exceeds scans and scans -
            // deleted below cannot wrap.
            deleted += scan.header.deleted != 0;
            for (const RsvChannelStats& ch : scan.channels) {
                // A block of placeholders only (a repaired scan whose channel never
                // reported) names no channel: its code is 0.
                const bool heard = ch.records && ch.maxTotalPower != kPowerFloor;
                // insert reports true only the first time a code is seen, so codes keeps the order
                // of first appearance without duplicates; codes heard as 5, 7, 5 list as 5, 7.
                if (heard && seen.insert(ch.code).second)
                    codes.push_back(ch.code);
            }
            // Times are compared as strings, and a scan with no formatted time is skipped. first
            // needs the empty test because an empty string sorts before every other; last does
            // not.
            const std::string t = FormatRsvScanTime(scan.header);
            if (!t.empty()) {
                if (first.empty() || t < first)
                    first = t;
                if (t > last)
                    last = t;
            }
        },
        &size, &damage);
    // A refused or failed walk has already printed its message, so nothing goes to standard
    // output.
    if (rc != kExitOk)
        return rc;
    std::printf("File:      %s\n", path.c_str());
    std::printf("Size:      %llu bytes\n", static_cast<unsigned long long>(size));
    std::printf(
        "Scans:     %llu (%llu live, %llu deleted)\n", static_cast<unsigned long long>(scans),
        static_cast<unsigned long long>(scans - deleted), static_cast<unsigned long long>(deleted));
    std::printf("Channels:  ");
    if (codes.empty())
        std::printf("none");
    for (size_t i = 0; i < codes.size(); ++i) {
        const unsigned channel = CBoard::ChannelFromCode(codes[i]);
        if (channel)
            std::printf("%s%u", i ? ", " : "", channel);
        else
            std::printf("%scode %u", i ? ", " : "", codes[i]);
    }
    std::printf("\n");
    if (first.empty())
        std::printf("Time span: unknown\n");
    else
        std::printf("Time span: %s to %s\n", first.c_str(), last.c_str());
    return Finish(path, damage);
}

std::string JsonString(const std::string& s) {
    return "\"" + s + "\""; // our texts hold no characters that need escaping
}

// CSV needs its header before the first row, so the file is walked twice. JSON is streamed in one
// walk, with the array brackets written around the rows.
int Dump(const std::string& path, const std::string& format) {
    std::string damage;
    int rc;
    if (format == "csv") {
        // The columns are known before the first row: a first walk over the headers only.
        size_t widest = 0;
        rc = WalkSurvey(path, RsvReader::Detail::HeadersOnly, [&](const RsvScan& scan) {
            widest = std::max<size_t>(widest, scan.header.channelCount);
        });
        if (rc != kExitOk)
            return rc;
        // With widest 2, the header ends in code_1,channel_1,max_total_dbm_1,max_range_dbm_1 and
        // the same four for 2. A scan with fewer channels writes fewer groups on its row.
        std::printf("scan,offset,time,x,y,deleted,reports_per_channel,records,channels");
        for (size_t i = 1; i <= widest; ++i)
            std::printf(",code_%zu,channel_%zu,max_total_dbm_%zu,max_range_dbm_%zu", i, i, i, i);
        std::printf("\n");
        uint64_t n = 0;
        rc = WalkSurvey(
            path, RsvReader::Detail::Channels,
            [&](const RsvScan& scan) {
                std::printf(
                    "%llu,%llu,%s,%u,%u,%u,%u,%llu,%zu", static_cast<unsigned long long>(n++),
                    static_cast<unsigned long long>(scan.offset),
                    FormatRsvScanTime(scan.header).c_str(), scan.header.x, scan.header.y,
                    unsigned(scan.header.deleted), scan.header.reportsPerChannel,
                    static_cast<unsigned long long>(scan.recordsPresent), scan.channels.size());
                for (const RsvChannelStats& ch : scan.channels)
                    std::printf(",%u,%u,%d,%d", ch.code, unsigned(CBoard::ChannelFromCode(ch.code)),
                                WholeDbm(ch.maxTotalPower), WholeDbm(ch.maxRangePower));
                std::printf("\n");
            },
            nullptr, &damage);
    } else {
        uint64_t n = 0;
        rc = WalkSurvey(
            path, RsvReader::Detail::Channels,
            [&](const RsvScan& scan) {
                // The first object opens the array with "[" and each later one starts with ",", so
                // no trailing comma appears; the closing bracket is written after the walk.
                std::printf(
                    "%s\n  {\"scan\": %llu, \"offset\": %llu, \"time\": %s, \"x\": %u, \"y\": %u, "
                    "\"deleted\": %s, \"reports_per_channel\": %u, \"records\": %llu, "
                    "\"complete\": %s, \"channels\": [",
                    n ? "," : "[", static_cast<unsigned long long>(n),
                    static_cast<unsigned long long>(scan.offset),
                    JsonString(FormatRsvScanTime(scan.header)).c_str(), scan.header.x,
                    scan.header.y, scan.header.deleted ? "true" : "false",
                    scan.header.reportsPerChannel,
                    static_cast<unsigned long long>(scan.recordsPresent),
                    scan.Complete() ? "true" : "false");
                ++n;
                for (size_t i = 0; i < scan.channels.size(); ++i) {
                    const RsvChannelStats& ch = scan.channels[i];
                    std::printf("%s{\"code\": %u, \"channel\": %u, \"max_total_dbm\": %d, "
                                "\"max_range_dbm\": %d}",
                                i ? ", " : "", ch.code, unsigned(CBoard::ChannelFromCode(ch.code)),
                                WholeDbm(ch.maxTotalPower), WholeDbm(ch.maxRangePower));
                }
                std::printf("]}");
            },
            nullptr, &damage);
        // A refused file prints nothing; one that failed half-way, the scans read.
        if (n > 0)
            std::printf("\n]\n");
        else if (rc == kExitOk)
            std::printf("[]\n");
    }
    // When a walk fails part-way, the rows already printed stay, and the failure status is
    // returned instead of the damage one.
    if (rc != kExitOk)
        return rc;
    return Finish(path, damage);
}

// Arguments are taken in order. --format counts only once the command is dump, the first
// non-option is the command, the next operand is the file, and anything else is refused. So "dump
// f --format csv" is accepted, while "--format csv dump f" is refused as an unknown option.
int Run(int argc, char** argv) {
    ToolCommandLine cl("vellacorn-rsv", kUsage, kHelp, argc, argv);
    if (const auto answered = cl.Answered(PrintVersion))
        return *answered;
    std::string command, file, format;
    while (!cl.AtEnd() && !cl.Failed()) {
        const std::string a = cl.Next();
        if (a == "--format" && command == "dump") {
            // When cl.Value yields a value, anything but csv or json is refused.
            if (cl.Value(a, format) && format != "csv" && format != "json")
                cl.Refuse("--format '" + format + "': csv or json");
        } else if (command.empty() && !cl.IsOption()) {
            command = a;
            if (command != "info" && command != "dump")
                cl.Refuse("unknown command '" + a + "'");
        } else if (file.empty() && !command.empty()) {
            if (cl.FileOperand(a, "the survey file"))
                file = a;
        } else {
            cl.Refuse(cl.IsOption() ? "unknown option '" + a + "'"
                                    : "unexpected argument '" + a + "'");
        }
    }
    if (!cl.Failed() && command.empty())
        cl.Refuse("no command given");
    // This runs only if a command was given, so the message always names one.
    if (!cl.Failed() && file.empty())
        cl.Refuse(command + " needs a survey file");
    if (!cl.Failed() && command == "dump" && format.empty())
        cl.Refuse("dump needs --format csv or --format json");
    if (cl.Failed())
        return cl.UsageError();
    return command == "info" ? Info(file) : Dump(file, format);
}

} // namespace

// An allocation failure anywhere in the walk ends with a message and a failure status instead of
// terminating the program.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vellacorn-rsv: not enough memory\n");
        return kExitFailure;
    }
}
