/*
 * Simulates the survey board behind a pseudo-terminal. A radio model of the sample site turns the
 * surveyor's position into signal reports, BoardEngine answers the collector's framed commands
 * with framed packets, and BoardSimulator runs a thread that moves bytes between the terminal and
 * the engine. Signal strength combines path loss, losses of the walls on the straight line from
 * each access point, a shadowing field fixed by the seed, and per-report fading from the engine's
 * generator. Fault options add noise bytes, bad check bytes or a lost end-of-scan marker. Stop,
 * also run by the destructor, joins the thread and closes the terminal.
 */
#include "sim/sim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <poll.h>
#include <unistd.h>

#include "board/board.h"
#include "platform/bytes.h"
#include "platform/command_line.h"

namespace vc::sim {

namespace {

// Where the simulated board puts its own fields in the report bytes the collector does
// not interpret.
constexpr size_t kSimCodeAt = 2;
constexpr size_t kSimStationsAt = 6;

// Loss in dB for each crossing of one wall of this kind, summed by WallLossDb.
double LossOf(sample::WallKind kind) {
    switch (kind) {
    case sample::WallKind::Partition:
        return 5.0;
    case sample::WallKind::Outer:
        return 15.0;
    case sample::WallKind::Core:
        return 25.0;
    }
    // Reached only by a value outside the enum's named kinds.
    return 0.0;
}

// True when the open segment p1-p2 crosses the closed segment q1-q2. A path that only
// touches a wall's end is taken as crossing it, so it cannot slip between two walls
// that meet at a corner.
bool Crosses(double px1, double py1, double px2, double py2, const Wall& w) {
    // Standard parametric intersection: t runs 0 to 1 along the path, u 0 to 1 along the wall.
    // Because t is strict, a path that starts or ends exactly on a wall does not count that wall.
    const double rx = px2 - px1, ry = py2 - py1;
    const double sx = w.x2 - w.x1, sy = w.y2 - w.y1;
    const double den = rx * sy - ry * sx;
    if (den == 0.0)
        return false; // parallel: a path along a wall does not pass through it
    const double qx = w.x1 - px1, qy = w.y1 - py1;
    const double t = (qx * sy - qy * sx) / den; // along the path
    const double u = (qx * ry - qy * rx) / den; // along the wall
    return t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0;
}

uint64_t Mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A standard normal value fixed for (seed, access point, grid corner).
double CornerNormal(uint32_t seed, size_t ap, int64_t ix, int64_t iy) {
    // Hashes seed, access point and corner in turn, so each access point has its own field and
    // each corner its own value.
    uint64_t h = Mix(Mix(Mix(seed) ^ uint64_t(ap)) ^ uint64_t(ix));
    h = Mix(h ^ uint64_t(iy));
    // Only the top 53 bits are used, which a double holds exactly; the +1 keeps u1 above zero so
    // the log below stays finite.
    const double u1 = (double(h >> 11) + 1.0) / 9007199254740993.0; // (0, 1]
    const double u2 = double(Mix(h) >> 11) / 9007199254740992.0;
    // Box–Muller: two uniforms give one standard normal value.
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// Shadowing in dB, a smooth field over the floor: normal values on a grid, blended
// between the corners and scaled back to unit spread.
double Shadowing(const RadioModel& m, uint32_t seed, size_t ap, double x, double y) {
    if (m.shadowSigmaDb <= 0.0)
        return 0.0;
    // Grid spacing in pixels.
    const double cell = m.shadowCellMetres * m.pixelsPerMetre;
    const double gx = x / cell, gy = y / cell;
    const double fx0 = std::floor(gx), fy0 = std::floor(gy);
    auto smooth = [](double f) { return f * f * (3.0 - 2.0 * f); };
    // Smoothstep weights make the field's slope zero at grid lines, so it has no visible creases.
    const double fx = smooth(gx - fx0), fy = smooth(gy - fy0);
    const int64_t ix = int64_t(fx0), iy = int64_t(fy0);
    const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const double v =
        w[0] * CornerNormal(seed, ap, ix, iy) + w[1] * CornerNormal(seed, ap, ix + 1, iy) +
        w[2] * CornerNormal(seed, ap, ix, iy + 1) + w[3] * CornerNormal(seed, ap, ix + 1, iy + 1);
    // A blend of independent unit normals has variance equal to the sum of the squared weights;
    // dividing by its root restores unit spread. At a cell centre all weights are 0.25, so norm is
    // 0.5 and v is doubled.
    const double norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2] + w[3] * w[3]);
    return m.shadowSigmaDb * v / norm;
}

} // namespace

