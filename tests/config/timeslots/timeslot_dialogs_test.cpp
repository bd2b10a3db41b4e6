// The time-slot page in a small wizard of its own (a page before it and one
// after it) and the 1+1 reserve dialog, driven offscreen as a user would.
#include "config_wizard.h"
#include "config_zeb4.h"
#include "config_zeb5.h"
#include "configuration_report.h"
#include "resource.h"

#include "testing/seams.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace {

constexpr int T1_1_8 = 0, T1_9_16 = 1, T1_17_24 = 2, T2_1_8 = 3, T2_9_16 = 4;
// Bits of a line's group byte, one per group index: 1 << 0 is TPE1 1-8 and 1 << 3 = 0x08 is TPE2
// 1-8.
constexpr BYTE TPE1_1_8 = 0x01, TPE2_1_8 = 0x08;
constexpr BYTE BOTH_ON = LINE_FLAG_LI1_ON | LINE_FLAG_LI2_ON;
constexpr UINT IDD_BEFORE = 9202, IDD_AFTER = 9204;
constexpr int IDC_RESERVE_SLOTS = 1333;

DWORD Slots(std::initializer_list<int> slots) {
  DWORD mask = 0;
  for (int k : slots) mask |= TimeSlotBit(k);
  return mask;
}

int PageBox(int g, int k) { return CConfigZEB4::kFirstBoxId[g] + k; }
int ReserveBox(int g, int k) { return CConfigZEB5::kFirstBoxId[g] + k; }

// The pages around page 3: each sets its wizard buttons and hides Cancel, and
// with the Ethernet end type Next on the first and Back on the last jump over
// page 3.
class StandInPage : public CPropertyPage {
 public:
  // The block is held by reference, not copied: a line mode changed while the wizard runs decides
  // the next jump, and the block has to outlive the page.
  StandInPage(UINT id, const ConfigBlock& channel) : CPropertyPage(id), m_channel(channel) {}
  BOOL OnSetActive() override {
    const DWORD buttons = GetTemplateId() == IDD_BEFORE ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_FINISH;
    // Posted, not sent, so the sheet sets the buttons after it has finished activating the page.
    // The buttons are therefore right only once messages have been pumped, which Next and Back do
    // after their click.
    GetParent()->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(buttons));
    GetParent()->GetDlgItem(IDCANCEL)->ShowWindow(SW_HIDE);
    return CPropertyPage::OnSetActive();
  }
  // 0 lets the sheet take the neighbouring page; a template id makes it go to the page with that
  // id.
  LRESULT OnWizardNext() override { return Ethernet() ? IDD_AFTER : 0; }
  LRESULT OnWizardBack() override { return Ethernet() ? IDD_BEFORE : 0; }

 private:
  bool Ethernet() const { return (ChannelConfig<const BYTE>(m_channel.data()).LineMode() & LINE_MODE_ETHERNET) != 0; }
  const ConfigBlock& m_channel;
};

class TimeSlots : public testing::Test {
 protected:
  void SetUp() override {
    auto set = std::make_shared<Lib_Resource::ResourceSet>();
    CString error;
    ASSERT_TRUE(Lib_Resource::ParseResourceText(
        "DIALOG 9202 180 90\nCAPTION \"Страница 2\"\nSTYLE CHILD\nBEGIN\n  LTEXT \"2\", IDC_STATIC, 10, 10, 60, 8\nEND\n"
        "DIALOG 9204 180 90\nCAPTION \"Страница 4\"\nSTYLE CHILD\nBEGIN\n  LTEXT \"4\", IDC_STATIC, 10, 10, 60, 8\nEND\n",
        "stand-in pages", *set, error))
        << error.ToUtf8();
    Lib_Resource::SetActive(set);  // the real templates and strings come from the built-in set
  }
  void TearDown() override { Lib_Resource::SetActive(nullptr); }

  ChannelConfig<BYTE> Channel() { return ChannelConfig<BYTE>(m_channel.data()); }
  // Writes the line set-up across both blocks: flags, mode and 1+1 modes go to the channel block,
  // the two group bytes to the I/O block. The slot masks stay as they are, so a test may fill them
  // before or after.
  void Set(BYTE lineFlags, BYTE lineMode, BYTE li1, BYTE li2, BYTE reserveModes) {
    Channel().SetLineFlags(lineFlags);
    Channel().SetLineMode(lineMode);
    Channel().SetReserveModes(reserveModes);
    IoConfig<BYTE> io(m_io.data());
    io.SetLi1Groups(li1);
    io.SetLi2Groups(li2);
  }

