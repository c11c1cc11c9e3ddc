#include "link/com.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>

#include "platform/platform.h"

namespace vc {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    // Case-sensitive prefix match, as the driver identifiers are compared.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool ReadValue(IDriverTable& t, IDriverTable::Key k, const char* name, std::string& out) {
    return t.QueryValue(k, name, out);
}

// The group that owns a device node: the one a user must join to open it. Serial
// devices belong to "dialout" on Debian; other systems name it otherwise.
std::string DeviceGroup(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        group g{};
        group* found = nullptr;
        char buf[1024];
        if (::getgrgid_r(st.st_gid, &g, buf, sizeof buf, &found) == 0 && found)
            return found->gr_name;
    }
    return "dialout";
}

} // namespace

bool SearchPort(IDriverTable& table, std::string& portName) {
    IDriverTable::Key active;
    if (table.OpenKey("Drivers\\Active", active)) {
        bool found = false;
        std::string subName;
        for (int index = 0; !found && table.EnumSubkey(active, index, subName); ++index) {
            IDriverTable::Key sub;
            if (!table.OpenKey("Drivers\\Active\\" + subName, sub))
                continue;
            std::string pnp, name;
            if (ReadValue(table, sub, "PnpId", pnp)) {
                if (StartsWith(pnp, "Quatech") && ReadValue(table, sub, "Name", name))
                    found = true;
                else if (StartsWith(pnp, "CF-Serial_I-O") && ReadValue(table, sub, "Name", name))
                    found = true;
            }
            table.CloseKey(sub);
            if (found)
                portName = name;
        }
        table.CloseKey(active);
        if (found)
            return true;
    }
    for (int n = 0; n <= 50; ++n) {
        char path[40];
        std::snprintf(path, sizeof path, "Drivers\\Active\\%02d", n);
        IDriverTable::Key key;
        if (!table.OpenKey(path, key))
            continue;
        std::string pnp, name;
        bool found = ReadValue(table, key, "PnpId", pnp) && StartsWith(pnp, "Socket") &&
                     ReadValue(table, key, "Name", name);
        table.CloseKey(key);
        if (found) {
            portName = name;
            return true;
        }
    }
    return false;
}

std::string PortDisplayName(const std::string& portName) {
    return DevicePathFor(portName);
}

std::string OpenFailureDetail(const std::string& portName, int error) {
    const std::string path = PortDisplayName(portName);
    std::string text = path + ": " + DescribeError(error) + ".";
    switch (error) {
    case EACCES:
    case EPERM: {
        const std::string group = DeviceGroup(path);
        text += "\nTo use serial ports, join the group '" + group + "' (sudo usermod -aG " + group +
                " $USER) and log in again.";
        break;
    }
    case EBUSY:
        text += "\nAnother program is using this port.";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        text += "\nIs the board's adapter plugged in? The port is opened as soon as it "
                "appears.";
        break;
    default:
        break;
    }
    return text;
}

std::string DescribeLink(const LinkStatus& status) {
    const std::string path = PortDisplayName(status.port);
    switch (status.state) {
    case LinkState::kOpen:
        return (status.answered ? "Board answers on " : "No board answers on ") + path;
    case LinkState::kLost:
        return "Board disconnected from " + path;
    case LinkState::kNoPort:
        break;
    }
    // The reason went to the user when the open failed; the line stays short enough for
    // the handheld's width.
    return (status.error == 0 ? "Board not connected on " : "Cannot open ") + path;
}

CCom::CCom(std::unique_ptr<ISerialPort> port) : port_(std::move(port)) {}

CCom::~CCom() {
    Stop();
}

CCom& TheCom() {
    static CCom com;
    return com;
}

std::string CCom::PortName() const {
    std::lock_guard guard(nameLock_);
    return portName_;
}

void CCom::SetPortName(const std::string& name) {
    std::lock_guard guard(nameLock_);
    portName_ = name;
}

LinkStatus CCom::Status() const {
    LinkStatus s;
    s.state = state_.load();
    s.port = PortName();
    s.error = error_.load();
    s.answered = answered_.load();
    s.losses = losses_.load();
    s.opens = opens_.load();
    s.lastPacket = Clock::time_point(Clock::duration(lastPacket_.load()));
    return s;
}

int CCom::Connect(bool& settingsRefused) {
    settingsRefused = false;
    std::string name = PortName();
    if (override_) {
        name = *override_;
    } else {
        MemoryDriverTable system;
        FillDriverTable(system, ListSerialDevices());
        SearchPort(system, name);
    }
    SetPortName(name);
    if (const int err = port_->Open(name))
        return err;
    if (const int err = port_->Configure()) {
        port_->Close();
        settingsRefused = true;
        return err;
    }
    // Whatever waited from before the open is not an answer to us.
    (void)port_->Purge();
    answered_.store(false);
    error_.store(0);
    opens_.fetch_add(1);
    state_.store(LinkState::kOpen);
    return 0;
}

