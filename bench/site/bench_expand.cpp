// Plan expansion speed in MB of output per second: our table expander, the bit by bit
// tree walk that states the rules, and the closest standard decoders (zlib's inflate
// and libdeflate of the same bitmap compressed with Huffman codes only), on a drawn
// plan (mostly white, few colours) and a scanned one (paper noise in every pixel).
// Each of our runs also times zlib and libdeflate on the same plan and prints how many
// times faster we are (x_zlib, x_libdeflate). DecompressFile is the whole load path,
// file to file, on an 8000 x 6000 plan. zlib and libdeflate are linked here only.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "site/bitmap_file.h"
#include "site/compress_writer.h"
#include "site/compression.h"
#include "site/plan_pack.h"
#include "site/projection.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Mostly white with dark walls, grey furniture outlines and small dark label blobs,
// as a scanned floor plan is.
std::vector<uint8_t> PlanBitmap(int32_t w, int32_t h) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3, 0xFF);
    auto dot = [&](int32_t x, int32_t y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < w && y < h) {
            uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = p[1] = p[2] = v;
        }
    };
    for (int32_t y = 0; y < h; y += 300)
        for (int32_t t = 0; t < 6; ++t)
            for (int32_t x = 0; x < w; ++x)
                if (x % 400 > 40) // door gaps
                    dot(x, y + t, 0x20);
    for (int32_t x = 0; x < w; x += 400)
        for (int32_t t = 0; t < 6; ++t)
            for (int32_t y = 0; y < h; ++y)
                dot(x + t, y, 0x20);
    std::mt19937 rng(1);
    for (int32_t y = 60; y + 80 < h; y += 150)
        for (int32_t x = 60; x + 120 < w; x += 200) {
            for (int32_t i = 0; i < 100; ++i) {
                dot(x + i, y, 0x80);
                dot(x + i, y + 50, 0x80);
            }
            for (int32_t i = 0; i < 50; ++i) {
                dot(x, y + i, 0x80);
                dot(x + 100, y + i, 0x80);
            }
            for (int32_t i = 0; i < 60; ++i)
                dot(x + 20 + int32_t(rng() % 60), y + 60 + int32_t(rng() % 12),
                    uint8_t(rng() % 0x60));
        }
    return vc::EncodeBitmap24(w, h, rgb.data(), size_t(w) * 3);
}

// A scanned sheet: paper that is never quite white, scanner noise on every channel of
// every pixel, and the drawing in noisy dark grey.
std::vector<uint8_t> ScannedBitmap(int32_t w, int32_t h) {
    const std::vector<uint8_t> drawn = PlanBitmap(w, h);
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    const size_t stride = vc::Bitmap24Stride(w);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.f, 6.f);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = drawn[vc::kBitmapHeadersSize + size_t(h - 1 - y) * stride +
                                        size_t(x) * 3 + size_t(c)];
                const float base = v == 0xFF ? 236.f : float(v) * 0.8f + 30.f;
                rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] =
                    uint8_t(std::clamp(base + noise(rng), 0.f, 255.f));
            }
    return vc::EncodeBitmap24(w, h, rgb.data(), size_t(w) * 3);
}

struct Fixture {
    explicit Fixture(std::vector<uint8_t> b) : bitmap(std::move(b)) {}
    std::vector<uint8_t> bitmap;
    std::vector<uint8_t> stream = *vc::CompressStream(bitmap);
    std::vector<uint8_t> zlibStream = ZlibHuffmanOnly(bitmap);

    static std::vector<uint8_t> ZlibHuffmanOnly(const std::vector<uint8_t>& in) {
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 9, Z_HUFFMAN_ONLY);
        std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = uInt(in.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }
};

const Fixture& Drawn() {
    static const Fixture f(PlanBitmap(4000, 3000)); // 36 MB
    return f;
}
const Fixture& Scanned() {
    static const Fixture f(ScannedBitmap(4000, 3000));
    return f;
}
const Fixture& Plan(int which) {
    return which == 0 ? Drawn() : Scanned();
}
const char* PlanName(int which) {
    return which == 0 ? "drawn" : "scanned";
}

uint64_t OurExpand(vc::CCompression& c, const Fixture& f, bool reference) {
    return c.Expand(
        f.stream,
        [](const uint8_t* p, size_t n) {
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(n);
            return true;
        },
        reference);
}

bool ZlibInflate(const Fixture& f, std::vector<uint8_t>& out) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(f.zlibStream.data());
    z.avail_in = uInt(f.zlibStream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
    inflateEnd(&z);
    return ok;
}

bool LibdeflateInflate(libdeflate_decompressor* d, const Fixture& f, std::vector<uint8_t>& out) {
    return libdeflate_zlib_decompress(d, f.zlibStream.data(), f.zlibStream.size(), out.data(),
                                      out.size(), nullptr) == LIBDEFLATE_SUCCESS;
}

