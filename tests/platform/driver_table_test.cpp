// The system's serial devices as the port search sees them, from a sysfs tree of our own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "link/com.h"
#include "platform/driver_table.h"
#include "platform/serial_port.h"

namespace vc {
namespace {

namespace fs = std::filesystem;

class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("vc-sysfs-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "class/tty");
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text << "\n";
    }
    // A tty whose device node is devDir, with a driver link named driver.
    void AddTty(const std::string& name, const fs::path& devDir, const std::string& driver) {
        fs::create_directories(devDir);
        fs::create_directories(root / "bus/drivers" / driver);
        fs::create_directory_symlink(root / "bus/drivers" / driver, devDir / "driver");
        fs::create_directories(root / "class/tty" / name);
        fs::create_directory_symlink(devDir, root / "class/tty" / name / "device");
    }

    fs::path root;
};

TEST_F(FakeSysfs, IdentifiesAdaptersAndSkipsEmptyPorts) {
    // A USB adapter: manufacturer and product two levels up from the tty's device.
    fs::path usb = root / "devices/usb1/1-1";
    Write(usb / "manufacturer", "Quatech");
    Write(usb / "product", "SSU2-100 USB Serial");
    AddTty("ttyUSB0", usb / "1-1:1.0/ttyUSB0", "ftdi_sio");
    // A CF card: its product id strings.
    fs::path cf = root / "devices/pcmcia/0.0";
    Write(cf / "prod_id1", "Socket");
    Write(cf / "prod_id2", "CF+ Serial Port");
    AddTty("ttyS2", cf / "tty/ttyS2", "serial_cs");
    Write(root / "class/tty/ttyS2/type", "4");
    // An 8250 placeholder with no UART behind it, and a tty with no hardware at all.
    AddTty("ttyS1", root / "devices/platform/serial8250/tty/ttyS1", "serial8250");
    Write(root / "class/tty/ttyS1/type", "0");
    fs::create_directories(root / "class/tty/tty0");
    // A device with nothing but its driver to name it.
    AddTty("ttyACM0", root / "devices/misc/acm", "cdc_acm");

    auto devices = ListSerialDevices(root.string(), "/dev");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].path, "/dev/ttyACM0");
    EXPECT_EQ(devices[0].pnpId, "cdc_acm");
    EXPECT_EQ(devices[1].path, "/dev/ttyS2");
    EXPECT_EQ(devices[1].pnpId, "Socket CF+ Serial Port");
    EXPECT_EQ(devices[2].path, "/dev/ttyUSB0");
    EXPECT_EQ(devices[2].pnpId, "Quatech SSU2-100 USB Serial");

    // Laid out as the driver table, the search picks the Quatech adapter first.
    MemoryDriverTable table;
    FillDriverTable(table, devices);
    std::string port = "COM1:";
    EXPECT_TRUE(SearchPort(table, port));
    EXPECT_EQ(port, "/dev/ttyUSB0");
}

TEST(DevicePath, ComNamesMapToTheFirstSerialPorts) {
    EXPECT_EQ(DevicePathFor("COM1:"), "/dev/ttyS0");
    EXPECT_EQ(DevicePathFor("COM4:"), "/dev/ttyS3");
    EXPECT_EQ(DevicePathFor("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(DevicePathFor("COM0:"), "COM0:");
}

} // namespace
} // namespace vc
