// The resource text format, the built-in set and the language file.
#include "resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

using namespace Lib_Resource;

namespace {

// Looks the path up by exact match in the std::map that ctx must point to, which has to outlive
// the parse. A path not in the map returns false, and the BitmapMissing case relies on that with
// its empty map.
bool FakeReader(const std::string& path, std::vector<unsigned char>& out, void* ctx) {
  auto* files = static_cast<std::map<std::string, std::string>*>(ctx);
  auto it = files->find(path);
  if (it == files->end()) return false;
  out.assign(it->second.begin(), it->second.end());
  return true;
}

// Holds at least one statement of each kind the first test checks. That test compares controls,
// menu items and accelerators by position, and the damaged-input test bounds truncated texts by
// the four strings here, so an entry added or moved means changing both.
const char* kGoodText = R"rc(
// comment
/* block
   comment */
STRINGTABLE
BEGIN
  422  "Ошибка"
  1178 "Отсутствует соединение.\n\nКод ошибки:%1!s!"
  500  "Скажи ""да"" " "и продолжай"
  0x1F5 "шестнадцатеричный"
END

DIALOG 138, 157, 306
CAPTION "События и петлевой тест"
FONT 8, "MS Shell Dlg"
STYLE SYSMENU | MODALFRAME
BEGIN
  PUSHBUTTON "Прочитать счетчик команд", 1021, 22, 11, 113, 21
  PUSHBUTTON "Прочитать оперативные события", 1018, 22, 148, 113, 21, MULTILINE, NOT TABSTOP
  PROGRESS 1019, 28, 264, 100, 15
  LTEXT "Метка", IDC_STATIC, 1, 2, 3, 4
  EDITTEXT 1986, 5, 6, 7, 8, PASSWORD, READONLY, NUMBER
  COMBOBOX 1034, 1, 1, 50, 60
  DEFPUSHBUTTON "ОК", IDOK, 53, 285, 50, 14
END

MENU 128
BEGIN
  POPUP "&Файл"
  BEGIN
    MENUITEM "&Создать\tCtrl+N", 57600
    MENUITEM SEPARATOR
    POPUP "Язык"
    BEGIN
      MENUITEM "English", 32900, CHECKED, GRAYED
    END
  END
END

TOOLBAR 128, 16, 15
BEGIN
  BUTTON 57600
  SEPARATOR
  BUTTON 57603
END

ACCELERATORS 128
BEGIN
  "N", 57600, CONTROL
  "F5", 32800
  "Delete", 57632, SHIFT, ALT
END

BITMAP 130 "bitmaps/splash.png"
)rc";

