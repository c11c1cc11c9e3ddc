#include "tools/board/record.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "link/com.h"
#include "platform/platform.h"

namespace vc::rec {

namespace {
// How long the thread waits for the collector before it looks at the board again: the
// board's bytes are taken at least this often, a millisecond being the recording's
// resolution.
constexpr int kPollMs = 1;
// Board bytes waiting for a collector that does not read (or has not opened the line
// yet) are kept up to this much, about 90 seconds of a busy line; a real serial line
// would have dropped them long before. The recording keeps them all.
constexpr size_t kCollectorBacklog = size_t(1) << 20;
} // namespace

Recorder::Recorder(std::unique_ptr<ISerialPort> device) : device_(std::move(device)) {}

Recorder::~Recorder() {
    Stop();
}

std::string Recorder::Start(const std::string& device, const std::string& file, Failure& failure) {
    failure = Failure::kNone;
    if (!stopped_)
        return {};
    path_ = file;
    file_ = std::make_unique<ReplacementFile>(file);
    if (!file_->Create()) {
        failure = Failure::kFile;
        const std::string problem = Describe(Error::Write(file, file_->Error()));
        file_.reset();
        return problem;
    }
    int err = device_->Open(device);
    if (err == 0)
        err = device_->Configure();
    if (err == 0)
        err = device_->Purge();
    if (err != 0) {
        device_->Close();
        file_.reset();
        failure = Failure::kDevice;
        return OpenFailureDetail(device, err);
    }
    if (!OpenRawPty(pty_)) {
        const int ptyErr = errno;
        device_->Close();
        file_.reset();
        failure = Failure::kPty;
        return "cannot open a pseudo-terminal: " + Describe(Error::System(ptyErr));
    }
    // The collector may be slow to read; the board must never wait for it.
    ::fcntl(pty_.master, F_SETFL, ::fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
    const std::string header = RecordingHeader() + "# board on " + device + "\n";
    file_->Write(reinterpret_cast<const uint8_t*>(header.data()), header.size());
    start_ = Clock::now();
    stop_.store(false);
    stopped_ = false;
    thread_ = std::thread([this] { Run(); });
    return {};
}

std::string Recorder::Stop() {
    if (stopped_)
        return {};
    stopped_ = true;
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
    device_->Close();
    ClosePty(pty_);
    const bool ok = file_->Commit(/*sync=*/true);
    const int err = file_->Error();
    file_.reset();
    if (!ok)
        return Describe(Error::Write(path_, err)) + "; the recording was not saved";
    return {};
}

void Recorder::Note(Direction from, const uint8_t* data, size_t size) {
    Chunk chunk;
    chunk.from = from;
    chunk.ms = uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
    chunk.bytes.assign(data, data + size);
    const std::string text = FormatChunk(chunk);
    // A failed write is kept by the file and reported when the recording ends.
    file_->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    (from == Direction::kFromBoard ? fromBoard_ : fromCollector_).fetch_add(size);
}

void Recorder::FlushToCollector() {
    if (toCollector_.empty())
        return;
    const ssize_t n = ::write(pty_.master, toCollector_.data(), toCollector_.size());
    if (n > 0)
        toCollector_.erase(toCollector_.begin(), toCollector_.begin() + n);
}

void Recorder::Run() {
    uint8_t buf[4096];
    while (!stop_.load()) {
        ReleaseExclusive(pty_);
        // The collector's side.
        pollfd p{pty_.master, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(pty_.master, buf, sizeof buf);
            if (n > 0) {
                Note(Direction::kFromCollector, buf, size_t(n));
                size_t sent = 0;
                while (sent < size_t(n) && !stop_.load()) {
                    const IoResult w = device_->Write(buf + sent, size_t(n) - sent);
                    if (!w.Ok()) {
                        if (IsDeviceGone(w.error)) {
                            goneError_.store(w.error);
                            gone_.store(true);
                            return;
                        }
                        break; // a write error the link would drop as well
                    }
                    sent += w.count;
                }
            }
        }
        // The board's side.
        IoResult waiting = device_->InputCount();
        if (waiting.Ok() && waiting.count > 0)
            waiting = device_->Read(buf, std::min(waiting.count, sizeof buf));
        if (!waiting.Ok()) {
            if (IsDeviceGone(waiting.error)) {
                goneError_.store(waiting.error);
                gone_.store(true);
                return;
            }
            continue;
        }
        if (waiting.count > 0) {
            Note(Direction::kFromBoard, buf, waiting.count);
            const size_t room =
                kCollectorBacklog - std::min(kCollectorBacklog, toCollector_.size());
            toCollector_.insert(toCollector_.end(), buf, buf + std::min(room, waiting.count));
        }
        FlushToCollector();
    }
}

} // namespace vc::rec