  // Runs the wizard from the page before page 3; `script` starts there.
  void RunWizard(const std::function<void(Lib_Test::DialogDriver& sheet, CPropertySheet&, CConfigZEB4&)>& script) {
    // Pages are declared before the sheet, so they are destroyed after it. They are added in the
    // order before, page, after, which gives the active indices 0, 1 and 2 that the tests check.
    StandInPage before(IDD_BEFORE, m_channel), after(IDD_AFTER, m_channel);
    CConfigZEB4 page;
    CPropertySheet sheet(L"Конфигурация ЗЕБ");
    sheet.AddPage(&before);
    sheet.AddPage(&page);
    sheet.AddPage(&after);
    page.SetConfig(m_channel.data(), m_io.data());
    sheet.SetWizardMode();
    bool ran = false;
    m_scripts.On(IDD_FW_PROPSHEET, [&](Lib_Test::DialogDriver& d) {
      ran = true;
      Lib_Test::PumpPending();
      script(d, sheet, page);
      Lib_Test::PumpPending();
      d.Click(ID_WIZFINISH);
    });
    EXPECT_EQ(sheet.DoModal(), static_cast<INT_PTR>(ID_WIZFINISH));
    EXPECT_TRUE(ran);
  }
  static void Next(Lib_Test::DialogDriver& sheet) {
    EXPECT_TRUE(sheet.Click(ID_WIZNEXT));
    Lib_Test::PumpPending();
  }
  static void Back(Lib_Test::DialogDriver& sheet) {
    EXPECT_TRUE(sheet.Click(ID_WIZBACK));
    Lib_Test::PumpPending();
  }

  Lib_Test::ModalScripts m_scripts;
  Lib_Test::MessageBoxSink m_boxes;
  ConfigBlock m_channel{};
  ConfigBlock m_io{};
};

TEST_F(TimeSlots, PageHidesCancelAndEveryClickRunsTheRuleOnTheToggledBox) {
  Set(LINE_FLAG_LI1_ON, 0, TPE1_1_8 | TPE2_1_8, 0, RESERVE_NONE);
  Channel().SetWorkingSlots(T1_1_8, Slots({1, 2}));
  RunWizard([&](Lib_Test::DialogDriver& sheet, CPropertySheet& wizard, CConfigZEB4& page) {
    Next(sheet);
    ASSERT_EQ(wizard.GetActiveIndex(), 1);
    EXPECT_FALSE(sheet.IsVisible(IDCANCEL));
    EXPECT_FALSE(sheet.IsEnabled(IDCANCEL));
    EXPECT_TRUE(sheet.IsEnabled(ID_WIZBACK));
    EXPECT_TRUE(sheet.IsEnabled(ID_WIZNEXT));

    Lib_Test::DialogDriver p(page);
    EXPECT_EQ(p.GetText(1855), CString::Loaded(907) + CString::Loaded(908));
    EXPECT_EQ(p.GetText(1857), CString(L"Интерфейс выключен"));
    EXPECT_FALSE(p.IsEnabled(IDC_RESERVE_SLOTS));  // no 1+1 mode
    EXPECT_EQ(p.GetCheck(PageBox(T1_1_8, 2)), 1);
    EXPECT_FALSE(p.IsEnabled(PageBox(T1_1_8, 0)));
    EXPECT_FALSE(p.IsEnabled(PageBox(T1_9_16, 5)));  // on no line

    EXPECT_TRUE(p.Click(PageBox(T2_1_8, 5)));
    EXPECT_EQ(p.GetCheck(PageBox(T2_1_8, 5)), 1);
    EXPECT_FALSE(p.IsEnabled(PageBox(T1_1_8, 5)));  // taken on line 1 by the box just ticked
    EXPECT_FALSE(p.IsEnabled(PageBox(T2_1_8, 2)));  // TS2 belongs to TPE1 1-8
    EXPECT_TRUE(p.Click(PageBox(T2_1_8, 5)));
    EXPECT_EQ(p.GetCheck(PageBox(T2_1_8, 5)), 0);
    EXPECT_TRUE(p.IsEnabled(PageBox(T1_1_8, 5)));
    EXPECT_TRUE(p.Click(PageBox(T2_1_8, 3)));

    Next(sheet);  // leaving stores the boxes
    EXPECT_EQ(wizard.GetActiveIndex(), 2);
  });
  EXPECT_EQ(Channel().WorkingSlots(T1_1_8), Slots({1, 2}));
  EXPECT_EQ(Channel().WorkingSlots(T2_1_8), Slots({3}));
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(TimeSlots, LeavingWithAGapOnAC3794LineWarnsOnceAndStoresAnyway) {
  Set(LINE_FLAG_LI1_ON, LINE_MODE_OPTICAL, TPE1_1_8 | TPE2_1_8, 0, RESERVE_NONE);
  Channel().SetWorkingSlots(T1_1_8, Slots({1, 20}));  // TS20 cannot stay on this line
  RunWizard([&](Lib_Test::DialogDriver& sheet, CPropertySheet& wizard, CConfigZEB4& page) {
    Next(sheet);
    Lib_Test::DialogDriver p(page);
    EXPECT_EQ(p.GetCheck(PageBox(T1_1_8, 20)), 0);
    EXPECT_FALSE(p.IsEnabled(PageBox(T1_1_8, 13)));
    EXPECT_TRUE(p.IsEnabled(PageBox(T1_1_8, 12)));
    EXPECT_TRUE(p.Click(PageBox(T1_1_8, 4)));
    EXPECT_TRUE(p.Click(PageBox(T2_1_8, 6)));
    Next(sheet);
    EXPECT_EQ(wizard.GetActiveIndex(), 2);
  });
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(L"В режиме C37.94 (TPE1) тайм-слоты должны быть выбраны последовательно!"));
  EXPECT_EQ(m_boxes.Last().caption, CString(L"HMIZEB"));
  EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(Channel().WorkingSlots(T1_1_8), Slots({1, 4}));
  EXPECT_EQ(Channel().WorkingSlots(T2_1_8), Slots({6}));
}

