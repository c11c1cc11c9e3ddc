/*
 * Checks CParser, which turns a byte stream into (type, payload) packets, and the encoders
 * EncodeFrame and BuildFrame, whose output it must read back. FeedAll hands bytes to Feed and
 * copies each completed packet. The tables list the expected packets and the parser's state after
 * the last byte, so resynchronisation after noise, bad escapes and overlong frames is checked as
 * well as delivery.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/frame.h"
#include "link/parser.h"
#include "support/recording_sink.h"

namespace vc {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeat(uint8_t b, size_t n) {
    return Bytes(n, b);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Holds its own copy of the payload bytes, so cases compare them after Feed has returned.
struct Delivered {
    uint8_t type;
    Bytes payload;
};

// Feeds bytes the way the I/O thread does and collects every completed packet.
std::vector<Delivered> FeedAll(CParser& p, const Bytes& bytes) {
    std::vector<Delivered> out;
    p.Feed(bytes, [&](uint8_t type, const uint8_t* payload, uint32_t length) {
        out.push_back({type, Bytes(payload, payload + length)});
    });
    return out;
}

struct FramerCase {
    const char* legend;
    Bytes wire;
    std::vector<Delivered> expected;
    // The parser's state after the whole wire; an unfinished frame must leave it mid-payload
    // rather than idle.
    int16_t finalState;
};

// Traced example, "escaped payload byte": 11 12 05 01 11 14 02 11 13 gives type 05 and payload 01
// 11 02, the pair 11 14 standing for one 0x11. In "11 12 mid-payload", a start mark inside an open
// frame abandons it and the frame it begins, so only the third frame arrives.
TEST(Framer, DeliversAndResynchronisesAsTabled) {
    const Bytes report34 = Repeat(0x22, 34);
    const std::vector<FramerCase> cases = {
        {"report frame",
         Cat({{0x11, 0x12, 0x0B}, report34, {0x11, 0x13}}),
         {{0x0B, report34}},
         FRAME_IDLE},
        {"escaped payload byte",
         {0x11, 0x12, 0x05, 0x01, 0x11, 0x14, 0x02, 0x11, 0x13},
         {{0x05, {0x01, 0x11, 0x02}}},
         FRAME_IDLE},
        {"escaped type byte",
         {0x11, 0x12, 0x11, 0x14, 0x07, 0x11, 0x13},
         {{0x11, {0x07}}},
         FRAME_IDLE},
        {"11 11 12 starts nothing", {0x11, 0x11, 0x12, 0x05, 0x11, 0x13}, {}, FRAME_IDLE},
        {"noise between frames",
         {0x00, 0x12, 0x13, 0x14, 0x7F, 0x11, 0x12, 0x01, 0x09, 0x11, 0x13, 0x55},
         {{0x01, {0x09}}},
         FRAME_IDLE},
        {"11 12 mid-payload drops both frames",
         {0x11, 0x12, 0x0C, 0x01, 0x11, 0x12, 0x0D, 0x0D, 0x11, 0x13, 0x11, 0x12, 0x01, 0x01, 0x11,
          0x13},
         {{0x01, {0x01}}},
         FRAME_IDLE},
        {"empty frame completes", {0x11, 0x12, 0x05, 0x11, 0x13}, {{0x05, {}}}, FRAME_IDLE},
        {"bad escape in type", {0x11, 0x12, 0x11, 0x15, 0x11, 0x13}, {}, FRAME_IDLE},
        {"unfinished frame", {0x11, 0x12, 0x0C, 0x70}, {}, FRAME_PAYLOAD},
        {"scan start example", {0x11, 0x12, 0x0D, 0x0D, 0x11, 0x13}, {{0x0D, {0x0D}}}, FRAME_IDLE},
        {"channel example",
         {0x11, 0x12, 0x0C, 0x70, 0xBC, 0x00, 0x00, 0xC0, 0x11, 0x13},
         {{0x0C, {0x70, 0xBC, 0x00, 0x00, 0xC0}}},
         FRAME_IDLE},
        {"firmware example",
         {0x11, 0x12, 0x01, 0x31, 0x2E, 0x30, 0x32, 0x00, 0x1C, 0x11, 0x13},
         {{0x01, {0x31, 0x2E, 0x30, 0x32, 0x00, 0x1C}}},
         FRAME_IDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CParser p;
        auto got = FeedAll(p, c.wire);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, c.expected[i].type);
            EXPECT_EQ(got[i].payload, c.expected[i].payload);
        }
        EXPECT_EQ(p.State(), c.finalState) << FrameStateName(p.State());
    }
}

TEST(Framer, StateNamesAreTheEnumsOwn) {
    EXPECT_STREQ(FrameStateName(FRAME_IDLE), "FRAME_IDLE");
    EXPECT_STREQ(FrameStateName(FRAME_PAYLOAD_MARK), "FRAME_PAYLOAD_MARK");
    EXPECT_STREQ(FrameStateName(FRAME_COMPLETE), "FRAME_COMPLETE");
    EXPECT_STREQ(FrameStateName(0x11), "FRAME_UNKNOWN");
}

// The 40 'A' bytes of the first frame must not show through: after Reset, the byte after "xy"
// reads as zero, so Payload() works as a C string.
TEST(Framer, CompleteStateHoldsAndBufferStaysZeroPastPayload) {
    CParser p;
    // A long frame, then a short text frame: the short one must read as terminated.
    for (uint8_t b : Cat({{0x11, 0x12, 0x01}, Repeat('A', 40), {0x11, 0x13}}))
        p.PushByte(b);
    ASSERT_EQ(p.State(), FRAME_COMPLETE);
    // While complete the parser ignores input, even a start mark; Length stays 40 until Reset.
    p.PushByte(0x11); // ignored while complete
    p.PushByte(0x12);
    EXPECT_EQ(p.State(), FRAME_COMPLETE);
    EXPECT_EQ(p.Length(), 40);
    p.Reset();
    for (uint8_t b : Bytes{0x11, 0x12, 0x01, 'x', 'y', 0x11, 0x13})
        p.PushByte(b);
    ASSERT_EQ(p.State(), FRAME_COMPLETE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Payload())), "xy");
    // Noise after a reset keeps the framer idle and empty.
    p.Reset();
    p.PushByte(0x42);
    EXPECT_EQ(p.State(), FRAME_IDLE);
    EXPECT_EQ(p.Length(), 0);
    // Every byte of the payload buffer, not only those before Length, must be zero.
    for (size_t i = 0; i < CParser::kPayloadSize; ++i)
        ASSERT_EQ(p.Payload()[i], 0) << "at " << i;
}

TEST(Framer, OverlongFrameIsAbandonedWithoutOverrun) {
    CParser p;
    // The payload is 100 bytes longer than kPayloadSize; the parser must drop the frame without
    // writing past its buffer and then deliver the 0x0D frame.
    Bytes wire = Cat({{0x11, 0x12, 0x0B}, Repeat(0x55, CParser::kPayloadSize + 100), {0x11, 0x13}});
    // The framer gives up on the frame; the frame after it is received intact.
    wire = Cat({wire, {0x11, 0x12, 0x0D, 0x0D, 0x11, 0x13}});
    auto got = FeedAll(p, wire);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 0x0D);
    // A frame of exactly the buffer's size still fits.
    CParser q;
    auto full =
        FeedAll(q, Cat({{0x11, 0x12, 0x0B}, Repeat(0x55, CParser::kPayloadSize), {0x11, 0x13}}));
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].payload.size(), CParser::kPayloadSize);
}

using test::RecordingSink;

// In every case a 0x00 byte follows the data before the end mark, and a type or data byte equal to
// 0x11 is sent as 11 14.
TEST(EncodeFrame, EscapesAndTerminates) {
    struct Case {
        const char* legend;
        uint8_t type;
        Bytes data;
        Bytes wire;
    } cases[] = {
        {"command 1", 1, {}, {0x11, 0x12, 0x01, 0x00, 0x11, 0x13}},
        {"command 3 with 3", 3, {3}, {0x11, 0x12, 0x03, 0x03, 0x00, 0x11, 0x13}},
        {"data byte 0x11", 13, {0x11}, {0x11, 0x12, 0x0D, 0x11, 0x14, 0x00, 0x11, 0x13}},
        {"type 0x11", 0x11, {}, {0x11, 0x12, 0x11, 0x14, 0x00, 0x11, 0x13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        RecordingSink sink;
        EXPECT_EQ(EncodeFrame(sink, c.type, c.data.data(), c.data.size()), 1);
        ASSERT_EQ(sink.frames.size(), 1u);
        EXPECT_EQ(sink.frames[0], c.wire);
    }
}

TEST(EncodeFrame, RefusesWhatDoesNotFitTheBuffer) {
    RecordingSink sink;
    // 506 data bytes fit exactly (6 bytes of framing); one more, or escapes, do not.
    Bytes fits(kEncodeBufferSize - 6, 0x01);
    EXPECT_EQ(EncodeFrame(sink, 13, fits.data(), fits.size()), 1);
    // One byte more than fits gives -1.
    Bytes tooLong(kEncodeBufferSize - 5, 0x01);
    EXPECT_EQ(EncodeFrame(sink, 13, tooLong.data(), tooLong.size()), -1);
    // kEncodeBufferSize/2 bytes of 0x11 each become two bytes, which with the framing exceeds the
    // buffer; only the first frame ever reaches the sink.
    Bytes escapes(kEncodeBufferSize / 2, 0x11);
    EXPECT_EQ(EncodeFrame(sink, 13, escapes.data(), escapes.size()), -1);
    EXPECT_EQ(sink.frames.size(), 1u);
}

TEST(EncodeFrame, RoundTripsThroughTheFramer) {
    Bytes data;
    // Values i*7 mod 256 include 0x11 (i = 39 gives 273, which is 0x11 after wrapping), so
    // escaping in the data is exercised along with the 0x11 type.
    for (int i = 0; i < 200; ++i)
        data.push_back(uint8_t(i * 7));
    uint8_t frame[kEncodeBufferSize];
    size_t n = BuildFrame(0x11, data.data(), data.size(), 0x00, frame, sizeof frame);
    ASSERT_GT(n, 0u);
    CParser p;
    auto got = FeedAll(p, Bytes(frame, frame + n));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 0x11);
    data.push_back(0x00); // the check byte position
    EXPECT_EQ(got[0].payload, data);
}

} // namespace
} // namespace vc
