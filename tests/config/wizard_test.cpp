// The configuration wizard in its windows: page 1 left by Next, page 1's
// dialog launch (the module identification and a test dialog), the firmware
// gate, and the configure command's contract with the document, with the
// sheet's ways out.
#include "config_test_support.h"
#include "config_wizard.h"
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "dialog_hooks.h"
#include "main_frame.h"
#include "module_info.h"
#include "resource.h"
#include "wizard_page.h"

#include "testing/seams.h"

#include <functional>
#include <vector>

namespace {

using ConfigTest::Copies;
using ConfigTest::LineOn;
using Lib_Test::DialogDriver;

// The controls are addressed by their numeric dialog ids, so each constant must match the page's
// dialog template.
constexpr int kTpe1Tx18 = 1072;  // address edit TPE1 TX, commands 1-8
constexpr int kSntpBus = 1048;   // synchronisation radio "SNTP A/B"
constexpr int kModuleInfo = 1121;  // "Идентификация модуля"

CString Str(UINT id) { return CString::Loaded(id); }


// Fixture for tests that run the real sheet without a document. A test fills a Copies, hands Run a
// callback that plays the user, and checks the copies and the recorded message boxes once the
// sheet has ended. The active resource set is global state, which is why TearDown resets it.
class Wizard : public testing::Test {
 protected:
  void SetUp() override { ConfigTest::UseTestTemplates(); }
  void TearDown() override { Lib_Resource::SetActive(nullptr); }

  // Runs the sheet on `copies`; `user` drives the sheet and page 1; the
  // sheet is ended afterwards if still open.
  INT_PTR Run(Copies& copies, std::function<void(CConfigZEB0&, DialogDriver& sheet, DialogDriver& page1)> user) {
    // The sheet is given pointers into `copies`, so what a page stores is read straight from
    // `copies`, both inside the callback and after Run returns.
    CConfigZEB0 sheet(copies.Pointers(), Str(332));
    sheet.SetWizardMode();
    // The script has to be registered before DoModal, which does not return until the sheet is
    // closed. The callback runs inside that modal loop, so the captured references to the local
    // sheet and to `user` are still valid.
    m_scripts.On(IDD_FW_PROPSHEET, [&](DialogDriver& d) {
      Lib_Test::PumpPending();
      DialogDriver page1(sheet.m_page1);
      user(sheet, d, page1);
      // A callback may leave the sheet open, and DoModal would then not return. IDABORT is neither
      // Finish nor Cancel, so a test can tell this end from the user's own.
      if (sheet.IsWindowVisible()) d.EndDialog(IDABORT);
    });
    return sheet.DoModal();
  }

  // Both belong to the fixture and not to one Run, so a test that runs the sheet several times
  // carries its box records and open counts over from one run to the next.
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

// Next warns of a missing channel type and goes on; a value out of range
// keeps the page with the one box that names what to correct.
TEST_F(Wizard, NextWarnsOfAMissingChannelTypeOnlyWhileALineIsOnAndGoesOn) {
  struct Row {
    const char* name;
    BYTE lineFlags;
    BYTE channelType;
    const char* typed;  // into TPE1 TX 1-8, or nothing
    const wchar_t* box;  // the one box shown, or none
  };
  // Expected when a line is on and the channel type is 0. The first three rows take the cases in
  // turn: both conditions met, a type set, and no line on.
  const wchar_t* warning = L"Внимание! Не установлен тип канала!";
  // The long numbers probe the conversion of the text. 4294967297 is 2^32 + 1, which cut to 32
  // bits would be 1 and pass as a valid address; twenty nines do not fit into 64 bits either. Both
  // must be refused just as 300 is.
  for (const Row& row : {Row{"line on, no channel type", LINE_FLAG_LI1_ON, 0, nullptr, warning},
                         Row{"line on, channel type", LINE_FLAG_LI1_ON, 0x01, nullptr, nullptr},
                         Row{"lines off", 0, 0, nullptr, nullptr},
                         Row{"line on, no channel type, an address out of range", LINE_FLAG_LI1_ON, 0, "300",
                             L"Введите целое число от 1 до 254."},
                         Row{"an address beyond the range of an int", LINE_FLAG_LI1_ON, 0, "4294967297",
                             L"Введите целое число от 1 до 254."},
                         Row{"an address of twenty digits", LINE_FLAG_LI1_ON, 0, "99999999999999999999",
                             L"Введите целое число от 1 до 254."}}) {
    SCOPED_TRACE(row.name);
    // The sink is shared by the rows; without this the exact counts below would include the boxes
    // of earlier rows.
    m_boxes.Clear();
    Copies c = LineOn();
    c.Config().Channel().SetLineFlags(row.lineFlags);
    c.Config().Channel().SetChannelType(DIRECTION_TPE1, row.channelType);
    // Fills bytes 214 to 227 with a marker that a store of page 1 overwrites. Afterwards byte 214
    // is 0 if the page was stored and still 0xEE if Next was refused.
    for (int i = 214; i < 228; ++i) c.set[BLOCK_CHANNEL][i] = 0xEE;
    int pageAfterNext = -1;
    Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page1) {
      if (row.typed) page1.SetText(kTpe1Tx18, CString(row.typed));
      d.Click(ID_WIZNEXT);
      pageAfterNext = sheet.GetActiveIndex();
    });
    // Only a refused value holds the wizard at index 0. The warning does not: the first row shows
    // it and still arrives at index 1.
    EXPECT_EQ(pageAfterNext, row.typed ? 0 : 1);
    // The rows with a typed address also have a line on and no channel type, so a count of exactly
    // 1 shows that the range message comes instead of the warning, not in addition to it.
    ASSERT_EQ(m_boxes.Count(), row.box ? 1u : 0u);
    if (row.box) {
      EXPECT_EQ(m_boxes.Last().text, CString(row.box));
      EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(row.typed ? MB_ICONEXCLAMATION : MB_ICONWARNING));
    }
    EXPECT_EQ(c.set[BLOCK_CHANNEL][214], row.typed ? 0xEE : 0);  // page 1 stored, unless refused
  }
}

