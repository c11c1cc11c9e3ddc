// What the paint benchmarks share: the one QApplication, and survey files of many
// one-report scans written in one go.
#pragma once

#include <QApplication>
#include <QString>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "board/report.h"
#include "platform/bytes.h"
#include "survey/rsv_format.h"

namespace vc::bench {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A survey with one one-report scan at each plan position, its power drawn at random
// over all marker levels; returns its path in dir.
inline std::string WriteSurvey(const QString& dir,
                               const std::vector<std::pair<int, int>>& positions) {
    std::vector<uint8_t> bytes(kRsvFirstScanOffset);
    EncodeRsvFileHeader(bytes.data(), 0);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> power(-1600, -300);
    for (const auto& [x, y] : positions) {
        RsvScanHeader h;
        h.month = 3, h.day = 5, h.year = 27;
        h.x = uint16_t(x);
        h.y = uint16_t(y);
        h.reportsPerChannel = 1;
        h.channelCount = 1;
        uint8_t block[kRsvScanHeaderSize + kRsvReportRecordSize] = {};
        h.Encode(block);
        PutLe32(block + kRsvScanHeaderSize, 48240);
        Report report;
        report.totalPower = int16_t(power(rng));
        report.EncodeInto(block + kRsvScanHeaderSize + kRsvRecordReportAt);
        bytes.insert(bytes.end(), std::begin(block), std::end(block));
    }
    std::string path =
        (dir + "/survey-" + QString::number(positions.size()) + ".rsv").toStdString();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

} // namespace vc::bench