int CCom::OpenPort() {
    retry_.store(true);
    bool settingsRefused = false;
    const int err = Connect(settingsRefused);
    if (err == 0)
        return 0;
    error_.store(err);
    state_.store(LinkState::kNoPort);
    std::string text =
        settingsRefused ? "Could not SetCommState" : "Cannot Open Connection To Board.";
    text += "\n" + OpenFailureDetail(PortName(), err);
    if (!hint_.empty())
        text += "\n" + hint_;
    Messages().Show(text, MsgButtons::Ok);
    return -1;
}

int CCom::Send(const uint8_t* frame, size_t length) {
    std::lock_guard guard(txLock_);
    // Longer frames go out cut to the slot's size; no command comes near it.
    txLength_ = std::min(length, kTransmitSize);
    std::memcpy(txBuffer_, frame, txLength_);
    txPending_.store(true, std::memory_order_release);
    return 1;
}

void CCom::StartIoThread() {
    if (thread_.joinable())
        return;
    stop_.store(false);
    thread_ = std::thread([this] { IoThreadProc(); });
}

void CCom::Stop() {
    stop_.store(true);
    retry_.store(false);
    if (thread_.joinable())
        thread_.join();
    // Only now, with the thread gone, may the port close under it.
    port_->Close();
    if (state_.load() == LinkState::kOpen)
        state_.store(LinkState::kNoPort);
}

bool CCom::LoseIfGone(int error) {
    if (!IsDeviceGone(error))
        return false;
    port_->Close();
    error_.store(error);
    answered_.store(false);
    losses_.fetch_add(1);
    state_.store(LinkState::kLost);
    return true;
}

int CCom::IoThreadProc() {
    uint8_t rx[kReceiveSize];
    uint8_t tx[kTransmitSize];
    parser_.Reset();
    Clock::time_point nextAttempt = Clock::now() + timing_.retry;
    // When a port that was opened again has settled; the epoch while none waits.
    Clock::time_point greetAt{};
    while (!stop_.load(std::memory_order_acquire)) {
        if (tick_)
            tick_();
        if (state_.load() != LinkState::kOpen) {
            // No port: try it again now and then, quietly (the user was told once).
            // Meanwhile queued commands go nowhere, as they would on a dead line.
            const auto now = Clock::now();
            if (retry_.load() && now >= nextAttempt) {
                nextAttempt = now + timing_.retry;
                bool settingsRefused = false;
                if (const int err = Connect(settingsRefused); err != 0) {
                    if (state_.load() == LinkState::kNoPort)
                        error_.store(err);
                } else {
                    parser_.Reset();
                    greetAt = now + timing_.settle;
                }
            }
            if (txPending_.load(std::memory_order_acquire)) {
                std::lock_guard guard(txLock_);
                txPending_.store(false, std::memory_order_relaxed);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (greetAt != Clock::time_point{} && Clock::now() >= greetAt) {
            greetAt = {};
            if (reconnect_)
                reconnect_();
        }
        const IoResult waiting = port_->InputCount();
        if (!waiting.Ok() && LoseIfGone(waiting.error))
            continue;
        if (waiting.count > 0) {
            const IoResult got = port_->Read(rx, std::min(waiting.count, sizeof rx));
            if (!got.Ok() && LoseIfGone(got.error))
                continue;
            parser_.Feed({rx, got.count},
                         [this](uint8_t type, const uint8_t* payload, uint32_t length) {
                             if (PacketCheck(type, payload, length) == 0) {
                                 lastPacket_.store(Clock::now().time_since_epoch().count());
                                 answered_.store(true);
                             }
                             if (handler_)
                                 handler_(type, payload, length);
                         });
            continue;
        }
        if (!txPending_.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        size_t n;
        {
            // Take the frame out and clear the event together, so that a frame queued
            // while this one is being written is kept for the next pass.
            std::lock_guard guard(txLock_);
            n = txLength_;
            std::memcpy(tx, txBuffer_, n);
            txPending_.store(false, std::memory_order_relaxed);
        }
        // Write errors and short writes are not retried: the board protocol has no
        // acknowledgement to retry against. A device that has gone is another matter.
        const IoResult put = port_->Write(tx, n);
        if (!put.Ok())
            LoseIfGone(put.error);
    }
    return 0;
}

} // namespace vc
