// printf-style and FormatMessage-style formatting over captured arguments.
#include "cstring.h"

#include <cstdio>
#include <string>

namespace Lib_Text {
namespace {

// One conversion as ParseSpec leaves it for FormatOne; in width and precision, -1 means not given,
// which differs from an explicit 0.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  enum Len { None, Char, Short, Long, LongLong, Size } len = None;
  bool wideString = false;
  wchar_t conv = 0;
};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Parses the spec after '%' starting at `i`; returns false on an unknown conversion.
// Width and precision given as '*' take the next argument.
bool ParseSpec(std::wstring_view fmt, size_t& i, Spec& spec, const std::vector<FormatArg>& args, size_t& next) {
  // A star uses up its argument even when that is not an integer; a missing or non-integer one
  // yields -1, the same as no width or precision at all.
  auto starArg = [&]() -> int {
    if (next >= args.size()) return -1;
    const FormatArg& a = args[next++];
    return a.kind == FormatArg::Signed || a.kind == FormatArg::Unsigned ? static_cast<int>(a.i) : -1;
  };
  while (i < fmt.size() && (fmt[i] == L'-' || fmt[i] == L'+' || fmt[i] == L' ' || fmt[i] == L'0' || fmt[i] == L'#'))
    spec.flags += static_cast<char>(fmt[i++]);
  if (i < fmt.size() && fmt[i] == L'*') {
    spec.width = starArg();
    ++i;
  } else if (i < fmt.size() && IsDigit(fmt[i])) {
    // Growth stops at six digits so that a long run cannot overflow the int, and the second loop
    // skips the rest: 1234567 gives 123456.
    spec.width = 0;
    while (i < fmt.size() && IsDigit(fmt[i]) && spec.width < 100000) spec.width = spec.width * 10 + (fmt[i++] - L'0');
    while (i < fmt.size() && IsDigit(fmt[i])) ++i;
  }
  if (i < fmt.size() && fmt[i] == L'.') {
    ++i;
    spec.precision = 0;
    if (i < fmt.size() && fmt[i] == L'*') {
      spec.precision = starArg();
      ++i;
    } else {
      while (i < fmt.size() && IsDigit(fmt[i]) && spec.precision < 100000)
        spec.precision = spec.precision * 10 + (fmt[i++] - L'0');
      while (i < fmt.size() && IsDigit(fmt[i])) ++i;
    }
  }
  auto rest = fmt.substr(i);
  // Longer prefixes are tested before single letters; otherwise the l test would take half of "ll"
  // and leave the second l to be read as the conversion. I32 leaves len at None, which the integer
  // cases of FormatOne treat as 32 bits.
  if (rest.starts_with(L"I64") || rest.starts_with(L"ll")) {
    spec.len = Spec::LongLong;
    i += rest.starts_with(L"I64") ? 3 : 2;
  } else if (rest.starts_with(L"I32")) {
    i += 3;
  } else if (rest.starts_with(L"hh")) {
    spec.len = Spec::Char;
    i += 2;
  } else if (!rest.empty() && (rest[0] == L'h')) {
    spec.len = Spec::Short;
    ++i;
  } else if (!rest.empty() && (rest[0] == L'l' || rest[0] == L'w')) {
    spec.len = Spec::Long;
    spec.wideString = true;
    ++i;
  } else if (!rest.empty() && (rest[0] == L'z' || rest[0] == L'I' || rest[0] == L'j' || rest[0] == L't')) {
    spec.len = Spec::Size;
    ++i;
  }
  if (i >= fmt.size()) return false;
  // The letter is consumed even when it is unknown, so the caller's echo covers the whole spec and
  // scanning resumes after it.
  spec.conv = fmt[i++];
  return std::wstring_view(L"diuxXocCsSfFeEgGp").find(spec.conv) != std::wstring_view::npos;
}

// Serves text, characters and pointers; numbers get their width from snprintf. The fill is spaces
// even with the 0 flag: width 5 puts three spaces before "ab", or after it with the minus flag.
std::wstring Pad(std::wstring body, const Spec& spec) {
  if (spec.width > 0 && static_cast<int>(body.size()) < spec.width) {
    std::wstring fill(static_cast<size_t>(spec.width) - body.size(), L' ');
    if (spec.flags.find('-') != std::string::npos) body += fill;
    else body = fill + body;
  }
  return body;
}

std::wstring Widen(const char* s) {
  std::wstring w;
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended into an unrelated
  // wide character.
  for (; *s; ++s) w += static_cast<wchar_t>(static_cast<unsigned char>(*s));
  return w;
}

// Rebuilds a narrow format for snprintf with stars already resolved to numbers, so the value is
// the one argument left to pass: flags "0", width 8, length "ll" and X give "%08llX".
std::string NumericFormat(const Spec& spec, const char* len, wchar_t conv) {
  std::string f(1, '%');
  f.append(spec.flags);
  if (spec.width >= 0) f.append(std::to_string(spec.width));
  if (spec.precision >= 0) f.append(1, '.').append(std::to_string(spec.precision));
  f += len;
  f += static_cast<char>(conv);
  return f;
}

std::wstring FormatOne(const Spec& spec, const FormatArg& arg) {
  char buf[512];
  switch (spec.conv) {
    case L'd':
    case L'i': {
      long long v;
      if (arg.kind == FormatArg::Real) v = static_cast<long long>(arg.d);
      else if (arg.kind == FormatArg::Text || arg.kind == FormatArg::Pointer) v = 0;
      else v = static_cast<long long>(arg.u);
      // The length is applied here by narrowing, since snprintf is then handed a long long in
      // every case: 4294967295 prints as -1 under %d, and 200 as -56 under %hhd.
      switch (spec.len) {
        case Spec::Char: v = static_cast<signed char>(v); break;
        case Spec::Short: v = static_cast<short>(v); break;
        case Spec::LongLong:
        case Spec::Size: break;
        default: v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); break;
      }
      std::snprintf(buf, sizeof buf, NumericFormat(spec, "ll", L'd').c_str(), v);
      return Widen(buf);
    }
    case L'u':
    case L'x':
    case L'X':
    case L'o': {
      unsigned long long v;
      // Converting a negative double straight to an unsigned type is undefined, so it goes through
      // long long: -1.0 wraps to all ones and prints as 4294967295 under %u.
      if (arg.kind == FormatArg::Real) v = static_cast<unsigned long long>(static_cast<long long>(arg.d));
      else if (arg.kind == FormatArg::Text || arg.kind == FormatArg::Pointer) v = 0;
      else v = arg.u;
      switch (spec.len) {
        case Spec::Char: v = static_cast<unsigned char>(v); break;
        case Spec::Short: v = static_cast<unsigned short>(v); break;
        case Spec::LongLong:
        case Spec::Size: break;
        default: v = static_cast<std::uint32_t>(v); break;
      }
      std::snprintf(buf, sizeof buf, NumericFormat(spec, "ll", spec.conv).c_str(), v);
      return Widen(buf);
    }
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G': {
      double v = arg.kind == FormatArg::Real       ? arg.d
                 : arg.kind == FormatArg::Signed   ? static_cast<double>(arg.i)
                 : arg.kind == FormatArg::Unsigned ? static_cast<double>(arg.u)
                                                   : 0.0;
      // These limits keep the result within buf: the largest double under %f has 309 integer
      // digits, which with sign, point and 100 decimals makes 411 characters.
      Spec bounded = spec;
      if (bounded.precision > 100) bounded.precision = 100;
      if (bounded.width > 300) bounded.width = 300;
      std::snprintf(buf, sizeof buf, NumericFormat(bounded, "", spec.conv).c_str(), v);
      return Widen(buf);
    }
    case L'p':
      std::snprintf(buf, sizeof buf, "%p", arg.p);
      return Pad(Widen(buf), spec);
    case L'c':
    case L'C': {
      wchar_t c = arg.kind == FormatArg::Text ? (arg.s.empty() ? L'\0' : arg.s[0]) : static_cast<wchar_t>(arg.u);
      return Pad(std::wstring(1, c), spec);
    }
    case L's':
    case L'S': {
      std::wstring s;
      if (arg.kind == FormatArg::Text) s = arg.s;
      else if (arg.kind == FormatArg::Signed) s = std::to_wstring(arg.i);
      else if (arg.kind == FormatArg::Unsigned) s = std::to_wstring(arg.u);
      else if (arg.kind == FormatArg::Real) s = std::to_wstring(arg.d);
      // Precision cuts numbers shown as text too: "%.3s" turns 12345 into 123.
      if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < s.size()) s.resize(static_cast<size_t>(spec.precision));
      return Pad(std::move(s), spec);
    }
    default:
      return std::wstring();
  }
}

}  // namespace

