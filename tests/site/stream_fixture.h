// Streams and files for the site tests, assembled by hand from the stream layout
// rather than through the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "platform/temp_folder.h"
#include "site/compress_writer.h"

namespace vc::test {

// Head of a stream (length word patched in by Finish) followed by the code bytes.
inline std::vector<uint8_t> HandStream(const StreamWeights& w, std::vector<uint8_t> code) {
    std::vector<uint8_t> s(1032);
    PutLe32(s.data() + 4, 0xDEADBEEF); // ignored by the expander
    for (size_t k = 0; k < 256; ++k)
        PutLe32(s.data() + 8 + 4 * k, w[k]);
    s.insert(s.end(), code.begin(), code.end());
    PutLe32(s.data(), uint32_t(s.size()));
    return s;
}

// 'A' (65) weighs 2^30 and 'B' (66) 2^29, the rest 0. The 254 empty leaves join into
// one subtree of weight 0, which joins 'B' (B is the lower slot: left), and that joins
// 'A' (A is the lower slot: left). So A = 0, B = 1 0, every other code starts 1 1.
inline StreamWeights HeavyAB() {
    StreamWeights w{};
    w[65] = 1u << 30;
    w[66] = 1u << 29;
    return w;
}

// Weight tables that shape the tree in very different ways.
inline std::vector<std::pair<std::string, StreamWeights>> WeightTables() {
    std::vector<std::pair<std::string, StreamWeights>> t;
    StreamWeights w{};
    t.push_back({"all zero", w});
    w.fill(7);
    t.push_back({"all equal", w});
    // Sums wrap below every leaf, so each join takes the last one: a chain 255 deep.
    w.fill(0xFFFFFFFFu);
    t.push_back({"all maximal", w});
    w = {};
    for (size_t i = 0; i < 32; ++i)
        w[i * 8] = 1u << i;
    t.push_back({"powers of two", w});
    w = HeavyAB();
    t.push_back({"heavy A and B", w});
    std::mt19937 rng(42);
    for (auto& x : w)
        x = rng() % 1000;
    t.push_back({"random", w});
    for (auto& x : w)
        x = rng();
    t.push_back({"random 32-bit", w});
    return t;
}

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// A projection file of the given stream length whose stream starts with the given
// bytes: a zero weight table (every byte expands to its bits reversed) and then code
// bytes. What follows is left as a hole, so a file of gigabytes costs no disk.
inline void WriteSparseProjection(const std::string& path, uint32_t streamLength,
                                  const std::vector<uint8_t>& expandsTo) {
    std::vector<uint8_t> start(146 + 1032, 0);
    PutLe32(start.data() + 146, streamLength);
    for (uint8_t b : expandsTo) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            r = uint8_t(r | (((b >> i) & 1) << (7 - i)));
        start.push_back(r);
    }
    WriteFile(path, start);
    if (146 + uint64_t(streamLength) > start.size())
        std::filesystem::resize_file(path, 146 + uint64_t(streamLength));
}

} // namespace vc::test
