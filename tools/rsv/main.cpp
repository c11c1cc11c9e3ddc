// vellacorn-rsv: looks into a survey data file without changing it.
//
//   vellacorn-rsv info FILE                    scans, channels, time span, size
//   vellacorn-rsv dump FILE --format csv|json  one row per scan
//
// Exit status: 0 on success, 1 when the file cannot be used (unreadable or refused),
// 2 when it is damaged (its last scan or scan header is cut off; what is there is still
// printed), 64 on a usage error.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "platform/program_version.h"
#include "survey/rsv_format.h"

namespace {

using namespace vc;

struct Survey {
    std::vector<RsvScan> scans;
    uint64_t size = 0;
    RsvFileInfo info;
    std::string damage; // empty when the file ends on a whole scan
};

int Usage(std::FILE* to = stderr) {
    std::fprintf(to, "Usage: vellacorn-rsv info FILE\n"
                     "  or:  vellacorn-rsv dump FILE --format csv|json\n");
    return to == stdout ? 0 : 64;
}

// Reads every scan with its per-channel statistics. Returns 0, or 1 after a message.
int ReadSurvey(const std::string& path, Survey& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "%s\n", DescribeFileError(path, errno).c_str());
        return 1;
    }
    RsvFdSource source(fd);
    RsvReader reader(source);
    RsvProblem problem = reader.Open();
    if (problem != RsvProblem::None) {
        std::fprintf(stderr, "%s\n",
                     DescribeRsvProblem(path, problem, reader.Info(), source.LastError()).c_str());
        ::close(fd);
        return 1;
    }
    out.info = reader.Info();
    out.size = source.Size();
    RsvScan scan;
    while (reader.Next(scan, RsvReader::Detail::Channels)) {
        out.scans.push_back(scan);
        if (!scan.Complete()) {
            out.damage = "the last scan (at offset " + std::to_string(scan.offset) + ") has " +
                         std::to_string(scan.recordsPresent) + " of its " +
                         std::to_string(scan.header.RecordCount()) + " report records";
            break;
        }
    }
    if (reader.Failed()) {
        std::fprintf(
            stderr, "%s\n",
            DescribeRsvProblem(path, RsvProblem::ReadError, reader.Info(), source.LastError())
                .c_str());
        ::close(fd);
        return 1;
    }
    if (out.damage.empty() && reader.TailBytes() > 0)
        out.damage =
            "it ends in a cut-off scan header of " + std::to_string(reader.TailBytes()) + " bytes";
    ::close(fd);
    return 0;
}

int Dbm(int16_t sixteenths) {
    return sixteenths / 16;
}

int Finish(const std::string& path, const Survey& s) {
    if (s.damage.empty())
        return 0;
    std::fprintf(stderr, "The file '%s' is damaged: %s.\n", path.c_str(), s.damage.c_str());
    return 2;
}

int Info(const std::string& path) {
    Survey s;
    if (int rc = ReadSurvey(path, s))
        return rc;
    size_t deleted = 0;
    std::vector<uint32_t> codes;
    std::set<uint32_t> seen;
    std::string first, last;
    for (const RsvScan& scan : s.scans) {
        deleted += scan.header.deleted != 0;
        for (const RsvChannelStats& ch : scan.channels) {
            if (ch.records && seen.insert(ch.code).second)
                codes.push_back(ch.code);
        }
        const std::string t = FormatRsvScanTime(scan.header);
        if (!t.empty()) {
            if (first.empty() || t < first)
                first = t;
            if (t > last)
                last = t;
        }
    }
    std::printf("File:      %s\n", path.c_str());
    std::printf("Size:      %llu bytes\n", static_cast<unsigned long long>(s.size));
    std::printf("Scans:     %zu (%zu live, %zu deleted)\n", s.scans.size(),
                s.scans.size() - deleted, deleted);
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
    return Finish(path, s);
}

std::string JsonString(const std::string& s) {
    return "\"" + s + "\""; // our texts hold no characters that need escaping
}

int Dump(const std::string& path, const std::string& format) {
    Survey s;
    if (int rc = ReadSurvey(path, s))
        return rc;
    if (format == "csv") {
        size_t widest = 0;
        for (const RsvScan& scan : s.scans)
            widest = std::max(widest, scan.channels.size());
        std::printf("scan,offset,time,x,y,deleted,reports_per_channel,records,channels");
        for (size_t i = 1; i <= widest; ++i)
            std::printf(",code_%zu,channel_%zu,max_total_dbm_%zu,max_range_dbm_%zu", i, i, i, i);
        std::printf("\n");
        for (size_t n = 0; n < s.scans.size(); ++n) {
            const RsvScan& scan = s.scans[n];
            std::printf("%zu,%llu,%s,%u,%u,%u,%u,%llu,%zu", n,
                        static_cast<unsigned long long>(scan.offset),
                        FormatRsvScanTime(scan.header).c_str(), scan.header.x, scan.header.y,
                        unsigned(scan.header.deleted), scan.header.reportsPerChannel,
                        static_cast<unsigned long long>(scan.recordsPresent), scan.channels.size());
            for (const RsvChannelStats& ch : scan.channels)
                std::printf(",%u,%u,%d,%d", ch.code, unsigned(CBoard::ChannelFromCode(ch.code)),
                            Dbm(ch.maxTotalPower), Dbm(ch.maxRangePower));
            std::printf("\n");
        }
    } else {
        std::printf("[");
        for (size_t n = 0; n < s.scans.size(); ++n) {
            const RsvScan& scan = s.scans[n];
            std::printf(
                "%s\n  {\"scan\": %zu, \"offset\": %llu, \"time\": %s, \"x\": %u, \"y\": %u, "
                "\"deleted\": %s, \"reports_per_channel\": %u, \"records\": %llu, "
                "\"complete\": %s, \"channels\": [",
                n ? "," : "", n, static_cast<unsigned long long>(scan.offset),
                JsonString(FormatRsvScanTime(scan.header)).c_str(), scan.header.x, scan.header.y,
                scan.header.deleted ? "true" : "false", scan.header.reportsPerChannel,
                static_cast<unsigned long long>(scan.recordsPresent),
                scan.Complete() ? "true" : "false");
            for (size_t i = 0; i < scan.channels.size(); ++i) {
                const RsvChannelStats& ch = scan.channels[i];
                std::printf("%s{\"code\": %u, \"channel\": %u, \"max_total_dbm\": %d, "
                            "\"max_range_dbm\": %d}",
                            i ? ", " : "", ch.code, unsigned(CBoard::ChannelFromCode(ch.code)),
                            Dbm(ch.maxTotalPower), Dbm(ch.maxRangePower));
            }
            std::printf("]}");
        }
        std::printf("%s]\n", s.scans.empty() ? "" : "\n");
    }
    return Finish(path, s);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        return Usage(stdout);
    if (args.size() == 1 && args[0] == "--version")
        return PrintVersion("vellacorn-rsv");
    if (args.size() == 2 && args[0] == "info")
        return Info(args[1]);
    if (args.size() == 4 && args[0] == "dump" && args[2] == "--format" &&
        (args[3] == "csv" || args[3] == "json"))
        return Dump(args[1], args[3]);
    return Usage();
}