// Access points and door-cut walls come from the sample site; every other field keeps the value
// `RadioModel m;` gives it.
RadioModel DefaultRadioModel() {
    RadioModel m;
    for (const auto& ap : sample::AccessPoints())
        m.aps.push_back({double(ap.x), double(ap.y), ap.channel, ap.txPowerDbm});
    for (const auto& w : sample::WallsWithOpenings())
        m.walls.push_back({double(w.line.x1), double(w.line.y1), double(w.line.x2),
                           double(w.line.y2), LossOf(w.kind)});
    return m;
}

// Changes every access point on the channel, not just the first, and returns false when none uses
// it.
bool SetAccessPointPower(RadioModel& m, int channel, double txPowerDbm) {
    bool found = false;
    for (AccessPoint& ap : m.aps)
        if (ap.channel == channel) {
            ap.txPowerDbm = txPowerDbm;
            found = true;
        }
    return found;
}

// Example: "6=-5" gives channel 6 and -5 dBm. Text without '=', or either side failing to parse or
// out of range, gives false with problem set, and channel and txPowerDbm stay untouched.
bool ParseAccessPointPower(std::string_view text, int& channel, double& txPowerDbm,
                           std::string& problem) {
    const size_t eq = text.find('=');
    const auto ch =
        eq == std::string_view::npos ? std::nullopt : ParseWholeNumber(text.substr(0, eq), 1, 255);
    // Far below what any access point radiates, and far above what the law allows.
    const auto dbm = eq == std::string_view::npos
                         ? std::nullopt
                         : ParseDecimalNumber(text.substr(eq + 1), -60, 40);
    if (!ch || !dbm) {
        problem = "'" + std::string(text) +
                  "': say CHANNEL=DBM, the channel of an access point and its power in dBm "
                  "(-60 to 40), for example 6=-5";
        return false;
    }
    channel = int(*ch);
    txPowerDbm = *dbm;
    return true;
}

double WallLossDb(const RadioModel& m, double x1, double y1, double x2, double y2) {
    double loss = 0.0;
    for (const Wall& w : m.walls)
        if (Crosses(x1, y1, x2, y2, w))
            loss += w.lossDb;
    return loss;
}

// Results at -250 dBm mark a station that cannot be heard at all; RunScan skips anything under
// -200.
double MeanDbm(const RadioModel& m, size_t apIndex, int channel, double x, double y,
               uint32_t seed) {
    const AccessPoint& ap = m.aps[apIndex];
    // 2.4 GHz channels overlap: a neighbour four channels away is still heard, weaker.
    const int apart = std::abs(ap.channel - channel);
    const bool band24 = ap.channel <= 14 && channel <= 14;
    // Example: an access point on channel 1 seen from a scan of channel 3 is 2 apart and loses
    // 3·2·2 = 12 dB; from channel 6 it is 5 apart and unheard. Channels above 14 are heard only on
    // their own channel.
    if (apart != 0 && (!band24 || apart > 4))
        return -250.0;
    const double adjacent = band24 ? 3.0 * apart * apart : 0.0;
    const double dx = (ap.x - x) / m.pixelsPerMetre, dy = (ap.y - y) / m.pixelsPerMetre;
    // The straight-line distance includes the access point's height above the floor, and is
    // floored at 1 m so the log term is never negative.
    const double metres =
        std::max(1.0, std::sqrt(dx * dx + dy * dy + m.apHeightMetres * m.apHeightMetres));
    double loss = m.lossAt1mDb + 10.0 * m.pathLossExponent * std::log10(metres);
    double walls = WallLossDb(m, ap.x, ap.y, x, y);
    if (ap.channel > 14) {
        loss += m.extraLossDb5GHz;
        walls *= m.wallFactor5GHz;
    }
    return ap.txPowerDbm - loss - walls - adjacent + Shadowing(m, seed, apIndex, x, y);
}

