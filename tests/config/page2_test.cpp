// Page 2 (command inputs and outputs): which rows can be edited, what a load
// and a store do to the block copy byte by byte, and the page in the wizard:
// the type a user picks, the fixed-duration refusal, the range checks.
#include "config_test_support.h"
#include "page2_rules.h"

#include <functional>

namespace {

using namespace Page2;
using ConfigTest::ByteAt;
using ConfigTest::Copies;
using Lib_Test::DialogDriver;

constexpr int IO = BLOCK_IO;
constexpr int kTypeAsIs = 0, kTypeFixed = 1, kTypeExtend = 2;

// Offset of entry i's field in block 3.
constexpr int Entry(int i, int field) { return 18 + 5 * (i - 1) + field; }

void SetEntry(Copies& c, int i, CommandIoEntry e) { c.Config().Io().SetCommandIo(i - 1, e); }
CommandIoEntry GetEntry(Copies& c, int i) { return c.Config().Io().CommandIo(i - 1); }

// ---------------------------------------------------------------- row activity

TEST(Page2Rows, ActivityFollowsKindAndChannelCommand) {
  struct Row {
    const char* name;
    BYTE ioKind;
    BYTE command;
    bool debounce, active;
  };
  for (const Row& r : {Row{"goose without command", IO_KIND_GOOSE, 0, false, false},
                       Row{"goose with command", IO_KIND_GOOSE, 7, false, true},
                       Row{"both kind bits count as goose", IO_KIND_GOOSE | IO_KIND_DISCRETE, 0, false, false},
                       Row{"discrete without command", IO_KIND_DISCRETE, 0, false, false},
                       Row{"discrete with command", IO_KIND_DISCRETE, 24, true, true},
                       Row{"converter row without command", 0, 0, true, true},
                       Row{"converter row with command", 0, 3, true, true}}) {
    const RowState s = RowActivity(CommandIoEntry{0x05, 100, r.command, r.ioKind});
    EXPECT_EQ(s.debounceEnabled, r.debounce) << r.name;
    EXPECT_EQ(s.active, r.active) << r.name;
  }
}

// Only a characteristic the user can edit is checked: an inactive row keeps
// whatever it holds.
TEST(Page2Rows, OnlyAnEditableCharacteristicIsChecked) {
  struct Row {
    const char* name;
    BYTE ioKind;
    BYTE command;
    int type;
    bool editable;
  };
  const Row rows[] = {
      {"discrete with command, fixed", IO_KIND_DISCRETE, 1, kTypeFixed, true},
      {"goose with command, extension", IO_KIND_GOOSE, 2, kTypeExtend, true},
      {"converter row, stored type 3", 0, 0, NO_TYPE, true},
      {"discrete with command, as is", IO_KIND_DISCRETE, 1, kTypeAsIs, false},
      {"goose without command, fixed", IO_KIND_GOOSE, 0, kTypeFixed, false},
      {"discrete without command, fixed", IO_KIND_DISCRETE, 0, kTypeFixed, false},
  };
  ConfigBlock io{};
  Page2Values v;
  std::vector<int> expectedFixed;
  for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
    const Row& row = rows[r];
    IoConfig<BYTE>(io.data()).SetCommandIo(r, CommandIoEntry{0, 0, row.command, row.ioKind});
    EXPECT_EQ(CharacteristicEditable(IoConfig<const BYTE>(io.data()).CommandIo(r), row.type), row.editable) << row.name;
    v.type[r] = row.type;
    v.outputTime[r] = 0;
    if (row.editable && row.type == kTypeFixed) expectedFixed.push_back(r + 1);
  }
  EXPECT_EQ(FixedOutputsWithoutCharacteristic(IoConfig<const BYTE>(io.data()), v), expectedFixed);
}

// ---------------------------------------------------------------- load and store

