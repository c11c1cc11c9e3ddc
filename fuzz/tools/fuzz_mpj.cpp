// vellacorn-mpj without its image reader. The first input byte chooses:
//  even: the rest is a projection file, looked at (info) and expanded (unpack). Both
//        must agree on whether it holds a picture; an expansion that succeeds leaves a
//        bitmap, one that fails leaves nothing at all, not even a temporary file.
//  odd:  bytes 1 and 2 give a plan of up to 48 x 48 pixels, the rest its pixels; packing
//        must succeed and unpacking give back exactly the bitmap of those pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_temp.h"
#include "site/bitmap_file.h"
#include "site/plan_pack.h"

namespace {

std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// Only the files the run made itself: no temporary file survives a command.
size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().filename().string()[0] == '.' ? 1000 : 1;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const vc::fuzz::WorkDir dir("vc-fuzz-mpj");
    std::filesystem::remove_all(dir.Path() + "/");
    std::filesystem::create_directory(dir.Path());
    std::ostringstream report;
    const std::string bmp = dir.File("out.bmp");

    if (size == 0 || data[0] % 2 == 0) {
        const std::string mpj = dir.File("in.mpj");
        Write(mpj, size ? data + 1 : data, size ? size - 1 : 0);
        const vc::mpj::Outcome info = vc::mpj::Info(mpj, report);
        const vc::mpj::Outcome unpack = vc::mpj::Unpack(mpj, bmp, report);
        if (info.status != unpack.status)
            std::abort();
        if (unpack.Ok() != std::filesystem::exists(bmp) ||
            FilesIn(dir.Path()) != (unpack.Ok() ? 2u : 1u))
            std::abort();
        if (unpack.Ok() && !vc::ParseBitmapHeaders(Read(bmp)))
            std::abort();
        return 0;
    }

    if (size < 3)
        return 0;
    const int32_t width = 1 + data[1] % 48, height = 1 + data[2] % 48;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = size > 3 ? data[3 + i % (size - 3)] : 0;
    const std::string mpj = dir.File("plan.mpj");
    if (!vc::mpj::PackBitmap(width, height, rgb.data(), size_t(width) * 3, mpj, report).Ok())
        std::abort();
    if (!vc::mpj::Unpack(mpj, bmp, report).Ok())
        std::abort();
    if (Read(bmp) != vc::EncodeBitmap24(width, height, rgb.data(), size_t(width) * 3))
        std::abort();
    return 0;
}