BoardEngine::BoardEngine(const SimOptions& options)
    : options_(options), rng_(options.seed), x_(options.start.x), y_(options.start.y) {}

void BoardEngine::SetPosition(double x, double y) {
    std::lock_guard g(lock_);
    x_ = x;
    y_ = y;
}

void BoardEngine::SetFaults(const Faults& faults) {
    std::lock_guard g(lock_);
    options_.faults = faults;
}

std::vector<ReceivedCommand> BoardEngine::Commands() const {
    std::lock_guard g(lock_);
    return commands_;
}

void BoardEngine::AppendPacket(std::vector<uint8_t>& out, uint8_t type,
                               const std::vector<uint8_t>& body, uint8_t checkFlip) {
    // Grows out to the largest frame the body could need, builds the frame in place, then shrinks
    // out to the bytes actually written.
    const size_t at = out.size();
    out.resize(at + MaxFrameSize(body.size()));
    // A checkFlip of 0x01 flips the check's low bit, giving a frame the collector should reject.
    const uint8_t check = PacketCheck(type, body.data(), body.size()) ^ checkFlip;
    out.resize(at +
               BuildFrame(type, body.data(), body.size(), check, out.data() + at, out.size() - at));
}

void BoardEngine::Emit(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& body) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Random numbers are drawn only for rates above zero, so turning a fault on shifts the fading
    // that follows for the same seed.
    if (options_.faults.noiseRate > 0 && u(rng_) < options_.faults.noiseRate) {
        std::uniform_int_distribution<int> len(1, 8), byte(0, 255);
        for (int i = len(rng_); i > 0; --i) {
            int b = byte(rng_);
            // Noise is 1 to 8 random bytes placed before the packet, with 0x11 replaced by 0x10.
            out.push_back(uint8_t(b == 0x11 ? 0x10 : b));
        }
    }
    bool bad = options_.faults.badCheckRate > 0 && u(rng_) < options_.faults.badCheckRate;
    AppendPacket(out, type, body, bad ? 0x01 : 0x00);
}

void BoardEngine::Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    parser_.Feed({data, size}, [&](uint8_t type, const uint8_t* payload, uint32_t length) {
        HandleCommand(type, payload, length, out);
    });
}

void BoardEngine::HandleCommand(uint8_t type, const uint8_t* payload, size_t length,
                                std::vector<uint8_t>& out) {
    // The collector's frames end with a 0x00 check byte; the data comes before it.
    size_t dataLen = length > 0 ? length - 1 : 0;
    {
        std::lock_guard g(lock_);
        // Every command is recorded, including unknown ones and scan requests too short to run.
        commands_.push_back({type, std::vector<uint8_t>(payload, payload + dataLen)});
    }
    switch (type) {
    case CMD_FIRMWARE: {
        std::vector<uint8_t> text(options_.firmware.begin(), options_.firmware.end());
        text.push_back(0);
        Emit(out, PKT_FIRMWARE, text);
        break;
    }
    case CMD_SERIAL: {
        std::vector<uint8_t> text(options_.serial.begin(), options_.serial.end());
        text.push_back(0);
        Emit(out, PKT_SERIAL, text);
        break;
    }
    case CMD_BOARD_TABLE: {
        // Two 8-byte entries of the board's own table; the collector does not look in.
        std::vector<uint8_t> table = {2, 1, 0, 0x20, 0, 0, 0, 0, 0, 2, 0, 0x40, 0, 0, 0, 0, 0};
        Emit(out, PKT_BOARD_TABLE, table);
        break;
    }
    case CMD_SCAN_LIST: {
        // The scan list is a little-endian 16-bit report count per channel, a channel count byte,
        // then that many 32-bit little-endian codes.
        if (dataLen < 3)
            break;
        // A board has room for 32 channels of 1000 reports; a bigger request is cut to
        // that, so a corrupt command cannot make the simulator produce gigabytes.
        uint16_t perChannel = std::min<uint16_t>(GetLeU16(payload), kReportsPerSlot);
        // The count is also limited by the bytes present: with 11 data bytes and a count byte of
        // 5, only (11-3)/4 = 2 codes are read.
        size_t count = std::min<size_t>({payload[2], (dataLen - 3) / 4, size_t(kSlotCount)});
        std::vector<uint32_t> codes;
        for (size_t i = 0; i < count; ++i)
            codes.push_back(GetLeU32(payload + 3 + 4 * i));
        RunScan(perChannel, codes, out);
        break;
    }
    default:
        break; // command 3 and anything unknown: no answer
    }
}