TEST(ResourceText, ParsesEveryKindOfStatement) {
  std::map<std::string, std::string> files{{"bitmaps/splash.png", "PNGDATA"}};
  ResourceSet set;
  CString error;
  ASSERT_TRUE(ParseResourceText(kGoodText, "good.rc", set, error, &FakeReader, &files)) << error.ToUtf8();

  // String 500 covers two rules at once: a doubled quote inside a literal stands for one quote,
  // and adjacent literals are joined. String 501 is written as 0x1F5, which is 256 + 240 + 5.
  EXPECT_EQ(*set.String(422), CString("Ошибка"));
  EXPECT_EQ(*set.String(1178), CString("Отсутствует соединение.\n\nКод ошибки:%1!s!"));
  EXPECT_EQ(*set.String(500), CString("Скажи \"да\" и продолжай"));
  EXPECT_EQ(*set.String(501), CString("шестнадцатеричный"));
  // An id absent from the text gives a null pointer, not an empty string.
  EXPECT_EQ(set.String(423), nullptr);

  const DialogTemplate* d = set.Dialog(138);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->caption, CString("События и петлевой тест"));
  EXPECT_EQ(d->cx, 157);
  EXPECT_EQ(d->cy, 306);
  EXPECT_EQ(d->fontSize, 8);
  EXPECT_EQ(d->fontName, CString("MS Shell Dlg"));
  // The STYLE line names only SYSMENU and MODALFRAME, yet the whole value is compared with the
  // Caption bit added; the text has a CAPTION statement instead.
  EXPECT_EQ(d->style, DialogStyle::SysMenu | DialogStyle::ModalFrame | DialogStyle::Caption);
  // Has to stop the test on a wrong count, because the loop below indexes the controls by the
  // position of each expected row.
  ASSERT_EQ(d->controls.size(), 7u);

  struct Expected {
    int id;
    ControlKind kind;
    const char* text;
    DluRect rect;
    // Bits in set must all be present and bits in clear all absent; any other bit goes unchecked.
    // Control 1018, for example, must have Multiline and, because of NOT TABSTOP, lack the TabStop
    // that the plain button 1021 gets without asking.
    std::uint32_t set, clear;
  } expected[] = {
      {1021, ControlKind::PushButton, "Прочитать счетчик команд", {22, 11, 113, 21}, Style::TabStop, Style::Default},
      {1018, ControlKind::PushButton, "Прочитать оперативные события", {22, 148, 113, 21}, Style::Multiline, Style::TabStop},
      {1019, ControlKind::Progress, "", {28, 264, 100, 15}, 0, Style::TabStop},
      {-1, ControlKind::Static, "Метка", {1, 2, 3, 4}, Style::Group, 0},
      {1986, ControlKind::Edit, "", {5, 6, 7, 8}, Style::Password | Style::ReadOnly | Style::Number | Style::TabStop, 0},
      {1034, ControlKind::ComboBox, "", {1, 1, 50, 60}, Style::DropDownList, Style::DropDown},
      {1, ControlKind::PushButton, "ОК", {53, 285, 50, 14}, Style::Default | Style::TabStop, 0},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const ControlTemplate& c = d->controls[i];
    EXPECT_EQ(c.id, expected[i].id);
    EXPECT_EQ(c.kind, expected[i].kind);
    EXPECT_EQ(c.text, CString(expected[i].text));
    EXPECT_EQ(c.rect, expected[i].rect);
    // Comparing with the full mask demands every bit: for the edit box 1986 a missing ReadOnly
    // fails even when Password is there.
    EXPECT_EQ(c.style & expected[i].set, expected[i].set);
    EXPECT_EQ(c.style & expected[i].clear, 0u);
  }
  // Compares addresses, so Find must return the element stored in the template and not a copy.
  EXPECT_EQ(d->Find(1019), &d->controls[2]);
  EXPECT_EQ(d->Find(7777), nullptr);

  const Menu* m = set.FindMenu(128);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->items.size(), 1u);
  const MenuItem& file = m->items[0];
  EXPECT_EQ(file.type, MenuItem::Popup);
  ASSERT_EQ(file.items.size(), 3u);
  EXPECT_EQ(file.items[0].text, CString("&Создать\tCtrl+N"));
  EXPECT_EQ(file.items[0].id, 57600u);
  EXPECT_EQ(file.items[1].type, MenuItem::Separator);
  ASSERT_EQ(file.items[2].items.size(), 1u);
  EXPECT_TRUE(file.items[2].items[0].checked);
  EXPECT_TRUE(file.items[2].items[0].grayed);

  const Toolbar* tb = set.FindToolbar(128);
  ASSERT_NE(tb, nullptr);
  // A separator takes a place in the button list as id 0, so the position of each later button
  // counts it.
  EXPECT_EQ(tb->buttons, (std::vector<UINT>{57600, 0, 57603}));
  EXPECT_EQ(tb->buttonCx, 16);

  const AcceleratorTable* acc = set.FindAccelerators(128);
  ASSERT_NE(acc, nullptr);
  ASSERT_EQ(acc->entries.size(), 3u);
  EXPECT_EQ(acc->entries[0].key, CString("N"));
  EXPECT_TRUE(acc->entries[0].control);
  EXPECT_FALSE(acc->entries[1].control);
  EXPECT_TRUE(acc->entries[2].shift && acc->entries[2].alt);

  const Bitmap* bmp = set.FindBitmap(130);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(std::string(bmp->data.begin(), bmp->data.end()), "PNGDATA");
}

// Keeps bare pointers, so each text must be a literal or an object that lives until the tests have
// run.
struct BadCase {
  const char* name;
  const char* text;
  const char* message;  // part of the error
  int line;
};

class ResourceTextErrors : public testing::TestWithParam<BadCase> {};

TEST_P(ResourceTextErrors, ReportsFileLineAndCause) {
  const BadCase& c = GetParam();
  ResourceSet set;
  CString error;
  std::map<std::string, std::string> files;
  EXPECT_FALSE(ParseResourceText(c.text, "bad.rc", set, error, &FakeReader, &files));
  std::string e = error.ToUtf8();
  EXPECT_NE(e.find("bad.rc:" + std::to_string(c.line) + ":"), std::string::npos) << e;
  EXPECT_NE(e.find(c.message), std::string::npos) << e;
}

std::string DeepMenu() {
  std::string s = "MENU 1\nBEGIN\n";
  for (int i = 0; i < 20; ++i) s += "POPUP \"x\"\nBEGIN\n";
  return s;
}

// Kept at namespace scope because its case stores only c_str(); a temporary string would leave
// that pointer dangling.
const std::string kDeepMenu = DeepMenu();

