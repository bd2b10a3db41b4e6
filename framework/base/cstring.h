// CString: the text type of the whole program (Unicode inside, one wchar_t per
// character). Qt-free, so link/ and protocol/ carry it in their interfaces too.
//
// Narrow literals and std::string are taken as UTF-8. Format() follows printf
// (the subset listed at FormatArgs); FormatMessage() fills positional inserts
// "%1", "%1!d!", "%2!s!", "%1!02x!" in one pass and never rescans inserted text.
#pragma once
#include "wintypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CString;

namespace Lib_Text {

// One argument of Format/FormatMessage, captured by type so that a mismatch
// between the format and the argument is printed harmlessly, never undefined.
struct FormatArg {
  enum Kind { Signed, Unsigned, Real, Text, Pointer } kind;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  std::wstring s;
  const void* p = nullptr;

  FormatArg(char v) : kind(Signed), i(v), u(static_cast<unsigned char>(v)) {}
  FormatArg(signed char v) : kind(Signed), i(v), u(static_cast<unsigned char>(v)) {}
  FormatArg(unsigned char v) : kind(Unsigned), i(v), u(v) {}
  FormatArg(short v) : kind(Signed), i(v), u(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))) {}
  FormatArg(unsigned short v) : kind(Unsigned), i(v), u(v) {}
  FormatArg(int v) : kind(Signed), i(v), u(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))) {}
  FormatArg(unsigned v) : kind(Unsigned), i(v), u(v) {}
  FormatArg(long v) : kind(Signed), i(v), u(static_cast<std::uint64_t>(v)) {}
  FormatArg(unsigned long v) : kind(Unsigned), i(static_cast<std::int64_t>(v)), u(v) {}
  FormatArg(long long v) : kind(Signed), i(v), u(static_cast<std::uint64_t>(v)) {}
  FormatArg(unsigned long long v) : kind(Unsigned), i(static_cast<std::int64_t>(v)), u(v) {}
  FormatArg(bool v) : kind(Signed), i(v), u(v) {}
  FormatArg(wchar_t v) : kind(Unsigned), i(v), u(static_cast<std::uint64_t>(v)) {}
  FormatArg(double v) : kind(Real), d(v) {}
  FormatArg(float v) : kind(Real), d(v) {}
  FormatArg(const char* v);
  FormatArg(const wchar_t* v);
  FormatArg(const std::string& v);
  FormatArg(const std::wstring& v);
  FormatArg(const CString& v);
  FormatArg(const void* v) : kind(Pointer), p(v) {}
};

// printf subset: flags "-+ 0#", width, ".precision" (also "%00.2d"), length
// modifiers h hh l ll I32 I64 z, conversions d i u x X o c C s S f F e E g G p %.
std::wstring FormatPrintf(std::wstring_view fmt, const std::vector<FormatArg>& args);
// Windows FormatMessage inserts: %1..%99 with optional !printf-spec!, %% %n %. %! "% ".
std::wstring FormatPositional(std::wstring_view fmt, const std::vector<FormatArg>& args);

std::wstring FromUtf8(std::string_view utf8);
std::string ToUtf8(std::wstring_view text);

// The string table lookup that LoadString uses; the resource layer installs it.
// Returns false when the id is not in the active resource set.
using StringLookup = bool (*)(UINT id, std::wstring& out);
void SetStringLookup(StringLookup lookup);

wchar_t ToUpper(wchar_t c);  // Latin, Latin-1, Cyrillic (incl. Ё and the U+0450 block)
wchar_t ToLower(wchar_t c);

}  // namespace Lib_Text

class CString {
 public:
  CString() = default;
  CString(const char* utf8) : m_s(utf8 ? Lib_Text::FromUtf8(utf8) : std::wstring()) {}
  CString(const wchar_t* text) : m_s(text ? text : L"") {}
  CString(const std::string& utf8) : m_s(Lib_Text::FromUtf8(utf8)) {}
  CString(std::wstring text) : m_s(std::move(text)) {}
  CString(const wchar_t* text, int length) : m_s(text, static_cast<size_t>(length < 0 ? 0 : length)) {}
  CString(wchar_t ch, int repeat = 1) : m_s(static_cast<size_t>(repeat < 0 ? 0 : repeat), ch) {}

  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  wchar_t GetAt(int i) const { return m_s.at(static_cast<size_t>(i)); }
  void SetAt(int i, wchar_t c) { m_s.at(static_cast<size_t>(i)) = c; }
  wchar_t operator[](int i) const { return GetAt(i); }

