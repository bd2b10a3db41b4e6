/*
 * Checks CString formatting, searching, case mapping and string-table loading, and the conversions
 * between its text, UTF-8 and code page 1251. The printf cases run through F while their table is
 * initialised, before gtest starts a test, so the parameterised test only compares finished
 * strings. Positional formatting goes through M inside its test body instead. The string lookup is
 * shared state, so the test that installs one takes it out again.
 */
#include <gtest/gtest.h>

#include "cp1251.h"
#include "cstring.h"

namespace {

struct PrintfCase {
  const char* name;
  CString expected;
  CString actual;
};

// Found by gtest when it prints a parameter; without it a failure would dump the struct's raw
// bytes.
void PrintTo(const PrintfCase& c, std::ostream* os) { *os << c.name; }

class PrintfFormatting : public ::testing::TestWithParam<PrintfCase> {};

// Arguments are taken by value, so string literals reach Format as plain char pointers.
CString F(const char* fmt, auto... args) {
  CString s;
  s.Format(fmt, args...);
  return s;
}

// A precision on text counts characters, not UTF-8 bytes: "%.4s" keeps four Cyrillic letters,
// where four bytes would be two. "%hd" cuts 65535 to 16 bits, giving -1.
const PrintfCase kPrintfCases[] = {
    {"zero_flags_with_precision", "05", F("%00.2d", 5)},
    {"precision_pads_digits", "007:12", F("%.3d:%.1d", 7, 12)},
    {"zero_width", "  -42|-0042", F("%5d|%05d", -42, -42)},
    {"left_align", "ab   |", F("%-5s|", "ab")},
    {"string_precision_truncates", "Моду", F("%.4s", CString("Модуль"))},
    {"int64_unsigned", "18446744073709551615", F("%I64u", ~0ULL)},
    {"hex_upper_and_lower", "0A ff 0x1f", F("%02X %x %#x", 10, 255, 31)},
    {"unsigned_of_negative_int_is_32_bit", "4294967295", F("%u", -1)},
    {"short_length", "-1", F("%hd", 65535)},
    {"char_and_percent", "A%", F("%c%%", 'A')},
    {"float", "3.14 1.0e+00", F("%.2f %.1e", 3.14159, 1.0)},
    {"wide_and_narrow_strings", "да нет", F("%s %ls", "да", L"нет")},
    {"star_width", "   7", F("%*d", 4, 7)},
    {"missing_argument_prints_nothing", "x=", F("x=%d")},
    {"string_where_number_expected", "0", F("%d", "text")},
    {"unknown_conversion_shown_as_written", "%y1", F("%y%d", 1)},
    {"tab_and_cyrillic_kept", "Т:\t12", F("Т:\t%d", 12)},
};

TEST_P(PrintfFormatting, MatchesCPrintf) { EXPECT_EQ(GetParam().expected, GetParam().actual) << GetParam().expected.ToUtf8() << " vs " << GetParam().actual.ToUtf8(); }

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PrintfFormatting, ::testing::ValuesIn(kPrintfCases),
                         [](const auto& info) { return std::string(info.param.name); });

CString M(const char* fmt, auto... args) {
  CString s;
  s.FormatMessage(fmt, args...);
  return s;
}

TEST(PositionalFormatting, FillsInsertsInOnePassWithoutRescanning) {
  EXPECT_EQ(CString("b a"), M("%2 %1", "a", "b"));
  EXPECT_EQ(CString("Блок 3 из 11"), M("Блок %1!d! из %2!d!", 3, 11));
  // The zeros fill positions 2 to 6, so that %7 picks the last argument, 7, and "003d" pads it to
  // 007.
  EXPECT_EQ(CString("0a-007"), M("%1!02x!-%7!003d!", 10, 0, 0, 0, 0, 0, 7));
  // Inserted text containing inserts and percent signs stays as it is.
  EXPECT_EQ(CString("%2 100%"), M("%1 100%%", "%2", "never"));
  EXPECT_EQ(CString("a\r\nb. !"), M("a%nb%. %!", 0));
  // %0 ends the text at once, dropping what follows it.
  EXPECT_EQ(CString("cut"), M("cut%0here"));
  // An insert beyond the arguments is left out rather than read from nowhere.
  EXPECT_EQ(CString("[]"), M("[%3]", "only one"));
}

