#include "link/com.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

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

CCom::CCom(std::unique_ptr<ISerialPort> port) : port_(std::move(port)) {}

CCom::~CCom() {
    Stop();
}

CCom& TheCom() {
    static CCom com;
    return com;
}

int CCom::OpenPort() {
    if (override_) {
        portName_ = *override_;
    } else if (driverTable_) {
        SearchPort(*driverTable_, portName_);
    } else {
        MemoryDriverTable system;
        FillDriverTable(system, ListSerialDevices());
        SearchPort(system, portName_);
    }
    if (!port_->Open(portName_)) {
        Messages().Show("Cannot Open Connection To Board.", MsgButtons::Ok);
        return -1;
    }
    if (!port_->Configure()) {
        port_->Close();
        Messages().Show("Could not SetCommState", MsgButtons::Ok);
        return -1;
    }
    port_->Purge();
    return 0;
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
    if (thread_.joinable())
        thread_.join();
    // Only now, with the thread gone, may the port close under it.
    port_->Close();
}

int CCom::IoThreadProc() {
    uint8_t rx[kReceiveSize];
    uint8_t tx[kTransmitSize];
    parser_.Reset();
    while (!stop_.load(std::memory_order_acquire)) {
        size_t waiting = port_->IsOpen() ? port_->InputCount() : 0;
        if (waiting > 0) {
            long got = port_->Read(rx, std::min(waiting, sizeof rx));
            for (long i = 0; i < got; ++i) {
                parser_.PushByte(rx[i]);
                if (parser_.State() == FRAME_COMPLETE) {
                    if (handler_)
                        handler_(parser_.Type(), parser_.Payload(), uint32_t(parser_.Length()));
                    parser_.Reset();
                }
            }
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
        // Without a port the frame is lost, as it would be on a dead line. Write
        // errors and short writes are not retried: the board protocol has no
        // acknowledgement to retry against.
        if (port_->IsOpen())
            (void)port_->Write(tx, n);
    }
    return 0;
}

} // namespace vc
