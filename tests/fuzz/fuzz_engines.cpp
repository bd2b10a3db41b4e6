// Fuzz target: the exchange engines and the login reading whatever a device
// sends. The first byte chooses the reader and its expected length; the rest
// is the byte stream the port delivers, in pieces whose sizes come from the
// stream itself. Every run must end (no endless renewals) and answer once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform.h"
#include "protocol.h"

namespace {

struct Stream {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  unsigned long Read(char* out, unsigned count) {
    // A port call delivers at most what the next length byte allows.
    if (at >= size) return 0;
    unsigned chunk = data[at++];
    if (chunk == 0) return 0;  // a time-out
    unsigned n = count < chunk ? count : chunk;
    if (n > size - at) n = static_cast<unsigned>(size - at);
    for (unsigned i = 0; i < n; ++i) out[i] = static_cast<char>(data[at + i]);
    at += n;
    return n;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static bool hooked = [] {
    Lib_Platform::SetSleepHook([](unsigned) {});
    return true;
  }();
  (void)hooked;
  const std::uint8_t mode = data[0];
  Stream stream{data + 1, size - 1};
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  int answers = 0;
  int writes = 0;
  T_Request rq;
  rq.open = [](std::shared_ptr<Lib_Ports::IPortParams>) { return 1; };
  rq.write = [&](char*, unsigned n, bool) -> unsigned long {
    if (++writes > 1000) std::abort();  // a reader that never gives up
    return n;
  };
  rq.read = [&](char* b, unsigned n, bool) -> unsigned long { return stream.Read(b, n); };
  rq.close = [] { return 1; };
  rq.notify = [&](int, void* p) {
    ++answers;
    if (static_cast<const BYTE*>(p)[1] != 0) std::abort();
  };

  switch (mode % 3) {
    case 0: {
      std::vector<BYTE> dest((mode >> 2) % 229);
      const BYTE request[4] = {1, 2, 3, 4};
      const int ok = protocol.Transact(rq, 0x17, 1, ANS_COUNTERS_READ, request, 4, dest.data(),
                                       static_cast<unsigned>(dest.size()));
      if (answers != (ok ? 0 : 1)) std::abort();
      break;
    }
    case 1: {
      auto request = protocol.NewQuery();
      auto reply = protocol.NewQuery();
      protocol.FillSettings(0x1C, *request, 0);
      const bool ok = protocol.Transact2(rq, *request, *reply, 3);
      if (answers != (ok ? 0 : 1)) std::abort();
      break;
    }
    default: {
      T_Protocol_DALVConv::LoginRequest login;
      BYTE level = 0;
      login.accessLevel = &level;
      protocol.DoLogin(rq, login);
      if (answers != 1) std::abort();
      break;
    }
  }
  return 0;
}
