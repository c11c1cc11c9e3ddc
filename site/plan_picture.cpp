/*
 * Turns a projection file's plan into a reduced picture. The compressed stream after the header,
 * whose first word is its length, is expanded into an unnamed scratch file. A CBitmapFile then
 * reads that file a band of rows at a time. For each picture row, the channels of the plan pixels
 * are summed per picture column, and the rounded averages are stored as opaque pixels. Progress
 * runs from 0 to 0.5 while expanding and from 0.5 to 1 while reading.
 */
#include "site/plan_picture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

#include "platform/bytes.h"
#include "platform/file_io.h"
#include "site/bitmap_file.h"
#include "site/bitmap_reader.h"
#include "site/compress_writer.h"
#include "site/compression.h"

namespace vc {

namespace {

// A band holds 4 bytes per plan pixel, so a plan 20000 pixels wide is read 8 MiB / 80000 = 104
// rows at a time.
constexpr size_t kBandBytes = size_t(8) << 20; // rows read at a time, at most about this

} // namespace

std::string ReadPlanPicture(const std::string& path, int32_t maxSide, PlanPicture& out,
                            const std::function<void(double)>& progress) {
    InputFile file;
    if (!file.Open(path))
        return DescribeFileProblem(path, file.Error());
    constexpr uint64_t kHeader = kProjectionHeaderSize;
    // The extra 4 bytes are the stream's length word, so the read below stays inside the file.
    if (file.Size() < kHeader + 4)
        return "'" + path + "' is not a projection file: it is shorter than its header";
    uint8_t word[4];
    if (!ReadAt(file.fd(), word, 4, kHeader))
        return DescribeFileProblem(path, errno);
    const uint64_t length = GetLeU32(word);
    // The length is checked against the bytes after the header, not the whole file, so a damaged
    // length is refused before any expansion starts.
    if (length > file.Size() - kHeader)
        return "'" + path + "' is damaged: its plan stream needs " + std::to_string(length) +
               " bytes, but only " + std::to_string(file.Size() - kHeader) + " follow the header";

    // Expanded into a file nobody can name, so nothing is left behind whatever happens.
    const int scratch = OpenScratchFile(path);
    if (scratch < 0)
        return "Cannot expand the plan of '" + path +
               "': no room for a scratch file in its folder or the temporary folder (" +
               FileErrorText(errno) + ")";
    CBitmapFile bitmap;
    {
        CCompression expander("", "");
        if (progress)
            expander.SetProgress([&](uint64_t done) {
                // The max with 1 keeps an empty stream from dividing by zero.
                progress(0.5 * double(done) / double(std::max<uint64_t>(length, 1)));
            });
        int writeError = 0;
        expander.Expand(file.fd(), kHeader, length, [&](const uint8_t* p, size_t n) {
            if (WriteAll(scratch, p, n))
                return true;
            writeError = errno;
            return false;
        });
        // An expansion error takes precedence over a failed scratch write when both occur.
        if (expander.Error() != 0 || writeError != 0) {
            ::close(scratch);
            return expander.Error() != 0
                       ? DescribeFileProblem(path, expander.Error())
                       : "Cannot expand the plan of '" + path +
                             "' into a scratch file: " + FileErrorText(writeError);
        }
        if (!bitmap.Adopt(scratch, path))
            return "'" + path + "' does not hold a plan picture";
    }

    const int32_t w = bitmap.Width(), h = bitmap.Height();
    // For 20000 x 14000 and maxSide 4000, zoom is 0.2, giving a 4000 x 2800 picture. When maxSide
    // reaches the longer side, the plan keeps its own size.
    const double zoom = std::min(1.0, double(maxSide) / double(std::max(w, h)));
    out = PlanPicture{};
    out.planWidth = w;
    out.planHeight = h;
    out.zoom = zoom;
    out.width = zoom >= 1.0 ? w : std::max(1, int32_t(std::lround(w * zoom)));
    out.height = zoom >= 1.0 ? h : std::max(1, int32_t(std::lround(h * zoom)));
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);

    // Picture row r covers plan rows [r * h / height, (r + 1) * h / height), and likewise
    // for the columns: every plan pixel falls in exactly one picture pixel.
    auto edge = [](int64_t i, int64_t plan, int64_t picture) {
        return int32_t(i * plan / picture);
    };
    std::vector<int32_t> columnOf(static_cast<size_t>(w));
    // For w = 5 and width 2 the edges are 0, 2, 5, so plan columns 0-1 map to picture column 0 and
    // columns 2-4 to column 1.
    for (int32_t c = 0; c < out.width; ++c)
        for (int32_t x = edge(c, w, out.width); x < edge(c + 1, w, out.width); ++x)
            columnOf[size_t(x)] = c;
    const int32_t bandRows =
        int32_t(std::clamp<uint64_t>(kBandBytes / (uint64_t(w) * 4), 1, uint64_t(h)));
    std::vector<uint32_t> band(size_t(w) * size_t(bandRows));
    std::vector<uint64_t> sums(size_t(out.width) * 3);
    std::vector<uint32_t> counts(size_t(out.width));
    int32_t y = 0;      // next plan row to read
    int32_t inBand = 0; // rows of band held, from plan row bandTop
    int32_t bandTop = 0;
    for (int32_t r = 0; r < out.height; ++r) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int32_t py = edge(r, h, out.height); py < edge(r + 1, h, out.height); ++py) {
            // Plan rows are consumed strictly in order, so each new band begins at y, the first
            // row not yet read, and no row is read twice.
            if (py >= bandTop + inBand) {
                bandTop = y;
                inBand = std::min(bandRows, h - y);
                if (!bitmap.ReadRegion({0, bandTop, w, bandTop + inBand}, band.data(), size_t(w)))
                    return "Cannot read the plan of '" + path +
                           "' back from its scratch file: " + FileErrorText(errno ? errno : EIO);
                y += inBand;
                if (progress)
                    progress(0.5 + 0.5 * double(y) / double(h));
            }
            const uint32_t* row = band.data() + size_t(py - bandTop) * size_t(w);
            for (int32_t x = 0; x < w; ++x) {
                // Each band pixel holds red in bits 16-23, green in bits 8-15 and blue in bits
                // 0-7.
                const uint32_t c = row[x];
                const size_t at = size_t(columnOf[size_t(x)]);
                sums[3 * at] += (c >> 16) & 0xFF;
                sums[3 * at + 1] += (c >> 8) & 0xFF;
                sums[3 * at + 2] += c & 0xFF;
                ++counts[at];
            }
        }
        uint32_t* line = out.pixels.data() + size_t(r) * size_t(out.width);
        for (int32_t c = 0; c < out.width; ++c) {
            // Adding half before dividing rounds the average: values 10 and 11 over 2 pixels give
            // (21 + 1) / 2 = 11. The max with 1 guards a column that received no plan pixels.
            const uint64_t n = std::max<uint32_t>(counts[size_t(c)], 1), half = n / 2;
            line[c] = 0xFF000000u | uint32_t((sums[3 * size_t(c)] + half) / n) << 16 |
                      uint32_t((sums[3 * size_t(c) + 1] + half) / n) << 8 |
                      uint32_t((sums[3 * size_t(c) + 2] + half) / n);
        }
    }
    return {};
}

} // namespace vc
