// Page 4 (alarm signalling) and its alarm logic dialog: the firmware
// classes, what a load and a store do to block 3 byte by byte, the formula
// lines, the line check, the logic dialog's boxes, and the page in the
// wizard: what is shown, the delay range check and the dialogs it opens.
#include "alarm_logic.h"
#include "config_test_support.h"
#include "dalvc_doc.h"
#include "page4_rules.h"

#include "private/qtwnd.h"

#include <QLabel>

#include <algorithm>
#include <functional>

namespace {

using namespace Page4;
using ConfigTest::ByteAt;
using ConfigTest::Copies;
using Lib_Test::DialogDriver;

constexpr int IO = BLOCK_IO;
constexpr int kNone = 0, kDeviceOperate = 3, kLi1ReceiveAlarm = 4, kLi2ReceiveAlarm = 5, kLi2Los = 7;
constexpr int kOr = ALARM_SOURCE_LOGIC_OR, kAnd = ALARM_SOURCE_LOGIC_AND;

IoConfig<BYTE> Io(Copies& c) { return c.Config().Io(); }

// ---------------------------------------------------------------- firmware classes

TEST(Page4Rules, FirmwareClassesByVersion) {
  struct Row {
    int version;
    FirmwareClass cls;
  };
  for (const Row& r : {Row{-100, FirmwareClass::Current}, Row{-1, FirmwareClass::Early}, Row{105, FirmwareClass::Early},
                       Row{108, FirmwareClass::Early}, Row{109, FirmwareClass::From109},
                       Row{150, FirmwareClass::From109}, Row{199, FirmwareClass::From109},
                       Row{200, FirmwareClass::Current}}) {
    EXPECT_EQ(AlarmFirmwareClass(r.version), r.cls) << r.version;
  }
}

// ---------------------------------------------------------------- formula lines

TEST(Page4Rules, FormulaLineListsTheEventsJoinedByTheOutputsLogic) {
  struct Row {
    int n, item;
    BYTE mask1, mask2;
    const wchar_t* text;
  };
  for (const Row& r : {Row{1, kOr, 0x05, 0x10, L"L1 = TX_ACK+WRK+HWA"},
                       Row{1, kAnd, 0x05, 0x10, L"L1 = TX_ACK&&WRK&&HWA"},
                       Row{6, NO_ITEM, 0x80, 0x01, L"L6 = YA_Li1&&YA_Li2"},  // a source past the list
                       Row{2, kOr, 0xFF, 0x3F,
                           L"L2 = TX_ACK+RX_ACK+WRK+AK_Li1+AK_Li2+LOS_Li1+LOS_Li2+YA_Li1+YA_Li2+CFG_ERR+T_ERR+CDI+HWA+"
                           L"WA_1P1"},
                       Row{3, kOr, 0x00, 0x20, L"L3 = WA_1P1"},
                       Row{1, kOr, 0x00, 0x00, L"Логика SIGN1 не задана!"},
                       Row{3, kAnd, 0x00, 0xC0, L"Логика SIGN3 не задана!"}}) {
    EXPECT_EQ(BuildLogicText(r.n, r.item, AlarmOutputConfig{BYTE(r.item), r.mask1, r.mask2}), CString(r.text));
  }
}

TEST(Page4Rules, LineCheckRefusesEventsOfALineInterfaceThatIsOff) {
  struct Row {
    int item;
    BYTE flags;
    UINT message;
  };
  for (const Row& r : {Row{4, LINE_FLAG_LI2_ON, 626}, Row{6, 0, 626}, Row{8, LINE_FLAG_LI2_ON, 626},
                       Row{5, LINE_FLAG_LI1_ON, 835}, Row{7, 0, 835}, Row{9, LINE_FLAG_LI1_ON, 835},
                       Row{4, LINE_FLAG_LI1_ON, 0}, Row{9, LINE_FLAG_LI2_ON, 0}, Row{3, 0, 0}, Row{kOr, 0, 0},
                       Row{NO_ITEM, 0, 0}}) {
    EXPECT_EQ(LineCheck(r.item, r.flags), r.message) << r.item << " flags " << int(r.flags);
  }
}

TEST(Page4Rules, ASingleEventForgetsTheLogicEventsButThePreAlarm) {
  AlarmOutputConfig out{kOr, 0xFF, 0xFF};
  ForgetLogicEvents(out);
  EXPECT_EQ(out, (AlarmOutputConfig{kOr, 0x00, 0xE0}));
}

// ---------------------------------------------------------------- load and store

// Block 3 with every field of the page set apart from the defaults.
Copies Stored() {
  Copies c = ConfigTest::Defaults();
  IoConfig<BYTE> io = Io(c);
  io.SetAlarmInput1Source(2);
  io.SetAlarmInput2Source(4);
  io.SetAlarmFlags(0xF0);  // bits 1-7 are not the page's
  io.SetAlarmInput1Delay(1000);
  io.SetAlarmInput2Delay(2000);
  for (int n = 0; n < ALARM_OUTPUT_COUNT; ++n) {
    io.SetAlarmOutput(n, {BYTE(n + 1), 0x11, 0xC1});
    io.SetAlarmOutputDelay(n, static_cast<WORD>(100 * (n + 1)));
  }
  return c;
}

struct StoreRow {
  const char* name;
  int version;
  std::function<void(Page4Values&)> check;  // what the load gave
  std::function<void(Page4Values&)> edit;   // the user's change
  std::vector<ByteAt> changes;
};
void PrintTo(const StoreRow& r, std::ostream* os) { *os << r.name; }

class Page4LoadStore : public testing::TestWithParam<StoreRow> {};

TEST_P(Page4LoadStore, ChangesOnlyTheBytesOfWhatTheClassStores) {
  const StoreRow& row = GetParam();
  Copies c = Stored();
  const ConfigBlockSet before = c.set;
  const FirmwareClass cls = AlarmFirmwareClass(row.version);
  Page4Values v;
  v.autoReset = 1;
  v.input2Delay = 77;
  bool logic[ALARM_OUTPUT_COUNT] = {};
  Load(IoConfig<const BYTE>(c.set[IO].data()), cls, v, logic);
  if (row.check) row.check(v);
  if (row.edit) row.edit(v);
  Store(v, cls, Io(c));
  EXPECT_EQ(ConfigTest::Changes(before, c.set), ConfigTest::Merge({}, row.changes));
}

void EditAll(Page4Values& v) {
  v.inputSource[0] = 1;
  v.inputSource[1] = 3;
  v.signSource[5] = 15;
  v.autoReset = 1;
  v.delays[0] = 65535;
  v.delays[6] = 0;
  v.input2Delay = 300;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Page4LoadStore,
    testing::Values(
        StoreRow{"current_unchanged", -100,
                 [](Page4Values& v) {
                   EXPECT_EQ(v.inputSource[1], 4);
                   EXPECT_EQ(v.delays[6], 1000);
                   EXPECT_EQ(v.input2Delay, 2000);
                   EXPECT_EQ(v.autoReset, 0);
                 },
                 nullptr, {}},
        StoreRow{"current_stores_everything", 200, nullptr, EditAll,
                 {{IO, 98, 1}, {IO, 115, 0xF1}, {IO, 116, 0}, {IO, 117, 0}, {IO, 118, 0x2C}, {IO, 119, 0x01},
                  {IO, 120, 0xFF}, {IO, 121, 0xFF}, {IO, 132, 3}, {IO, 15, 15}}},
        // 1.09 to 1.99: combo 1180 shows input 1's function and stores it into
        // input 2; input 2's delay is stored as 0.
        StoreRow{"firmware_1_50_input_2_follows_input_1", 150,
                 [](Page4Values& v) {
                   EXPECT_EQ(v.inputSource[1], 2);
                   EXPECT_EQ(v.input2Delay, 2000);
                 },
                 nullptr, {{IO, 118, 0}, {IO, 119, 0}, {IO, 132, 2}}},
        // Up to 1.08: the delays show 50; only the sources are stored.
        StoreRow{"firmware_1_05_stores_the_sources_only", 105,
                 [](Page4Values& v) {
                   for (int d : v.delays) EXPECT_EQ(d, 50);
                   EXPECT_EQ(v.autoReset, 1);  // as it was
                   EXPECT_EQ(v.input2Delay, 77);
                 },
                 EditAll, {{IO, 98, 1}, {IO, 132, 3}, {IO, 15, 15}}},
        StoreRow{"unreadable_version_is_early", -1, nullptr, nullptr, {{IO, 132, 2}}},
        // A combo without an item leaves its field as it was.
        StoreRow{"no_item_keeps_the_stored_value", -100, nullptr,
                 [](Page4Values& v) {
                   v.inputSource[1] = NO_ITEM;
                   v.signSource[2] = NO_ITEM;
                 },
                 {}}),
    [](const testing::TestParamInfo<StoreRow>& info) { return std::string(info.param.name); });

TEST(Page4Rules, ASourcePastTheListShowsNoItemButItsFormulaAndIsKept) {
  Copies c = ConfigTest::Defaults();
  Io(c).SetAlarmOutput(3, {0x20, 0x01, 0x00});
  Io(c).SetAlarmInput1Source(9);
  const ConfigBlockSet before = c.set;
  Page4Values v;
  bool logic[ALARM_OUTPUT_COUNT] = {};
  Load(IoConfig<const BYTE>(c.set[IO].data()), FirmwareClass::Current, v, logic);
  EXPECT_EQ(v.signSource[3], NO_ITEM);
  EXPECT_EQ(v.inputSource[0], NO_ITEM);
  EXPECT_TRUE(logic[3]);
  EXPECT_EQ(v.logicText[3], CString("L4 = TX_ACK"));
  Store(v, FirmwareClass::Current, Io(c));
  EXPECT_EQ(ConfigTest::Changes(before, c.set), std::vector<ByteAt>{});
}

// ---------------------------------------------------------------- the alarm logic boxes

TEST(AlarmLogicRules, ThePreAlarmNeedsFirmware200AndA1Plus1Group) {
  struct Row {
    int version;
    BYTE reserveModes;
    bool open;
  };
  for (const Row& r : {Row{-100, 0x04, true}, Row{200, 0x01, true}, Row{200, 0x00, false}, Row{150, 0x15, false},
                       Row{-1, 0x01, false}, Row{-100, 0xC0, false}, Row{250, 0x20, true}}) {
    EXPECT_EQ(AlarmLogic::PreAlarmGateOpen(r.version, r.reserveModes), r.open)
        << r.version << " modes " << int(r.reserveModes);
  }
}

// Boxes of a line interface that is off, and the pre-alarm with its gate
// closed, are disabled and unticked, so OK clears their bits; bits 6-7 of
// the second mask stay.
TEST(AlarmLogicRules, UnusableEventsAreOfferedUntickedAndClearedByOk) {
  struct Row {
    const char* name;
    bool li1, li2, gate;
    AlarmOutputConfig stored, afterOk;
    std::vector<int> disabled;
  };
  for (const Row& r :
       {Row{"line 2 off", true, false, true, {kOr, 0x50, 0x01}, {kOr, 0x00, 0x00}, {1514, 1516, 1518}},
        Row{"line 1 off", false, true, true, {kOr, 0xA9, 0x00}, {kOr, 0x01, 0x00}, {1513, 1515, 1517}},
        Row{"gate closed", true, true, false, {kAnd, 0x00, 0x21}, {kAnd, 0x00, 0x01}, {1943}},
        Row{"all usable", true, true, true, {kAnd, 0xFF, 0xFF}, {kAnd, 0xFF, 0xFF}, {}},
        Row{"bits 6 and 7 stay", true, true, true, {kOr, 0x00, 0xC0}, {kOr, 0x00, 0xC0}, {}}}) {
    SCOPED_TRACE(r.name);
    const AlarmLogic::Boxes boxes = AlarmLogic::LoadBoxes(r.stored, r.li1, r.li2, r.gate);
    std::vector<int> disabled;
    for (int k = 0; k < AlarmLogic::BOX_COUNT; ++k) {
      if (boxes.enabled[k]) continue;
      disabled.push_back(AlarmLogic::EVENT_BOXES[k].id);
      EXPECT_EQ(boxes.checked[k], 0);
    }
    std::sort(disabled.begin(), disabled.end());
    EXPECT_EQ(disabled, r.disabled);
    AlarmOutputConfig out = r.stored;
    AlarmLogic::StoreBoxes(boxes.checked, out);
    EXPECT_EQ(out, r.afterOk);
  }
}

// ---------------------------------------------------------------- the page in the wizard

class Page4Window : public ConfigTest::DocumentFixture {
 protected:
  INT_PTR Run(Copies& c, const ConfigTest::WizardUser& user) {
    return ConfigTest::RunWizard(c, ConfigTest::StartPage::Page4, m_scripts, user);
  }
  // The text the formula static shows.
  static CString Shown(CConfigZEB0& sheet, int n) {
    auto* label = qobject_cast<QLabel*>(Lib_Fw::WidgetOf(sheet.m_page4.GetDlgItem(LogicStatic(n))));
    return label ? Lib_Fw::FromQ(label->text()) : CString("(no label)");
  }

  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

TEST_F(Page4Window, FormulaLinesShowOneAmpersandAndFollowTheSource) {
  Copies c = ConfigTest::Defaults();
  Io(c).SetAlarmOutput(0, {kAnd, 0x05, 0x10});
  Io(c).SetAlarmOutput(1, {kOr, 0x05, 0x10});
  Io(c).SetAlarmOutput(2, {kDeviceOperate, 0x05, 0x10});
  Run(c, [&](CConfigZEB0& sheet, DialogDriver&, DialogDriver& page) {
    EXPECT_EQ(sheet.m_page4.m_values.logicText[0], CString("L1 = TX_ACK&&WRK&&HWA"));
    EXPECT_EQ(Shown(sheet, 1), CString("L1 = TX_ACK&WRK&HWA"));
    EXPECT_EQ(Shown(sheet, 2), CString("L2 = TX_ACK+WRK+HWA"));
    for (int n : {1, 2}) {
      EXPECT_TRUE(page.IsVisible(LogicStatic(n))) << n;
      EXPECT_TRUE(page.IsEnabled(LogicButton(n))) << n;
    }
    EXPECT_FALSE(page.IsVisible(LogicStatic(3)));
    EXPECT_FALSE(page.IsEnabled(LogicButton(3)));
    // Picking a single event hides the line and forgets the events (not the
    // pre-alarm); picking OR again shows what is left.
    Io(c).SetAlarmOutput(2, {kOr, 0xFF, 0x3F});
    page.Select(SignCombo(3), kOr);
    EXPECT_EQ(Shown(sheet, 3), CString("L3 = TX_ACK+RX_ACK+WRK+AK_Li1+AK_Li2+LOS_Li1+LOS_Li2+YA_Li1+YA_Li2+CFG_ERR+"
                                       "T_ERR+CDI+HWA+WA_1P1"));
    page.Select(SignCombo(3), kDeviceOperate);
    EXPECT_FALSE(page.IsVisible(LogicStatic(3)));
    EXPECT_FALSE(page.IsEnabled(LogicButton(3)));
    EXPECT_EQ(Io(c).AlarmOutput(2), (AlarmOutputConfig{kOr, 0x00, 0x20}));  // the source is stored on leaving
    page.Select(SignCombo(3), kOr);
    EXPECT_EQ(Shown(sheet, 3), CString("L3 = WA_1P1"));
  });
  EXPECT_TRUE(m_boxes.Records().empty());
}

// An event of a line interface page 1 switched off: on entry each such
// output gives its message and shows "не используется"; the copy follows
// when the page is left. Picking one gives the message at once.
TEST_F(Page4Window, EventsOfALineInterfaceThatIsOffFallBackToNotUsed) {
  Copies c = ConfigTest::Defaults();
  c.Config().Channel().SetLineFlags(LINE_FLAG_LI1_ON);
  Io(c).SetAlarmOutput(3, {kLi2Los, 0, 0});
  Io(c).SetAlarmOutput(1, {kOr, 0x09, 0x00});
  int shownOnEntry = -1;
  BYTE storedBeforeFinish = 0;
  size_t boxesOnEntry = 0;
  const INT_PTR result = Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page) {
    boxesOnEntry = m_boxes.Count();
    shownOnEntry = static_cast<CComboBox*>(sheet.m_page4.GetDlgItem(SignCombo(4)))->GetCurSel();
    storedBeforeFinish = Io(c).AlarmOutput(3).source;
    page.Select(SignCombo(2), kLi2ReceiveAlarm);
    EXPECT_EQ(static_cast<CComboBox*>(sheet.m_page4.GetDlgItem(SignCombo(2)))->GetCurSel(), kNone);
    EXPECT_FALSE(page.IsEnabled(LogicButton(2)));
    EXPECT_FALSE(page.IsVisible(LogicStatic(2)));
    page.Select(SignCombo(5), kLi1ReceiveAlarm);  // line 1 is on
    EXPECT_TRUE(d.Click(ID_WIZFINISH));
  });
  EXPECT_EQ(result, static_cast<INT_PTR>(ID_WIZFINISH));
  EXPECT_EQ(boxesOnEntry, 1u);
  ASSERT_EQ(m_boxes.Count(), 2u);
  for (const auto& box : m_boxes.Records()) {
    EXPECT_EQ(box.text, CString::Loaded(835));
    EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONINFORMATION));
  }
  EXPECT_EQ(shownOnEntry, kNone);
  EXPECT_EQ(storedBeforeFinish, kLi2Los);
  EXPECT_EQ(Io(c).AlarmOutput(3).source, kNone);
  EXPECT_EQ(Io(c).AlarmOutput(1), (AlarmOutputConfig{kNone, 0x00, 0x00}));
  EXPECT_EQ(Io(c).AlarmOutput(4).source, kLi1ReceiveAlarm);
  EXPECT_TRUE(m_doc->IsModified());
}