// Both lines on, TPE1 1-8 on line 1 and TPE2 1-8 on line 2, commands 1-8 in
// 1+1: TPE1* 1-8 rides line 2 and TPE2* 1-8 line 1.
class ReserveButton : public TimeSlots {
 protected:
  // The base set-up comes first because it makes the page templates available. TS7 and TS8 are
  // reserve slots that clash with no working slot, as the working masks are still empty.
  void SetUp() override {
    TimeSlots::SetUp();
    Set(BOTH_ON, 0, TPE1_1_8, TPE2_1_8, 0x01);
    Channel().SetReserveSlots(T1_1_8, Slots({7}));
    Channel().SetReserveSlots(T2_1_8, Slots({8}));
  }
};

// Leaves the dialog by Cancel, Esc and the close box in turn, each time after ticking TS9 and
// unticking the stored TS8, and expects the reserve masks {7} and {8} back.
TEST_F(ReserveButton, EveryWayOutButOkRestoresBothBlocksByteForByte) {
  const std::vector<std::pair<const char*, std::function<void(Lib_Test::DialogDriver&)>>> ways = {
      {"Отмена", [](Lib_Test::DialogDriver& d) { EXPECT_TRUE(d.Click(IDCANCEL)); }},
      {"Esc", [](Lib_Test::DialogDriver& d) { d.PressEscape(); }},
      {"title-bar close", [](Lib_Test::DialogDriver& d) { d.CloseBox(); }},
  };
  const ConfigBlock startChannel = m_channel;
  const ConfigBlock startIo = m_io;
  int runs = 0;
  for (const auto& way : ways) {
    const char* name = way.first;
    const auto& leave = way.second;
    // Each way starts from the same blocks, because the run before has stored TS2 in the channel
    // block.
    m_channel = startChannel;
    m_io = startIo;
    ConfigBlock expectedChannel = m_channel;
    ChannelConfig<BYTE>(expectedChannel.data()).SetWorkingSlots(T1_1_8, Slots({2}));  // the page's own store
    const ConfigBlock expectedIo = m_io;
    RunWizard([&](Lib_Test::DialogDriver& sheet, CPropertySheet&, CConfigZEB4& page) {
      Next(sheet);
      Lib_Test::DialogDriver p(page);
      EXPECT_TRUE(p.Click(PageBox(T1_1_8, 2)));
      m_scripts.On(CConfigZEB5::IDD, [&](Lib_Test::DialogDriver& d) {
        EXPECT_TRUE(d.Click(ReserveBox(T1_1_8, 9)));
        EXPECT_TRUE(d.Click(ReserveBox(T2_1_8, 8)));  // untick
        leave(d);
      });
      EXPECT_TRUE(p.Click(IDC_RESERVE_SLOTS));
      // The open count adds up over the loop, 1, 2, 3, as the runs share the fixture's m_scripts.
      EXPECT_EQ(m_scripts.OpenCount(CConfigZEB5::IDD), ++runs);
      // TS2 is already in the expected block here: the button stores the page's ticks before the
      // dialog opens, and cancelling must not undo that.
      EXPECT_EQ(m_channel, expectedChannel) << name;
      EXPECT_EQ(m_io, expectedIo) << name;
      Next(sheet);
    });
    EXPECT_EQ(m_channel, expectedChannel) << name;
  }
}