// The defaults with every output of type "extension" (characteristic 10)
// and noise in the kind bits the page never writes.
Copies Noisy() {
  Copies c = ConfigTest::Defaults();
  for (int i = 1; i <= 16; ++i) {
    CommandIoEntry e = GetEntry(c, i);
    e.inputFlags = CommandIoEntry::MakeInputFlags(5, false, OUTPUT_EXTEND);
    e.outputTime = 10;
    e.ioKind |= 0xF0;
    SetEntry(c, i, e);
  }
  return c;
}

struct StoreRow {
  const char* name;
  std::function<void(Copies&)> prepare;    // before the load
  std::function<void(Page2Values&)> edit;  // the user's change
  std::vector<ByteAt> changes;
};
void PrintTo(const StoreRow& r, std::ostream* os) { *os << r.name; }

class Page2LoadStore : public testing::TestWithParam<StoreRow> {};

TEST_P(Page2LoadStore, ChangesOnlyTheBytesOfWhatWasEdited) {
  const StoreRow& row = GetParam();
  Copies c = Noisy();
  if (row.prepare) row.prepare(c);
  const ConfigBlockSet before = c.set;
  Page2Values v;
  Load(IoConfig<const BYTE>(c.set[IO].data()), v);
  ApplyChannelStates(IoConfig<const BYTE>(c.set[IO].data()), v);
  if (row.edit) row.edit(v);
  Store(v, IoConfig<BYTE>(c.set[IO].data()));
  EXPECT_EQ(ConfigTest::Changes(before, c.set), row.changes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Page2LoadStore,
    testing::Values(
        StoreRow{"unchanged", nullptr, nullptr, {}},
        StoreRow{"as_is_stores_characteristic_zero",
                 [](Copies& c) { SetEntry(c, 4, {0x05, 100, 4, IO_KIND_DISCRETE}); },
                 nullptr,
                 {{IO, Entry(4, 1), 0}}},
        StoreRow{"debounce_and_input_control",
                 [](Copies& c) { SetEntry(c, 2, {0x45, 300, 2, IO_KIND_DISCRETE}); },
                 [](Page2Values& v) {
                   v.debounce[1] = 20;
                   v.inputControl[1] = 1;
                 },
                 {{IO, Entry(2, 0), 0x74}}},
        StoreRow{"extension_with_the_largest_characteristic",
                 [](Copies& c) { SetEntry(c, 5, {0x45, 0, 5, IO_KIND_DISCRETE}); },
                 [](Page2Values& v) {
                   v.type[4] = kTypeExtend;
                   v.outputTime[4] = 60000;  // 0xEA60
                 },
                 {{IO, Entry(5, 0), 0x85}, {IO, Entry(5, 1), 0x60}, {IO, Entry(5, 2), 0xEA}}},
        StoreRow{"a_debounce_past_five_bits_never_reaches_the_type_bits",
                 [](Copies& c) { SetEntry(c, 1, {0x45, 100, 1, IO_KIND_DISCRETE}); },
                 [](Page2Values& v) { v.debounce[0] = 40; },  // 0x28: kept to 0x08
                 {{IO, Entry(1, 0), 0x48}}},
        StoreRow{"a_stored_type_3_selects_nothing_and_is_kept",
                 [](Copies& c) { SetEntry(c, 7, {0xC3, 250, 7, IO_KIND_DISCRETE}); },
                 [](Page2Values& v) { EXPECT_EQ(v.type[6], NO_TYPE); },
                 {}},
        // A GOOSE row without a command: debounce 0, the rest as loaded.
        StoreRow{"goose_without_command_loses_only_its_debounce",
                 [](Copies& c) { SetEntry(c, 9, {0x67, 500, 0, IO_KIND_GOOSE}); },
                 nullptr,
                 {{IO, Entry(9, 0), 0x60}}}),
    [](const testing::TestParamInfo<StoreRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the page in the wizard

class Page2Window : public ConfigTest::DocumentFixture {
 protected:
  INT_PTR Run(Copies& c, const ConfigTest::WizardUser& user) {
    return ConfigTest::RunWizard(c, ConfigTest::StartPage::Page2, m_scripts, user);
  }

  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

// What the user sees of a row and what leaving the page stores: the type
// chosen puts in its characteristic, "as is" empties and locks it, the
// "5 сек." label follows its box.
TEST_F(Page2Window, ATypeChosenPutsInItsCharacteristicAndLeavingStoresTheRows) {
  Copies c = ConfigTest::Defaults();
  SetEntry(c, 16, {0x05, 100, 0, IO_KIND_DISCRETE});  // no command: nothing to edit
  const ConfigBlockSet before = c.set;
  Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page) {
    EXPECT_EQ(page.GetText(CharacteristicEdit(1)), CString("0"));  // "as is"
    EXPECT_FALSE(page.IsEnabled(CharacteristicEdit(1)));
    EXPECT_TRUE(page.Select(TypeCombo(1), kTypeFixed));
    EXPECT_EQ(page.GetText(CharacteristicEdit(1)), CString("100"));
    EXPECT_TRUE(page.IsEnabled(CharacteristicEdit(1)));
    EXPECT_TRUE(page.Select(TypeCombo(2), kTypeExtend));
    EXPECT_EQ(page.GetText(CharacteristicEdit(2)), CString("10"));
    page.SetText(CharacteristicEdit(2), CString("250"));
    EXPECT_TRUE(page.Select(TypeCombo(2), kTypeAsIs));
    EXPECT_EQ(page.GetText(CharacteristicEdit(2)), CString("0"));
    EXPECT_FALSE(page.IsEnabled(CharacteristicEdit(2)));
    page.SetText(DebounceEdit(3), CString("17"));
    EXPECT_FALSE(page.IsEnabled(InputControlLabel(3)));
    EXPECT_TRUE(page.Click(InputControlBox(3)));
    EXPECT_TRUE(page.IsEnabled(InputControlLabel(3)));
    for (int id : {DebounceEdit(16), InputControlBox(16), TypeCombo(16), CharacteristicEdit(16)})
      EXPECT_FALSE(page.IsEnabled(id)) << id;
    EXPECT_TRUE(d.Click(ID_WIZNEXT));
    EXPECT_NE(sheet.GetActivePage(), &sheet.m_page2);
  });
  const std::vector<ByteAt> expected = {
      {IO, Entry(1, 0), 0x45},  // fixed duration, debounce 5
      {IO, Entry(3, 0), 0x31},  // input control, debounce 17
      {IO, Entry(16, 0), 0x00}, // no debounce without a command
  };
  std::vector<ByteAt> asIsZeroed;
  for (int i = 2; i <= 16; ++i) asIsZeroed.push_back({IO, Entry(i, 1), 0});
  EXPECT_EQ(ConfigTest::Changes(before, c.set), ConfigTest::Merge(asIsZeroed, expected));
}

// Outputs 3 and 12 of fixed duration with characteristic 0: message 348
// lists both, the focus goes to output 12, and neither Next nor Back leaves
// or stores.
TEST_F(Page2Window, AFixedDurationWithoutCharacteristicKeepsThePageAndStoresNothing) {
  Copies c = ConfigTest::Defaults();
  for (int i : {3, 12}) SetEntry(c, i, {0x45, 0, static_cast<BYTE>(i), IO_KIND_DISCRETE});
  const ConfigBlockSet before = c.set;
  int focus = 0;
  const CPropertyPage* afterNext = nullptr;
  const CPropertyPage* afterBack = nullptr;
  Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page) {
    page.SetText(DebounceEdit(1), CString("9"));
    d.Click(ID_WIZNEXT);
    afterNext = sheet.GetActivePage();
    focus = page.FocusId();
    d.Click(ID_WIZBACK);
    afterBack = sheet.GetActivePage();
  });
  EXPECT_EQ(afterNext, afterBack);
  EXPECT_EQ(ConfigTest::Changes(before, c.set), std::vector<ByteAt>{});
  ASSERT_EQ(m_boxes.Count(), 2u);
  EXPECT_EQ(m_boxes.Last().text,
            CString(L"При конфигурации ПРД команд и выборе типа команды \"Фиксированная длительность\" минимальное "
                    L"значение характеристики выходной команды равно 1 мс. Ошибочные значения введены для следующих "
                    L"модулей: 3, 12"));
  EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(focus, CharacteristicEdit(12));
}

