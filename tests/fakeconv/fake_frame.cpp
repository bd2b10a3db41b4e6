/*
 * Turns frames into bytes and back, and cuts a byte stream into frames. FrameAssembler looks only
 * at the start and length bytes, so what it yields must still go through DecodeFrame, which checks
 * the end byte and the CRC. Multi-byte numbers are sent low byte first.
 */
#include "fake_frame.h"

#include <algorithm>
#include <cstring>

#include "algorithms/crc.h"

namespace FakeConv {
namespace {

void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// Works on whole 32-bit words and ignores one to three bytes left over, which is why DecodeFrame
// accepts only data lengths divisible by four.
std::uint32_t FrameCrc(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i + 4 <= count; i += 4) crc = Lib_Algorithms::CRC::T_CRC32::Step(crc, Get32(bytes + i));
  return crc;
}

Bytes EncodeFrame(const Frame& frame) {
  const std::size_t n = std::min(frame.data.size(), kMaxData);
  Bytes b;
  b.reserve(kOverhead + n);
  // The 24 counts the fixed fields from session to challenge: 4 + 4 + 1 + 2 + 2 + 1 + 10. Four
  // data bytes give a length of 28.
  const auto length = static_cast<std::uint8_t>(24 + n);
  b.push_back(kStart);
  b.push_back(length);
  b.push_back(length);
  b.push_back(kStart);
  Put32(b, frame.sessionId);
  Put32(b, frame.protocolWord);
  b.push_back(frame.command);
  Put16(b, frame.linkAddress);
  Put16(b, frame.pcAddress);
  b.push_back(frame.subCode);
  b.insert(b.end(), frame.challenge.begin(), frame.challenge.end());
  b.insert(b.end(), frame.data.begin(), frame.data.begin() + static_cast<std::ptrdiff_t>(n));
  Put32(b, FrameCrc(b.data() + 4, 24 + n));
  b.push_back(kEnd);
  return b;
}

bool DecodeFrame(const std::uint8_t* p, std::size_t count, Frame& out, bool* crcOk) {
  // A wrong CRC alone still returns true with the frame filled in, so callers that care must pass
  // crcOk. On a false return, out is untouched.
  if (crcOk) *crcOk = false;
  // The size is tested first because the unsigned subtraction would wrap for a shorter input.
  if (count < kOverhead || count - kOverhead > kMaxData) return false;
  const std::size_t n = count - kOverhead;
  if (n % 4 != 0) return false;
  if (p[0] != kStart || p[3] != kStart || p[1] != p[2] || p[1] != 24 + n || p[count - 1] != kEnd) return false;
  out.sessionId = Get32(p + 4);
  out.protocolWord = Get32(p + 8);
  out.command = p[12];
  out.linkAddress = static_cast<std::uint16_t>(p[13] | (p[14] << 8));
  out.pcAddress = static_cast<std::uint16_t>(p[15] | (p[16] << 8));
  out.subCode = p[17];
  std::memcpy(out.challenge.data(), p + 18, 10);
  out.data.assign(p + 28, p + 28 + n);
  if (crcOk) *crcOk = FrameCrc(p + 4, 24 + n) == Get32(p + 28 + n);
  return true;
}

void FrameAssembler::Feed(const std::uint8_t* bytes, std::size_t count) {
  m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

bool FrameAssembler::Next(Bytes& frame) {
  for (;;) {
    auto start = std::find(m_buffer.begin(), m_buffer.end(), kStart);
    m_buffer.erase(m_buffer.begin(), start);
    if (m_buffer.size() < 4) return false;
    if (m_buffer[3] != kStart || m_buffer[1] != m_buffer[2]) {
      // Drops just one byte, since the real start may be among the next three.
      m_buffer.erase(m_buffer.begin());
      continue;
    }
    // Adds the four header bytes, four CRC bytes and the end byte, none of which the length
    // counts.
    const std::size_t total = static_cast<std::size_t>(m_buffer[1]) + 9;
    if (m_buffer.size() < total) return false;
    frame.assign(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(total));
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(total));
    return true;
  }
}

}  // namespace FakeConv