std::wstring FormatPrintf(std::wstring_view fmt, const std::vector<FormatArg>& args) {
  std::wstring out;
  size_t next = 0;
  size_t i = 0;
  while (i < fmt.size()) {
    wchar_t c = fmt[i];
    if (c != L'%') {
      out += c;
      ++i;
      continue;
    }
    // Must come before ParseSpec, which does not accept a percent sign as a conversion.
    if (i + 1 < fmt.size() && fmt[i + 1] == L'%') {
      out += L'%';
      i += 2;
      continue;
    }
    size_t start = i++;
    Spec spec;
    if (!ParseSpec(fmt, i, spec, args, next)) {
      out.append(fmt.substr(start, i - start));  // unknown conversion: shown as written
      continue;
    }
    // Any stars have taken their arguments by now, so next is at the value itself: "%*d" with 5
    // and 42 gives 42 in five columns. Once the arguments run out, a spec prints nothing.
    if (next < args.size()) out += FormatOne(spec, args[next++]);
  }
  return out;
}

std::wstring FormatPositional(std::wstring_view fmt, const std::vector<FormatArg>& args) {
  std::wstring out;
  size_t i = 0;
  while (i < fmt.size()) {
    wchar_t c = fmt[i];
    if (c != L'%' || i + 1 >= fmt.size()) {
      out += c;
      ++i;
      continue;
    }
    wchar_t d = fmt[i + 1];
    if (IsDigit(d) && d != L'0') {
      size_t j = i + 1;
      // At most two digits belong to the number, so "%123" is insert 12 followed by the character
      // 3.
      int n = 0;
      while (j < fmt.size() && IsDigit(fmt[j]) && j < i + 3) n = n * 10 + (fmt[j++] - L'0');
      std::wstring spec = L"s";
      // The text between the marks becomes a printf spec: "%1!08lX!" formats the first argument
      // with "%08lX". Without a closing mark the insert stays a plain %s and the mark is copied as
      // ordinary text.
      if (j < fmt.size() && fmt[j] == L'!') {
        size_t close = fmt.find(L'!', j + 1);
        if (close != std::wstring_view::npos) {
          spec = std::wstring(fmt.substr(j + 1, close - j - 1));
          j = close + 1;
        }
      }
      // Inserts count from 1; a number beyond the arguments adds nothing, but its reference is
      // still skipped.
      if (n >= 1 && static_cast<size_t>(n) <= args.size()) {
        // Each insert is formatted on its own, so its text is never scanned again.
        std::vector<FormatArg> one{args[static_cast<size_t>(n) - 1]};
        std::wstring piece = L"%" + spec;
        out += FormatPrintf(piece, one);
      }
      i = j;
      continue;
    }
    switch (d) {
      case L'0': return out;  // ends the message here
      case L'n': out += L"\r\n"; break;
      case L'r': out += L'\r'; break;
      case L't': out += L'\t'; break;
      case L'b': out += L' '; break;
      default: out += d; break;  // %% %. %! "% "
    }
    i += 2;
  }
  return out;
}

}  // namespace Lib_Text
