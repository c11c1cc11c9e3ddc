// CBoardLink: the board link brought up and taken down in the one order that is safe
// with two threads. Coming up: the packets go to the dispatch and the dispatch's
// commands to the link, the port is opened, the I/O thread starts, the first command
// of the start-up exchange is queued. Going down, in this order:
//   1. the views are unregistered, so the I/O thread posts to nobody that may be gone;
//   2. the I/O thread is stopped and joined;
//   3. the port is closed (only now: the thread no longer touches it);
//   4. the dispatch's commands are detached from the link;
//   5. whatever runs behind the port (a simulated board) is stopped.
// The destructor goes down the same way, so a link that goes out of scope is safe.
//
//     CBoardLink link(TheCom(), TheBoard());
//     if (link.Open(port) == 0) ...   // by path; std::nullopt searches
//     link.Start();                   // I/O thread, then the firmware request
//     link.Stop();                    // or let the destructor do it
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/com.h"
#include "platform/platform.h"

namespace vc {

class CBoardLink {
public:
    // What the link is wired to. The board state provides all five (see the
    // constructor taking a board); a tool may wrap one, e.g. to watch the packets.
    struct Ends {
        CCom::PacketHandler dispatch;                 // each frame, on the I/O thread
        std::function<void(IFrameSink*)> commandsTo;  // nullptr detaches
        std::function<void(INotifyTarget*)> notifyTo; // nullptr: nobody is notified
        std::function<void()> greet;                  // queues the first command
        std::function<void()> tick;                   // on the I/O thread, between packets
    };

    // Anything with the board state's dispatch, command sink, view registration and
    // firmware request, and its turn between packets.
    template <class Board> static Ends EndsOf(Board& board) {
        return Ends{
            [&board](uint8_t type, const uint8_t* payload, uint32_t length) {
                board.HandlePacket(type, payload, length);
            },
            [&board](IFrameSink* sink) { board.SetFrameSink(sink); },
            [&board](INotifyTarget* target) { board.SetViewWindow(target); },
            [&board] { board.RequestFirmwareVersion(); },
            [&board] { board.Tick(); },
        };
    }

    CBoardLink(CCom& com, Ends ends);
    template <class Board> CBoardLink(CCom& com, Board& board) : CBoardLink(com, EndsOf(board)) {}
    ~CBoardLink();
    CBoardLink(const CBoardLink&) = delete;
    CBoardLink& operator=(const CBoardLink&) = delete;

    // Names the port (std::nullopt: the port search) and opens it. 0, or -1 after
    // telling the user; the I/O thread keeps trying a port that failed.
    int Open(std::optional<std::string> port = std::nullopt);
    // Starts the I/O thread and, with greet set, queues the start-up exchange's first
    // command (a start-up that pauses in between calls Start(false) and Greet()).
    void Start(bool greet = true);
    void Greet();
    // The scan notification target (nullptr: none). Step 1 of Stop clears it.
    void SetViewWindow(INotifyTarget* target);
    // Runs as the last step of Stop: what stands behind the port goes after the port.
    void AtStop(std::function<void()> last);
    // The order above. Safe to call more than once.
    void Stop();

    LinkStatus Status() const { return com_.Status(); }

private:
    CCom& com_;
    Ends ends_;
    std::vector<std::function<void()>> atStop_;
    bool stopped_ = false;
};

} // namespace vc