// The name of each case becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores. Commas between control arguments are optional in these texts, so a
// misspelt word after the coordinates is taken as the next control ("unknown control 'PASWORD'"),
// while a word after NOT can only be a style ("unknown style 'FOO'").
INSTANTIATE_TEST_SUITE_P(
    BadInput, ResourceTextErrors,
    testing::Values(
        BadCase{"UnterminatedString", "STRINGTABLE\nBEGIN\n 1 \"abc\nEND\n", "unterminated string", 3},
        BadCase{"UnknownStatement", "\n\nDIALOGUE 5 1 1\n", "unknown statement 'DIALOGUE'", 3},
        BadCase{"UnknownControl", "DIALOG 5 10 10\nBEGIN\n BUTTON \"x\" 1 1 1 1 1\nEND\n", "unknown control 'BUTTON'", 3},
        BadCase{"MisspeltStyle", "DIALOG 5 10 10\nBEGIN\n EDITTEXT 1 1 1 1 1 PASWORD\nEND\n", "unknown control 'PASWORD'", 3},
        BadCase{"UnknownNegatedStyle", "DIALOG 5 10 10\nBEGIN\n EDITTEXT 1 1 1 1 1 NOT FOO\nEND\n", "unknown style 'FOO'", 3},
        BadCase{"MissingEnd", "STRINGTABLE\nBEGIN\n 1 \"a\"\n", "missing END", 4},
        BadCase{"DuplicateString", "STRINGTABLE\nBEGIN\n 7 \"a\"\n 7 \"b\"\nEND\n", "duplicate string id 7", 4},
        BadCase{"IdOutOfRange", "STRINGTABLE\nBEGIN\n 70000 \"a\"\nEND\n", "out of range", 3},
        BadCase{"MalformedNumber", "STRINGTABLE\nBEGIN\n 12ab \"a\"\nEND\n", "malformed number", 3},
        BadCase{"HugeNumber", "STRINGTABLE\nBEGIN\n 99999999999999999999999 \"a\"\nEND\n", "number too large", 3},
        BadCase{"BitmapOutsideFolder", "BITMAP 1 \"../secret.png\"\n", "relative path", 1},
        BadCase{"BitmapMissing", "BITMAP 1 \"none.png\"\n", "cannot read bitmap", 1},
        BadCase{"MenusTooDeep", kDeepMenu.c_str(), "nested too deep", 20},
        BadCase{"UnknownEscape", "STRINGTABLE\nBEGIN\n 1 \"a\\q\"\nEND\n", "unknown escape", 3},
        BadCase{"DialogWithoutSize", "DIALOG 5\nBEGIN\nEND\n", "expected dialog width", 2},
        BadCase{"UnknownDialogStyle", "DIALOG 5 10 10\nSTYLE CAPTION SYSMENU WIDE\nBEGIN\nEND\n", "unknown dialog style 'WIDE'", 2},
        BadCase{"StrayCharacter", "STRINGTABLE\nBEGIN\n 1 \"a\" ;\nEND\n", "unexpected character", 3}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(BuiltInResources, EveryFileOfResFolderParsesAndLoadStringReachesIt) {
  namespace fs = std::filesystem;
  fs::path res = fs::path(HMIZEB_TEST_DIR) / ".." / ".." / "res";
  int files = 0;
  // The program reads them all into one set: an id that two files give is
  // an error there too.
  ResourceSet all;
  for (auto& entry : fs::recursive_directory_iterator(res)) {
    if (entry.path().extension() != ".rc") continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A fresh set per file shows faults within that file, while the shared set adds clashes
    // between files. If only the second parse fails, the cause lies in an earlier file's ids.
    ResourceSet set;
    CString error;
    // Captures nothing, so that it converts to a plain function pointer; the folder arrives
    // through ctx instead, and bitmap paths are resolved against res itself, not against the
    // folder of the .rc file.
    auto reader = [](const std::string& p, std::vector<unsigned char>& out, void* ctx) {
      std::ifstream f(*static_cast<fs::path*>(ctx) / p, std::ios::binary);
      if (!f) return false;
      out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
      return true;
    };
    EXPECT_TRUE(ParseResourceText(text, entry.path().string(), set, error, reader, &res)) << error.ToUtf8();
    EXPECT_TRUE(ParseResourceText(text, entry.path().string(), all, error, reader, &res)) << error.ToUtf8();
  }
  // Without this a folder holding no .rc files would pass, as the loop would check nothing.
  EXPECT_GT(files, 0);

  Install();
  CString s;
  EXPECT_TRUE(s.LoadString(422));
  EXPECT_EQ(s, CString("Ошибка"));
  EXPECT_FALSE(s.LoadString(65000));
  // The string still held the text of 422, so a failed load must clear the target and not leave
  // the old value.
  EXPECT_TRUE(s.IsEmpty());
}

class LanguageFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    m_dir = std::filesystem::temp_directory_path() / ("hmizeb-lang-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    Install();
  }
  void TearDown() override {
    // The active set is shared by the whole process; left in place, it would answer lookups in
    // later tests.
    SetActive(nullptr);
    std::filesystem::remove_all(m_dir);
  }
  void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // test loads the file. Binary mode writes them unchanged.
    std::ofstream(m_dir / name, std::ios::binary) << bytes;
  }
  std::filesystem::path m_dir;
};

