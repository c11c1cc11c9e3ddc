/*
 * Reads and writes the text form of a board recording, and turns a recording into a script for
 * replay. The text is a format line (magic word, version), then one line per chunk: C or B, the
 * milliseconds since the start, and the bytes in hex; blank lines and # comments may appear
 * anywhere. RecordingHeader and FormatChunk write lines that ParseRecording reads back, and
 * ReadRecording loads a whole file through it. BuildScript finds whole commands in the collector's
 * bytes with a CommandSplitter and gives each later board chunk to the newest command.
 */
#include "tools/board/recording.h"

#include <cerrno>
#include <cstdio>

#include "link/frame.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace vc::rec {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Splits a line into its words (runs of anything but blanks).
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    // Each pass skips blanks, then takes the run after them; trailing blanks give an empty run,
    // which is not kept. For example, " a\tbb " gives "a" and "bb".
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A word as the user wrote it, cut short so that a garbage line cannot make the message
// as long as the file; anything unprintable shows as '?'.
std::string Quote(std::string_view word) {
    // For example, a 30-character word shows as its first 24 characters and then "...".
    constexpr size_t kShown = 24;
    std::string s = "'";
    for (size_t i = 0; i < word.size() && i < kShown; ++i)
        s += (word[i] >= 0x20 && word[i] < 0x7F) ? word[i] : '?';
    if (word.size() > kShown)
        s += "...";
    return s + "'";
}

// Milliseconds: decimal digits only, and few enough that the value cannot overflow.
bool ParseMs(std::string_view word, uint64_t& ms) {
    // At most 15 digits keep the value below 10^15, so ms * 10 + digit cannot wrap. Leading zeros
    // pass ("007" is 7), and the format line's version is read here too.
    constexpr size_t kMaxDigits = 15; // over 30,000 years
    if (word.empty() || word.size() > kMaxDigits)
        return false;
    ms = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        ms = ms * 10 + uint64_t(c - '0');
    }
    return true;
}

std::string Hex(uint8_t b) {
    char s[3];
    std::snprintf(s, sizeof s, "%02X", unsigned(b));
    return s;
}

std::string At(size_t line, const std::string& problem) {
    return "line " + std::to_string(line) + ": " + problem;
}

} // namespace

// Stops at the first bad line and returns its message, with lines counted from 1; an empty string
// means success. out is cleared first, so after an error it holds the chunks before that line.
std::string ParseRecording(std::string_view text, Recording& out) {
    out.chunks.clear();
    bool sawFormat = false;
    uint64_t lastMs = 0;
    size_t lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::vector<std::string_view> words = Words(line);
        // A word is never empty, so its first character can be read.
        if (words.empty() || words[0][0] == '#')
            continue;

        if (!sawFormat) {
            if (words[0] != kMagic)
                return At(lineNo, "not a board recording (it should begin with \"" +
                                      std::string(kMagic) + " " + std::to_string(kVersion) + "\")");
            uint64_t version = 0;
            if (words.size() != 2 || !ParseMs(words[1], version))
                return At(lineNo, "the format line should be \"" + std::string(kMagic) + " " +
                                      std::to_string(kVersion) + "\"");
            if (version != uint64_t(kVersion))
                return At(lineNo, "recording format version " + std::string(words[1]) +
                                      " is not one this program reads (it reads version " +
                                      std::to_string(kVersion) + ")");
            sawFormat = true;
            continue;
        }

        Chunk chunk;
        if (words[0] == "C")
            chunk.from = Direction::kFromCollector;
        else if (words[0] == "B")
            chunk.from = Direction::kFromBoard;
        else
            return At(lineNo, Quote(words[0]) +
                                  " is not a direction (C: from the collector, B: from the board)");
        if (words.size() < 2 || !ParseMs(words[1], chunk.ms))
            return At(lineNo, (words.size() < 2 ? std::string("no time")
                                                : Quote(words[1]) + " is not a time") +
                                  " (milliseconds since the recording began)");
        // Equal times pass, since FormatChunk writes a long chunk as several lines with one time.
        if (chunk.ms < lastMs)
            return At(lineNo, "time " + std::to_string(chunk.ms) +
                                  " ms is earlier than the line before (" + std::to_string(lastMs) +
                                  " ms)");
        // Bytes may stand one to a word or run together: "B 12 0a FF # x" and "B 12 0AFF" both
        // give bytes 0x0A 0xFF from the board at 12 ms. A word starting with # ends the line.
        for (size_t w = 2; w < words.size(); ++w) {
            const std::string_view word = words[w];
            if (word[0] == '#')
                break;
            if (word.size() % 2 != 0)
                return At(lineNo, Quote(word) + " is not a whole number of bytes in hex");
            for (size_t i = 0; i < word.size(); i += 2) {
                const int hi = HexValue(word[i]), lo = HexValue(word[i + 1]);
                if (hi < 0 || lo < 0)
                    return At(lineNo, Quote(word.substr(i, 2)) + " is not a byte in hex");
                chunk.bytes.push_back(uint8_t(hi * 16 + lo));
            }
        }
        // FormatChunk writes no line for an empty chunk, so a line without bytes can only be
        // damage.
        if (chunk.bytes.empty())
            return At(lineNo, "no bytes after the time");
        lastMs = chunk.ms;
        out.chunks.push_back(std::move(chunk));
    }
    if (!sawFormat)
        return "empty: not a board recording";
    return {};
}

