// Loading a long survey (1000 scans of 26 channels x 100 reports, about 96 MB) against
// a plain sequential read of the same file: loading should cost little more than
// reading, which it does only if records are parsed from large buffered blocks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/bytes.h"
#include "platform/temp_folder.h"
#include "survey/rsv_format.h"
#include "survey/site_data.h"

namespace {

// Writes one survey file of 1000 scans, each holding 26 channels x 100 report records, and times
// loading it through CSiteData against reading the same bytes with plain read calls. Both
// benchmarks report the file size per iteration as bytes processed, so their throughputs compare
// directly. The file is built on the first File() call, before either timed loop starts, and is
// then shared through a static.
constexpr int kScans = 1000;
constexpr int kChannels = 26;
constexpr int kReports = 100;

class SurveyFile {
public:
    SurveyFile() {
        FILE* f = std::fopen(path_.c_str(), "wb");
        uint8_t head[vc::kRsvFirstScanOffset];
        vc::EncodeRsvFileHeader(head, 1'173'085'622);
        std::fwrite(head, 1, sizeof head, f);
        // The block holds one scan's header and all its records, and it is sized once and reused
        // for every scan.
        std::vector<uint8_t> block(vc::kRsvScanHeaderSize +
                                   size_t(kChannels) * kReports * vc::kRsvReportRecordSize);
        for (int s = 0; s < kScans; ++s) {
            vc::RsvScanHeader h;
            h.month = 3, h.day = 5, h.year = 27;
            h.x = uint16_t(s * 7), h.y = uint16_t(s * 3);
            h.reportsPerChannel = kReports;
            h.channelCount = kChannels;
            h.Encode(block.data());
            uint8_t* rec = block.data() + vc::kRsvScanHeaderSize;
            for (int c = 0; c < kChannels; ++c) {
                for (int r = 0; r < kReports; ++r, rec += vc::kRsvReportRecordSize) {
                    // Codes step by 100 per channel, so channel 0 gets 48240 and channel 25 gets
                    // 50740.
                    vc::PutLe32(rec, 48240 + 100 * uint32_t(c));
                    vc::Report report;
                    report.index = uint16_t(r);
                    // The power cycles through 700 values, from -1600 up to -901; scan 3 with
                    // report 10 gives -1600 + 13 = -1587.
                    report.totalPower = int16_t(-1600 + (s + r) % 700);
                    report.EncodeInto(rec + vc::kRsvRecordReportAt);
                }
            }
            std::fwrite(block.data(), 1, block.size(), f);
        }
        std::fclose(f);
        // The size is read back from disk, so the byte counts include the file header.
        size_ = std::filesystem::file_size(path_);
    }
    const std::string& Path() const { return path_; }
    uint64_t Size() const { return size_; }

private:
    vc::TempFolder dir_{"vc-bench-survey"};
    std::string path_ = dir_.File("survey.rsv");
    uint64_t size_ = 0;
};

SurveyFile& File() {
    static SurveyFile file;
    return file;
}

void BM_LoadSurvey(benchmark::State& state) {
    const std::string& path = File().Path();
    for (auto _ : state) {
        vc::CSiteData log(path, vc::CSiteData::kOpenExisting);
        // A load that finds a count other than 1000 marks the run as failed, but the loop carries
        // on.
        if (log.GetCount() != kScans)
            state.SkipWithError("survey did not load");
        benchmark::DoNotOptimize(log.GetCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * File().Size()));
}
BENCHMARK(BM_LoadSurvey)->Unit(benchmark::kMillisecond);

void BM_PlainSequentialRead(benchmark::State& state) {
    const std::string& path = File().Path();
    std::vector<uint8_t> buf(size_t(1) << 20);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY);
        uint64_t total = 0;
        // Reads 1 MB chunks until read returns 0 at end of file, or -1 on error.
        for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
            total += uint64_t(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * File().Size()));
}
BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
