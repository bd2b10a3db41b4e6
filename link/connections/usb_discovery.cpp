// USB-serial adapter discovery over sysfs: every tty under <root>/class/tty
// whose device sits below a USB device with the wanted idVendor/idProduct
// gives its COM number through the COM-number table.
#include "connections/link_connections.h"
#include "ports/com_numbers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Lib_Connections {

namespace {

std::mutex g_rootMutex;
std::string g_root = "/sys";

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Reads a one-line sysfs attribute. false when it cannot be read.
bool ReadAttribute(const std::string& path, std::string* value) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[64];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return false;
  value->assign(buf, static_cast<size_t>(n));
  return true;
}

// Hexadecimal id as sysfs writes it ("0403"); 0 when there is none.
int ParseHexId(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i]))) return 0;
  const unsigned long v = std::strtoul(text.c_str() + i, nullptr, 16);
  return v > INT_MAX ? 0 : static_cast<int>(v);
}

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Natural order of tty names: ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
  auto split = [](const std::string& s) {
    size_t d = s.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(s[d - 1]))) --d;
    const std::string digits = s.substr(d);
    return std::make_pair(s.substr(0, d),
                          digits.empty() || digits.size() > 9 ? -1L : std::atol(digits.c_str()));
  };
  const auto pa = split(a), pb = split(b);
  if (pa != pb) return pa < pb;
  return a < b;
}

enum class UsbIds { None, Unreadable, Found };

// Looks for the nearest ancestor of `device` (below `top`) that carries the
// USB ids.
UsbIds FindUsbIds(std::string device, const std::string& top, int* vendor, int* product) {
  while (device.size() > top.size() && device.compare(0, top.size(), top) == 0) {
    const std::string v = device + "/idVendor", p = device + "/idProduct";
    if (Exists(v) && Exists(p)) {
      std::string vt, pt;
      if (!ReadAttribute(v, &vt) || !ReadAttribute(p, &pt)) return UsbIds::Unreadable;
      *vendor = ParseHexId(vt);
      *product = ParseHexId(pt);
      return UsbIds::Found;
    }
    device = Parent(device);
  }
  return UsbIds::None;
}

}  // namespace

void SetSysfsRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  g_root = root;
}

std::string GetSysfsRoot() {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  return g_root;
}

int FindUsbSerialPorts(const std::string& sysfsRoot, int productId, int vendorId,
                       Lib_Ports::PortList* found) {
  char resolvedRoot[PATH_MAX];
  if (!::realpath(sysfsRoot.c_str(), resolvedRoot)) return 0;
  const std::string top = resolvedRoot;
  const std::string classDir = top + "/class/tty";
  DIR* dir = ::opendir(classDir.c_str());
  if (!dir) return 0;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), NaturalLess);

  for (const std::string& name : names) {
    char resolved[PATH_MAX];
    if (!::realpath((classDir + "/" + name).c_str(), resolved)) continue;
    int vendor = 0, product = 0;
    // A device whose ids cannot be read is skipped; it must not hide an
    // adapter that comes later in the walk.
    if (FindUsbIds(resolved, top, &vendor, &product) != UsbIds::Found) continue;
    if (vendor != vendorId || product != productId) continue;
    const int number = Lib_Ports::ComNumberOfTty(name);
    if (number >= 0 && found) found->push_back(number);
  }
  return 1;
}

}  // namespace Lib_Connections
