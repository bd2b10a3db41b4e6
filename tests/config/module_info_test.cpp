// "Идентификация модуля": what it shows of block 2 and what OK and Escape
// write back; a text the module's code page cannot hold.
#include "config_test_support.h"
#include "cp1251.h"
#include "module_info.h"

#include "testing/seams.h"

#include <cstring>
#include <functional>

namespace {

// Edit controls of the dialog. Four are typed into below; the fifth, for the serial number, is
// only read.
constexpr int kSubstation = 1039, kProject = 1040, kCabinet = 1041, kChannel = 1042, kSerial = 1043;

// Writes `text` (Windows-1251) at `offset` of the block, bytes as they are,
// zeros included.
void Put(ConfigBlock& block, int offset, const CString& text) {
  // Copies no terminator and does not check the text against a field's width, so the caller must
  // pass one that fits. A failed ASSERT leaves only this helper, and the calling test runs on.
  std::string bytes;
  ASSERT_TRUE(Lib_Text::ToCp1251(text, bytes));
  std::memcpy(block.data() + offset, bytes.data(), bytes.size());
}
void PutBytes(ConfigBlock& block, int offset, std::initializer_list<BYTE> bytes) {
  std::copy(bytes.begin(), bytes.end(), block.begin() + offset);
}

// Block 2 with texts in every field and something in every other byte.
ConfigBlock Module() {
  // The 0x33 filler makes a stray write visible: a byte the dialog zeroes or overwrites outside
  // the five fields differs from the expected block.
  ConfigBlock b;
  b.fill(0x33);
  // Offset and width of the five text fields, which lie back to back from 22 to 125. They are
  // zeroed first, so the shorter texts put in below end in zeros instead of filler.
  for (auto [offset, width] : {std::pair{22, 32}, {54, 8}, {62, 16}, {78, 32}, {110, 16}})
    std::fill_n(b.begin() + offset, width, 0);
  Put(b, 22, CString(L"ПС Южная"));
  Put(b, 54, CString(L"П-17"));
  Put(b, 62, CString(L"ШК-12"));
  Put(b, 78, CString(L"Канал А"));
  Put(b, 110, CString(L"SN-0042"));
  return b;
}

// The field at `offset`, `width` wide, holding `text` and zeros after it.
void Field(ConfigBlock& b, int offset, int width, const CString& text) {
  std::fill_n(b.begin() + offset, width, 0);
  Put(b, offset, text);
}
// Every row that ends with OK expects bytes 213 to the end of the block zeroed, whatever was
// typed; the Escape row does not.
void ZeroTail(ConfigBlock& b) { std::fill(b.begin() + 213, b.end(), 0); }

std::vector<ConfigTest::ByteAt> Differences(const ConfigBlock& expected, const ConfigBlock& actual) {
  std::vector<ConfigTest::ByteAt> out;
  for (int i = 0; i < static_cast<int>(CONFIG_BLOCK_SIZE); ++i)
    if (expected[i] != actual[i]) out.push_back({BLOCK_MODULE, i, actual[i]});
  // Each entry carries the value found, not the one expected, so a failure prints what the dialog
  // really wrote.
  return out;
}

class ModuleInfo : public testing::Test {
 protected:
  // Runs the dialog on `block` with `user` at the controls.
  INT_PTR Run(ConfigBlock& block, std::function<void(Lib_Test::DialogDriver&)> user) {
    CModuleInfo dlg(nullptr);
    dlg.SetConfig(block.data());
    // The script has to be registered before DoModal, which does not return until the dialog has
    // ended.
    m_scripts.On(CModuleInfo::IDD, [&](Lib_Test::DialogDriver& d) {
      user(d);
      // A script that leaves the dialog open gets IDABORT, which no test expects, so DoModal
      // returns and the result comparison fails.
      if (dlg.IsWindowVisible()) d.EndDialog(IDABORT);
    });
    return dlg.DoModal();
  }
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

struct InfoRow {
  const char* name;
  // Null means the block from Module() is used as it is.
  std::function<void(ConfigBlock&)> prepare;
  std::function<void(Lib_Test::DialogDriver&)> user;  // ends the dialog
  INT_PTR result;
  // Null means the dialog must leave the block unchanged.
  std::function<void(ConfigBlock&)> expected;  // applied to the block as it was
};
void PrintTo(const InfoRow& r, std::ostream* os) { *os << r.name; }

class ModuleInfoRows : public ModuleInfo, public testing::WithParamInterface<InfoRow> {};

TEST_P(ModuleInfoRows, WritesOnlyWhatTheUserGets) {
  const InfoRow& row = GetParam();
  ConfigBlock block = Module();
  if (row.prepare) row.prepare(block);
  // Taken after prepare and before the run, so the row's changes apply to exactly the bytes the
  // dialog is given.
  ConfigBlock expected = block;
  if (row.expected) row.expected(expected);
  EXPECT_EQ(Run(block, row.user), row.result);
  EXPECT_EQ(Differences(expected, block), std::vector<ConfigTest::ByteAt>{});
  EXPECT_EQ(m_boxes.Count(), 0u);
}

const CString k32(L"Подстанция Северная 110/35 кВ-01");  // 32 characters

INSTANTIATE_TEST_SUITE_P(
    Rows, ModuleInfoRows,
    testing::Values(
        InfoRow{"full_width_text_has_no_terminator", nullptr,
                [](Lib_Test::DialogDriver& d) {
                  d.SetText(kSubstation, k32 + CString(L"Я"));  // the edit takes 32
                  d.PressEnter();
                },
                IDOK,
                [](ConfigBlock& b) {
                  // 32 characters fill bytes 22 to 53 completely, and the next field starts at 54
                  // with no zero between them.
                  Put(b, 22, k32);
                  ZeroTail(b);
                }},
        InfoRow{"bytes_after_a_zero_are_not_shown_and_not_kept",
                [](ConfigBlock& b) { PutBytes(b, 62, {0xC0, 0xC1, 0x00, 'X', 'Y', 'Z'}); },
                [](Lib_Test::DialogDriver& d) {
                  EXPECT_EQ(d.GetText(kCabinet), CString(L"АБ"));
                  d.PressEnter();
                },
                IDOK,
                [](ConfigBlock& b) {
                  // 0xC0 and 0xC1 are А and Б in Windows-1251. The X, Y, Z stored behind the zero
                  // must be gone after OK, although the user typed nothing.
                  Field(b, 62, 16, CString(L"АБ"));
                  ZeroTail(b);
                }},
        InfoRow{"a_shorter_text_zeroes_the_rest_of_its_field", nullptr,
                [](Lib_Test::DialogDriver& d) {
                  d.SetText(kChannel, CString(L"Б"));
                  d.SetText(kProject, CString());
                  d.Click(IDOK);
                },
                IDOK,
                [](ConfigBlock& b) {
                  // Б takes byte 78, and 79 to 109 become zero, so nothing of "Канал А" remains.
                  // The emptied project field is zeroed from 54 to 61.
                  Field(b, 78, 32, CString(L"Б"));
                  Field(b, 54, 8, CString());
                  ZeroTail(b);
                }},
        InfoRow{"serial_number_is_shown_and_never_written", nullptr,
                [](Lib_Test::DialogDriver& d) {
                  EXPECT_EQ(d.GetText(kSerial), CString(L"SN-0042"));
                  EXPECT_FALSE(d.IsEnabled(kSerial));
                  EXPECT_EQ(d.GetText(kSubstation), CString(L"ПС Южная"));
                  d.Click(IDOK);
                },
                IDOK, [](ConfigBlock& b) { ZeroTail(b); }},
        InfoRow{"escape_writes_nothing", nullptr,
                [](Lib_Test::DialogDriver& d) {
                  d.SetText(kSubstation, CString(L"Другая"));
                  d.PressEscape();
                },
                IDCANCEL, nullptr}),
    [](const testing::TestParamInfo<InfoRow>& info) { return std::string(info.param.name); });

TEST_F(ModuleInfo, AFullWidthTextShowsWholeWhenOpenedAgain) {
  ConfigBlock block = Module();
  Run(block, [](Lib_Test::DialogDriver& d) {
    d.SetText(kSubstation, k32);
    d.Click(IDOK);
  });
  CString shown;
  // With no zero at the end of the field, reading must stop at its width; otherwise the project
  // name at byte 54 would be appended.
  Run(block, [&](Lib_Test::DialogDriver& d) {
    shown = d.GetText(kSubstation);
    d.PressEscape();
  });
  EXPECT_EQ(shown, k32);
}

TEST_F(ModuleInfo, ATextTheModuleCannotStoreIsRefusedAndNothingIsWritten) {
  ConfigBlock block = Module();
  const ConfigBlock before = block;
  // Both values are taken inside the script, because the window is gone once DoModal returns.
  bool stayedOpen = false;
  int focus = 0;
  const INT_PTR result = Run(block, [&](Lib_Test::DialogDriver& d) {
    // A valid change to an earlier field: were fields written one by one as they are checked, this
    // text would already be in the block when the channel is refused.
    d.SetText(kSubstation, CString(L"Новая"));
    // 站 has no code in Windows-1251; the rest of the text does.
    d.SetText(kChannel, CString(L"Канал 站"));
    d.Click(IDOK);
    stayedOpen = d.Dialog().IsWindowVisible() != FALSE;
    focus = d.FocusId();
    d.PressEscape();
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(focus, kChannel);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text,
            CString(L"В поле \"Канал\" есть символы, которые модуль не может сохранить. Исправьте текст."));
  EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(Differences(before, block), std::vector<ConfigTest::ByteAt>{});
}

}  // namespace
