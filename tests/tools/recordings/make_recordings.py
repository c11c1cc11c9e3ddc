#!/usr/bin/env python3
"""Writes the board recordings of this folder and the survey file each must produce.

Run it from anywhere: python3 tests/tools/recordings/make_recordings.py

Nothing here comes from the collector's code. Frames are built byte by byte from the wire
format (0x11 0x12, type, payload, check byte, 0x11 0x13, every 0x11 inside sent as
0x11 0x14), and the expected survey file is written from the survey-file layout, so a
fault shared by the collector's framer, frame builder and the simulated board (which uses
them) cannot pass these recordings. The board's table of reports is modelled here as
the collector keeps it: a slot per channel of the scan list, a record per report index,
all zero until a report fills it, and never cleared between scans.

The test that replays them (tests/tools/replay_test.cpp) holds the same scenarios: the
channels selected, the taps and the pinned clock.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

MARK, START, END, ESCAPE = 0x11, 0x12, 0x13, 0x14
CMD_FIRMWARE, CMD_SERIAL, CMD_BYTE, CMD_TABLE, CMD_SCAN = 1, 2, 3, 8, 13
PKT_FIRMWARE, PKT_SERIAL, PKT_TABLE, PKT_REPORT, PKT_CHANNEL, PKT_START = 1, 2, 8, 11, 12, 13

# Channel plan: position -> channel code (MHz x 20).
MHZ = [2412, 2417, 2422, 2427, 2432, 2437, 2442, 2447, 2452, 2457, 2462, 2467, 2472, 2484,
       5180, 5200, 5220, 5240, 5260, 5280, 5300, 5320, 5745, 5765, 5785, 5805]
CODES = [m * 20 for m in MHZ]
PER_CHANNEL = {1: 1000, 2: 750, 3: 500, 4: 400, 5: 300, 6: 250, 7: 200, 8: 200, 9: 200,
               10: 200, 11: 150, 12: 150}

BYTES_PER_MS = 11.52  # 115200 baud, 10 bits a byte


def xor(data):
    x = 0
    for b in data:
        x ^= b
    return x


def escaped(data):
    out = []
    for b in data:
        out.append(b)
        if b == MARK:
            out.append(ESCAPE)
    return out


def frame(ptype, data, check=None):
    """A frame as the board sends it; check defaults to the one that zeroes the XOR."""
    if check is None:
        check = xor([ptype] + list(data))
    return [MARK, START] + escaped([ptype]) + escaped(list(data) + [check]) + [MARK, END]


def command(ctype, data=()):
    """A frame as the collector sends it: its check byte is always 0."""
    return [MARK, START] + escaped([ctype]) + escaped(list(data) + [0]) + [MARK, END]


class Rng:
    """A small xorshift generator, so the files do not depend on Python's."""

    def __init__(self, seed):
        self.s = seed or 1

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s

    def below(self, n):
        return self.next() % n


def report(index, rng, total_dbm):
    """A 33-byte report: index, 11 bytes of the board's own, five range powers with a
    gap of 2 bytes after each, the total power (1/16 dBm, little-endian)."""
    rec = bytearray(33)
    struct.pack_into('<H', rec, 0, index)
    for i in range(2, 13):
        rec[i] = rng.below(256)
    heard = sorted((total_dbm * 16 - rng.below(200) for _ in range(rng.below(4))), reverse=True)
    for k, power in enumerate(heard):
        struct.pack_into('<h', rec, 13 + 4 * k, power)
    struct.pack_into('<h', rec, 31, total_dbm * 16 + rng.below(40) - 20)
    return bytes(rec)


