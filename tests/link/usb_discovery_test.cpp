/*
 * Checks the USB serial port search against small sysfs trees in temporary folders, so it needs no
 * adapter plugged in. A test builds a tree, hangs ttys in it with or without a USB ancestor,
 * searches by product and vendor id, then compares the returned code and the port list. The code
 * tells whether the tree could be searched, not whether something matched; hits are appended to
 * the caller's list. The last test reaches the same search through connection objects and a shared
 * sysfs root, which it has to put back.
 */
#include "connections/link_connections.h"
#include "own_folders.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using namespace Lib_Connections;
using Lib_Ports::PortList;

namespace {

// A small sysfs tree: devices under <root>/devices, their tty class links
// under <root>/class/tty, as the kernel lays them out.
class SysfsTree {
 public:
  SysfsTree() : root_(TestFolders::NewTempDir("hmizeb_sysfs")) {
    if (root_.empty()) throw std::runtime_error("no temporary folder");
    fs::create_directories(root_ + "/class/tty");
  }
  ~SysfsTree() { fs::remove_all(root_); }
  const std::string& Root() const { return root_; }

  // A USB device (its own directory with idVendor/idProduct) with one
  // interface carrying the tty.
  void AddUsbSerial(const std::string& tty, const std::string& usbDevice, const std::string& vid,
                    const std::string& pid) {
    const std::string dev = root_ + "/devices/pci0000:00/0000:00:14.0/usb1/" + usbDevice;
    fs::create_directories(dev);
    Write(dev + "/idVendor", vid + "\n");
    Write(dev + "/idProduct", pid + "\n");
    // The ids sit on the device folder while the tty hangs below its interface, as in
    // 1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0, so a search that starts at the tty has to climb to find
    // them.
    AddTtyBelow(tty, dev + "/" + usbDevice + ":1.0/" + tty);
  }
  // A tty whose device has no USB ancestor (an on-board UART, a console).
  void AddPlainTty(const std::string& tty, const std::string& parent) {
    AddTtyBelow(tty, root_ + "/devices/" + parent);
  }
  // A USB device whose vendor id cannot be read.
  void AddUnreadableUsbSerial(const std::string& tty, const std::string& usbDevice) {
    const std::string dev = root_ + "/devices/pci0000:00/0000:00:14.0/usb1/" + usbDevice;
    fs::create_directories(dev + "/idVendor");  // a directory: reading it fails
    Write(dev + "/idProduct", "6015\n");
    AddTtyBelow(tty, dev + "/" + usbDevice + ":1.0/" + tty);
  }

