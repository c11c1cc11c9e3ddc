// Shared by the survey tests and benchmark: a temporary folder, a board fed a scan
// through its packet dispatch, and .rsv bytes built by hand, independent of the writer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/temp_folder.h"

namespace vc::test {

using vc::TempFolder;

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void Le(std::vector<uint8_t>& v, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        v.push_back(uint8_t(value >> (8 * i)));
}

// A 33-byte .rsv start as any writer of the format makes it.
inline std::vector<uint8_t> FileStart(int32_t headerSize = 45, int32_t recordSize = 37) {
    std::vector<uint8_t> v;
    Le(v, 25, 4);
    v.insert(v.end(), {'*', 'V', 'S', 'R', 1, 0, 0, 0, 0});
    Le(v, 1'173'085'622, 8);
    Le(v, 25, 4);
    Le(v, uint32_t(headerSize), 4);
    Le(v, uint32_t(recordSize), 4);
    return v;
}

inline void AppendScanHeader(std::vector<uint8_t>& v, uint16_t x, uint16_t y, uint16_t perChannel,
                             uint8_t channels, uint8_t deleted) {
    v.insert(v.end(), 31, 0);
    v.insert(v.end(), {3, 5, 27, 9, 7, 2});
    Le(v, x, 2);
    Le(v, y, 2);
    Le(v, perChannel, 2);
    v.push_back(channels);
    v.push_back(deleted);
}

// A report record: channel code, report index, filler, one range power and total power.
inline void AppendRecord(std::vector<uint8_t>& v, uint32_t code, uint16_t index, int16_t total,
                         int16_t range = 0) {
    Le(v, code, 4);
    // The bytes the program does not interpret carry a pattern, so that a reader that
    // takes a field from the wrong place sees it.
    ReportRecord bytes{};
    for (size_t i = 0; i < Report::kRangePowerAt[0]; ++i)
        bytes[i] = uint8_t(0xA0 + i);
    Report report;
    report.index = index;
    report.rangePower[0] = range;
    report.totalPower = total;
    report.EncodeInto(bytes.data());
    v.insert(v.end(), bytes.begin(), bytes.end());
}

// Feeds one whole scan through the board's dispatch, as the board would send it. The
// power of report j on slot i is power(i, j).
template <class Power>
void FeedScan(CBoard& board, const std::vector<uint32_t>& codes, uint16_t perChannel, Power power) {
    board.reportsPerChannel.store(perChannel);
    board.scanChannelCount.store(uint8_t(codes.size()));
    for (size_t i = 0; i < codes.size(); ++i)
        board.scanChannels[i].store(codes[i]);
    auto send = [&](uint8_t type, std::vector<uint8_t> payload) {
        payload.push_back(PacketCheck(type, payload.data(), payload.size()));
        board.HandlePacket(type, payload.data(), uint32_t(payload.size()));
    };
    auto code = [](uint32_t c) {
        std::vector<uint8_t> p;
        Le(p, c, 4);
        return p;
    };
    send(PKT_SCAN_START, {});
    for (size_t i = 0; i < codes.size(); ++i) {
        send(PKT_CHANNEL, code(codes[i]));
        for (uint16_t j = 0; j < perChannel; ++j) {
            std::vector<uint8_t> rec;
            AppendRecord(rec, 0, j, power(int(i), int(j)), int16_t(power(int(i), int(j)) - 32));
            send(PKT_REPORT, std::vector<uint8_t>(rec.begin() + 4, rec.end()));
        }
    }
    send(PKT_CHANNEL, code(0));
}

} // namespace vc::test