class Session:
    """One recording: the lines, the clock, and the collector's table of reports."""

    def __init__(self, title):
        self.lines = ['vellacorn-board-recording 1',
                      '# C: bytes the collector sent, B: bytes the board sent; then the '
                      'milliseconds',
                      '# since the recording began, then the bytes in hex',
                      '# ' + title]
        self.t = 0.0
        self.table = {}  # (slot, index) -> 33 bytes
        self.scan_codes = []
        self.current_slot = None

    def note(self, text):
        self.lines.append('# ' + text)

    def line(self, direction, data):
        for i in range(0, len(data), 32):
            self.lines.append('%s %d %s' % (direction, int(self.t), ' '.join(
                '%02X' % b for b in data[i:i + 32])))

    def collector(self, data, after_ms=1.0):
        self.t += after_ms
        self.line('C', data)

    def board(self, data, after_ms=2.0, chunk=64, cuts=()):
        """The board's bytes as the serial port delivers them: in reads of up to `chunk`
        bytes, each stamped with the time its last byte arrived. `cuts` adds read
        boundaries at these offsets (between an 0x11 and what follows it, say)."""
        self.t += after_ms
        bounds = sorted(set(list(range(0, len(data), chunk)) + [c for c in cuts if 0 < c < len(data)]))
        bounds.append(len(data))
        for a, b in zip(bounds, bounds[1:]):
            self.t += (b - a) / BYTES_PER_MS
            self.line('B', data[a:b])

    def start_up(self, firmware, serial):
        fw = frame(PKT_FIRMWARE, firmware.encode() + b'\0')
        sn = frame(PKT_SERIAL, serial.encode())  # eight characters and no zero of its own
        table = frame(PKT_TABLE, [2, 1, 0, 0x20, 0, 0, 0, 0, 0, 2, 0, 0x40, 0, 0, 0, 0, 0])
        self.note('the start-up exchange')
        self.collector(command(CMD_FIRMWARE), after_ms=0)
        self.board(fw)
        self.collector(command(CMD_SERIAL))
        self.board(sn)
        self.collector(command(CMD_TABLE))
        self.board(table)
        self.collector(command(CMD_BYTE, [3]))

    def scan_command(self, positions):
        per = PER_CHANNEL.get(len(positions), 100)
        codes = [CODES[p] for p in positions]
        data = list(struct.pack('<HB', per, len(codes)))
        for c in codes:
            data += list(struct.pack('<I', c))
        self.scan_codes = codes
        self.per = per
        self.collector(command(CMD_SCAN, data), after_ms=400)

    # What the collector does with each packet that arrives whole and checks out.
    def store(self, rec):
        rec = bytes(rec[:33]) + bytes(max(0, 33 - len(rec)))
        index = struct.unpack_from('<H', rec, 0)[0]
        if index < 1000:
            self.table[(self.current_slot, index)] = rec

    def announce(self, code):
        self.current_slot = self.scan_codes.index(code) if code else None

    def scan_block(self, x, y, when):
        month, day, year, hour, minute, second = when
        head = bytes(31) + bytes([month, day, year - 1980, hour, minute, second])
        head += struct.pack('<HHHBB', x, y, self.per, len(self.scan_codes), 0)
        body = b''
        for slot, code in enumerate(self.scan_codes):
            for j in range(self.per):
                body += struct.pack('<I', code) + self.table.get((slot, j), bytes(33))
        return head + body

    def write(self, name):
        with open(os.path.join(HERE, name + '.rec'), 'w') as f:
            f.write('\n'.join(self.lines) + '\n')


def survey_file(created, blocks):
    head = struct.pack('<I', 25) + b'*VSR' + bytes([1]) + bytes(4) + struct.pack('<q', created)
    head += struct.pack('<Iii', 25, 45, 37)
    return head + b''.join(blocks)


def write_survey(name, data):
    with open(os.path.join(HERE, name + '.rsv'), 'wb') as f:
        f.write(data)


# The pinned clock of the replay test: the survey file is created at CREATED (seconds
# since 1970), and each tap's scan is logged at the local time given with it.
CREATED = 1173085622


def channel6():
    """A clean exchange at the board's own pace: the start-up, then one tap that scans
    channel 6 (1000 reports)."""
    s = Session('a clean start-up and one scan of channel 6, at 115200 baud')
    rng = Rng(6)
    s.start_up('2.10', 'VB061207')
    s.scan_command([5])
    s.note('tap at 300,200: the scan')
    out = frame(PKT_START, [])
    s.announce(CODES[5])
    out += frame(PKT_CHANNEL, struct.pack('<I', CODES[5]))
    for j in range(1000):
        rec = report(j, rng, -60 - rng.below(8))
        s.store(rec)
        out += frame(PKT_REPORT, rec)
    out += frame(PKT_CHANNEL, bytes(4))
    s.board(out)
    s.write('channel6')
    write_survey('channel6', survey_file(CREATED, [s.scan_block(300, 200, (3, 5, 2007, 9, 7, 2))]))