TEST_F(LanguageFile, LoadedSetComesFirstAndBuiltInFillsItsGaps) {
  Write("ENLangV3.dll", "STRINGTABLE\nBEGIN\n 422 \"Error\"\nEND\n");
  CString error;
  ASSERT_TRUE(LoadLanguageLibrary(m_dir.string(), error)) << error.ToUtf8();
  CString s;
  s.LoadString(422);
  EXPECT_EQ(s, CString("Error"));
  s.LoadString(144);  // not in the language file
  EXPECT_EQ(s, CString("Таймаут"));

  // Dropping the active set is enough to bring the built-in texts back, without another Install.
  SetActive(nullptr);
  s.LoadString(422);
  EXPECT_EQ(s, CString("Ошибка"));
}

TEST_F(LanguageFile, NativeCodeOrBrokenTextIsRefusedAndNothingChanges) {
  // The length is given because the bytes include zeros: built from the bare literal, the string
  // would end after three bytes.
  Write("ENLangV3.dll", std::string("MZ\x90\0\x03\0\0\0", 8));
  CString error;
  EXPECT_FALSE(LoadLanguageLibrary(m_dir.string(), error));
  EXPECT_FALSE(error.IsEmpty());
  Write("ENLangV3.dll", "STRINGTABLE\nBEGIN\n 422 \"Error\nEND\n");
  EXPECT_FALSE(LoadLanguageLibrary(m_dir.string(), error));
  EXPECT_NE(error.ToUtf8().find("ENLangV3.dll:3:"), std::string::npos) << error.ToUtf8();
  // After two refused loads the built-in text still answers, so a failed load must not activate a
  // partly read set.
  EXPECT_EQ(CString::Loaded(422), CString("Ошибка"));
}

TEST_F(LanguageFile, MissingFileIsReported) {
  CString error;
  EXPECT_FALSE(LoadLanguageLibrary(m_dir.string(), error));
  EXPECT_FALSE(error.IsEmpty());
}

TEST_F(LanguageFile, PatternFindsLanguageFilesWhateverTheirCase) {
  Write("ENLangV3.dll", "");
  Write("delangv3.DLL", "");
  Write("ENLangV2.dll", "");
  Write("readme.txt", "");
  // Order is compared too: capital E sorts before small d by byte value, so the result must not
  // follow the order in which the folder lists its files. The V2 name and the text file must be
  // left out.
  EXPECT_EQ(FindLanguageFiles(m_dir.string()), (std::vector<std::string>{"ENLangV3.dll", "delangv3.DLL"}));
}

}  // namespace

namespace {

TEST(ResourceText, DamagedInputIsRefusedOrParsedButNeverMisread) {
  // Truncations and byte changes of a good text: every outcome is either a
  // parse or an error with a line, and a parse of a truncated text never
  // invents strings the text does not hold.
  const std::string good = kGoodText;
  std::map<std::string, std::string> files{{"bitmaps/splash.png", "PNG"}};
  // A fixed seed gives the same 3000 inputs on every run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, and the remainders taken below
    // would show it.
    return seed >> 8;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text = good;
    // One input in three is cut short; the other two have one to four bytes overwritten.
    if (i % 3 == 0) {
      // The remainder is at most size - 1, so the text always loses something and may become
      // empty.
      text.resize(next() % text.size());
    } else {
      for (int k = 0, n = 1 + static_cast<int>(next() % 4); k < n; ++k) {
        text[next() % text.size()] = static_cast<char>(next() & 0xFF);
      }
    }
    ResourceSet set;
    CString error;
    bool ok = ParseResourceText(text, "damaged.rc", set, error, &FakeReader, &files);
    if (!ok) {
      EXPECT_NE(error.ToUtf8().find("damaged.rc:"), std::string::npos);
    } else if (i % 3 == 0) {
      // Checked for truncations only: a cut cannot add to the four strings of the good text,
      // whereas an overwritten byte could change how entries are split.
      EXPECT_LE(set.strings.size(), 4u);
    }
  }
}

}  // namespace
