// A recording of the traffic between the collector and a board: plain text, so that a
// surveyor can send one in and anyone can read it.
//
//     vellacorn-board-recording 1
//     # C: bytes the collector sent, B: bytes the board sent; then the milliseconds
//     # since the recording began, then the bytes in hex
//     C 0 11 12 01 00 11 13
//     B 14 11 12 01 31 2E 30 32 00 1C 11 13
//
// The first line that is not blank names the format and its version. Every other line
// is blank, a comment (#), or one chunk: its direction, its time (milliseconds, never
// earlier than the line before) and at least one byte. Bytes are pairs of hex digits,
// alone or run together ("11 12 01" or "111201"). Lines may end in CR LF.
//
// The recorded bytes are whatever went over the line, noise and broken frames
// included. What the collector sent is also cut into its commands, here and by the
// replay (CommandSplitter); that cut knows only the frame marks, none of the link's
// framer or frame builder, so a fault there cannot hide behind a recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vc::rec {

inline constexpr std::string_view kMagic = "vellacorn-board-recording";
inline constexpr int kVersion = 1;
// A recording is read whole; a busy day of scans is a few megabytes.
inline constexpr uint64_t kMaxFileSize = uint64_t(256) << 20;
// Bytes per line as the recorder writes them.
inline constexpr size_t kBytesPerLine = 32;

enum class Direction : uint8_t { kFromCollector, kFromBoard };

struct Chunk {
    Direction from = Direction::kFromCollector;
    uint64_t ms = 0;
    std::vector<uint8_t> bytes;
};

struct Recording {
    std::vector<Chunk> chunks;
};

// Parses a recording. An empty string on success; otherwise what is wrong and where
// ("line 7: 'QZ' is not a byte in hex"), and out holds the chunks before that line.
std::string ParseRecording(std::string_view text, Recording& out);

// Reads and parses a recording file. An empty string on success, else a message that
// names the file; refused tells a damaged file, or a folder or device named as one (true),
// from one that cannot be read.
std::string ReadRecording(const std::string& path, Recording& out, bool& refused);

// The format line and the comment that explains the columns.
std::string RecordingHeader();
// One chunk as lines of at most kBytesPerLine bytes.
std::string FormatChunk(const Chunk& chunk);

// Cuts the bytes the collector sends into its commands: each from 11 12 to 11 13.
// Bytes outside a frame are dropped; a start inside a frame begins the frame again; a
// frame longer than any command (kMaxCommand) is dropped.
class CommandSplitter {
public:
    static constexpr size_t kMaxCommand = 4096;

    // Appends each command that the bytes complete to out.
    void Push(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& out);

private:
    std::vector<uint8_t> frame_;
    bool inFrame_ = false;
    bool mark_ = false; // the byte before was 0x11
};

// "0D (11 12 0D ... 11 13)": a command's type and its bytes, for messages.
std::string DescribeCommand(const std::vector<uint8_t>& command);

// What a replay serves: the collector's commands in the recorded order, each with the
// board's bytes recorded after it, up to the next command.
struct Script {
    struct Timed {
        uint64_t delayMs = 0; // since the command (or, for the first, since the start)
        std::vector<uint8_t> bytes;
    };
    struct Step {
        std::vector<uint8_t> command;
        std::vector<Timed> answer;
    };
    // Board bytes recorded before the first command: served with the first answer.
    std::vector<Timed> before;
    std::vector<Step> steps;
};

Script BuildScript(const Recording& recording);

} // namespace vc::rec