// Values the user cannot correct because their edits are locked (a device's
// 255 in an address of a direction no line carries, a cyclic time past 1000
// with both lines off) are not checked: page 1 opens without a message, its
// dialogs open, Next goes on, and the bytes stay as they were. A value the
// user can see and edit is refused as before.
TEST_F(Wizard, LockedValuesOutOfRangeNeverKeepPage1) {
  constexpr int kTpe2Rx916 = 1079, kReserveTpe2Tx18 = 1084, kCyclicTime = 1661, kDirections = 1828;
  struct Row {
    const char* name;
    // Changes the LineOn copies before the sheet opens, so the value is already in the data and is
    // not typed by the user.
    std::function<void(Copies&)> prepare;
    int edit;
    // Decides every expectation of the row: a locked value lets the page open its dialog and go
    // on, an editable one stops both.
    bool locked;
  };
  // Used by both TPE2 rows, which differ only in whether the 255 sits in a working address or in a
  // reserve address.
  auto tpe1Only = [](Copies& c) {
    c.Config().Io().SetLi1Groups(0x07);  // TPE2 is carried by no line
    c.Config().Channel().SetReserveModes(0x01);
  };
  const Row rows[] = {
      {"working address of a direction no line carries",
       [&](Copies& c) {
         tpe1Only(c);
         c.Config().Channel().SetAddress(1, ADDRESS_TPE2_RX, 255);
       },
       kTpe2Rx916, true},
      {"1+1 reserve address of a direction no line carries",
       [&](Copies& c) {
         tpe1Only(c);
         c.Config().Io().SetReserveAddress(0, ADDRESS_TPE2_TX, 255);
       },
       kReserveTpe2Tx18, true},
      {"cyclic time with both lines off",
       [](Copies& c) {
         // Writing the loop test flag alone leaves no line-on flag from LineOn, and 5000 is well
         // past the limit of 1000. The value is thus out of range and its edit locked at the same
         // time.
         c.Config().Channel().SetLineFlags(LINE_FLAG_LOOPTEST);
         c.Config().Io().SetCyclicTestMaxTime(5000);
       },
       kCyclicTime, true},
      {"working address of a carried group", [](Copies& c) { c.Config().Channel().SetAddress(0, ADDRESS_TPE1_TX, 255); },
       kTpe1Tx18, false},
  };
  // The last row is the counter-check: the same 255 in an edit the user can reach must still be
  // refused, otherwise the test would also pass with no range check at all.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_boxes.Clear();
    Copies c = LineOn();
    row.prepare(c);
    // Taken before the sheet opens, so a change made merely by opening the page would be noticed
    // too.
    const ConfigBlock channelBefore = c.set[BLOCK_CHANNEL], ioBefore = c.set[BLOCK_IO];
    // The open count adds up over the rows, so each row compares the difference and not the total.
    const int opened = m_scripts.OpenCount(186);
    size_t boxesOnEntry = 0;
    bool enabled = true;
    int pageAfterNext = -1;
    Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page1) {
      // Read before anything is clicked, which separates messages shown on opening from those of
      // the launcher and of Next.
      boxesOnEntry = m_boxes.Count();
      enabled = page1.IsEnabled(row.edit);
      EXPECT_TRUE(page1.Click(kDirections));  // unscripted: cancelled
      d.Click(ID_WIZNEXT);
      pageAfterNext = sheet.GetActiveIndex();
    });
    EXPECT_EQ(boxesOnEntry, 0u);
    EXPECT_EQ(enabled, !row.locked);
    // A launcher stores the page before it opens its dialog. With the editable 255 that store is
    // refused and the count stays where it was.
    EXPECT_EQ(m_scripts.OpenCount(186) - opened, row.locked ? 1 : 0);
    EXPECT_EQ(pageAfterNext, row.locked ? 1 : 0);
    EXPECT_EQ(m_boxes.Count(), row.locked ? 0u : 2u);  // the launcher's and Next's range messages
    EXPECT_EQ(c.set[BLOCK_CHANNEL][1], channelBefore[1]);
    EXPECT_EQ(c.set[BLOCK_CHANNEL][57], channelBefore[57]);
    EXPECT_EQ(c.set[BLOCK_IO][100], ioBefore[100]);
    // The cyclic time is read through the same accessor on both sides, so the comparison does not
    // depend on where or how the block keeps it.
    EXPECT_EQ(IoConfig<const BYTE>(c.set[BLOCK_IO].data()).CyclicTestMaxTime(),
              IoConfig<const BYTE>(ioBefore.data()).CyclicTestMaxTime());
  }
}

