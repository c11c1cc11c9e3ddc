// The board's report record: the 33-byte payload of a report packet, stored in the
// board's table as received and logged, behind a 4-byte channel code, in the survey
// data file. Everything that reads or builds a report goes through Report, so the
// layout below is written down once:
//
//   bytes 0-1    index        report number within the channel
//   bytes 2-12                not interpreted; kept and logged as received
//   bytes 13-30  rangePower   five int16 values at 13, 17, 21, 25, 29 (0 = no value),
//                             each followed by two bytes that are not interpreted
//   bytes 31-32  totalPower   int16
//
// Powers are in sixteenths of a dBm; all values little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

namespace vc {

constexpr size_t kReportSize = 33;
// "No power" (-125 dBm): the start value of every maximum, the range power of a report
// without a range value and the total power of a placeholder for a report that never
// came.
constexpr int16_t kPowerFloor = -2000;

using ReportRecord = std::array<uint8_t, kReportSize>;

// A power in sixteenths of a dBm as the user reads it: whole dBm, truncated toward zero
// (-481 is -30 dBm), as every screen, dialog and tool shows powers.
constexpr int WholeDbm(int sixteenths) {
    return sixteenths / 16;
}
// The exact value in dBm, for figures computed from powers (medians, averages).
constexpr double ExactDbm(double sixteenths) {
    return sixteenths / 16.0;
}

struct Report {
    static constexpr int kRangePowers = 5;
    static constexpr size_t kIndexAt = 0;
    static constexpr std::array<size_t, kRangePowers> kRangePowerAt = {13, 17, 21, 25, 29};
    static constexpr size_t kTotalPowerAt = 31;

    uint16_t index = 0;
    std::array<int16_t, kRangePowers> rangePower{};
    int16_t totalPower = 0;

    // Reads the named fields of 33 bytes.
    static Report Decode(const uint8_t* bytes) {
        Report r;
        r.index = GetLeU16(bytes + kIndexAt);
        for (int k = 0; k < kRangePowers; ++k)
            r.rangePower[size_t(k)] = GetLeI16(bytes + kRangePowerAt[size_t(k)]);
        r.totalPower = GetLeI16(bytes + kTotalPowerAt);
        return r;
    }
    static Report Decode(const ReportRecord& record) { return Decode(record.data()); }

    // A report as a packet delivers it: a short payload reads zeros where bytes are
    // missing, as the framer's buffer does; bytes past 33 are not part of it.
    static ReportRecord FromPayload(const uint8_t* payload, uint32_t length) {
        ReportRecord record{};
        if (length > 0)
            std::memcpy(record.data(), payload, length < kReportSize ? length : kReportSize);
        return record;
    }

    // Writes the named fields into 33 bytes and leaves the others as they are.
    void EncodeInto(uint8_t* bytes) const {
        PutLe16(bytes + kIndexAt, index);
        for (int k = 0; k < kRangePowers; ++k)
            PutLe16(bytes + kRangePowerAt[size_t(k)], uint16_t(rangePower[size_t(k)]));
        PutLe16(bytes + kTotalPowerAt, uint16_t(totalPower));
    }
    // The fields, zeros elsewhere.
    ReportRecord Encode() const {
        ReportRecord record{};
        EncodeInto(record.data());
        return record;
    }

    // The report's range power: the highest non-zero of the five, kPowerFloor when all
    // are zero.
    int16_t StrongestRangePower() const {
        int16_t best = kPowerFloor;
        for (int16_t v : rangePower)
            if (v != 0 && v > best)
                best = v;
        return best;
    }
};

} // namespace vc
