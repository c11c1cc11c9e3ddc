// `vellacorn-mpj pack` of a 20000 x 14000 bitmap (840 MB), the tool's own code in this
// process, against reading the picture alone (the bands the packer asks for, once) and
// encoding its bytes in memory, timed in turn in the same run, each the fastest of
// three rounds. The packer reads the picture twice (to count its bytes, then to encode
// them) and checks what it wrote, so x_pack_read_encode (goal 1.5 at most,
// goal_pack_read_encode) says what that costs; peak_rss_MB shows that its memory is a
// band's, not the plan's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "site/bitmap_file.h"
#include "site/bitmap_reader.h"
#include "site/compress_writer.h"
#include "tools/mpj/mpj.h"

namespace {

constexpr int32_t kWidth = 20000, kHeight = 14000;

// Walls every 300 rows and 400 columns with door gaps, a few labels: a drawn plan.
struct BigBitmap {
    BigBitmap() {
        std::filesystem::create_directories(dir);
        const auto head = *vc::EncodeBitmap24Headers(kWidth, kHeight);
        const size_t stride = vc::Bitmap24Stride(kWidth);
        std::ofstream out(bmp, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
        std::vector<uint8_t> row(stride);
        for (int32_t y = 0; y < kHeight; ++y) {
            std::fill(row.begin(), row.end() - long(stride - size_t(kWidth) * 3), 0xFF);
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool wall = (y % 300 < 6 && x % 400 > 40) || x % 400 < 6;
                const bool label = y % 150 > 60 && y % 150 < 72 && x % 200 > 80 && x % 200 < 140 &&
                                   (x * 7 + y * 13) % 5 == 0;
                if (wall || label)
                    std::memset(&row[size_t(x) * 3], wall ? 0x20 : 0x50, 3);
            }
            out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
        }
    }
    ~BigBitmap() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir = (std::filesystem::temp_directory_path() / "vc-bench-pack").string();
    std::string bmp = dir + "/plan.bmp";
};

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_PackBigBitmap(benchmark::State& state) {
    static const BigBitmap picture;
    const std::string mpj = picture.dir + "/plan.mpj";
    using Clock = std::chrono::steady_clock;
    auto seconds = [](auto&& run) {
        const auto t0 = Clock::now();
        run();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    bool ok = true;
    double pack = 1e300, read = 1e300, encode = 1e300, packRss = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            std::ostringstream report;
            pack = std::min(pack,
                            seconds([&] { ok &= vc::mpj::Pack(picture.bmp, mpj, report).Ok(); }));
            packRss = std::max(packRss, PeakRssMb());
            read = std::min(read, seconds([&] {
                                vc::CBitmapFile bitmap;
                                ok &= bitmap.Open(picture.bmp);
                                const int32_t band = int32_t((size_t(4) << 20) / (kWidth * 3));
                                std::vector<uint32_t> pixels(size_t(kWidth) * size_t(band));
                                for (int32_t top = 0; top < kHeight; top += band)
                                    ok &= bitmap.ReadRegion(
                                        {0, top, kWidth, std::min(kHeight, top + band)},
                                        pixels.data(), size_t(kWidth));
                            }));
        }
    }
    // The encoding alone, from the bitmap in memory (read after the packs, so that their
    // peak memory is their own).
    {
        std::ifstream in(picture.bmp, std::ios::binary);
        std::vector<uint8_t> bitmap(std::filesystem::file_size(picture.bmp));
        in.read(reinterpret_cast<char*>(bitmap.data()), std::streamsize(bitmap.size()));
        for (int round = 0; round < 3; ++round)
            encode =
                std::min(encode, seconds([&] { ok &= vc::CompressStream(bitmap).has_value(); }));
    }
    if (!ok)
        state.SkipWithError("a step failed");
    state.counters["pack_ms"] = pack * 1e3;
    state.counters["read_ms"] = read * 1e3;
    state.counters["encode_ms"] = encode * 1e3;
    state.counters["x_pack_read"] = pack / read;
    state.counters["x_pack_read_encode"] = pack / (read + encode);
    state.counters["goal_pack_read_encode"] = 1.5;
    state.counters["peak_rss_MB"] = packRss;
}
BENCHMARK(BM_PackBigBitmap)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