// A click on a radio or a check box after a value was refused keeps the text
// typed into every edit, and Next then stores what was typed.
TEST_F(Wizard, AClickAfterARefusedValueKeepsWhatWasTyped) {
  constexpr int kTpe1Tx916 = 1074, kTpe2Tx1724 = 1130;
  struct Row {
    const char* name;
    int control;
  };
  // One row for each kind of control whose click makes the page exchange its data. The
  // expectations are the same for all of them.
  for (const Row& row : {Row{"module check", 2191}, Row{"end type", 1098}, Row{"synchronisation", 1045},
                         Row{"loop test", 1662}, Row{"1+1 check", 1113}, Row{"line interface", 1792}}) {
    SCOPED_TRACE(row.name);
    m_boxes.Clear();
    Copies c = LineOn();
    CString shown[3];
    size_t boxes = 0;
    int pageAfterNext = -1;
    Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page1) {
      page1.SetText(kTpe1Tx18, CString("20"));     // exchanged before the refused one
      // The refused value stands between two good ones, so both sides of the point where the
      // exchange breaks off are covered: 20 has been read by then, 30 has not.
      page1.SetText(kTpe1Tx916, CString("300"));
      page1.SetText(kTpe2Tx1724, CString("30"));   // and after it
      EXPECT_TRUE(page1.Click(row.control));
      // Read straight after the click, before the value is corrected, so the one box expected
      // belongs to the click and not to Next.
      boxes = m_boxes.Count();
      // The texts are compared as the user sees them. If the page refilled its edits after the
      // broken-off exchange, the 30 would be the first to be lost, as it had not been read yet.
      shown[0] = page1.GetText(kTpe1Tx18);
      shown[1] = page1.GetText(kTpe1Tx916);
      shown[2] = page1.GetText(kTpe2Tx1724);
      page1.SetText(kTpe1Tx916, CString("40"));
      d.Click(ID_WIZNEXT);
      pageAfterNext = sheet.GetActiveIndex();
    });
    EXPECT_EQ(boxes, 1u);
    EXPECT_EQ(m_boxes.Records().at(0).text, CString(L"Введите целое число от 1 до 254."));
    EXPECT_EQ(shown[0], CString("20"));
    EXPECT_EQ(shown[1], CString("300"));
    EXPECT_EQ(shown[2], CString("30"));
    EXPECT_EQ(pageAfterNext, 1);
    // The first argument of Address is the group of eight commands counted from 0: the edit for
    // 1-8 is group 0, 9-16 is group 1 and 17-24 is group 2. Note that the last value belongs to
    // TPE2, not TPE1.
    const ChannelConfig<const BYTE> channel(c.set[BLOCK_CHANNEL].data());
    EXPECT_EQ(channel.Address(0, ADDRESS_TPE1_TX), 20);
    EXPECT_EQ(channel.Address(1, ADDRESS_TPE1_TX), 40);
    EXPECT_EQ(channel.Address(2, ADDRESS_TPE2_TX), 30);
  }
}

// A typed 300 is refused wherever the page would store it: Next, and the
// buttons that open dialogs store nothing and open nothing.
TEST_F(Wizard, AnAddressOutOfRangeIsNeverStored) {
  Copies c = LineOn();
  ConfigBlockSet afterEntry{};
  int focusAfterLaunch = 0, focusAfterNext = 0, pageAfterNext = -1, pageAfterFix = -1;
  size_t boxesAfterLaunch = 0, boxesAfterNext = 0;
  Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page1) {
    // Taken once the page is open and not before Run, so that anything written on opening does not
    // count as a change made by the refused value.
    afterEntry = c.set;
    // A failing ASSERT leaves only this callback, not the test. Run then ends the sheet, and the
    // checks below still execute on their initial values.
    ASSERT_TRUE(page1.SetText(kTpe1Tx18, CString(L"300")));
    EXPECT_TRUE(page1.Click(kModuleInfo));
    boxesAfterLaunch = m_boxes.Count();
    // A refusal must put the focus on the edit to be corrected, away from the button just clicked.
    focusAfterLaunch = page1.FocusId();
    EXPECT_EQ(ConfigTest::Changes(afterEntry, c.set), std::vector<ConfigTest::ByteAt>{});

    d.Click(ID_WIZNEXT);
    pageAfterNext = sheet.GetActiveIndex();
    boxesAfterNext = m_boxes.Count();
    focusAfterNext = page1.FocusId();
    EXPECT_EQ(ConfigTest::Changes(afterEntry, c.set), std::vector<ConfigTest::ByteAt>{});

    // The same sheet goes on with a value in range, which shows that two refusals leave nothing
    // behind that would block a later Next.
    page1.SetText(kTpe1Tx18, CString(L"200"));
    d.Click(ID_WIZNEXT);
    pageAfterFix = sheet.GetActiveIndex();
  });
  EXPECT_EQ(m_scripts.OpenCount(CModuleInfo::IDD), 0);
  EXPECT_EQ(boxesAfterLaunch, 1u);
  EXPECT_EQ(m_boxes.Records().at(0).text, CString(L"Введите целое число от 1 до 254."));
  EXPECT_EQ(focusAfterLaunch, kTpe1Tx18);
  EXPECT_EQ(pageAfterNext, 0);
  // The total is 2 because the launcher's message and Next's are both counted.
  EXPECT_EQ(boxesAfterNext, 2u);  // one range message, no second one
  EXPECT_EQ(focusAfterNext, kTpe1Tx18);
  EXPECT_EQ(pageAfterFix, 1);
  EXPECT_EQ(ChannelConfig<const BYTE>(c.set[BLOCK_CHANNEL].data()).Address(0, ADDRESS_TPE1_TX), 200);
}