// A delay out of range is refused with the range message: Finish keeps the
// page and the "Логика" and names buttons store nothing and open nothing.
TEST_F(Page4Window, ADelayOutOfRangeIsNeverStored) {
  Copies c = ConfigTest::Defaults();
  Io(c).SetAlarmOutput(0, {kOr, 0x01, 0x00});
  const ConfigBlockSet before = c.set;
  bool openAfterFinish = false;
  std::vector<ByteAt> changesWhileRefused;
  const INT_PTR result = Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page) {
    page.SetText(SignDelayEdit(1), CString("70000"));
    page.Select(SignCombo(2), kDeviceOperate);
    d.Click(ID_WIZFINISH);
    openAfterFinish = sheet.IsWindowVisible() != FALSE;
    EXPECT_EQ(page.FocusId(), SignDelayEdit(1));
    page.Click(LogicButton(1));
    page.Click(IDC_TEXT_DESCRIPTIONS);
    changesWhileRefused = ConfigTest::Changes(before, c.set);
    page.SetText(SignDelayEdit(1), CString("65535"));
    EXPECT_TRUE(d.Click(ID_WIZFINISH));
  });
  EXPECT_TRUE(openAfterFinish);
  EXPECT_EQ(changesWhileRefused, std::vector<ByteAt>{});
  EXPECT_EQ(m_scripts.OpenCount(CConfigZEB7::IDD), 0);
  EXPECT_EQ(m_scripts.OpenCount(235), 0);
  ASSERT_EQ(m_boxes.Count(), 3u);
  for (const auto& box : m_boxes.Records()) EXPECT_EQ(box.text, CString(L"Введите целое число от 0 до 65535."));
  EXPECT_EQ(result, static_cast<INT_PTR>(ID_WIZFINISH));
  EXPECT_EQ(ConfigTest::Changes(before, c.set),
            (std::vector<ByteAt>{{IO, 3, kDeviceOperate}, {IO, 120, 0xFF}, {IO, 121, 0xFF}}));
}

