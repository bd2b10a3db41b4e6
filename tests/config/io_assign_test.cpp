// The input/output to command assignment: the dialog's row kinds and
// numbers with and without the IEC 61850 module, "По порядку", "Отключить
// всё", the command chooser's one-row-per-number rule, and page 1's undo of
// a cancelled assignment.
#include "config_test_support.h"
#include "io_assign.h"

#include <functional>

namespace {

using namespace IoAssign;
using ConfigTest::ByteAt;
using ConfigTest::Copies;
using Lib_Test::DialogDriver;

constexpr int CH = BLOCK_CHANNEL, IO = BLOCK_IO;
constexpr int kOkButton = IDOK;

constexpr int Entry(int i, int field) { return 18 + 5 * (i - 1) + field; }
constexpr int kCommand = 3, kKind = 4;

void SetRow(Copies& c, int i, BYTE kind, BYTE command) {
  CommandIoEntry e = c.Config().Io().CommandIo(i - 1);
  e.ioKind = kind;
  e.channelCommand = command;
  c.Config().Io().SetCommandIo(i - 1, e);
}
BYTE Command(Copies& c, int i) { return c.Config().Io().CommandIo(i - 1).channelCommand; }

CString Off() { return CString::Loaded(600); }

class IoAssignDialog : public testing::Test {
 protected:
  // Runs the assignment dialog on the copies; `user` drives it.
  INT_PTR Run(Copies& c, std::function<void(DialogDriver&)> user) {
    CConfigZEB6 dlg(nullptr);
    dlg.SetConfig(c.set[CH].data(), c.set[IO].data());
    m_scripts.On(CConfigZEB6::IDD, [&](DialogDriver& d) { user(d); });
    return dlg.DoModal();
  }

  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

// Without the IEC 61850 module only discrete rows exist: converter and GOOSE
// rows become discrete without a number, and OK stores every row so.
TEST_F(IoAssignDialog, WithoutTheModuleEveryRowIsDiscrete) {
  Copies c = ConfigTest::Defaults();
  c.Config().Channel().SetModules(MODULE_TSLI);
  c.Config().Channel().SetConverterRows(0x0001);
  SetRow(c, 1, 0x00, 0);            // a converter row
  SetRow(c, 2, IO_KIND_GOOSE, 9);   // a GOOSE row
  SetRow(c, 3, IO_KIND_DISCRETE | 0x80, 3);
  const ConfigBlockSet before = c.set;
  Run(c, [&](DialogDriver& d) {
    for (int i = 1; i <= 16; ++i) {
      EXPECT_FALSE(d.IsEnabled(ConverterRadio(i))) << i;
      EXPECT_FALSE(d.IsEnabled(GooseRadio(i))) << i;
      EXPECT_EQ(d.GetCheck(DiscreteRadio(i)), BST_CHECKED) << i;
    }
    EXPECT_EQ(d.GetText(NumberButton(1)), Off());
    EXPECT_EQ(d.GetText(NumberButton(2)), Off());
    EXPECT_EQ(d.GetText(NumberButton(3)), CString("3"));
    d.Click(kOkButton);
  });
  EXPECT_EQ(ConfigTest::Changes(before, c.set),
            (std::vector<ByteAt>{{CH, 212, 0x00},
                                 {IO, Entry(1, kKind), IO_KIND_DISCRETE},
                                 {IO, Entry(2, kCommand), 0},
                                 {IO, Entry(2, kKind), IO_KIND_DISCRETE},
                                 {IO, Entry(3, kKind), IO_KIND_DISCRETE}}));
}

// With the module: a converter row carries no number; making a row a
// converter row clears its number at once; OK writes the kinds.
TEST_F(IoAssignDialog, WithTheModuleAConverterRowCarriesNoNumber) {
  Copies c = ConfigTest::Defaults();
  c.Config().Channel().SetConverterRows(0x0002);
  SetRow(c, 2, 0x00, 0);
  SetRow(c, 4, IO_KIND_GOOSE | IO_KIND_DISCRETE, 4);  // no pattern: opens as a converter row
  const ConfigBlockSet before = c.set;
  Run(c, [&](DialogDriver& d) {
    EXPECT_EQ(d.GetCheck(ConverterRadio(2)), BST_CHECKED);
    EXPECT_FALSE(d.IsEnabled(NumberButton(2)));
    EXPECT_EQ(d.GetCheck(ConverterRadio(4)), BST_CHECKED);
    EXPECT_EQ(d.GetText(NumberButton(4)), Off());
    EXPECT_TRUE(d.Click(ConverterRadio(5)));
    EXPECT_EQ(d.GetText(NumberButton(5)), Off());
    EXPECT_FALSE(d.IsEnabled(NumberButton(5)));
    EXPECT_TRUE(d.Click(GooseRadio(6)));
    EXPECT_TRUE(d.IsEnabled(NumberButton(6)));
    d.Click(kOkButton);
  });
  EXPECT_EQ(ConfigTest::Changes(before, c.set),
            (std::vector<ByteAt>{{CH, 212, 0x1A},
                                 {IO, Entry(4, kCommand), 0},
                                 {IO, Entry(4, kKind), 0},
                                 {IO, Entry(5, kCommand), 0},
                                 {IO, Entry(5, kKind), 0},
                                 {IO, Entry(6, kKind), IO_KIND_GOOSE}}));
}

TEST_F(IoAssignDialog, InOrderNumbersEveryRowButConverterRows) {
  Copies c = ConfigTest::Defaults();
  c.Config().Channel().SetConverterRows(0x000F);
  for (int i = 1; i <= 16; ++i) SetRow(c, i, i <= 4 ? 0 : IO_KIND_DISCRETE, static_cast<BYTE>(17 - i));
  Run(c, [&](DialogDriver& d) {
    d.Click(IDC_IN_ORDER);
    EXPECT_EQ(d.GetText(NumberButton(16)), CString("16"));
    d.PressEscape();
  });
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(Command(c, i), i <= 4 ? 0 : i) << i;
}

// "Отключить всё" clears every number and shows the stored kinds again,
// undoing radio changes that were not stored.
TEST_F(IoAssignDialog, DisableAllClearsTheNumbersAndShowsTheStoredKinds) {
  Copies c = ConfigTest::Defaults();
  Run(c, [&](DialogDriver& d) {
    d.Click(GooseRadio(3));
    d.Click(IDC_DISABLE_ALL);
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(d.GetText(NumberButton(i)), Off()) << i;
    EXPECT_EQ(d.GetCheck(DiscreteRadio(3)), BST_CHECKED);
    d.PressEscape();
  });
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(Command(c, i), 0) << i;
}

// The chooser offers no number another row carries; the row's own number
// has the focus; picking one writes it at once.
TEST_F(IoAssignDialog, TheChooserOffersOnlyNumbersNoOtherRowCarries) {
  Copies c = ConfigTest::Defaults();
  for (int i = 1; i <= 16; ++i) SetRow(c, i, IO_KIND_DISCRETE, 0);
  SetRow(c, 1, IO_KIND_DISCRETE, 3);
  SetRow(c, 9, IO_KIND_DISCRETE, 7);
  SetRow(c, 5, IO_KIND_DISCRETE, 12);
  m_scripts.On(CConfigZEB8::IDD, [&](DialogDriver& d) {
    for (int n = 1; n <= 24; ++n) EXPECT_EQ(d.IsEnabled(ChooserButton(n)), n != 3 && n != 7) << n;
    EXPECT_EQ(d.GetText(IDC_CHOOSER_ROW), CString("5."));
    EXPECT_EQ(d.GetText(IDC_CHOOSER_CURRENT), CString("12."));
    EXPECT_EQ(d.FocusId(), ChooserButton(12));
    d.Click(ChooserButton(20));
  });
  m_scripts.On(CConfigZEB8::IDD, [&](DialogDriver& d) {  // a row without a number
    EXPECT_EQ(d.GetText(IDC_CHOOSER_CURRENT), Off() + L".");
    EXPECT_EQ(d.FocusId(), IDC_CHOOSER_OFF);
    d.PressEscape();
  });
  m_scripts.On(CConfigZEB8::IDD, [&](DialogDriver& d) { d.Click(IDC_CHOOSER_OFF); });
  Run(c, [&](DialogDriver& d) {
    d.Click(NumberButton(5));
    EXPECT_EQ(d.GetText(NumberButton(5)), CString("20"));
    d.Click(NumberButton(6));
    EXPECT_EQ(d.GetText(NumberButton(6)), Off());
    d.Click(NumberButton(1));
    EXPECT_EQ(d.GetText(NumberButton(1)), Off());
    d.Click(kOkButton);
  });
  EXPECT_EQ(Command(c, 5), 20);
  EXPECT_EQ(Command(c, 6), 0);
  EXPECT_EQ(Command(c, 1), 0);
  EXPECT_TRUE(m_boxes.Records().empty());
}

// A number the blocks already give to two rows is refused from either of
// them with message 761 naming the highest row; the chooser stays open.
TEST_F(IoAssignDialog, ANumberTwoRowsCarryIsRefusedWithTheHighestRow) {
  for (int row : {2, 6}) {
    SCOPED_TRACE(row);
    m_boxes.Clear();
    Copies c = ConfigTest::Defaults();
    SetRow(c, 2, IO_KIND_DISCRETE, 4);
    SetRow(c, 4, IO_KIND_DISCRETE, 0);
    SetRow(c, 6, IO_KIND_DISCRETE, 4);
    const ConfigBlockSet before = c.set;
    bool stillOpen = false;
    m_scripts.On(CConfigZEB8::IDD, [&](DialogDriver& d) {
      EXPECT_TRUE(d.Click(ChooserButton(4)));
      stillOpen = d.Dialog().IsWindowVisible() != FALSE;
      d.PressEscape();
    });
    Run(c, [&](DialogDriver& d) {
      d.Click(NumberButton(row));
      d.PressEscape();
    });
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, CString(L"Команда 4 уже используется на 6 входе/выходе!"));
    EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(ConfigTest::Changes(before, c.set), std::vector<ByteAt>{});
  }
}

TEST(IoAssignRules, ChoosingANumberCountsEveryRowWithIt) {
  struct Row {
    const char* name;
    std::vector<std::pair<int, BYTE>> numbers;  // row, number
    int row, n;
    bool taken;
    int highest;
  };
  for (const Row& r : {Row{"free", {{1, 3}}, 2, 5, true, 0},
                       Row{"the row's own", {{2, 5}}, 2, 5, true, 0},
                       Row{"another row's", {{9, 5}}, 2, 5, false, 9},
                       Row{"two rows, the own one of them", {{2, 5}, {11, 5}}, 2, 5, false, 11}}) {
    Copies c = ConfigTest::Defaults();
    for (int i = 1; i <= 16; ++i) SetRow(c, i, IO_KIND_DISCRETE, 0);
    for (auto [row, n] : r.numbers) SetRow(c, row, IO_KIND_DISCRETE, n);
    const BYTE before = Command(c, r.row);
    const Choice choice = ChooseCommand(c.Config().Io(), r.row, r.n);
    EXPECT_EQ(choice.taken, r.taken) << r.name;
    EXPECT_EQ(choice.highestRow, r.highest) << r.name;
    EXPECT_EQ(Command(c, r.row), r.taken ? r.n : before) << r.name;
  }
}

// Page 1's button backs blocks 1 and 3 up: leaving the dialog by Esc undoes
// the numbers the chooser wrote, OK keeps them.
TEST(IoAssignFromPage1, EscapeUndoesEverythingOkKeepsIt) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Esc");
    Lib_Test::ModalScripts scripts;
    Lib_Test::MessageBoxSink boxes;
    Copies c = ConfigTest::Defaults();
    c.Config().Channel().SetLineFlags(LINE_FLAG_LI1_ON);
    c.Config().Channel().SetChannelType(DIRECTION_TPE1, 0x03);
    c.Config().Io().SetLi1Groups(0x3F);
    scripts.On(CConfigZEB8::IDD, [&](DialogDriver& d) { d.Click(ChooserButton(24)); });
    scripts.On(CConfigZEB6::IDD, [&](DialogDriver& d) {
      d.Click(IDC_DISABLE_ALL);
      d.Click(NumberButton(1));
      if (ok) d.Click(kOkButton);
      else d.PressEscape();
    });
    ConfigTest::RunWizard(c, ConfigTest::StartPage::Page1, scripts, [&](CConfigZEB0&, DialogDriver&, DialogDriver& page) {
      ASSERT_TRUE(page.IsEnabled(1134));
      page.Click(1134);
    });
    EXPECT_EQ(scripts.OpenCount(CConfigZEB6::IDD), 1);
    EXPECT_EQ(Command(c, 1), ok ? 24 : 1);
    EXPECT_EQ(Command(c, 2), ok ? 0 : 2);
  }
}

}  // namespace