def noisy_line():
    """A bad line: noise between frames, frames that fail their check or are broken off,
    bytes 0x11 everywhere, reads that end between an 0x11 and what follows it. Channels
    1, 6 and 11 (500 reports each)."""
    s = Session('a noisy line: channels 1, 6 and 11')
    rng = Rng(11)
    s.start_up('2.10', 'VB061207')
    s.scan_command([0, 5, 10])
    s.note('tap at 640,410: the scan, with every kind of damage')
    out = frame(PKT_START, [])
    cuts = []
    for slot, code in enumerate(s.scan_codes):
        s.announce(code)
        out += frame(PKT_CHANNEL, struct.pack('<I', code))
        for j in range(500):
            rec = bytearray(report(j, rng, -45 - 15 * slot - rng.below(6)))
            kind = j % 50
            if kind == 3:
                # Bytes of the board's own that hold 0x11, and a total power of 0x11 0x11.
                rec[4] = rec[5] = MARK
                rec[31] = rec[32] = MARK
            if kind == 7:
                # Noise before the frame (never 0x11: that would eat the frame's start).
                out += [0x00, 0x13, 0x12, 0xFF, 0x14]
            if kind == 9:
                # A wrong check byte: the report is dropped.
                out += frame(PKT_REPORT, rec, check=xor([PKT_REPORT] + list(rec)) ^ 0x40)
                continue
            if kind == 13:
                # Broken off by a start in mid-payload: this report and the next are lost.
                out += [MARK, START, PKT_REPORT] + escaped(list(rec[:12])) + [MARK, START]
                lost = report(j + 1, rng, -50)
                out += escaped([PKT_REPORT]) + escaped(list(lost) + [xor([PKT_REPORT] + list(lost))])
                out += [MARK, END]
                continue
            if kind == 14:
                continue  # the report the broken frame's start was meant for
            if kind == 21:
                # Noise ending in 0x11 right before a frame: 11 11 12 starts nothing, so
                # the report is lost.
                out += [0x42, MARK]
                out += frame(PKT_REPORT, rec)
                continue
            if kind == 25:
                # A short report: what is missing reads as zeros, and the check byte,
                # being part of the payload, is kept as a report byte.
                short = list(rec[:20])
                out += frame(PKT_REPORT, short)
                s.store(short + [xor([PKT_REPORT] + short)])
                continue
            if kind == 30:
                # A report sent twice with other readings: the later one stays.
                first = report(j, rng, -88)
                out += frame(PKT_REPORT, first)
            if kind == 33:
                # An index past the table: dropped.
                far = bytearray(rec)
                struct.pack_into('<H', far, 0, 1000 + j)
                out += frame(PKT_REPORT, far)
            if kind == 41:
                # Reads that end inside the escape and inside the end mark.
                f = frame(PKT_REPORT, rec)
                where = len(out)
                esc = [i for i in range(len(f) - 1) if f[i] == MARK and f[i + 1] == ESCAPE]
                if esc:
                    cuts.append(where + esc[0] + 1)
                cuts.append(where + len(f) - 1)
                cuts.append(where + 1)  # between 0x11 and 0x12
                out += f
                s.store(rec)
                continue
            check = xor([PKT_REPORT] + list(rec))
            if kind == 44 and check != MARK:
                # A check byte of 0x11, escaped just before the end mark.
                rec[12] ^= check ^ MARK
            out += frame(PKT_REPORT, rec)
            s.store(rec)
    out += frame(PKT_CHANNEL, bytes(4))
    s.board(out, chunk=97, cuts=cuts)
    s.write('noisy_line')
    write_survey('noisy_line',
                 survey_file(CREATED, [s.scan_block(640, 410, (3, 5, 2007, 9, 7, 2))]))


def short_channels():
    """A board that ends each channel early: channels 1 to 13 (100 reports each asked
    for), two taps. The second scan delivers fewer reports than the first on some
    channels, so those slots keep the first scan's readings, as the table is never
    cleared."""
    s = Session('a board that sends only a few reports per channel: channels 1 to 13, two taps')
    rng = Rng(13)
    s.start_up('2.10', 'VB061207')
    blocks = []
    for tap, (x, y, when) in enumerate([(100, 100, (3, 5, 2007, 9, 7, 2)),
                                        (900, 700, (3, 5, 2007, 9, 8, 2))]):
        s.scan_command(list(range(13)))
        s.note('tap %d at %d,%d' % (tap + 1, x, y))
        out = frame(PKT_START, [])
        for slot, code in enumerate(s.scan_codes):
            s.announce(code)
            out += frame(PKT_CHANNEL, struct.pack('<I', code))
            count = 4 + (slot * 7 + tap * 5) % 9
            for j in range(count):
                rec = report(j, rng, -70 + slot - 10 * tap)
                out += frame(PKT_REPORT, rec)
                s.store(rec)
        out += frame(PKT_CHANNEL, bytes(4))
        s.board(out)
        blocks.append(s.scan_block(x, y, when))
    s.write('short_channels')
    write_survey('short_channels', survey_file(CREATED, blocks))


if __name__ == '__main__':
    channel6()
    noisy_line()
    short_channels()