// A value out of range shows the range message once and keeps the page;
// the names button then stores nothing and opens nothing.
TEST_F(Page2Window, AValueOutOfRangeIsNeverStored) {
  struct Row {
    int control;
    const char* typed;
    const wchar_t* message;
  };
  for (const Row& r : {Row{DebounceEdit(4), "21", L"Введите целое число от 0 до 20."},
                       Row{DebounceEdit(4), "12345678901234567890", L"Введите целое число от 0 до 20."},
                       Row{CharacteristicEdit(15), "60001", L"Введите целое число от 0 до 60000."},
                       Row{CharacteristicEdit(15), "4294967297", L"Введите целое число от 0 до 60000."}}) {
    SCOPED_TRACE(r.typed);
    m_boxes.Clear();
    Copies c = ConfigTest::Defaults();
    SetEntry(c, 15, {0x85, 10, 15, IO_KIND_DISCRETE});
    const ConfigBlockSet before = c.set;
    bool stayed = false;
    Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page) {
      page.SetText(r.control, CString(r.typed));
      page.Click(IDC_TEXT_DESCRIPTIONS);
      d.Click(ID_WIZNEXT);
      stayed = sheet.GetActivePage() == &sheet.m_page2;
      EXPECT_EQ(page.FocusId(), r.control);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(ConfigTest::Changes(before, c.set), std::vector<ByteAt>{});
    EXPECT_EQ(m_scripts.OpenCount(233), 0);
    ASSERT_EQ(m_boxes.Count(), 2u);  // one for the button, one for Next
    EXPECT_EQ(m_boxes.Last().text, CString(r.message));
  }
}