 private:
  void AddTtyBelow(const std::string& tty, const std::string& deviceDir) {
    const std::string ttyDir = deviceDir + "/tty/" + tty;
    fs::create_directories(ttyDir);
    // The link target is relative to class/tty, e.g. ../../devices/platform/serial8250/tty/ttyS0,
    // so resolving it leads back into this tree's device folders. The tty folder is created first
    // so that the link does not dangle.
    fs::create_directory_symlink(fs::relative(ttyDir, root_ + "/class/tty"), root_ + "/class/tty/" + tty);
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  std::string root_;
};

}  // namespace

TEST(UsbDiscovery, FindsTheAdapterWithBothIds) {
  SysfsTree sys;
  sys.AddUsbSerial("ttyUSB0", "1-1", "0403", "6015");
  sys.AddPlainTty("ttyS0", "platform/serial8250");
  sys.AddPlainTty("tty0", "virtual");
  PortList found{4};
  EXPECT_EQ(FindUsbSerialPorts(sys.Root(), FTDI_PID, FTDI_VID, &found), 1);
  EXPECT_EQ(found, (PortList{4, 33})) << "appended, through the COM-number table";
}

TEST(UsbDiscovery, OtherIdsOrNoUsbParentGiveNothing) {
  SysfsTree sys;
  sys.AddUsbSerial("ttyUSB0", "1-1", "0403", "6001");  // another product
  sys.AddUsbSerial("ttyUSB1", "1-2", "10c4", "6015");  // another vendor
  sys.AddPlainTty("ttyS0", "platform/serial8250");
  sys.AddPlainTty("ttyS1", "pnp0/00:04");
  PortList found;
  EXPECT_EQ(FindUsbSerialPorts(sys.Root(), FTDI_PID, FTDI_VID, &found), 1);
  EXPECT_TRUE(found.empty());
  // The same tree searched for the other product id now yields ttyUSB0, which shows that the empty
  // result above came from the ids and not from the layout.
  EXPECT_EQ(FindUsbSerialPorts(sys.Root(), 0x6001, FTDI_VID, &found), 1);
  EXPECT_EQ(found, (PortList{33}));
}

TEST(UsbDiscovery, TwoAdaptersComeInDeviceOrder) {
  SysfsTree sys;
  sys.AddUsbSerial("ttyUSB10", "1-3", "0403", "6015");
  sys.AddUsbSerial("ttyUSB2", "1-1", "0403", "6015");
  sys.AddUsbSerial("ttyACM0", "1-4", "0403", "6015");
  PortList found;
  EXPECT_EQ(FindUsbSerialPorts(sys.Root(), FTDI_PID, FTDI_VID, &found), 1);
  // ttyACM0 is 97 and ttyUSBn is 33 + n. The order is neither that of creation nor of the port
  // numbers, and ttyUSB2 precedes ttyUSB10, which a plain text sort would reverse.
  EXPECT_EQ(found, (PortList{97, 35, 43}));
}

TEST(UsbDiscovery, UnreadableDeviceDoesNotHideTheAdapter) {
  SysfsTree sys;
  sys.AddUnreadableUsbSerial("ttyUSB0", "1-1");
  sys.AddUsbSerial("ttyUSB1", "1-2", "0403", "6015");
  PortList found;
  EXPECT_EQ(FindUsbSerialPorts(sys.Root(), FTDI_PID, FTDI_VID, &found), 1);
  EXPECT_EQ(found, (PortList{34}));
}

TEST(UsbDiscovery, MissingTreeGivesZero) {
  PortList found{1};
  EXPECT_EQ(FindUsbSerialPorts("/nonexistent/sysfs", FTDI_PID, FTDI_VID, &found), 0);
  const std::string empty = TestFolders::NewTempDir("hmizeb_sysfs");
  ASSERT_FALSE(empty.empty());
  EXPECT_EQ(FindUsbSerialPorts(empty, FTDI_PID, FTDI_VID, &found), 0) << "no class/tty in it";
  fs::remove_all(empty);
  EXPECT_EQ(found, (PortList{1}));
}

TEST(UsbDiscovery, UsbConnectionSearchesThroughItsParameters) {
  SysfsTree sys;
  sys.AddUsbSerial("ttyUSB5", "1-1", "0403", "6015");
  SetSysfsRoot(sys.Root());
  PortList found;
  auto params = std::make_shared<T_USBConnectionParams>(9, 115200, 2, 8, 0, 0, 0, &found, FTDI_PID, FTDI_VID,
                                                        ConnectProcedure{});
  {
    T_USBConnection usb;
    EXPECT_EQ(usb.Search(params), 1);
    EXPECT_EQ(found, (PortList{38}));
    T_COMConnection com;
    EXPECT_EQ(com.Search(params), 0) << "a COM connection does not answer USB parameters";
  }
  SetSysfsRoot("/nonexistent/sysfs");
  {
    T_USBConnection usb;
    EXPECT_EQ(usb.Search(params), 0);
  }
  // The root outlives this test, so later searches in the same process would otherwise still look
  // in the nonexistent tree.
  SetSysfsRoot("/sys");
  EXPECT_EQ(found, (PortList{38}));
}
