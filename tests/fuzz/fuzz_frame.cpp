// Fuzz target: parsing received bytes into a frame object. Whatever the bytes,
// parsing never reads outside them, and an accepted frame builds back to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ConnectionContext context;
  static T_Protocol_DALVConv protocol(&context);
  auto query = protocol.NewQuery();
  // An exact copy, so reading past the end is caught.
  std::vector<BYTE> bytes(data, data + size);
  if (!query->FromBuffer(bytes.data(), static_cast<unsigned>(bytes.size()))) return 0;
  std::vector<BYTE> again(query->FrameSize());
  query->ToBuffer(again.data());
  // The length bytes are rebuilt from the data; everything else must match.
  if (again.size() != bytes.size()) std::abort();
  if (std::memcmp(again.data() + 3, bytes.data() + 3, bytes.size() - 3) != 0 || again[0] != bytes[0]) std::abort();
  return 0;
}