// The page stores itself before the dialog opens; a cancelled dialog undoes
// only its own changes.
TEST_F(Wizard, ModuleIdentificationKeepsThePagesStoreAndUndoesOnlyItsOwnChangesWhenCancelled) {
  Copies c = LineOn();
  ModuleConfig<BYTE>(c.set[BLOCK_MODULE].data()).SetSubstation(CString(L"Старая"));
  // A marker in a byte the dialog overwrites on OK: 0x44 survives the cancelled dialog and becomes
  // 0 after the accepted one, so the end of the test also proves that the second dialog really
  // stored.
  c.set[BLOCK_MODULE][220] = 0x44;
  CString shownInDialog;
  // Two scripts for the same dialog are used in the order they are registered: the first click on
  // the button gets the cancelling one, the second the one that presses OK.
  m_scripts.On(CModuleInfo::IDD, [&](DialogDriver& d) {
    shownInDialog = d.GetText(1039);
    d.SetText(1039, CString(L"Отменённая"));
    d.PressEscape();
  });
  m_scripts.On(CModuleInfo::IDD, [&](DialogDriver& d) {
    d.SetText(1039, CString(L"Новая"));
    d.Click(IDOK);
  });
  ConfigBlock afterCancel{};
  Run(c, [&](CConfigZEB0&, DialogDriver&, DialogDriver& page1) {
    // Changes the page without storing it. The launch that follows has to store it, and the
    // cancelled dialog must not take it back.
    EXPECT_TRUE(page1.Click(kSntpBus));
    EXPECT_TRUE(page1.Click(kModuleInfo));
    // Copied between the two launches, because the accepted dialog overwrites the same block.
    afterCancel = c.set[BLOCK_MODULE];
    EXPECT_TRUE(page1.Click(kModuleInfo));
  });
  const ModuleConfig<const BYTE> cancelled(afterCancel.data());
  EXPECT_EQ(shownInDialog, CString(L"Старая"));
  EXPECT_EQ(cancelled.SyncSource(), SYNC_SNTP);  // the page's store
  EXPECT_EQ(cancelled.Substation(), CString(L"Старая"));
  EXPECT_EQ(afterCancel[220], 0x44);
  const ModuleConfig<const BYTE> accepted(c.set[BLOCK_MODULE].data());
  EXPECT_EQ(accepted.Substation(), CString(L"Новая"));
  EXPECT_EQ(c.set[BLOCK_MODULE][220], 0);
}

// For 0x03 the combo box has no item, so nothing is selected (-1) although the reserve check box
// is on. Next must not turn the missing selection into a mode of its own: the byte has to come
// back as 0x03.
TEST_F(Wizard, AReserveModeNoItemNamesPassesThroughThePage) {
  Copies c = LineOn();
  c.Config().Channel().SetReserveModes(0x03);
  int selection = 0, check = 0;
  Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver& page1) {
    selection = static_cast<CComboBox*>(sheet.m_page1.GetDlgItem(1115))->GetCurSel();
    check = page1.GetCheck(1113);
    d.Click(ID_WIZNEXT);
  });
  EXPECT_EQ(selection, -1);
  EXPECT_EQ(check, BST_CHECKED);
  EXPECT_EQ(ChannelConfig<const BYTE>(c.set[BLOCK_CHANNEL].data()).ReserveModes(), 0x03);
}