// refused is set only when the input is at fault: not a regular file, too large, or bad content.
// Other open or read errors leave it false.
std::string ReadRecording(const std::string& path, Recording& out, bool& refused) {
    refused = false;
    out.chunks.clear();
    InputFile in;
    if (!in.Open(path)) {
        // A folder, a device or a pipe is refused as an input, like a damaged file.
        refused = in.Error() == EISDIR || in.Error() == kErrNotRegularFile;
        return Describe(Error::Read(path, in.Error()));
    }
    // The size is checked before anything is read; the shift gives whole megabytes, rounded down.
    if (in.Size() > kMaxFileSize) {
        refused = true;
        return "'" + path + "' is too large for a board recording (" +
               std::to_string(in.Size() >> 20) + " MB; at most " +
               std::to_string(kMaxFileSize >> 20) + " MB)";
    }
    std::string text(size_t(in.Size()), '\0');
    if (!ReadAt(in.fd(), reinterpret_cast<uint8_t*>(text.data()), text.size(), 0))
        return Describe(Error::Read(path, errno));
    std::string problem = ParseRecording(text, out);
    if (!problem.empty()) {
        refused = true;
        return "'" + path + "': " + problem;
    }
    return {};
}

std::string RecordingHeader() {
    return std::string(kMagic) + " " + std::to_string(kVersion) +
           "\n# C: bytes the collector sent, B: bytes the board sent; then the milliseconds\n"
           "# since the recording began, then the bytes in hex\n";
}

std::string FormatChunk(const Chunk& chunk) {
    std::string s;
    const std::string head =
        std::string(chunk.from == Direction::kFromBoard ? "B " : "C ") + std::to_string(chunk.ms);
    // A chunk longer than kBytesPerLine bytes takes several lines with the same direction and
    // time. Read back, these become separate chunks with the same time, and their bytes stay in
    // order.
    for (size_t i = 0; i < chunk.bytes.size(); i += kBytesPerLine) {
        s += head;
        for (size_t j = i; j < chunk.bytes.size() && j < i + kBytesPerLine; ++j)
            s += " " + Hex(chunk.bytes[j]);
        s += '\n';
    }
    return s;
}

// mark_, inFrame_ and frame_ last across calls, so a command split over two chunks is joined
// again.
void CommandSplitter::Push(const uint8_t* data, size_t size,
                           std::vector<std::vector<uint8_t>>& out) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        const bool afterMark = mark_;
        // A doubled mark leaves no mark pending: in mark, mark, start, the start arrives with
        // afterMark false and begins no frame.
        mark_ = b == kFrameMark && !afterMark;
        if (afterMark && b == kFrameStart) {
            // A start, whether or not a frame was open: the frame begins here.
            frame_.assign({kFrameMark, kFrameStart});
            inFrame_ = true;
            continue;
        }
        if (!inFrame_)
            continue;
        frame_.push_back(b);
        if (afterMark && b == kFrameEnd) {
            out.push_back(std::move(frame_));
            frame_.clear();
            inFrame_ = false;
        } else if (frame_.size() > kMaxCommand) {
            frame_.clear();
            inFrame_ = false;
        }
    }
}

// Leads with the byte after the two start bytes, or '?' if the frame is too short to have one. It
// then shows up to 16 bytes, and the last two after "..." when there are more.
std::string DescribeCommand(const std::vector<uint8_t>& command) {
    constexpr size_t kShown = 16;
    std::string s = command.size() > 2 ? Hex(command[2]) : std::string("?");
    s += " (";
    for (size_t i = 0; i < command.size() && i < kShown; ++i)
        s += (i ? " " : "") + Hex(command[i]);
    if (command.size() > kShown)
        s += " ... " + Hex(command[command.size() - 2]) + " " + Hex(command.back());
    return s + ")";
}

// Board chunks before the first command go to before, with their own times. For example, if a
// collector chunk at 100 ms completes a command, a board chunk at 130 ms becomes its answer at 30
// ms.
Script BuildScript(const Recording& recording) {
    Script script;
    CommandSplitter splitter;
    uint64_t commandMs = 0;
    for (const Chunk& chunk : recording.chunks) {
        if (chunk.from == Direction::kFromCollector) {
            std::vector<std::vector<uint8_t>> commands;
            splitter.Push(chunk.bytes.data(), chunk.bytes.size(), commands);
            for (auto& c : commands)
                script.steps.push_back(Script::Step{std::move(c), {}});
            // A chunk that completes no command leaves commandMs as it was. After a chunk that
            // completes several commands, the answers all go to the last of them.
            if (!commands.empty())
                commandMs = chunk.ms;
        } else if (script.steps.empty()) {
            script.before.push_back({chunk.ms, chunk.bytes});
        } else {
            script.steps.back().answer.push_back({chunk.ms - commandMs, chunk.bytes});
        }
    }
    return script;
}

} // namespace vc::rec