double BoardEngine::Fade() {
    const RadioModel& m = options_.radio;
    // With no fade spread the generator is not drawn from.
    if (m.fadeSigmaDb <= 0.0)
        return 0.0;
    std::normal_distribution<double> fade(0.0, m.fadeSigmaDb);
    return std::clamp(fade(rng_), -m.fadeLimitDb, m.fadeLimitDb);
}

void BoardEngine::RunScan(uint16_t perChannel, const std::vector<uint32_t>& codes,
                          std::vector<uint8_t>& out) {
    double x, y;
    Faults faults;
    {
        std::lock_guard g(lock_);
        // Each scan takes the next point of the walk; once the walk is used up the position stays
        // at its last point, or wherever SetPosition put it.
        if (walked_ < options_.walk.size()) {
            x_ = options_.walk[walked_].x;
            y_ = options_.walk[walked_].y;
            ++walked_;
        }
        x = x_;
        y = y_;
        faults = options_.faults;
        // The fault settings are copied first, so clearing the flag drops the end marker of this
        // scan only.
        if (options_.faults.loseNextScanEnd)
            options_.faults.loseNextScanEnd = false;
    }
    // Packet order: scan start, then for each code a channel packet followed by perChannel
    // reports, then a channel packet of code 0 ending the scan.
    Emit(out, PKT_SCAN_START, {});
    const RadioModel& m = options_.radio;
    for (uint32_t code : codes) {
        std::vector<uint8_t> c(4);
        PutLe32(c.data(), code);
        Emit(out, PKT_CHANNEL, c);
        int channel = CBoard::ChannelFromCode(code);
        // Where the surveyor stands nothing changes during the scan but the fading.
        std::vector<double> mean;
        for (size_t a = 0; a < m.aps.size(); ++a)
            mean.push_back(MeanDbm(m, a, channel, x, y, options_.seed));
        for (uint16_t j = 0; j < perChannel; ++j) {
            std::vector<double> heard;
            // Total power starts at the noise floor and adds every station in range, including
            // those too weak to be listed as heard.
            double totalMw = std::pow(10.0, m.noiseFloorDbm / 10.0);
            for (double dbm : mean) {
                if (dbm < -200.0)
                    continue;
                dbm += Fade();
                totalMw += std::pow(10.0, dbm / 10.0);
                if (dbm > m.sensitivityDbm)
                    heard.push_back(dbm);
            }
            // Strongest first, so rangePower keeps the loudest stations when more are heard than
            // it has room for.
            std::sort(heard.rbegin(), heard.rend());
            Report report;
            report.index = j;
            for (size_t k = 0; k < report.rangePower.size() && k < heard.size(); ++k)
                report.rangePower[k] = int16_t(std::lround(heard[k] * 16));
            report.totalPower = int16_t(std::lround(10.0 * std::log10(totalMw) * 16));
            std::vector<uint8_t> rec(kReportSize, 0);
            // Bytes the collector does not interpret; the board puts its own fields there,
            // the code and the number of stations heard.
            PutLe32(rec.data() + kSimCodeAt, code);
            rec[kSimStationsAt] = uint8_t(std::min(heard.size(), report.rangePower.size()));
            report.EncodeInto(rec.data());
            Emit(out, PKT_REPORT, rec);
        }
    }
    if (!faults.loseNextScanEnd)
        Emit(out, PKT_CHANNEL, {0, 0, 0, 0});
}

