// Frames as the fake converter sees them on the line: an encoder for its
// replies and a stream assembler for the requests it receives. Written apart
// from the tool's own frame class, so the tests compare two codecs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace FakeConv {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStart = 0x68;
constexpr std::uint8_t kEnd = 0x16;
constexpr std::size_t kOverhead = 33;  // header 4, settings 24, CRC 4, tail 1
constexpr std::size_t kMaxData = 228;

struct Frame {
  std::uint32_t sessionId = 0;
  std::uint32_t protocolWord = 2;
  std::uint8_t command = 0;
  std::uint16_t linkAddress = 0;
  std::uint16_t pcAddress = 0;
  std::uint8_t subCode = 0;
  std::array<std::uint8_t, 10> challenge{};
  Bytes data;
};

// Whole frame with a correct length, CRC and tail. Data beyond 228 bytes is cut.
Bytes EncodeFrame(const Frame& frame);

// Parses one whole frame. `crcOk` tells whether the CRC matched; the other
// checks (starts, both lengths, tail, data a multiple of 4) make it return false.
bool DecodeFrame(const std::uint8_t* bytes, std::size_t count, Frame& out, bool* crcOk = nullptr);

// CRC-32/MPEG-2 over 32-bit little-endian words, as the line carries it.
std::uint32_t FrameCrc(const std::uint8_t* bytes, std::size_t count);

// Cuts a byte stream into frames: it looks for 68 L L 68, then takes L + 5
// more bytes. Bytes that cannot start a frame are dropped one at a time.
class FrameAssembler {
 public:
  void Feed(const std::uint8_t* bytes, std::size_t count);
  // The next complete candidate frame (raw bytes), or false when more bytes are needed.
  bool Next(Bytes& frame);
  void Clear() { m_buffer.clear(); }
  // Whether bytes are left after the frames taken.
  bool Holds() const { return !m_buffer.empty(); }

 private:
  Bytes m_buffer;
};

}  // namespace FakeConv