// A zero address asks, as page 1 opens, to be made 1 ("Да" makes it so at
// once): a question the user only closed (its close box, Alt+F4) answers
// "Нет" and leaves it.
TEST_F(Wizard, AZeroAddressQuestionClosedKeepsTheZero) {
  Copies c = LineOn();
  c.Config().Channel().SetAddress(0, ADDRESS_TPE1_TX, 0);
  std::vector<CString> asked;
  bool closed = false;
  // The handler closes the box from within while it is open, as the user would, and records
  // whether there was one to close.
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& box) {
    asked.push_back(box.text);
    closed = Lib_Test::CloseTopModal();
    return 0;  // no answer of its own: the box's stands
  });
  // The callback is empty because the question comes while page 1 opens. Next is not clicked, so
  // the copies show what the answer alone did.
  Run(c, [](CConfigZEB0&, DialogDriver&, DialogDriver&) {});
  // Comparing the whole list also proves that the question came once and for no other address.
  EXPECT_EQ(asked, std::vector<CString>{CString(L"Адрес TPE1 TX для 1_8 команд равен нулю! Изменить значение на 1?")});
  EXPECT_TRUE(closed);
  EXPECT_EQ(ChannelConfig<const BYTE>(c.set[BLOCK_CHANNEL].data()).Address(0, ADDRESS_TPE1_TX), 0);
}

// ---------------------------------------------------------------- the launch helper

// A dialog that writes its blocks while it is open, as the user edits.
class BlockWriter : public CDialog {
 public:
  // The dialog keeps plain pointers and owns nothing, so the blocks must outlive it, and block i
  // must have at least 11 + i bytes.
  explicit BlockWriter(std::vector<BYTE*> blocks) : CDialog(ConfigTest::IDD_TEST_DIALOG), m_blocks(std::move(blocks)) {}
  BOOL OnInitDialog() override {
    // Each block is marked at a different offset, byte 10 in the first and byte 11 in the second,
    // so blocks restored in the wrong order would show. Writing during initialisation makes sure
    // the bytes have changed before the script clicks a button.
    for (size_t i = 0; i < m_blocks.size(); ++i) m_blocks[i][10 + i] = 0xD0;
    return CDialog::OnInitDialog();
  }

 private:
  std::vector<BYTE*> m_blocks;
};

// One way through the launch helper: what the store answers, how the dialog ends, and what must be
// left in the blocks afterwards.
struct LaunchRow {
  const char* name;
  bool storeAccepts;
  int endButton;  // IDOK or IDCANCEL
  // Empty when no dialog ran because the store refused, which a caller can thus tell apart from a
  // dialog the user cancelled.
  std::optional<INT_PTR> result;
  bool dialogChangesStay;
  int okRefreshes, otherRefreshes;
};
void PrintTo(const LaunchRow& r, std::ostream* os) { *os << r.name; }

// Derives from Wizard for the test templates and the scripts; the sheet itself is not opened here.
class SubDialogLaunch : public Wizard, public testing::WithParamInterface<LaunchRow> {};

// The helper stores first, then backs up the listed blocks, then runs the dialog. On IDCANCEL,
// first[0] is 0x51 before the backup and stays, while first[10] goes from 0 to 0xD0 and back to 0.
// With the backup taken before the store, the 0x51 would be lost as well.
TEST_P(SubDialogLaunch, RestoresTheBackedUpBlocksUnlessOk) {
  const LaunchRow& row = GetParam();
  ConfigBlock first{}, second{}, notHandedOver{};
  int okRefreshes = 0, otherRefreshes = 0, opened = 0;
  m_scripts.On(ConfigTest::IDD_TEST_DIALOG, [&](DialogDriver& d) {
    ++opened;
    d.Click(row.endButton);
  });
  Lib_Config::SubDialogLaunch launch;
  // Writes its byte before it answers, even when it refuses, so the check that a store stays holds
  // for the refusing row too.
  launch.store = [&] {
    first[0] = 0x51;  // the page's own store
    return row.storeAccepts;
  };
  launch.backup = {first.data(), second.data()};
  // The dialog is built inside the callback, so after a refused store it does not even come into
  // being.
  launch.run = [&] {
    BlockWriter dlg({first.data(), second.data()});
    return dlg.DoModal();
  };
  launch.afterOk = [&] { ++okRefreshes; };
  launch.afterOther = [&] { ++otherRefreshes; };
  // Stands for a block missing from the backup list. The helper must leave it alone whichever way
  // the dialog ends.
  notHandedOver[5] = 0x77;
  EXPECT_EQ(Lib_Config::LaunchSubDialog(launch), row.result);
  EXPECT_EQ(opened, row.storeAccepts ? 1 : 0);
  EXPECT_EQ(first[0], 0x51);  // a store is never undone
  EXPECT_EQ(first[10], row.dialogChangesStay ? 0xD0 : 0);
  EXPECT_EQ(second[11], row.dialogChangesStay ? 0xD0 : 0);
  EXPECT_EQ(notHandedOver[5], 0x77);
  EXPECT_EQ(okRefreshes, row.okRefreshes);
  EXPECT_EQ(otherRefreshes, row.otherRefreshes);
}