// With both lines on, a reserve rides the line opposite to its working group, so the dialog's
// TPE1* box clashes with TPE2's working slots and the other way round. TS3 may be ticked for both
// groups on the page, as they are on different lines.
TEST_F(ReserveButton, OkKeepsTheReserveSlotsAndThePageGivesThemUp) {
  RunWizard([&](Lib_Test::DialogDriver& sheet, CPropertySheet&, CConfigZEB4& page) {
    Next(sheet);
    Lib_Test::DialogDriver p(page);
    EXPECT_TRUE(p.Click(PageBox(T2_1_8, 3)));  // line 2
    EXPECT_TRUE(p.Click(PageBox(T1_1_8, 3)));  // line 1
    m_scripts.On(CConfigZEB5::IDD, [&](Lib_Test::DialogDriver& d) {
      EXPECT_EQ(d.FocusId(), IDOK);
      EXPECT_EQ(d.GetCheck(ReserveBox(T1_1_8, 7)), 1);
      EXPECT_FALSE(d.IsEnabled(ReserveBox(T1_1_8, 3)));  // TPE2 1-8 holds TS3 on line 2
      EXPECT_FALSE(d.IsEnabled(ReserveBox(T2_1_8, 3)));  // TPE1 1-8 holds TS3 on line 1
      EXPECT_TRUE(d.Click(ReserveBox(T1_1_8, 4)));
      d.PressEnter();
    });
    EXPECT_TRUE(p.Click(IDC_RESERVE_SLOTS));
    EXPECT_EQ(Channel().ReserveSlots(T1_1_8), Slots({4, 7}));
    // TS4 now rides line 2 as TPE1* 1-8: the group carried there gives it up.
    EXPECT_FALSE(p.IsEnabled(PageBox(T2_1_8, 4)));
    EXPECT_TRUE(p.IsEnabled(PageBox(T1_1_8, 4)));
    Next(sheet);
  });
  EXPECT_EQ(Channel().WorkingSlots(T2_1_8), Slots({3}));
}

// The line mode is read at each click on Next or Back: with Ethernet the wizard goes 0, 2, 0, and
// once the mode is cleared 0, 1, 2.
TEST_F(TimeSlots, EthernetSkipsThePageBothWaysAndItChangesNothing) {
  Set(BOTH_ON, LINE_MODE_ETHERNET, TPE1_1_8, TPE2_1_8, RESERVE_NONE);
  Channel().SetReserveSlots(T1_9_16, Slots({5}));  // an entry of the page would zero it
  Channel().SetWorkingSlots(T1_1_8, Slots({0, 3}));
  const ConfigBlock before = m_channel;
  RunWizard([&](Lib_Test::DialogDriver& sheet, CPropertySheet& wizard, CConfigZEB4& page) {
    Next(sheet);
    EXPECT_EQ(wizard.GetActiveIndex(), 2);
    Back(sheet);
    EXPECT_EQ(wizard.GetActiveIndex(), 0);
    // The page window was never made, so its entry code could not clear TS0 or the reserve mask.
    EXPECT_FALSE(page.IsCreated());
    EXPECT_EQ(m_channel, before);

    Channel().SetLineMode(0);  // back to G.703: the page is in the sequence again
    Next(sheet);
    EXPECT_EQ(wizard.GetActiveIndex(), 1);
    EXPECT_EQ(Channel().ReserveSlots(T1_9_16), 0u);
    Next(sheet);
  });
  EXPECT_EQ(Channel().WorkingSlots(T1_1_8), Slots({3}));  // TS0 never survives a visit
}

