// The table of active drivers that the port search walks: keys with subkeys and text
// values, answered the way a registry answers open, enumerate and query calls. On
// Linux the table is built from the system's serial devices (ListSerialDevices, then
// FillDriverTable); tests build their own.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vc {

class IDriverTable {
public:
    using Key = int;
    virtual ~IDriverTable() = default;
    // path is a backslash-separated key path such as "Drivers\\Active\\07".
    virtual bool OpenKey(const std::string& path, Key& key) = 0;
    // Name of the subkey at index, or false when there are no more.
    virtual bool EnumSubkey(Key key, int index, std::string& name) = 0;
    virtual bool QueryValue(Key key, const std::string& value, std::string& text) = 0;
    virtual void CloseKey(Key key) = 0;
};

// A table held in memory: keys listed in the order they were added.
class MemoryDriverTable final : public IDriverTable {
public:
    // Adds (or extends) the key at path with a value; parents are created as needed.
    void Set(const std::string& path, const std::string& value, const std::string& text);
    void AddKey(const std::string& path);

    bool OpenKey(const std::string& path, Key& key) override;
    bool EnumSubkey(Key key, int index, std::string& name) override;
    bool QueryValue(Key key, const std::string& value, std::string& text) override;
    void CloseKey(Key key) override;

    // Keys opened and not yet closed (tests check that the search closes its keys).
    int OpenCount() const { return int(open_.size()); }

private:
    struct Node {
        std::vector<std::string> children; // in insertion order
        std::map<std::string, std::string> values;
    };
    std::map<std::string, Node> nodes_;
    std::map<Key, std::string> open_;
    Key next_ = 1;
};

// One serial device found on the system.
struct SerialDeviceInfo {
    std::string pnpId; // identification text: USB manufacturer + product, PCMCIA ids, or driver
    std::string path;  // device path, e.g. /dev/ttyUSB0
};

// Scans sysfs (root defaults to /sys) for serial devices that have hardware behind them.
std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& sysRoot = "/sys",
                                                const std::string& devRoot = "/dev");

// Lays the devices out as the search expects: one subkey per device under
// "Drivers\\Active", named 00, 01, ..., each with "PnpId" and "Name".
void FillDriverTable(MemoryDriverTable& table, const std::vector<SerialDeviceInfo>& devices);

} // namespace vc