// Ё and Ї lie outside the А-Я block, so the fixed distance of 32 between its cases would miss
// them.
TEST(TextOperations, CaseMappingCoversCyrillic) {
  CString s("Модуль зеб ёж ї abc");
  s.MakeUpper();
  EXPECT_EQ(CString("МОДУЛЬ ЗЕБ ЁЖ Ї ABC"), s);
  s.MakeLower();
  EXPECT_EQ(CString("модуль зеб ёж ї abc"), s);
  EXPECT_EQ(0, CString("ЗеБ").CompareNoCase("зЕб"));
}

TEST(TextOperations, SubstringsClampToTheText) {
  CString s("ЗЕБ-2");
  EXPECT_EQ(CString("ЕБ"), s.Mid(1, 2));
  EXPECT_EQ(CString(""), s.Mid(9));
  EXPECT_EQ(CString("ЗЕБ-2"), s.Left(99));
  EXPECT_EQ(CString("-2"), s.Right(2));
  EXPECT_EQ(3, s.Find(L'-'));
  EXPECT_EQ(1, s.Find("ЕБ"));
  EXPECT_EQ(-1, s.Find("x"));
  // A start beyond the five characters finds nothing, though З stands at index 0.
  EXPECT_EQ(-1, s.Find(L'З', 7));
  EXPECT_EQ(5, s.GetLength());
  CString t("  a b  ");
  EXPECT_EQ(CString("a b"), t.Trim());
  CString r("a.b.c");
  EXPECT_EQ(2, r.Replace(".", "::"));
  EXPECT_EQ(CString("a::b::c"), r);
}

TEST(TextOperations, Utf8RoundTripAndBrokenInput) {
  CString s("Сетевые установки №1 €");
  EXPECT_EQ(CString(s.ToUtf8()), s);
  // C3 opens a two-byte sequence that b cannot continue: the lone byte becomes U+FFFD and b
  // survives. The literals are split so that b is not read as another hex digit.
  EXPECT_EQ(std::wstring(L"a\xFFFD" L"b"), Lib_Text::FromUtf8("a\xC3" "b"));
}

bool FakeLookup(UINT id, std::wstring& out) {
  if (id != 422) return false;
  out = L"Ошибка";
  return true;
}

TEST(TextOperations, LoadStringReachesTheInstalledTable) {
  Lib_Text::SetStringLookup(&FakeLookup);
  CString s;
  EXPECT_TRUE(s.LoadString(422));
  EXPECT_EQ(CString("Ошибка"), s);
  EXPECT_FALSE(s.LoadString(423));
  // A failed load empties the string, so the text of 422 does not linger.
  EXPECT_TRUE(s.IsEmpty());
  // An unsigned argument is taken as a string id, and the format comes from the table.
  s.Format(422u);
  EXPECT_EQ(CString("Ошибка"), s);
  Lib_Text::SetStringLookup(nullptr);
  EXPECT_FALSE(s.LoadString(422));
}

TEST(Cp1251, EveryByteRoundTrips) {
  std::string all;
  // Starts at 1, leaving NUL out, and includes 0x98, which the code page leaves unassigned but
  // which must still survive both ways.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  CString text = Lib_Text::FromCp1251(all.data(), all.size());
  std::string back;
  ASSERT_TRUE(Lib_Text::ToCp1251(text, back));
  EXPECT_EQ(all, back);
  EXPECT_EQ(CString("ЗЕБ"), Lib_Text::FromCp1251("\xC7\xC5\xC1", 3));
  EXPECT_EQ(L'Ё', Lib_Text::FromCp1251("\xA8", 1)[0]);
  EXPECT_EQ(L'№', Lib_Text::FromCp1251("\xB9", 1)[0]);
}

TEST(Cp1251, RefusesCharactersItCannotHold) {
  std::string out = "stale";
  int bad = -1;
  EXPECT_FALSE(Lib_Text::ToCp1251(CString("ab日c"), out, &bad));
  // The index of the first character that does not fit, counted from 0; the output is emptied too,
  // not left stale or half filled.
  EXPECT_EQ(2, bad);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(Lib_Text::CanEncodeCp1251(CString("Ω")));
  EXPECT_TRUE(Lib_Text::CanEncodeCp1251(CString("Пароль №1")));
}

TEST(Cp1251, FieldStopsAtNulOrCapacity) {
  const char padded[8] = {'\xC7', '\xC5', '\xC1', 0, 'x', 'y', 0, 0};
  EXPECT_EQ(CString("ЗЕБ"), Lib_Text::FromCp1251Field(padded, sizeof padded));
  // No terminator here, so only the size passed stops the read.
  const char full[3] = {'a', 'b', 'c'};
  EXPECT_EQ(CString("abc"), Lib_Text::FromCp1251Field(full, sizeof full));
}

}  // namespace
