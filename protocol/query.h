// One frame of the converter protocol in memory, built into and parsed from
// the bytes on the line:
//
//   68 L L 68 | settings (24) | data (N) | CRC-32 (4, little-endian) | 16
//
// L = 24 + N; the CRC covers the settings and the data. All multi-byte fields
// are little-endian; the part structures are (de)serialised byte by byte, so
// their in-memory layout does not matter.
#pragma once
#include "wintypes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "algorithms/crc.h"

namespace Lib_Aux {

// Overwrites memory that held a secret (a frame with a password, a login),
// in a way the optimiser keeps.
inline void SecureZero(void* p, std::size_t n) {
  volatile BYTE* v = static_cast<volatile BYTE*>(p);
  while (n--) *v++ = 0;
}

inline DWORD ReadLE32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
inline WORD ReadLE16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline void WriteLE32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}
inline void WriteLE16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

constexpr BYTE FRAME_START = 0x68;
constexpr BYTE FRAME_END = 0x16;
constexpr DWORD PROTOCOL_WORD = 2;

struct zQHEADER {
  static constexpr BYTE kSize = 4;
  BYTE start = FRAME_START;
  BYTE length = 0;
  BYTE lengthRepeated = 0;
  BYTE startRepeated = FRAME_START;

  void ToBytes(BYTE* out) const {
    out[0] = start;
    out[1] = length;
    out[2] = lengthRepeated;
    out[3] = startRepeated;
  }
  void FromBytes(const BYTE* in) {
    start = in[0];
    length = in[1];
    lengthRepeated = in[2];
    startRepeated = in[3];
  }
};

struct zQSETTINGS {
  static constexpr BYTE kSize = 24;
  static constexpr int kChallengeSize = 10;
  DWORD sessionId = 0;
  DWORD protocolWord = PROTOCOL_WORD;
  BYTE command = 0;
  WORD linkAddress = 0;
  WORD pcAddress = 0;
  BYTE subCode = 0;
  std::array<BYTE, kChallengeSize> challenge{};

  void ToBytes(BYTE* out) const {
    WriteLE32(out + 0, sessionId);
    WriteLE32(out + 4, protocolWord);
    out[8] = command;
    WriteLE16(out + 9, linkAddress);
    WriteLE16(out + 11, pcAddress);
    out[13] = subCode;
    std::memcpy(out + 14, challenge.data(), challenge.size());
  }
  void FromBytes(const BYTE* in) {
    sessionId = ReadLE32(in + 0);
    protocolWord = ReadLE32(in + 4);
    command = in[8];
    linkAddress = ReadLE16(in + 9);
    pcAddress = ReadLE16(in + 11);
    subCode = in[13];
    std::memcpy(challenge.data(), in + 14, challenge.size());
  }
};

struct zQCRC32 {
  static constexpr BYTE kSize = 4;
  DWORD crc = 0;
  void ToBytes(BYTE* out) const { WriteLE32(out, crc); }
  void FromBytes(const BYTE* in) { crc = ReadLE32(in); }
};

struct zQTAIL {
  static constexpr BYTE kSize = 1;
  BYTE tail = FRAME_END;
  void ToBytes(BYTE* out) const { out[0] = tail; }
  void FromBytes(const BYTE* in) { tail = in[0]; }
};

template <class H, class S, class C, class T>
class T_Query {
 public:
  // One part of the frame: its bytes (as a structure), its size and the frame it belongs to.
  template <class P>
  class T_Query_Part {
   public:
    explicit T_Query_Part(T_Query* owner) : m_owner(owner) {}
    virtual ~T_Query_Part() = default;
    P& Get() { return m_part; }
    const P& Get() const { return m_part; }
    BYTE Size() const { return m_size; }
    T_Query* Owner() const { return m_owner; }

   private:
    T_Query* m_owner;
    P m_part{};
    BYTE m_size = P::kSize;
  };

  using HeaderFiller = std::function<void(H& header, BYTE settingsSize, BYTE dataSize, BYTE crcSize, BYTE tailSize)>;
  using FrameCheck = std::function<bool(const H& header, const S& settings, const C& crc, const T& tail)>;

  // The largest data part: the CRC covers at most 252 bytes, 24 of them settings.
  static constexpr unsigned kMaxData = 228;

  T_Query(HeaderFiller filler, FrameCheck check, std::unique_ptr<Lib_Algorithms::CRC::T_ICRC> crc)
      : m_filler(std::move(filler)),
        m_check(std::move(check)),
        m_crc(std::move(crc)),
        m_header(this),
        m_settings(this),
        m_crcPart(this),
        m_tail(this) {
    Reset();
  }
  // The data may have held a secret (a password record): it is wiped before
  // the frame's memory goes back.
  virtual ~T_Query() { SecureZero(m_data.data(), m_dataSize); }
  T_Query(const T_Query&) = delete;
  T_Query& operator=(const T_Query&) = delete;

  static constexpr unsigned OverheadSize() { return H::kSize + S::kSize + C::kSize + T::kSize; }