// With both lines off the groups and the 1+1 mode stay configured, but no slot can be used: entry
// clears the stored TS1 and TS2, and the store on leaving keeps the masks at 0.
TEST_F(TimeSlots, NoLineOnEmptiesEveryMaskAndHidesTheLineTexts) {
  Set(0, 0, TPE1_1_8, TPE2_1_8, 0x01);
  Channel().SetWorkingSlots(T1_1_8, Slots({1}));
  Channel().SetReserveSlots(T2_1_8, Slots({2}));
  RunWizard([&](Lib_Test::DialogDriver& sheet, CPropertySheet&, CConfigZEB4& page) {
    Next(sheet);
    Lib_Test::DialogDriver p(page);
    EXPECT_FALSE(p.IsVisible(1854));
    EXPECT_FALSE(p.IsVisible(1857));
    EXPECT_EQ(p.GetCheck(PageBox(T1_1_8, 1)), 0);
    EXPECT_FALSE(p.IsEnabled(PageBox(T1_1_8, 1)));
    EXPECT_TRUE(p.IsEnabled(IDC_RESERVE_SLOTS));  // a 1+1 mode is stored
    Next(sheet);
  });
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    EXPECT_EQ(Channel().WorkingSlots(g), 0u);
    EXPECT_EQ(Channel().ReserveSlots(g), 0u);
  }
}