// In the last row the button is not used, since the dialog does not open; neither refresh may run
// then.
INSTANTIATE_TEST_SUITE_P(
    Rows, SubDialogLaunch,
    testing::Values(LaunchRow{"ok_keeps_the_dialogs_changes", true, IDOK, IDOK, true, 1, 0},
                    LaunchRow{"cancel_restores_the_blocks_after_the_store", true, IDCANCEL, IDCANCEL, false, 0, 1},
                    LaunchRow{"a_refused_store_opens_nothing", false, IDOK, std::nullopt, false, 0, 0}),
    [](const testing::TestParamInfo<LaunchRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- firmware gate

TEST(FirmwareGate, AStatusNeverReadCountsAsNewestAndAnUnreadableOneAsOldest) {
  struct Row {
    int version, gate;
    bool offered;
  };
  // A gate is met from its own number upwards: 109 passes gate 109, 108 does not, and 199 fails
  // gate 200. The two special values sit at the ends of that order: a status not read passes even
  // 200, an unparsable one fails even 109.
  for (const Row& r : {Row{FIRMWARE_STATUS_NOT_READ, 200, true}, Row{FIRMWARE_NOT_PARSABLE, 109, false},
                       Row{108, 109, false}, Row{109, 109, true}, Row{200, 109, true}, Row{199, 200, false}}) {
    EXPECT_EQ(Lib_Config::FirmwareOffers(r.version, r.gate), r.offered) << r.version << " gate " << r.gate;
  }
}

// The caller gets an empty optional, not one of the special version values, and the user has
// already been told, so a caller needs no message of its own.
TEST(FirmwareGate, WithoutAnActiveDocumentShowsErrorAndGivesNoVersion) {
  Lib_Test::MessageBoxSink boxes;
  EXPECT_EQ(Lib_Config::ActiveFirmwareVersion(), std::nullopt);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Last().text, CString(L"Ошибка"));
  EXPECT_EQ(boxes.Last().icon, static_cast<UINT>(MB_ICONINFORMATION));
}

// ---------------------------------------------------------------- the document

class ConfigureCommand : public ConfigTest::DocumentFixture {
 protected:
  // Brings the document into a state in which each effect of the command can be seen: marked
  // blocks, a cleared modified flag, and a report text and display mode that the command has to
  // replace.
  void SetUp() override {
    ConfigTest::DocumentFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function. Without this check the
    // lines below would go on with a document that may not exist.
    if (HasFatalFailure()) return;
    // Gives each block its own mark, 0x90 for the first, 0x91 for the second and so on, so that
    // blocks mixed up on the way to the wizard or back would differ.
    for (int b = 0; b < static_cast<int>(CONFIG_BLOCK_COUNT); ++b) m_doc->m_pConfig[b][224] = static_cast<BYTE>(0x90 + b);
    m_doc->SetModifiedFlag(FALSE);
    m_doc->m_reportText = CString("stale");
    m_doc->m_displayMode = DISPLAY_SPLASH;
    // Must stay last, after the marks are written, because the tests compare the document with
    // this copy.
    m_before = Blocks();
  }
  // Copies the bytes out of the document, so that two states can be compared by value after the
  // document has moved on.
  ConfigBlockSet Blocks() const {
    ConfigBlockSet s{};
    for (size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b) std::copy_n(m_doc->m_pConfig[b], CONFIG_BLOCK_SIZE, s[b].begin());
    return s;
  }

  // Installs the wizard; `user` drives it on the copies. The copies as the
  // wizard leaves them are kept in m_atEnd.
  void InstallWizard(std::function<void(CConfigZEB0&, DialogDriver&, const ConfigBlockPointers& copies)> user) {
    Lib_AppDialogs::Dialogs dialogs;
    // `user` is captured by value because the hook is called later, from OnConfigureConverter,
    // when InstallWizard has long returned. It also holds `this`, so it may run only while the
    // fixture exists.
    dialogs.configWizard = [this, user](const ConfigBlockPointers& blocks, const CString& caption) {
      m_caption = caption;
      CConfigZEB0 sheet(blocks, caption);
      sheet.m_psh.dwFlags |= PSH_WIZARD;
      m_scripts.On(IDD_FW_PROPSHEET, [&](DialogDriver& d) {
        Lib_Test::PumpPending();
        user(sheet, d, blocks);
        if (sheet.IsWindowVisible()) d.EndDialog(IDABORT);
      });
      const INT_PTR result = sheet.DoModal();
      // Taken before control goes back to the command, so m_atEnd shows what the wizard left,
      // untouched by anything the document does with the copies.
      for (size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b) std::copy_n(blocks[b], CONFIG_BLOCK_SIZE, m_atEnd[b].begin());
      return result;
    };
    Lib_AppDialogs::Install(std::move(dialogs));
  }

  // Next on every page until Finish is offered.
  static void NextUntilFinish(CConfigZEB0& sheet, DialogDriver& d) {
    // The page count bounds the loop, so a page that refuses Next makes the check after it fail
    // instead of hanging the test.
    for (int guard = 0; guard < sheet.GetPageCount() && d.IsVisible(ID_WIZNEXT); ++guard) {
      EXPECT_TRUE(d.Click(ID_WIZNEXT));
      Lib_Test::PumpPending();
    }
    EXPECT_TRUE(d.IsVisible(ID_WIZFINISH));
  }

  // The configuration report shown again, with its status message.
  void ExpectReportRebuilt() {
    // These checks rely on SetUp having put in the splash mode and the text "stale"; both must be
    // gone, whether the wizard was finished, left or not there at all.
    EXPECT_EQ(m_doc->m_displayMode, DISPLAY_CONFIGURATION);
    EXPECT_NE(m_doc->m_reportText, CString("stale"));
    EXPECT_FALSE(m_doc->m_reportText.IsEmpty());
    EXPECT_EQ(GetMainFrame()->m_wndStatusBar.GetPaneText(PANE_MESSAGE), CString(L"Конфигурация ЗЕБ"));
  }

  // The blocks as SetUp left them: what the document must still hold when the wizard ends without
  // Finish.
  ConfigBlockSet m_before{};
  ConfigBlockSet m_atEnd{};
  CString m_caption;
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

TEST_F(ConfigureCommand, NoPageShowsCancelAndFinishIsOnPage4) {
  std::vector<CString> titles;
  InstallWizard([&](CConfigZEB0& sheet, DialogDriver& d, const ConfigBlockPointers&) {
    EXPECT_FALSE(d.IsEnabled(ID_WIZBACK));
    for (int guard = 0; guard < sheet.GetPageCount(); ++guard) {
      // The title is noted before the look at Next, so the last page, where the loop ends, is in
      // the list as well.
      titles.push_back(sheet.GetWindowText());
      EXPECT_FALSE(d.IsVisible(IDCANCEL));
      if (!d.IsVisible(ID_WIZNEXT)) break;
      EXPECT_TRUE(d.Click(ID_WIZNEXT));
      Lib_Test::PumpPending();
    }
    EXPECT_TRUE(d.Click(ID_WIZFINISH));
  });
  m_doc->OnConfigureConverter();
  EXPECT_EQ(titles.front(), CString(L"Конфигурация Модуля ЗЕБ, страница 1"));
  EXPECT_EQ(titles.back(), CString(L"Конфигурация Модуля ЗЕБ, страница 4 "));
  // Finish marks the document as modified even though the user only walked through the pages.
  EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(ConfigureCommand, FinishTakesOverAllElevenCopiesAndMarksTheDocument) {
  InstallWizard([](CConfigZEB0& sheet, DialogDriver& d, const ConfigBlockPointers& copies) {
    NextUntilFinish(sheet, d);
    // Written when the last page is already shown. Byte 225 is not the one SetUp marks, so its
    // arrival in the document is due to Finish.
    for (BYTE* block : copies) block[225] = 0xF0;  // a change in every copy
    EXPECT_TRUE(d.Click(ID_WIZFINISH));
  });
  EXPECT_TRUE(CDALVCDoc::CommandAvailable(32771));
  m_doc->OnConfigureConverter();
  EXPECT_EQ(m_caption, CString(L"Конфигурация ЗЕБ"));
  // Compared with what the wizard left and not with fixed bytes, since the pages store values of
  // their own on the way.
  EXPECT_EQ(Blocks(), m_atEnd);
  for (size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b) {
    EXPECT_EQ(m_doc->m_pConfig[b][225], 0xF0) << "block " << b + 1;
  }
  EXPECT_TRUE(m_doc->IsModified());
  ExpectReportRebuilt();
}

TEST_F(ConfigureCommand, AnyOtherEndLeavesTheDocumentAsItWas) {
  InstallWizard([](CConfigZEB0& sheet, DialogDriver& d, const ConfigBlockPointers&) {
    DialogDriver page1(sheet.m_page1);
    page1.Click(2191);  // "МС61850" off: stored by Next
    d.Click(ID_WIZNEXT);
    Lib_Test::PumpPending();
    // Makes sure the sheet is still there to be ended from outside, after page 1 has stored its
    // change into the copies.
    EXPECT_TRUE(sheet.IsWindowVisible());
    d.EndDialog(IDCANCEL);
  });
  m_doc->OnConfigureConverter();
  // Proves that the wizard did open; without it an unchanged document would say nothing.
  EXPECT_EQ(m_scripts.OpenCount(IDD_FW_PROPSHEET), 1);
  EXPECT_EQ(Blocks(), m_before);
  EXPECT_FALSE(m_doc->IsModified());
  ExpectReportRebuilt();
}

// Esc and the title-bar close end the wizard without taking anything over.
// The user is asked once when a page changed something (No keeps the wizard
// open, Yes ends it); a look at the pages, or a change undone, asks nothing.
TEST_F(ConfigureCommand, EscAndTheCloseBoxEndTheWizardWithoutTakingAnythingOver) {
  constexpr int kMc61850 = 2191;
  const CString question(L"Закрыть мастер конфигурации? Сделанные изменения не будут перенесены в конфигурацию.");
  enum class Way { Escape, CloseBox };
  struct Row {
    const char* name;
    std::function<void(CConfigZEB0&, DialogDriver& sheet, DialogDriver& page1)> user;
    Way way;
    bool asked;
  };
  // Registers the script when a row runs, just before its click, and not when the table is built.
  // The same text is typed either way, so only the closing button decides whether the copies
  // change.
  auto moduleInfo = [this](bool ok) {
    m_scripts.On(CModuleInfo::IDD, [ok](DialogDriver& d) {
      d.SetText(1039, CString(L"Новая"));
      if (ok) {
        d.Click(IDOK);
      } else {
        d.PressEscape();
      }
    });
  };
  const Row rows[] = {
      {"nothing done", [](CConfigZEB0&, DialogDriver&, DialogDriver&) {}, Way::Escape, false},
      {"nothing done, close box", [](CConfigZEB0&, DialogDriver&, DialogDriver&) {}, Way::CloseBox, false},
      {"pages looked at",
       [](CConfigZEB0&, DialogDriver& d, DialogDriver&) {
         // Next twice and Back once ends on another page than the first, with the visited pages
         // stored on the way. Storing unchanged values must not count as a change.
         d.Click(ID_WIZNEXT);
         d.Click(ID_WIZNEXT);
         d.Click(ID_WIZBACK);
       },
       Way::Escape, false},
      {"a change undone by hand",
       [&](CConfigZEB0&, DialogDriver&, DialogDriver& page1) {
         // The second click puts the box back to its first state, so the question depends on what
         // differs at the end and not on whether a control was touched.
         page1.Click(kMc61850);
         page1.Click(kMc61850);
       },
       Way::Escape, false},
      {"a dialog cancelled",
       [&](CConfigZEB0&, DialogDriver&, DialogDriver& page1) {
         moduleInfo(false);
         page1.Click(kModuleInfo);
       },
       Way::CloseBox, false},
      {"a change on the page shown", [&](CConfigZEB0&, DialogDriver&, DialogDriver& page1) { page1.Click(kMc61850); },
       Way::Escape, true},
      {"a change stored by Next",
       [&](CConfigZEB0&, DialogDriver& d, DialogDriver& page1) {
         page1.Click(kMc61850);
         d.Click(ID_WIZNEXT);
       },
       Way::CloseBox, true},
      {"a dialog that changed the copies",
       [&](CConfigZEB0&, DialogDriver&, DialogDriver& page1) {
         moduleInfo(true);
         page1.Click(kModuleInfo);
       },
       Way::Escape, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_boxes.Clear();
    // The first attempt to leave is answered with No, the second with Yes. A third question would
    // make at() throw instead of being answered silently.
    std::vector<int> answers = {IDNO, IDYES};
    int asked = 0;
    m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& box) {
      // Other boxes are answered with OK and not counted, so `asked` covers the closing question
      // alone.
      if (box.text != question) return IDOK;
      EXPECT_EQ(box.buttons, static_cast<UINT>(MB_YESNO));
      EXPECT_EQ(box.type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2)) << "\"Нет\" by default";
      return answers.at(static_cast<size_t>(asked++));
    });
    bool openAfterNo = false, openAtEnd = true;
    InstallWizard([&](CConfigZEB0& sheet, DialogDriver& d, const ConfigBlockPointers&) {
      DialogDriver page1(sheet.m_page1);
      row.user(sheet, d, page1);
      // Tries to leave in the way the row names, then lets pending messages run so that the
      // window's state can be trusted afterwards.
      auto leave = [&] {
        if (row.way == Way::Escape) {
          d.PressEscape();
        } else {
          d.CloseBox();
        }
        Lib_Test::PumpPending();
      };
      leave();
      // Where no question is expected, one attempt must be enough; a second is made only after the
      // No, which has to leave the sheet open.
      if (row.asked) {
        openAfterNo = sheet.IsWindowVisible();
        leave();
      }
      // Has to be read here, because the installed hook ends a sheet that is still open right
      // after this callback and would hide a failed attempt.
      openAtEnd = sheet.IsWindowVisible();
    });
    m_doc->OnConfigureConverter();
    // Two questions for two attempts, thus one for each.
    EXPECT_EQ(asked, row.asked ? 2 : 0);
    EXPECT_EQ(openAfterNo, row.asked);
    EXPECT_FALSE(openAtEnd);
    EXPECT_EQ(Blocks(), m_before);
    EXPECT_FALSE(m_doc->IsModified());
    ExpectReportRebuilt();
  }
}

// No wizard is installed here, so the command reports itself as unavailable. Calling its handler
// directly must still be harmless: no window opens, the blocks and the modified flag stay, and the
// report is rebuilt.
TEST_F(ConfigureCommand, WithoutTheWizardTheCommandIsOffAndOnlyShowsTheReport) {
  EXPECT_FALSE(CDALVCDoc::CommandAvailable(32771));
  m_doc->OnConfigureConverter();
  EXPECT_TRUE(m_scripts.Opened().empty());
  EXPECT_EQ(Blocks(), m_before);
  EXPECT_FALSE(m_doc->IsModified());
  ExpectReportRebuilt();
}

}  // namespace