void Report(benchmark::State& state, uint64_t outBytes, size_t inBytes) {
    state.counters["MB/s"] = benchmark::Counter(double(outBytes) / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.counters["ratio"] = double(inBytes) / double(outBytes);
}

void Expand(benchmark::State& state, bool reference) {
    const Fixture& f = Plan(int(state.range(0)));
    state.SetLabel(PlanName(int(state.range(0))));
    vc::CCompression c("", "");
    uint64_t out = 0;
    for (auto _ : state)
        out = OurExpand(c, f, reference);
    if (out != f.bitmap.size())
        state.SkipWithError("expanded size differs");
    Report(state, out, f.stream.size());
    if (reference)
        return;
    // The standard decoders on the same plan, timed in turn with ours.
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, zlib{}, deflate{};
    std::vector<uint8_t> buffer(f.bitmap.size());
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    bool ok = true;
    for (int round = 0; round < 3; ++round) {
        auto t0 = Clock::now();
        OurExpand(c, f, false);
        auto t1 = Clock::now();
        ok &= ZlibInflate(f, buffer);
        auto t2 = Clock::now();
        ok &= LibdeflateInflate(d, f, buffer);
        auto t3 = Clock::now();
        ours += t1 - t0;
        zlib += t2 - t1;
        deflate += t3 - t2;
    }
    libdeflate_free_decompressor(d);
    if (!ok)
        state.SkipWithError("a standard decoder failed");
    state.counters["x_zlib"] = double(zlib.count()) / double(ours.count());
    state.counters["x_libdeflate"] = double(deflate.count()) / double(ours.count());
}

void BM_ExpandTable(benchmark::State& state) {
    Expand(state, false);
}
void BM_ExpandTreeWalk(benchmark::State& state) {
    Expand(state, true);
}

void BM_ZlibInflateHuffmanOnly(benchmark::State& state) {
    const Fixture& f = Plan(int(state.range(0)));
    state.SetLabel(PlanName(int(state.range(0))));
    std::vector<uint8_t> out(f.bitmap.size());
    for (auto _ : state) {
        if (!ZlibInflate(f, out))
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, out.size(), f.zlibStream.size());
}

void BM_LibdeflateHuffmanOnly(benchmark::State& state) {
    const Fixture& f = Plan(int(state.range(0)));
    state.SetLabel(PlanName(int(state.range(0))));
    std::vector<uint8_t> out(f.bitmap.size());
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        if (!LibdeflateInflate(d, f, out))
            state.SkipWithError("libdeflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    Report(state, out.size(), f.zlibStream.size());
}

// The 144 MB plan's stream file, removed at exit with its expansion.
struct BigPlanFiles {
    BigPlanFiles() {
        std::filesystem::create_directories(dir);
        const std::vector<uint8_t> big = PlanBitmap(8000, 6000);
        const std::vector<uint8_t> stream = *vc::CompressStream(big);
        std::ofstream(dir + "/plan.mpjc", std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    }
    ~BigPlanFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir = (std::filesystem::temp_directory_path() / "vc-bench-site").string();
};

void BM_DecompressFile(benchmark::State& state) {
    static const BigPlanFiles files;
    const std::string& dir = files.dir;
    vc::CCompression c(dir + "/plan.mpjc", dir + "/plan.mpjb");
    uint32_t out = 0;
    for (auto _ : state)
        out = c.Decompress();
    Report(state, out, std::filesystem::file_size(dir + "/plan.mpjc"));
}

// Writes bytes to a new file at path, as a plain program would: whatever was there is
// removed first, so no run pays for flushing the file it replaces.
bool PlainWrite(const std::string& path, const uint8_t* p, size_t n) {
    ::unlink(path.c_str());
    vc::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return fd.get() >= 0 && vc::WriteAll(fd.get(), p, n) && fd.Close();
}

// Opening a 4000 x 3000 projection (the stream read once, copied and expanded, both side
// files written) against, timed in turn in the same run:
//   plain_write   a plain write of the bitmap to a new file;
//   decode_write  expanding the stream held in memory straight into a new bitmap file and
//                 writing the stream file, one after the other on one thread;
//   expand        expanding in memory with the output dropped.
// Each is the fastest of several rounds. The ratios: x_open_decode_write (the open over
// decoding and writing its side files; goal 1.3 at most), x_decode_write_plain_write
// (goal 1.5 at most), x_open_plain_write (both together), x_expand_plain_write (what
// the decoding alone costs in plain writes: a floor no writer can go under).
void BM_OpenProjection(benchmark::State& state) {
    const int which = int(state.range(0));
    const Fixture& f = Plan(which);
    state.SetLabel(PlanName(which));
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("vc-bench-open-" + std::to_string(which)))
            .string();
    std::filesystem::create_directories(dir);
    const std::string mpj = dir + "/plan.mpj";
    {
        const auto header = vc::EncodeProjectionHeader({4000, 3000, 24, uint32_t(f.bitmap.size())});
        std::ofstream out(mpj, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
        out.write(reinterpret_cast<const char*>(f.stream.data()), std::streamsize(f.stream.size()));
    }
    vc::CSiteProjection projection;
    for (auto _ : state)
        if (projection.Open(mpj) != 0)
            state.SkipWithError("the projection did not open");

    using Clock = std::chrono::steady_clock;
    constexpr auto kNever = Clock::duration::max();
    Clock::duration open = kNever, plain = kNever, decodeWrite = kNever, expand = kNever;
    auto fastest = [](Clock::duration& best, auto&& run) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, Clock::now() - t0);
    };
    vc::CCompression c("", "");
    bool ok = true;
    for (int round = 0; round < 5; ++round) {
        fastest(open, [&] { ok &= projection.Open(mpj) == 0; });
        fastest(plain,
                [&] { ok &= PlainWrite(dir + "/plain.bmp", f.bitmap.data(), f.bitmap.size()); });
        fastest(decodeWrite, [&] {
            const std::string bmp = dir + "/decoded.bmp";
            ::unlink(bmp.c_str());
            vc::UniqueFd fd(::open(bmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            c.Expand(f.stream,
                     [&](const uint8_t* p, size_t n) { return vc::WriteAll(fd.get(), p, n); });
            ok &= fd.Close();
            ok &= PlainWrite(dir + "/decoded.stream", f.stream.data(), f.stream.size());
        });
        fastest(expand, [&] { OurExpand(c, f, false); });
    }
    if (!ok)
        state.SkipWithError("a write failed");
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    state.counters["open_ms"] = ms(open);
    state.counters["plain_write_ms"] = ms(plain);
    state.counters["decode_write_ms"] = ms(decodeWrite);
    state.counters["expand_ms"] = ms(expand);
    state.counters["x_open_decode_write"] = ms(open) / ms(decodeWrite);
    state.counters["x_decode_write_plain_write"] = ms(decodeWrite) / ms(plain);
    state.counters["x_open_plain_write"] = ms(open) / ms(plain);
    state.counters["x_expand_plain_write"] = ms(expand) / ms(plain);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_OpenProjection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 20000 x 14000 drawn plan (an 840 MB bitmap): the drawn 4000 x 3000 plan tiled, in
// the temporary folder, removed at exit.
struct BigPlan {
    static constexpr int32_t kWidth = 20000, kHeight = 14000;
    BigPlan() {
        std::filesystem::create_directories(dir);
        const Fixture& tile = Drawn();
        const size_t tileStride = vc::Bitmap24Stride(4000);
        const size_t stride = vc::Bitmap24Stride(kWidth);
        const auto head = *vc::EncodeBitmap24Headers(kWidth, kHeight);
        std::vector<uint8_t> bitmap(*vc::Bitmap24FileSize(kWidth, kHeight));
        std::copy(head.begin(), head.end(), bitmap.begin());
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* from =
                tile.bitmap.data() + vc::kBitmapHeadersSize + size_t(y % 3000) * tileStride;
            uint8_t* row = bitmap.data() + vc::kBitmapHeadersSize + size_t(y) * stride;
            for (int32_t x = 0; x < kWidth; x += 4000)
                std::memcpy(row + size_t(x) * 3, from, 4000 * 3);
        }
        const std::vector<uint8_t> stream = *vc::CompressStream(bitmap);
        const auto header = vc::EncodeProjectionHeader(
            {uint32_t(kWidth), uint32_t(kHeight), 24, uint32_t(bitmap.size())});
        std::ofstream out(mpj, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
        out.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        streamBytes = stream.size();
        bitmapBytes = bitmap.size();
    }
    ~BigPlan() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir = (std::filesystem::temp_directory_path() / "vc-bench-big-plan").string();
    std::string mpj = dir + "/plan.mpj";
    size_t streamBytes = 0;
    size_t bitmapBytes = 0;
};

// The collector opening a 20000 x 14000 plan (its 840 MB bitmap and the stream written
// beside it) against, in the same run: `cp` of that bitmap; `vellacorn-mpj unpack` of
// the same plan (the tool's own code, in this process); the expansion alone in memory.
// Each is the fastest of three rounds. Goals: x_open_unpack at most 1.3
// (goal_open_unpack), x_open_expand_cp (the open over expansion plus cp) at most 2
// (goal_open_expand_cp).
void BM_OpenBigPlan(benchmark::State& state) {
    static const BigPlan plan;
    vc::CSiteProjection projection;
    for (auto _ : state)
        if (projection.Open(plan.mpj) != 0)
            state.SkipWithError("the projection did not open");

    using Clock = std::chrono::steady_clock;
    auto seconds = [](auto&& run) {
        const auto t0 = Clock::now();
        run();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    std::vector<uint8_t> stream(plan.streamBytes);
    {
        std::ifstream in(plan.mpj, std::ios::binary);
        in.seekg(vc::kProjectionHeaderSize);
        in.read(reinterpret_cast<char*>(stream.data()), std::streamsize(stream.size()));
    }
    const std::string copy = plan.dir + "/copy.bmp", unpacked = plan.dir + "/unpacked.bmp";
    const std::string cp = "cp '" + projection.BitmapPath() + "' '" + copy + "'";
    vc::CCompression c("", "");
    double open = 1e300, cpTime = 1e300, unpack = 1e300, expand = 1e300;
    bool ok = true;
    for (int round = 0; round < 3; ++round) {
        open = std::min(open, seconds([&] { ok &= projection.Open(plan.mpj) == 0; }));
        ::unlink(copy.c_str());
        cpTime = std::min(cpTime, seconds([&] { ok &= std::system(cp.c_str()) == 0; }));
        ::unlink(copy.c_str());
        std::ostringstream report;
        unpack = std::min(unpack,
                          seconds([&] { ok &= vc::mpj::Unpack(plan.mpj, unpacked, report).Ok(); }));
        ::unlink(unpacked.c_str());
        expand = std::min(expand, seconds([&] {
                              ok &= c.Expand(stream, [](const uint8_t* p, size_t n) {
                                  benchmark::DoNotOptimize(p);
                                  benchmark::DoNotOptimize(n);
                                  return true;
                              }) == plan.bitmapBytes;
                          }));
    }
    if (!ok)
        state.SkipWithError("a step failed");
    state.counters["open_ms"] = open * 1e3;
    state.counters["cp_ms"] = cpTime * 1e3;
    state.counters["unpack_ms"] = unpack * 1e3;
    state.counters["expand_ms"] = expand * 1e3;
    state.counters["x_open_unpack"] = open / unpack;
    state.counters["goal_open_unpack"] = 1.3;
    state.counters["x_open_expand_cp"] = open / (expand + cpTime);
    state.counters["goal_open_expand_cp"] = 2.0;
}
BENCHMARK(BM_OpenBigPlan)->Iterations(1)->Unit(benchmark::kMillisecond);

// The size of the pieces the open hands to its writer thread: the open's own pipeline
// (the stream read from the file, expanded, and written by a BackgroundWriter to a new
// file) on the 20000 x 14000 plan, for each piece size in turn, round after round, so
// that every size meets the same load; the fastest of three rounds per size. ms_<KiB>
// is each size's time; x_chosen_best is the writer's own size (BackgroundWriter::kPiece)
// over the best size of this run.
void BM_OpenPieceSize(benchmark::State& state) {
    static const BigPlan plan;
    const std::vector<size_t> kibs = {32, 64, 128, 256, 1024, 4096};
    std::vector<double> best(kibs.size(), 1e300);
    const std::string target = plan.dir + "/pieces.bmp";
    vc::InputFile in;
    bool ok = in.Open(plan.mpj);
    vc::CCompression c("", "");
    for (auto _ : state)
        for (int round = 0; round < 3 && ok; ++round)
            for (size_t i = 0; i < kibs.size() && ok; ++i) {
                ::unlink(target.c_str());
                const auto t0 = std::chrono::steady_clock::now();
                vc::UniqueFd fd(
                    ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
                ok = fd.get() >= 0;
                {
                    vc::BackgroundWriter writer(
                        [&](const uint8_t* p, size_t n) { return vc::WriteAll(fd.get(), p, n); },
                        kibs[i] << 10);
                    ok = c.Expand(in.fd(), vc::kProjectionHeaderSize, plan.streamBytes,
                                  [&](const uint8_t* p, size_t n) { return writer.Put(p, n); }) ==
                             plan.bitmapBytes &&
                         ok;
                    ok = writer.Finish() && ok;
                }
                ok = fd.Close() && ok;
                best[i] = std::min(
                    best[i],
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            }
    ::unlink(target.c_str());
    if (!ok)
        state.SkipWithError("a step failed");
    double chosen = 0, fastest = 1e300;
    for (size_t i = 0; i < kibs.size(); ++i) {
        state.counters["ms_" + std::to_string(kibs[i])] = best[i] * 1e3;
        fastest = std::min(fastest, best[i]);
        if (kibs[i] << 10 == vc::BackgroundWriter::kPiece)
            chosen = best[i];
    }
    state.counters["chosen_KiB"] = double(vc::BackgroundWriter::kPiece >> 10);
    state.counters["x_chosen_best"] = chosen / fastest;
}
BENCHMARK(BM_OpenPieceSize)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ExpandTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandTreeWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateHuffmanOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateHuffmanOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