// A device's inactive rows (GOOSE, or discrete without a command) of a type
// with a characteristic, holding one above 60000 or a fixed duration of 0:
// their edits are locked, and Back, Next and the text descriptions all go
// on, with the rows stored as they were.
TEST_F(Page2Window, LockedRowsNeverKeepThePage) {
  struct Row {
    const char* name;
    int row;
    CommandIoEntry entry;
  };
  const Row rows[] = {
      {"goose without command, fixed, 65535", 1, {0x40, 65535, 0, IO_KIND_GOOSE}},
      {"goose without command, extension, 60001", 2, {0x80, 60001, 0, IO_KIND_GOOSE}},
      {"discrete without command, stored type 3, 65535", 3, {0xC0, 65535, 0, IO_KIND_DISCRETE}},
      {"discrete without command, fixed, 0", 4, {0x40, 0, 0, IO_KIND_DISCRETE}},
  };
  Copies c = ConfigTest::Defaults();
  for (const Row& r : rows) SetEntry(c, r.row, r.entry);
  const ConfigBlockSet before = c.set;
  Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page) {
    for (const Row& r : rows) EXPECT_FALSE(page.IsEnabled(CharacteristicEdit(r.row))) << r.name;
    EXPECT_TRUE(page.Click(IDC_TEXT_DESCRIPTIONS));
    EXPECT_TRUE(d.Click(ID_WIZNEXT));
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_page3);
    EXPECT_TRUE(d.Click(ID_WIZBACK));
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_page2);
    EXPECT_TRUE(d.Click(ID_WIZBACK));
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_page1);
  });
  EXPECT_EQ(m_scripts.OpenCount(233), 1);
  EXPECT_EQ(m_boxes.Count(), 0u);
  for (const ByteAt& b : ConfigTest::Changes(before, c.set)) {
    for (const Row& r : rows) EXPECT_FALSE(b.block == IO && b.offset >= Entry(r.row, 0) && b.offset <= Entry(r.row, 4)) << r.name;
  }
}

}  // namespace
