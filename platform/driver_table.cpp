/*
 * Builds an in-memory tree of keys with backslash-separated paths and fills it from the tty
 * devices that sysfs lists. The port search can then look through Linux serial devices as if
 * through a driver table. ListSerialDevices collects each hardware-backed tty's device path and an
 * identification string, and FillDriverTable stores each one as a numbered key under
 * Drivers\Active. OpenKey hands out handles counted from next_, valid until CloseKey.
 */
#include "platform/driver_table.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vc {

namespace fs = std::filesystem;

void MemoryDriverTable::AddKey(const std::string& path) {
    if (nodes_.count(path))
        return;
    // The node is made before the parent is recursed into, and the early return above adds each
    // child name to its parent only once. "A\B\C" creates A\B\C, then A\B, then A, and records C
    // under A\B and B under A.
    nodes_[path];
    auto cut = path.rfind('\\');
    if (cut == std::string::npos)
        return;
    std::string parent = path.substr(0, cut);
    AddKey(parent);
    nodes_[parent].children.push_back(path.substr(cut + 1));
}

void MemoryDriverTable::Set(const std::string& path, const std::string& value,
                            const std::string& text) {
    AddKey(path);
    nodes_[path].values[value] = text;
}

bool MemoryDriverTable::OpenKey(const std::string& path, Key& key) {
    if (!nodes_.count(path))
        return false;
    // Every open gets a fresh handle, even for a path already open.
    key = next_++;
    open_[key] = path;
    return true;
}

bool MemoryDriverTable::EnumSubkey(Key key, int index, std::string& name) {
    auto it = open_.find(key);
    if (it == open_.end() || index < 0)
        return false;
    const auto& children = nodes_[it->second].children;
    // An index past the last child returns false, which ends a caller's enumeration from 0.
    if (size_t(index) >= children.size())
        return false;
    name = children[size_t(index)];
    return true;
}

bool MemoryDriverTable::QueryValue(Key key, const std::string& value, std::string& text) {
    auto it = open_.find(key);
    if (it == open_.end())
        return false;
    const auto& values = nodes_[it->second].values;
    auto v = values.find(value);
    if (v == values.end())
        return false;
    text = v->second;
    return true;
}

void MemoryDriverTable::CloseKey(Key key) {
    open_.erase(key);
}

namespace {

std::string ReadLine(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    // A missing file leaves line empty, so callers read it as no value.
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Walks up from the device's sysfs node looking for identification files: a USB
// adapter's manufacturer/product strings or a PCMCIA/CF card's product id strings.
std::string IdentifyDevice(const fs::path& deviceDir) {
    std::error_code ec;
    // canonical follows the device symlink to the real sysfs path, so parent_path climbs the bus
    // hierarchy toward the adapter.
    fs::path dir = fs::canonical(deviceDir, ec);
    if (ec)
        return {};
    // At most six levels, and never the root itself.
    for (int depth = 0; depth < 6 && !dir.empty() && dir != dir.root_path(); ++depth) {
        if (fs::exists(dir / "prod_id1")) {
            std::string id;
            for (int i = 1; i <= 4; ++i) {
                std::string part = ReadLine(dir / ("prod_id" + std::to_string(i)));
                if (part.empty())
                    continue;
                if (!id.empty())
                    id += ' ';
                id += part;
            }
            if (!id.empty())
                return id;
        }
        if (fs::exists(dir / "product") || fs::exists(dir / "manufacturer")) {
            std::string m = ReadLine(dir / "manufacturer");
            std::string p = ReadLine(dir / "product");
            std::string id = m.empty() ? p : (p.empty() ? m : m + " " + p);
            if (!id.empty())
                return id;
        }
        dir = dir.parent_path();
    }
    return {};
}

} // namespace

std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& sysRoot,
                                                const std::string& devRoot) {
    std::vector<SerialDeviceInfo> out;
    std::error_code ec;
    fs::path ttyClass = fs::path(sysRoot) / "class" / "tty";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ttyClass, ec)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting gives stable key numbers, for example ttyS0 then
    // ttyUSB0.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        fs::path node = ttyClass / name;
        fs::path device = node / "device";
        if (!fs::exists(device, ec))
            continue; // virtual terminals, ptys: no hardware behind them
        // Legacy 8250 ports are registered whether or not a UART is fitted; a port
        // type of 0 means nothing answered there.
        if (name.rfind("ttyS", 0) == 0 && fs::exists(node / "type") &&
            ReadLine(node / "type") == "0")
            continue;
        SerialDeviceInfo info;
        info.path = (fs::path(devRoot) / name).string();
        info.pnpId = IdentifyDevice(device);
        // Without identification files, the driver link's last component is used, or the tty name
        // when that link cannot be read.
        if (info.pnpId.empty()) {
            fs::path driver = fs::read_symlink(device / "driver", ec);
            info.pnpId = ec ? name : driver.filename().string();
        }
        out.push_back(info);
    }
    return out;
}

void FillDriverTable(MemoryDriverTable& table, const std::vector<SerialDeviceInfo>& devices) {
    // The parent key is made first, so Drivers\Active opens even when no device is found.
    table.AddKey("Drivers\\Active");
    int index = 0;
    for (const auto& d : devices) {
        char key[32];
        // %02d numbers the keys 00, 01 and so on, in the order of devices.
        std::snprintf(key, sizeof key, "Drivers\\Active\\%02d", index++);
        table.Set(key, "PnpId", d.pnpId);
        table.Set(key, "Name", d.path);
    }
}

} // namespace vc