  void Reset() {
    m_header.Get() = H{};
    m_settings.Get() = S{};
    m_crcPart.Get() = C{};
    m_tail.Get() = T{};
    KeepData(0);
  }

  // The frame never holds more than kMaxData bytes; callers never pass more.
  void SetData(const void* src, unsigned n) {
    const BYTE* p = static_cast<const BYTE*>(src);
    if (p == nullptr || n == 0) {
      KeepData(0);
      return;
    }
    n = std::min(n, kMaxData);
    std::memcpy(m_data.data(), p, n);
    KeepData(n);
  }

  bool GetData(void* dst, unsigned n) const {
    if (m_dataSize < n) return false;
    if (n > 0) std::memcpy(dst, m_data.data(), n);
    return true;
  }

  unsigned DataSize() const { return m_dataSize; }
  const BYTE* Data() const { return m_data.data(); }

  unsigned FrameSize() const {
    return m_header.Size() + m_settings.Size() + DataSize() + m_crcPart.Size() + m_tail.Size();
  }

  // Writes FrameSize() bytes into out.
  void ToBuffer(BYTE* out) {
    const BYTE hs = m_header.Size(), ss = m_settings.Size(), cs = m_crcPart.Size(), ts = m_tail.Size();
    const BYTE n = static_cast<BYTE>(m_dataSize);
    if (m_filler) m_filler(m_header.Get(), ss, n, cs, ts);
    m_header.Get().ToBytes(out);
    m_settings.Get().ToBytes(out + hs);
    if (n) std::memcpy(out + hs + ss, m_data.data(), n);
    DWORD crc = 0;
    if (m_crc) {
      BYTE le[4];
      m_crc->Calculate(le, out + hs, static_cast<unsigned>(ss) + n, 0xFFFFFFFFu);
      crc = ReadLE32(le);
    }
    m_crcPart.Get().crc = crc;
    m_crcPart.Get().ToBytes(out + hs + ss + n);
    m_tail.Get().ToBytes(out + hs + ss + n + cs);
  }

  // Parses len bytes of one whole frame. The data length comes from len, not
  // from the header's length byte. On failure nothing changes.
  bool FromBuffer(const BYTE* buf, unsigned len) {
    const unsigned hs = m_header.Size(), ss = m_settings.Size(), cs = m_crcPart.Size(), ts = m_tail.Size();
    const unsigned overhead = hs + ss + cs + ts;
    if (buf == nullptr || len < overhead || len - overhead > kMaxData) return false;
    const BYTE n = static_cast<BYTE>(len - overhead);
    if (m_crc && !m_crc->IsAligned(n)) return false;
    H header;
    S settings;
    C crcPart;
    T tail;
    header.FromBytes(buf);
    settings.FromBytes(buf + hs);
    crcPart.FromBytes(buf + hs + ss + n);
    tail.FromBytes(buf + hs + ss + n + cs);
    if (m_crc) {
      const DWORD expected = crcPart.crc;
      if (!m_crc->Check(&expected, buf + hs, ss + n)) return false;
    }
    if (m_check && !m_check(header, settings, crcPart, tail)) return false;
    m_header.Get() = header;
    m_settings.Get() = settings;
    if (n > 0) {
      std::memcpy(m_data.data(), buf + hs + ss, n);
      KeepData(n);
    }
    m_crcPart.Get() = crcPart;
    m_tail.Get() = tail;
    return true;
  }

  H& Header() { return m_header.Get(); }
  const H& Header() const { return m_header.Get(); }
  S& Settings() { return m_settings.Get(); }
  const S& Settings() const { return m_settings.Get(); }
  C& Crc() { return m_crcPart.Get(); }
  const C& Crc() const { return m_crcPart.Get(); }
  T& Tail() { return m_tail.Get(); }
  const T& Tail() const { return m_tail.Get(); }

 private:
  HeaderFiller m_filler;
  FrameCheck m_check;
  std::unique_ptr<Lib_Algorithms::CRC::T_ICRC> m_crc;
  T_Query_Part<H> m_header;
  T_Query_Part<S> m_settings;
  T_Query_Part<C> m_crcPart;
  T_Query_Part<T> m_tail;
  // The data part in the frame object itself: no copy of it is ever left
  // behind in freed memory.
  std::array<BYTE, kMaxData> m_data{};
  unsigned m_dataSize = 0;

  // The data part is now the first n bytes; the bytes after them are wiped.
  void KeepData(unsigned n) {
    if (n < m_dataSize) SecureZero(m_data.data() + n, m_dataSize - n);
    m_dataSize = n;
  }
};

using T_DALVQuery = T_Query<zQHEADER, zQSETTINGS, zQCRC32, zQTAIL>;

constexpr unsigned FRAME_OVERHEAD = T_DALVQuery::OverheadSize();   // 33
constexpr unsigned FRAME_MAX_DATA = T_DALVQuery::kMaxData;          // 228
constexpr unsigned FRAME_MAX_SIZE = FRAME_OVERHEAD + FRAME_MAX_DATA;  // 261
constexpr unsigned FRAME_HEADER_SIZE = zQHEADER::kSize;

}  // namespace Lib_Aux
