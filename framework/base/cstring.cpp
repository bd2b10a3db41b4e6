/*
 * Converts between UTF-8 and wide characters, maps letter case by fixed ranges, and carries out
 * CString's searching and editing on its single std::wstring. Positions and lengths are ints, and
 * out-of-range ones are clamped or answered with -1 before std::wstring, which throws on a start
 * past the end, sees them. Mid, Left and Right build new strings, while the trimming and case
 * methods edit in place and return the string, so that calls chain. The state shared between
 * strings is the lookup pointer: SetStringLookup has to run before LoadString or Loaded can find a
 * text.
 */
#include "cstring.h"

#include <algorithm>
#include <atomic>

namespace Lib_Text {
namespace {
// Atomic, so one thread may install a lookup while another loads strings; while it is null, every
// LoadString fails.
std::atomic<StringLookup> g_lookup{nullptr};
}  // namespace

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

// A null pointer becomes the visible text "(null)", since building a string from null is
// undefined.
FormatArg::FormatArg(const char* v) : kind(Text), s(FromUtf8(v ? v : "(null)")) {}
FormatArg::FormatArg(const wchar_t* v) : kind(Text), s(v ? v : L"(null)") {}
FormatArg::FormatArg(const std::string& v) : kind(Text), s(FromUtf8(v)) {}
FormatArg::FormatArg(const std::wstring& v) : kind(Text), s(v) {}
FormatArg::FormatArg(const CString& v) : kind(Text), s(v.Str()) {}

void SetStringLookup(StringLookup lookup) { g_lookup.store(lookup); }

// The lead byte gives the sequence length and the top bits, and each continuation byte adds six
// more: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
std::wstring FromUtf8(std::string_view in) {
  std::wstring out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    unsigned cp;
    size_t extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else { out += static_cast<wchar_t>(0xFFFD); ++i; continue; }
    bool ok = true;
    for (size_t k = 1; k <= extra; ++k) {
      if (i + k >= in.size()) { ok = false; break; }
      unsigned char cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the lead byte is skipped, so a valid character right after a broken sequence is still
    // decoded; stray continuation bytes each give their own U+FFFD.
    if (!ok) { out += static_cast<wchar_t>(0xFFFD); ++i; continue; }
    out += static_cast<wchar_t>(cp);
    i += extra + 1;
  }
  return out;
}

std::string ToUtf8(std::wstring_view in) {
  std::string out;
  out.reserve(in.size());
  for (wchar_t wc : in) {
    auto cp = static_cast<std::uint32_t>(wc);
    // Surrogates and values above U+10FFFF have no UTF-8 form, so they are written as U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // U+0416 gives 0xC0 | 0x10 = D0, then 0x80 | 0x16 = 96.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

wchar_t ToUpper(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 32);
  // U+00F7 is the division sign, which lies among the letters but has no case; ToLower leaves out
  // the multiplication sign U+00D7 likewise.
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return static_cast<wchar_t>(c - 32);
  if (c >= 0x0430 && c <= 0x044F) return static_cast<wchar_t>(c - 32);
  // This block lies 80 from its capitals, not 32: U+0451 maps to U+0401.
  if (c >= 0x0450 && c <= 0x045F) return static_cast<wchar_t>(c - 80);
  if (c == 0x0491) return 0x0490;
  return c;
}

wchar_t ToLower(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return static_cast<wchar_t>(c + 32);
  if (c >= 0x0410 && c <= 0x042F) return static_cast<wchar_t>(c + 32);
  if (c >= 0x0400 && c <= 0x040F) return static_cast<wchar_t>(c + 80);
  if (c == 0x0490) return 0x0491;
  return c;
}

}  // namespace Lib_Text

using Lib_Text::ToUpper;

int CString::Compare(const CString& o) const { return m_s.compare(o.m_s) < 0 ? -1 : (m_s == o.m_s ? 0 : 1); }

// Works on copies, so neither operand changes. Folding to upper case decides the order against
// characters between the two alphabets: '_' (0x5F) sorts after every Latin letter.
int CString::CompareNoCase(const CString& o) const {
  CString a(*this), b(o);
  return a.MakeUpper().Compare(b.MakeUpper());
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// A negative first moves to 0 without shortening count, so Mid(-2, 3) of "abcdef" is "abc"; substr
// itself cuts a count that runs past the end.
CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first >= GetLength()) return CString();
  return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  if (count < 0) count = 0;
  if (count >= GetLength()) return *this;
  return CString(m_s.substr(m_s.size() - static_cast<size_t>(count)));
}

int CString::Find(wchar_t ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  auto pos = m_s.find(ch, static_cast<size_t>(start));
  return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const CString& sub, int start) const {
  // Unlike the single-character search, a start equal to the length is allowed, so an empty sub is
  // found there.
  if (start < 0 || start > GetLength()) return -1;
  auto pos = m_s.find(sub.m_s, static_cast<size_t>(start));
  return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(wchar_t ch) const {
  auto pos = m_s.rfind(ch);
  return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const CString& set) const {
  auto pos = m_s.find_first_of(set.m_s);
  return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

CString& CString::MakeUpper() {
  for (auto& c : m_s) c = ToUpper(c);
  return *this;
}

CString& CString::MakeLower() {
  for (auto& c : m_s) c = Lib_Text::ToLower(c);
  return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft() {
  size_t n = 0;
  while (n < m_s.size() && Lib_Text::IsSpace(m_s[n])) ++n;
  m_s.erase(0, n);
  return *this;
}

CString& CString::TrimRight() {
  while (!m_s.empty() && Lib_Text::IsSpace(m_s.back())) m_s.pop_back();
  return *this;
}

CString& CString::TrimLeft(wchar_t ch) {
  size_t n = 0;
  while (n < m_s.size() && m_s[n] == ch) ++n;
  m_s.erase(0, n);
  return *this;
}

CString& CString::TrimRight(wchar_t ch) {
  while (!m_s.empty() && m_s.back() == ch) m_s.pop_back();
  return *this;
}

int CString::Replace(const CString& oldText, const CString& newText) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (oldText.IsEmpty()) return 0;
  int count = 0;
  size_t pos = 0;
  while ((pos = m_s.find(oldText.m_s, pos)) != std::wstring::npos) {
    m_s.replace(pos, oldText.m_s.size(), newText.m_s);
    // Continues after the inserted text, so replacing "a" with "aa" terminates and replacements
    // are not searched again.
    pos += newText.m_s.size();
    ++count;
  }
  return count;
}

int CString::Replace(wchar_t oldCh, wchar_t newCh) {
  int count = 0;
  for (auto& c : m_s)
    if (c == oldCh) { c = newCh; ++count; }
  return count;
}

int CString::Remove(wchar_t ch) {
  auto before = m_s.size();
  // std::remove only moves the kept characters forward; erase cuts off the leftover tail, and the
  // change in size is the count.
  m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
  return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, const CString& text) {
  if (index < 0) index = 0;
  if (index > GetLength()) index = GetLength();
  m_s.insert(static_cast<size_t>(index), text.m_s);
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (count > 0 && index < GetLength()) m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

BOOL CString::LoadString(UINT id) {
  std::wstring text;
  // Loaded once, so the pointer tested is the one called even if another is installed meanwhile.
  auto lookup = Lib_Text::g_lookup.load();
  if (lookup && lookup(id, text)) {
    m_s = std::move(text);
    return TRUE;
  }
  // Drops the previous text too, so a failed load cannot pass for a successful one; Loaded relies
  // on this when it ignores the result.
  m_s.clear();
  return FALSE;
}

CString CString::Loaded(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}