TEST_F(Page4Window, FirmwareUpTo108ShowsDelaysOf50AndLeavesThemStored) {
  ConfigTest::SetFirmwareText(*m_doc, "ZEB V1.05 r2");
  Copies c = ConfigTest::Defaults();
  Io(c).SetAlarmInput1Delay(900);
  Io(c).SetAlarmFlags(0x01);
  Io(c).SetAlarmOutputDelay(5, 4000);
  const ConfigBlockSet before = c.set;
  Run(c, [&](CConfigZEB0&, DialogDriver& d, DialogDriver& page) {
    EXPECT_EQ(page.GetText(IDC_INPUT1_DELAY), CString("50"));
    EXPECT_EQ(page.GetText(SignDelayEdit(6)), CString("50"));
    page.SetText(SignDelayEdit(6), CString("10"));
    page.Select(SignCombo(6), kDeviceOperate);
    EXPECT_TRUE(d.Click(ID_WIZFINISH));
  });
  EXPECT_EQ(ConfigTest::Changes(before, c.set), (std::vector<ByteAt>{{IO, 15, kDeviceOperate}}));
}

// "Логика": the page stores first; OK keeps the dialog's events and
// refreshes the formula line, any other end puts block 3 back as the page
// stored it.
TEST_F(Page4Window, TheLogicDialogEditsTheMasksOfItsOutput) {
  ConfigTest::SetFirmwareText(*m_doc, "ZEB V1.50 r2");  // the pre-alarm is not offered
  Copies c = ConfigTest::Defaults();
  c.Config().Channel().SetLineFlags(LINE_FLAG_LI1_ON);
  c.Config().Channel().SetReserveModes(0x01);
  Io(c).SetAlarmOutput(4, {kOr, 0x50, 0x21});
  std::vector<int> disabled;
  m_scripts.On(CConfigZEB7::IDD, [&](DialogDriver& d) {
    for (const auto& box : AlarmLogic::EVENT_BOXES) {
      if (!d.IsEnabled(box.id)) {
        disabled.push_back(box.id);
        EXPECT_EQ(d.GetCheck(box.id), BST_UNCHECKED) << box.id;
      }
    }
    d.Click(1510);  // TX_ACK
    d.Click(1513);  // AK_Li1
    d.Click(IDOK);
  });
  m_scripts.On(CConfigZEB7::IDD, [&](DialogDriver& d) {
    d.Click(1512);
    d.PressEscape();
  });
  AlarmOutputConfig afterOk{}, afterEscape{};
  WORD delayAfterEscape = 0;
  CString lineAfterOk;
  Run(c, [&](CConfigZEB0& sheet, DialogDriver&, DialogDriver& page) {
    EXPECT_TRUE(page.Click(LogicButton(5)));
    afterOk = Io(c).AlarmOutput(4);
    lineAfterOk = sheet.m_page4.m_values.logicText[4];
    page.SetText(SignDelayEdit(5), CString("1234"));
    EXPECT_TRUE(page.Click(LogicButton(5)));
    afterEscape = Io(c).AlarmOutput(4);
    delayAfterEscape = Io(c).AlarmOutputDelay(4);
  });
  EXPECT_EQ(disabled, (std::vector<int>{1514, 1516, 1518, 1943}));
  EXPECT_EQ(afterOk, (AlarmOutputConfig{kOr, 0x09, 0x00}));
  EXPECT_EQ(lineAfterOk, CString("L5 = TX_ACK+AK_Li1"));
  EXPECT_EQ(afterEscape, afterOk);
  EXPECT_EQ(delayAfterEscape, 1234);  // the page's own store stays
}

// The names of the alarm inputs and outputs: the page stores first and
// restores blocks 10 and 11 unless the dialog ends with OK.
TEST_F(Page4Window, TheNamesDialogIsUndoneUnlessOk) {
  Copies c = ConfigTest::Defaults();
  m_scripts.On(235, [&](DialogDriver& d) {
    d.SetText(2250, CString(L"Авария питания"));
    d.PressEscape();
  });
  m_scripts.On(235, [&](DialogDriver& d) {
    d.SetText(2248, CString(L"Сброс"));
    d.Click(IDOK);
  });
  Run(c, [&](CConfigZEB0&, DialogDriver&, DialogDriver& page) {
    page.Click(IDC_TEXT_DESCRIPTIONS);
    EXPECT_EQ(c.Config().Name(NAME_ALARM_OUTPUT), CString());
    page.Click(IDC_TEXT_DESCRIPTIONS);
  });
  EXPECT_EQ(c.Config().Name(NAME_ALARM_INPUT + 1), CString(L"Сброс"));
  EXPECT_EQ(c.Config().Name(NAME_ALARM_OUTPUT), CString());
}

}  // namespace