// The wizard itself: page 1, page 2, then the time-slot page; what was chosen
// is stored when the page is left and reaches the configuration report.
TEST_F(TimeSlots, TheWizardShowsTheTimeSlotPageAfterPage1AndKeepsItsChoice) {
  ConfigBlockSet copies{};
  WriteDefaultConfiguration(DeviceConfiguration<BYTE>(copies));
  ChannelConfig<BYTE> channel(copies[BLOCK_CHANNEL].data());
  channel.SetLineFlags(LINE_FLAG_LI1_ON);
  channel.SetChannelType(DIRECTION_TPE1, 0x03);
  channel.SetReserveModes(0x01);
  IoConfig<BYTE>(copies[BLOCK_IO].data()).SetLi1Groups(TPE1_1_8 | TPE2_1_8);
  ConfigBlockPointers pointers{};
  for (size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b) pointers[b] = copies[b].data();

  CConfigZEB0 sheet(pointers, CString(L"Конфигурация ЗЕБ"));
  sheet.SetWizardMode();
  m_scripts.On(IDD_FW_PROPSHEET, [&](Lib_Test::DialogDriver& d) {
    Lib_Test::PumpPending();
    Next(d);  // page 2
    Next(d);
    ASSERT_EQ(sheet.GetActivePage(), &sheet.m_page3);
    EXPECT_EQ(sheet.GetWindowText(), CString(L"Конфигурация Модуля ЗЕБ, страница 3"));
    EXPECT_FALSE(d.IsVisible(IDCANCEL));
    Lib_Test::DialogDriver p(sheet.m_page3);
    EXPECT_TRUE(p.Click(PageBox(T1_1_8, 1)));
    m_scripts.On(CConfigZEB5::IDD, [&](Lib_Test::DialogDriver& dlg) {
      EXPECT_FALSE(dlg.IsEnabled(ReserveBox(T1_1_8, 1)));  // TPE1 1-8 holds TS1 on line 1
      EXPECT_TRUE(dlg.Click(ReserveBox(T1_1_8, 2)));
      EXPECT_TRUE(dlg.Click(IDOK));
    });
    EXPECT_TRUE(p.Click(IDC_RESERVE_SLOTS));
    EXPECT_FALSE(p.IsEnabled(PageBox(T2_1_8, 2)));
    Back(d);
    Next(d);
    EXPECT_EQ(p.GetCheck(PageBox(T1_1_8, 1)), 1);
    Back(d);  // leaving the page stores its slots
    // Ends the sheet without Finish, so DoModal returns IDOK; the slots are kept because Back has
    // already stored them.
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(sheet.DoModal(), static_cast<INT_PTR>(IDOK));
  EXPECT_EQ(channel.WorkingSlots(T1_1_8), Slots({1}));
  EXPECT_EQ(channel.ReserveSlots(T1_1_8), Slots({2}));

  Lib_Report::ConfigBlockPointers blocks{};
  for (size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b) blocks[b] = copies[b].data();
  CStringArray lines;
  Lib_Report::AppendConfigurationReport(blocks, Lib_Report::ReportContext{}, lines);
  CString slot1, slot2;
  // The expected lines are built from the same string resources: slot 1 belongs to the working
  // group, slot 2 to its reserve, hence the two different name strings. Each has to equal a whole
  // report line, wherever it stands.
  slot1.FormatMessage(CString::Loaded(436), 1, CString::Loaded(439));
  slot2.FormatMessage(CString::Loaded(436), 2, CString::Loaded(443));
  bool found1 = false, found2 = false;
  for (int i = 0; i < lines.GetSize(); ++i) {
    found1 = found1 || lines[i] == slot1;
    found2 = found2 || lines[i] == slot2;
  }
  EXPECT_TRUE(found1) << slot1.ToUtf8();
  EXPECT_TRUE(found2) << slot2.ToUtf8();
}

// ---- the 1+1 dialog on its own, with line assignments the page may not derive ----

class ReserveDialog : public TimeSlots {
 protected:
  // Runs the dialog on the fixture's blocks; returns DoModal's result.
  INT_PTR Run(const LineAssignment& lines, Lib_Test::DialogScript script) {
    // The dialog gets its line assignment by hand, without the page: no entry step trims the masks
    // first, so what it shows comes from its own rules. The script is registered before DoModal,
    // which blocks until the dialog ends.
    CConfigZEB5 dialog(nullptr);
    dialog.SetLineAssignment(m_channel.data(), m_io.data(), lines);
    m_scripts.On(CConfigZEB5::IDD, std::move(script));
    return dialog.DoModal();
  }
};

TEST_F(ReserveDialog, ATickTheRuleRemovesIsShownRemovedAndNeverStored) {
  // TPE1* 1-8 rides both lines (decided on line 1), TPE2* 1-8 rides line 2.
  Set(BOTH_ON, 0, TPE1_1_8, TPE2_1_8, 0x01);
  LineAssignment lines;
  lines.line1On = lines.line2On = 1;
  lines.line1Reserve[T1_1_8] = lines.line2Reserve[T1_1_8] = lines.line2Reserve[T2_1_8] = 1;
  const INT_PTR result = Run(lines, [](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.Click(ReserveBox(T2_1_8, 1)));
    EXPECT_TRUE(d.Click(ReserveBox(T1_1_8, 1)));  // takes TS1 on line 2 as well
    EXPECT_EQ(d.GetCheck(ReserveBox(T2_1_8, 1)), 0);
    EXPECT_FALSE(d.IsEnabled(ReserveBox(T2_1_8, 1)));
    EXPECT_TRUE(d.Click(ReserveBox(T2_1_8, 2)));  // the next read sees TS1 clear
    EXPECT_TRUE(d.Click(IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Channel().ReserveSlots(T1_1_8), Slots({1}));
  EXPECT_EQ(Channel().ReserveSlots(T2_1_8), Slots({2}));
}

TEST_F(ReserveDialog, OpeningShowsOnlyWhatTheRulesAllow) {
  // Three reserves on line 1 with TS7 stored, and TS0 and TS20 on a C37.94 line.
  Set(LINE_FLAG_LI1_ON, LINE_MODE_OPTICAL, 0x17, 0, 0x3F);
  LineAssignment lines;
  lines.line1On = lines.line1Restricted = 1;
  lines.line1Reserve[T1_1_8] = lines.line1Reserve[T1_9_16] = lines.line1Reserve[T1_17_24] = 1;
  lines.line1Reserve[T2_9_16] = 1;
  Channel().SetReserveSlots(T1_9_16, Slots({7}));
  Channel().SetReserveSlots(T2_9_16, Slots({7}));
  Channel().SetReserveSlots(T1_17_24, Slots({7}));
  Channel().SetReserveSlots(T1_1_8, Slots({0, 1, 20}));
  const INT_PTR result = Run(lines, [](Lib_Test::DialogDriver& d) {
    // The holder tried last keeps a shared slot, going by command range and then TPE1 before TPE2,
    // not by index: TPE1* 17-24 (index 2) wins over TPE2* 9-16 (index 4).
    EXPECT_EQ(d.GetCheck(ReserveBox(T1_17_24, 7)), 1);
    EXPECT_EQ(d.GetCheck(ReserveBox(T1_9_16, 7)), 0);
    EXPECT_FALSE(d.IsEnabled(ReserveBox(T1_9_16, 7)));
    EXPECT_EQ(d.GetCheck(ReserveBox(T2_9_16, 7)), 0);
    EXPECT_FALSE(d.IsEnabled(ReserveBox(T2_9_16, 7)));
    EXPECT_EQ(d.GetCheck(ReserveBox(T1_1_8, 0)), 0);
    EXPECT_FALSE(d.IsEnabled(ReserveBox(T1_1_8, 0)));
    EXPECT_EQ(d.GetCheck(ReserveBox(T1_1_8, 20)), 0);
    EXPECT_FALSE(d.IsEnabled(ReserveBox(T1_1_8, 13)));
    EXPECT_TRUE(d.IsEnabled(ReserveBox(T1_1_8, 12)));
    d.PressEnter();
  });
  EXPECT_EQ(result, IDOK);
  // Of the stored TS0, TS1 and TS20 just TS1 is left: TS0 is not available on any line, and TS20
  // lies above the limit of TS12.
  EXPECT_EQ(Channel().ReserveSlots(T1_1_8), Slots({1}));
  EXPECT_EQ(Channel().ReserveSlots(T1_9_16), 0u);
  EXPECT_EQ(Channel().ReserveSlots(T2_9_16), 0u);
  EXPECT_EQ(Channel().ReserveSlots(T1_17_24), Slots({7}));
  EXPECT_EQ(m_boxes.Count(), 1u);  // TS7 without TS2..TS6 on the C37.94 line
}

TEST_F(ReserveDialog, ADirectionNoLineCarriesIsDisabledWhole) {
  Set(LINE_FLAG_LI1_ON, 0, TPE1_1_8, 0, 0x01);
  LineAssignment lines;
  lines.line1On = 1;
  lines.line1Reserve[T1_1_8] = lines.line1Reserve[T2_1_8] = 1;  // flags say more than block 3
  Channel().SetReserveSlots(T2_1_8, Slots({2, 9}));
  const INT_PTR result = Run(lines, [](Lib_Test::DialogDriver& d) {
    for (int k : {0, 2, 9, 31}) {
      EXPECT_FALSE(d.IsEnabled(ReserveBox(T2_1_8, k))) << k;
      EXPECT_EQ(d.GetCheck(ReserveBox(T2_1_8, k)), 0) << k;
    }
    EXPECT_TRUE(d.IsEnabled(ReserveBox(T1_1_8, 3)));
    EXPECT_TRUE(d.Click(IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Channel().ReserveSlots(T2_1_8), 0u);
}

// The ticks on TS1, TS3 and TS6 leave TS2, TS4 and TS5 free on a restricted line. The box merely
// informs: the masks are stored with their gaps and the dialog closes.
TEST_F(ReserveDialog, OkWithAGapWarnsOnceAndStillEndsWithOk) {
  Set(LINE_FLAG_LI1_ON, LINE_MODE_OPTICAL, TPE1_1_8 | TPE2_1_8, 0, 0x01);
  LineAssignment lines;
  lines.line1On = lines.line1Restricted = 1;
  lines.line1Reserve[T1_1_8] = lines.line1Reserve[T2_1_8] = 1;
  const ConfigBlock before = m_channel;
  const INT_PTR result = Run(lines, [](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.Click(ReserveBox(T1_1_8, 1)));
    EXPECT_TRUE(d.Click(ReserveBox(T1_1_8, 3)));
    EXPECT_TRUE(d.Click(ReserveBox(T2_1_8, 6)));
    EXPECT_TRUE(d.Click(IDOK));
  });
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString::Loaded(365));
  EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(Channel().ReserveSlots(T1_1_8), Slots({1, 3}));
  EXPECT_EQ(Channel().ReserveSlots(T2_1_8), Slots({6}));
  for (size_t i = 0; i < CONFIG_BLOCK_SIZE; ++i) {
    // Bytes 187 to 210 hold the six reserve masks of four bytes each (6 * 4 = 24); the dialog may
    // change nothing else in the block.
    if (i < 187 || i >= 211) {
      EXPECT_EQ(m_channel[i], before[i]) << "byte " << i;
    }
  }
}

}  // namespace
