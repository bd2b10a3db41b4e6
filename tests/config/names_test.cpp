// The name dialogs: where each edit's name lands in the name blocks, byte by
// byte (only its own 32-byte slot changes), how a slot is shown, and the
// refusal of a name the module's code page cannot hold.
#include "config_test_support.h"
#include "name_dialogs.h"

#include <functional>
#include <string>

namespace {

using ConfigTest::ByteAt;
using ConfigTest::Copies;
using Lib_Test::DialogDriver;

constexpr int B6 = BLOCK_FIRST_NAME, B8 = BLOCK_FIRST_NAME + 2, B10 = BLOCK_FIRST_NAME + 4, B11 = BLOCK_FIRST_NAME + 5;

// Edits of dialog 233 (k = 1 .. 16) and 235.
constexpr int InputEdit(int k) { return 2241 + 2 * k; }
constexpr int OutputEdit(int k) { return 2273 + 2 * k; }
constexpr int AlarmInputEdit(int k) { return 2244 + 2 * k; }
constexpr int AlarmOutputEdit(int k) { return 2248 + 2 * k; }

enum class Dialog { Commands, Alarms };

// Every name slot filled with a letter and a NUL-free tail, and noise in
// the four bytes after the slots.
Copies Named() {
  Copies c = ConfigTest::Defaults();
  for (int n = 0; n < NAME_COUNT; ++n) c.Config().SetName(n, CString(std::wstring(3, wchar_t(L'a' + n % 26)).c_str()));
  for (int b = B6; b <= B11; ++b)
    for (int i = 224; i < 228; ++i) c.set[b][i] = 0x5A;
  return c;
}

// Runs a name dialog on the copies; `user` drives it.
INT_PTR RunNames(Dialog which, Copies& c, Lib_Test::ModalScripts& scripts, const std::function<void(DialogDriver&)>& user) {
  auto block = [&](int b) { return c.set[b].data(); };
  scripts.On(which == Dialog::Commands ? UINT{CConfigTxtCmd1::IDD} : UINT{CConfigTxtSign::IDD}, user);
  if (which == Dialog::Commands) {
    CConfigTxtCmd1 dlg(nullptr);
    dlg.SetConfig(block(B6), block(B6 + 1), block(B8), block(B8 + 1), block(B10));
    return dlg.DoModal();
  }
  CConfigTxtSign dlg(nullptr);
  dlg.SetConfig(block(B10), block(B11));
  return dlg.DoModal();
}

// The bytes of a 32-byte slot at `offset` of block `b` holding `text`.
std::vector<ByteAt> Slot(int b, int offset, const std::string& text) {
  std::vector<ByteAt> out;
  for (int i = 0; i < 32; ++i) out.push_back({b, offset + i, i < int(text.size()) ? BYTE(text[i]) : 0});
  return out;
}

struct NameRow {
  const char* name;
  Dialog dialog;
  int edit;
  const char* typed;
  std::vector<ByteAt> slot;  // the slot as OK writes it
};
void PrintTo(const NameRow& r, std::ostream* os) { *os << r.name; }

class NameSlots : public testing::TestWithParam<NameRow> {};

TEST_P(NameSlots, OkWritesTheEditsOwnSlotOnly) {
  const NameRow& row = GetParam();
  Lib_Test::ModalScripts scripts;
  Copies c = Named();
  const ConfigBlockSet before = c.set;
  const INT_PTR result = RunNames(row.dialog, c, scripts, [&](DialogDriver& d) {
    EXPECT_EQ(d.GetText(row.edit).GetLength(), 3);
    EXPECT_TRUE(d.SetText(row.edit, CString(row.typed)));
    d.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  std::vector<ByteAt> changed;
  for (const ByteAt& b : row.slot)
    if (before[b.block][b.offset] != b.value) changed.push_back(b);
  EXPECT_EQ(ConfigTest::Changes(before, c.set), changed);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NameSlots,
    testing::Values(NameRow{"input_1", Dialog::Commands, InputEdit(1), "Пуск ВЛ-110", Slot(B6, 0, "\xcf\xf3\xf1\xea \xc2\xcb-110")},
                    NameRow{"input_16", Dialog::Commands, InputEdit(16), "In16", Slot(B8, 32, "In16")},
                    NameRow{"output_1", Dialog::Commands, OutputEdit(1), "Out1", Slot(B8, 64, "Out1")},
                    NameRow{"output_16", Dialog::Commands, OutputEdit(16), "Out16", Slot(B10, 96, "Out16")},
                    NameRow{"full_width_name_has_no_terminator", Dialog::Commands, OutputEdit(6),
                            "0123456789abcdef0123456789ABCDEF", Slot(B6 + 3, 0, "0123456789abcdef0123456789ABCDEF")},
                    NameRow{"a_33rd_character_cannot_be_typed", Dialog::Commands, InputEdit(2),
                            "0123456789abcdef0123456789ABCDEFX", Slot(B6, 32, "0123456789abcdef0123456789ABCDEF")},
                    NameRow{"empty_name_zeroes_its_slot", Dialog::Commands, InputEdit(3), "", Slot(B6, 64, "")},
                    NameRow{"sign_1", Dialog::Alarms, AlarmOutputEdit(1), "S1", Slot(B10, 128, "S1")},
                    NameRow{"sign_3", Dialog::Alarms, AlarmOutputEdit(3), "S3", Slot(B10, 192, "S3")},
                    NameRow{"sign_6", Dialog::Alarms, AlarmOutputEdit(6), "S6", Slot(B11, 64, "S6")},
                    NameRow{"alarm_input_1", Dialog::Alarms, AlarmInputEdit(1), "A1", Slot(B11, 96, "A1")},
                    NameRow{"alarm_input_2", Dialog::Alarms, AlarmInputEdit(2), "A2", Slot(B11, 128, "A2")}),
    [](const testing::TestParamInfo<NameRow>& info) { return std::string(info.param.name); });

// A slot with a NUL inside shows the bytes before it; OK writes those and
// zeroes the rest. A full slot shows whole.
TEST(NameDialogs, ASlotShowsItsBytesUpToTheFirstZero) {
  Lib_Test::ModalScripts scripts;
  Copies c = Named();
  BYTE* slot = c.set[B10].data() + 160;  // SIGN 2
  const char kStored[] = "AB\0xyz";
  std::copy(kStored, kStored + sizeof kStored, slot);
  for (int i = 0; i < 32; ++i) c.set[B11][i] = BYTE('A' + i % 26);  // SIGN 4, full width
  RunNames(Dialog::Alarms, c, scripts, [&](DialogDriver& d) {
    EXPECT_EQ(d.GetText(AlarmOutputEdit(2)), CString("AB"));
    EXPECT_EQ(d.GetText(AlarmOutputEdit(4)), CString("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF"));
    d.Click(IDOK);
  });
  EXPECT_EQ(std::vector<BYTE>(slot, slot + 32), [] {
    std::vector<BYTE> v(32, 0);
    v[0] = 'A';
    v[1] = 'B';
    return v;
  }());
}

// A name the code page cannot hold is refused naming its row; the focus
// goes to it, the dialog stays open and no slot is written, not even those
// of names checked before it.
TEST(NameDialogs, ANameTheModuleCannotStoreIsRefusedAndNothingIsWritten) {
  struct Row {
    Dialog dialog;
    int goodEdit, badEdit;
    const wchar_t* message;
  };
  for (const Row& r : {Row{Dialog::Commands, InputEdit(1), OutputEdit(7),
                           L"В названии выхода 7 есть символы, которые модуль не может сохранить. Исправьте текст."},
                       Row{Dialog::Commands, OutputEdit(1), InputEdit(12),
                           L"В названии входа 12 есть символы, которые модуль не может сохранить. Исправьте текст."},
                       Row{Dialog::Alarms, AlarmInputEdit(1), AlarmOutputEdit(5),
                           L"В названии выхода сигнализации 5 есть символы, которые модуль не может сохранить. "
                           L"Исправьте текст."},
                       Row{Dialog::Alarms, AlarmOutputEdit(1), AlarmInputEdit(2),
                           L"В названии входа сигнализации 2 есть символы, которые модуль не может сохранить. "
                           L"Исправьте текст."}}) {
    SCOPED_TRACE(r.badEdit);
    Lib_Test::ModalScripts scripts;
    Lib_Test::MessageBoxSink boxes;
    Copies c = Named();
    const ConfigBlockSet before = c.set;
    bool stayed = false;
    int focus = 0;
    const INT_PTR result = RunNames(r.dialog, c, scripts, [&](DialogDriver& d) {
      d.SetText(r.goodEdit, CString("Good"));
      d.SetText(r.badEdit, CString(L"Ω-контур"));
      d.Click(IDOK);
      stayed = d.Dialog().IsWindowVisible() != FALSE;
      focus = d.FocusId();
      d.PressEscape();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(focus, r.badEdit);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, CString(r.message));
    EXPECT_EQ(ConfigTest::Changes(before, c.set), std::vector<ByteAt>{});
  }
}

// From page 2: the page stores first and puts blocks 6 to 10 back unless
// the dialog ends with OK.
class NamesFromPage2 : public ConfigTest::DocumentFixture {};

TEST_F(NamesFromPage2, AreUndoneUnlessOk) {
  Lib_Test::ModalScripts scripts;
  Copies c = Named();
  scripts.On(CConfigTxtCmd1::IDD, [](DialogDriver& d) {
    d.SetText(OutputEdit(16), CString("gone"));
    d.CloseBox();
  });
  scripts.On(CConfigTxtCmd1::IDD, [](DialogDriver& d) {
    d.SetText(OutputEdit(16), CString("kept"));
    d.Click(IDOK);
  });
  CString afterClose;
  ConfigTest::RunWizard(c, ConfigTest::StartPage::Page2, scripts, [&](CConfigZEB0&, DialogDriver&, DialogDriver& page) {
    page.Click(2241);
    afterClose = c.Config().Name(NAME_COMMAND_OUTPUT + 15);
    page.Click(2241);
  });
  EXPECT_EQ(afterClose, CString("fff"));
  EXPECT_EQ(c.Config().Name(NAME_COMMAND_OUTPUT + 15), CString("kept"));
}

}  // namespace
