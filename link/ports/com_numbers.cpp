#include "ports/com_numbers.h"

#include <cstdlib>
#include <mutex>

namespace Lib_Ports {

// COM-number table: the one place where a COM port number (as the profile's
// "ComPort", the dialogs and the port search speak of it) becomes a Linux
// serial device, and back.
//
//   COM numbers   device                          kernel driver
//   0             none
//   1 .. 32       /dev/ttyS0   .. /dev/ttyS31     on-board and PCI UARTs (COMn = ttyS(n-1))
//   33 .. 96      /dev/ttyUSB0 .. /dev/ttyUSB63   USB-serial adapters (FTDI, CP210x, ...)
//   97 .. 160     /dev/ttyACM0 .. /dev/ttyACM63   USB CDC-ACM modems
//   161 .. 254    none
//
// The port probe (numbers 0 to 254) and the USB-serial discovery both go
// through this table; tests point numbers at pseudo-terminals with
// SetComPathResolver.
namespace {

struct Range {
  int first;            // first COM number of the range
  int count;            // numbers in the range
  const char* prefix;   // tty name without its index
};

constexpr Range kTable[] = {
    {1, 32, "ttyS"},
    {33, 64, "ttyUSB"},
    {97, 64, "ttyACM"},
};

std::mutex g_resolverMutex;
ComPathResolver g_resolver;

}  // namespace

std::string DefaultComDevicePath(int number) {
  for (const Range& r : kTable) {
    if (number >= r.first && number < r.first + r.count)
      return std::string("/dev/") + r.prefix + std::to_string(number - r.first);
  }
  return {};
}

int ComNumberOfTty(const std::string& ttyName) {
  for (const Range& r : kTable) {
    const std::string prefix = r.prefix;
    if (ttyName.size() <= prefix.size() || ttyName.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::string digits = ttyName.substr(prefix.size());
    if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (digits.size() > 1 && digits[0] == '0') continue;
    const int index = std::atoi(digits.c_str());
    if (index < r.count) return r.first + index;
  }
  return -1;
}

std::string ComDevicePath(int number) {
  {
    std::lock_guard<std::mutex> lock(g_resolverMutex);
    if (g_resolver) return g_resolver(number);
  }
  return DefaultComDevicePath(number);
}

void SetComPathResolver(ComPathResolver resolver) {
  std::lock_guard<std::mutex> lock(g_resolverMutex);
  g_resolver = std::move(resolver);
}

}  // namespace Lib_Ports