BoardSimulator::BoardSimulator(SimOptions options) : engine_(options), paced_(options.paced) {}

BoardSimulator::~BoardSimulator() {
    Stop();
}

bool BoardSimulator::Start() {
    // Calling Start again while running does nothing and reports success.
    if (thread_.joinable())
        return true;
    if (!OpenRawPty(pty_))
        return false;
    stop_.store(false);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void BoardSimulator::Stop() {
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
    ClosePty(pty_);
}

void BoardSimulator::SetPosition(double x, double y) {
    std::lock_guard g(engineLock_);
    engine_.SetPosition(x, y);
}

void BoardSimulator::SetFaults(const Faults& faults) {
    std::lock_guard g(engineLock_);
    engine_.SetFaults(faults);
}

std::vector<ReceivedCommand> BoardSimulator::Commands() const {
    std::lock_guard g(engineLock_);
    return engine_.Commands();
}

void BoardSimulator::Run() {
    std::vector<uint8_t> pending;
    size_t sent = 0;
    uint8_t buf[4096];
    auto start = std::chrono::steady_clock::now();
    uint64_t pacedBytes = 0;
    while (!stop_.load()) {
        ReleaseExclusive(pty_);
        pollfd p{pty_.master, POLLIN, 0};
        // With output waiting, the read poll does not block, so writing is not held up; otherwise
        // it waits up to 20 ms for a command.
        int timeout = sent < pending.size() ? 0 : 20;
        if (::poll(&p, 1, timeout) > 0 && (p.revents & POLLIN)) {
            long n = ::read(pty_.master, buf, sizeof buf);
            if (n > 0) {
                std::vector<uint8_t> out;
                {
                    std::lock_guard g(engineLock_);
                    // Feed runs under engineLock_ so position, fault and command-list calls from
                    // other threads do not race the engine.
                    engine_.Feed(buf, size_t(n), out);
                }
                pending.insert(pending.end(), out.begin(), out.end());
            }
        }
        // Once everything is written the buffer is emptied and the offset restarts at zero.
        if (sent >= pending.size()) {
            pending.clear();
            sent = 0;
            continue;
        }
        size_t chunk = std::min<size_t>(pending.size() - sent, 1024);
        if (paced_) {
            // 115200 baud, 10 bits a byte: 11520 bytes a second.
            auto now = std::chrono::steady_clock::now();
            // The pacing clock restarts at each new burst, so idle time is not banked as credit.
            if (pacedBytes == 0)
                start = now;
            // Budget so far plus 64 bytes of head start: 0.1 s into a burst, 1152 + 64 = 1216
            // bytes may have gone.
            double allowed = std::chrono::duration<double>(now - start).count() * 11520.0 + 64;
            if (double(pacedBytes) >= allowed) {
                // Ahead of the line rate: wait 2 ms and try again.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            // Continuing the example, with 1000 bytes sent the chunk is at most 217.
            chunk = std::min<size_t>(chunk, size_t(allowed - double(pacedBytes)) + 1);
        }
        pollfd w{pty_.master, POLLOUT, 0};
        // Waits up to 20 ms for room in the terminal; on timeout the loop reads again first.
        if (::poll(&w, 1, 20) <= 0)
            continue;
        long n = ::write(pty_.master, pending.data() + sent, chunk);
        if (n > 0) {
            // A partial write only advances the offset; the rest goes next time round.
            sent += size_t(n);
            pacedBytes += uint64_t(n);
        }
        if (sent >= pending.size() && paced_)
            pacedBytes = 0;
    }
}

} // namespace vc::sim
