// COM port numbers and Linux serial devices. The definition in com_numbers.cpp
// holds the one table that maps a number to a device path.
#pragma once
#include <functional>
#include <string>

namespace Lib_Ports {

// Highest number the port probe looks at (numbers 0 to 254 are probed).
constexpr int MAX_COM_NUMBER = 254;

// Device path of COM port `number` ("/dev/ttyS0" for COM1, ...), or empty when
// the number maps to no device. Goes through the resolver installed below.
std::string ComDevicePath(int number);

// COM number of a tty name as the kernel names it ("ttyUSB0", "ttyACM3"), by
// the same table; -1 when the name falls outside it.
int ComNumberOfTty(const std::string& ttyName);

// The table itself, without any resolver installed for tests.
std::string DefaultComDevicePath(int number);

// Test seam: a resolver replaces the table for ComDevicePath (return an empty
// path for "no device"). An empty function restores the table. Thread-safe.
using ComPathResolver = std::function<std::string(int number)>;
void SetComPathResolver(ComPathResolver resolver);

class ScopedComPathResolver {
 public:
  explicit ScopedComPathResolver(ComPathResolver resolver) { SetComPathResolver(std::move(resolver)); }
  ~ScopedComPathResolver() { SetComPathResolver({}); }
  ScopedComPathResolver(const ScopedComPathResolver&) = delete;
  ScopedComPathResolver& operator=(const ScopedComPathResolver&) = delete;
};

}  // namespace Lib_Ports