  const wchar_t* GetString() const { return m_s.c_str(); }
  operator const wchar_t*() const { return m_s.c_str(); }
  const std::wstring& Str() const { return m_s; }
  std::string ToUtf8() const { return Lib_Text::ToUtf8(m_s); }

  CString& operator+=(const CString& o) { m_s += o.m_s; return *this; }
  CString& operator+=(const wchar_t* o) { m_s += o ? o : L""; return *this; }
  CString& operator+=(const char* o) { m_s += Lib_Text::FromUtf8(o ? o : ""); return *this; }
  CString& operator+=(wchar_t c) { m_s += c; return *this; }
  CString& operator+=(char c) { m_s += static_cast<wchar_t>(static_cast<unsigned char>(c)); return *this; }

  friend CString operator+(CString a, const CString& b) { a += b; return a; }
  friend CString operator+(CString a, const wchar_t* b) { a += b; return a; }
  friend CString operator+(CString a, const char* b) { a += b; return a; }
  friend CString operator+(const char* a, const CString& b) { return CString(a) + b; }
  friend CString operator+(const wchar_t* a, const CString& b) { return CString(a) + b; }
  friend CString operator+(CString a, wchar_t c) { a += c; return a; }
  friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
  friend bool operator==(const CString& a, const char* b) { return a == CString(b); }
  friend bool operator==(const CString& a, const wchar_t* b) { return a.m_s == (b ? b : L""); }
  friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

  int Compare(const CString& o) const;        // <0, 0, >0 by code point
  int CompareNoCase(const CString& o) const;  // after ToUpper

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  int Find(wchar_t ch, int start = 0) const;
  int Find(const CString& sub, int start = 0) const;  // -1 when absent
  int ReverseFind(wchar_t ch) const;
  int FindOneOf(const CString& set) const;

  CString& MakeUpper();
  CString& MakeLower();
  CString& Trim();
  CString& TrimLeft();
  CString& TrimRight();
  CString& TrimLeft(wchar_t ch);
  CString& TrimRight(wchar_t ch);
  int Replace(const CString& oldText, const CString& newText);  // count replaced
  int Replace(wchar_t oldCh, wchar_t newCh);
  int Remove(wchar_t ch);
  int Insert(int index, const CString& text);
  int Delete(int index, int count = 1);

  // Loads string `id` of the active resource set; FALSE (and empty) when absent.
  BOOL LoadString(UINT id);

  template <class... A>
  void Format(const CString& fmt, const A&... a) {
    m_s = Lib_Text::FormatPrintf(fmt.m_s, {Lib_Text::FormatArg(a)...});
  }
  template <class... A>
  void Format(UINT fmtId, const A&... a) {
    Format(Loaded(fmtId), a...);
  }
  template <class... A>
  void AppendFormat(const CString& fmt, const A&... a) {
    m_s += Lib_Text::FormatPrintf(fmt.m_s, {Lib_Text::FormatArg(a)...});
  }
  template <class... A>
  void FormatMessage(const CString& fmt, const A&... a) {
    m_s = Lib_Text::FormatPositional(fmt.m_s, {Lib_Text::FormatArg(a)...});
  }
  template <class... A>
  void FormatMessage(UINT fmtId, const A&... a) {
    FormatMessage(Loaded(fmtId), a...);
  }

  // A string of the active resource set (empty when absent).
  static CString Loaded(UINT id);

 private:
  std::wstring m_s;
};

// The list of text lines that the report generators fill.
class CStringArray : public std::vector<CString> {
 public:
  using std::vector<CString>::vector;
  int Add(const CString& s) { push_back(s); return static_cast<int>(size()) - 1; }
  int GetSize() const { return static_cast<int>(size()); }
  int GetCount() const { return GetSize(); }
  const CString& GetAt(int i) const { return at(static_cast<size_t>(i)); }
  void SetAt(int i, const CString& s) { at(static_cast<size_t>(i)) = s; }
  void RemoveAll() { clear(); }
  void RemoveAt(int i, int count = 1) { erase(begin() + i, begin() + i + count); }
  void InsertAt(int i, const CString& s) { insert(begin() + i, s); }
  void SetSize(int n) { resize(static_cast<size_t>(n < 0 ? 0 : n)); }
};
