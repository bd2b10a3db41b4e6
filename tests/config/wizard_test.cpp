// The configuration wizard in its windows: the sheet's ways out, page 1 left
// by Next, page 1's dialog launch (the module identification and a test
// dialog), the firmware gate, and the configure command's contract with the
// document.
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

namespace {

using ConfigTest::Copies;
using Lib_Test::DialogDriver;

constexpr int kTpe1Tx18 = 1072;  // address edit TPE1 TX, commands 1-8
constexpr int kSntpBus = 1048;   // synchronisation radio "SNTP A/B"
constexpr int kModuleInfo = 1121;  // "Идентификация модуля"

CString Str(UINT id) { return CString::Loaded(id); }

// The page after the sheet's own pages (page 1 and the time-slot page) in
// these tests: it offers Finish, as the last page of the wizard does, and may
// note the copies when Finish is pressed.
class FinishingPage : public CPropertyPage {
 public:
  FinishingPage() : CPropertyPage(ConfigTest::IDD_TEST_PAGE) {}
  std::function<void()> onFinish;
  BOOL OnSetActive() override {
    Lib_Config::BeginWizardPage(*this, PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnWizardFinish() override {
    if (onFinish) onFinish();
    return TRUE;
  }
};

// Copies with line interface 1 on, carrying every group, a channel type
// set, and the module "МС61850" fitted.
Copies LineOn() {
  Copies c = ConfigTest::Defaults();
  ChannelConfig<BYTE> ch = c.Config().Channel();
  ch.SetLineFlags(LINE_FLAG_LI1_ON);
  ch.SetChannelType(DIRECTION_TPE1, 0x03);
  c.Config().Io().SetLi1Groups(0x3F);
  return c;
}

class Wizard : public testing::Test {
 protected:
  void SetUp() override { ConfigTest::UseTestTemplates(); }
  void TearDown() override { Lib_Resource::SetActive(nullptr); }

  // Runs the sheet on `copies` with its pages and the finishing page; `user`
  // drives the sheet and page 1; the sheet is ended afterwards if still open.
  INT_PTR Run(Copies& copies, std::function<void(CConfigZEB0&, DialogDriver& sheet, DialogDriver& page1)> user) {
    CConfigZEB0 sheet(copies.Pointers(), Str(332));
    FinishingPage last;
    sheet.AddPage(&last);
    sheet.SetWizardMode();
    m_scripts.On(IDD_FW_PROPSHEET, [&](DialogDriver& d) {
      Lib_Test::PumpPending();
      DialogDriver page1(sheet.m_page1);
      user(sheet, d, page1);
      if (sheet.IsWindowVisible()) d.EndDialog(IDABORT);
    });
    return sheet.DoModal();
  }

  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

TEST_F(Wizard, OffersNoWayOutButFinish) {
  Copies c = LineOn();
  const INT_PTR result = Run(c, [](CConfigZEB0& sheet, DialogDriver& d, DialogDriver&) {
    EXPECT_EQ(sheet.GetWindowText(), CString(L"Конфигурация Модуля ЗЕБ, страница 1"));
    EXPECT_FALSE(d.IsVisible(IDCANCEL));
    EXPECT_FALSE(d.IsEnabled(ID_WIZBACK));
    EXPECT_TRUE(d.IsEnabled(ID_WIZNEXT));
    d.PressEscape();
    d.CloseBox();
    Lib_Test::PumpPending();
    EXPECT_TRUE(sheet.IsWindowVisible());
    for (int page = 1; page <= 2; ++page) {  // the time-slot page, then the finishing page
      EXPECT_TRUE(d.Click(ID_WIZNEXT));
      Lib_Test::PumpPending();
      EXPECT_EQ(sheet.GetActiveIndex(), page);
      EXPECT_FALSE(d.IsVisible(IDCANCEL));
      d.PressEscape();
      d.CloseBox();
      Lib_Test::PumpPending();
      EXPECT_TRUE(sheet.IsWindowVisible());
    }
    EXPECT_TRUE(d.Click(ID_WIZFINISH));
  });
  EXPECT_EQ(result, static_cast<INT_PTR>(ID_WIZFINISH));
}

TEST_F(Wizard, NextWarnsOfAMissingChannelTypeOnlyWhileALineIsOnAndGoesOn) {
  struct Row {
    const char* name;
    BYTE lineFlags;
    BYTE channelType;
    bool warned;
  };
  for (const Row& row : {Row{"line on, no channel type", LINE_FLAG_LI1_ON, 0, true},
                         Row{"line on, channel type", LINE_FLAG_LI1_ON, 0x01, false},
                         Row{"lines off", 0, 0, false}}) {
    SCOPED_TRACE(row.name);
    m_boxes.Clear();
    Copies c = LineOn();
    c.Config().Channel().SetLineFlags(row.lineFlags);
    c.Config().Channel().SetChannelType(DIRECTION_TPE1, row.channelType);
    for (int i = 214; i < 228; ++i) c.set[BLOCK_CHANNEL][i] = 0xEE;
    int pageAfterNext = -1;
    Run(c, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver&) {
      d.Click(ID_WIZNEXT);
      pageAfterNext = sheet.GetActiveIndex();
    });
    EXPECT_EQ(pageAfterNext, 1);
    ASSERT_EQ(m_boxes.Count(), row.warned ? 1u : 0u);
    if (row.warned) {
      EXPECT_EQ(m_boxes.Last().text, CString(L"Внимание! Не установлен тип канала!"));
      EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONWARNING));
    }
    EXPECT_EQ(c.set[BLOCK_CHANNEL][214], 0);  // page 1 stored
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
    afterEntry = c.set;
    ASSERT_TRUE(page1.SetText(kTpe1Tx18, CString(L"300")));
    EXPECT_TRUE(page1.Click(kModuleInfo));
    boxesAfterLaunch = m_boxes.Count();
    focusAfterLaunch = page1.FocusId();
    EXPECT_EQ(ConfigTest::Changes(afterEntry, c.set), std::vector<ConfigTest::ByteAt>{});

    d.Click(ID_WIZNEXT);
    pageAfterNext = sheet.GetActiveIndex();
    boxesAfterNext = m_boxes.Count();
    focusAfterNext = page1.FocusId();
    EXPECT_EQ(ConfigTest::Changes(afterEntry, c.set), std::vector<ConfigTest::ByteAt>{});

    page1.SetText(kTpe1Tx18, CString(L"200"));
    d.Click(ID_WIZNEXT);
    pageAfterFix = sheet.GetActiveIndex();
  });
  EXPECT_EQ(m_scripts.OpenCount(CModuleInfo::IDD), 0);
  EXPECT_EQ(boxesAfterLaunch, 1u);
  EXPECT_EQ(m_boxes.Records().at(0).text, CString(L"Введите целое число от 1 до 254."));
  EXPECT_EQ(focusAfterLaunch, kTpe1Tx18);
  EXPECT_EQ(pageAfterNext, 0);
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
  c.set[BLOCK_MODULE][220] = 0x44;
  CString shownInDialog;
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
    EXPECT_TRUE(page1.Click(kSntpBus));
    EXPECT_TRUE(page1.Click(kModuleInfo));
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

TEST_F(Wizard, ButtonsOfDialogsNotYetBuiltStayDisabledWhateverTheirRule) {
  Copies c = LineOn();
  ChannelConfig<BYTE> ch = c.Config().Channel();
  ch.SetLineMode(LINE_MODE_ETHERNET);  // enables "IP адреса ЦЛИ" by its rule
  ModuleConfig<BYTE>(c.set[BLOCK_MODULE].data()).SetSyncSource(SYNC_CHANNEL);  // and "Канал синхр."
  Run(c, [&](CConfigZEB0&, DialogDriver&, DialogDriver& page1) {
    for (int id : {1134}) EXPECT_FALSE(page1.IsEnabled(id)) << id;
    EXPECT_TRUE(page1.IsEnabled(kModuleInfo));
  });
  EXPECT_EQ(m_scripts.Opened(), std::vector<UINT>{IDD_FW_PROPSHEET});
}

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

// ---------------------------------------------------------------- the launch helper

// A dialog that writes its blocks while it is open, as the user edits.
class BlockWriter : public CDialog {
 public:
  explicit BlockWriter(std::vector<BYTE*> blocks) : CDialog(ConfigTest::IDD_TEST_DIALOG), m_blocks(std::move(blocks)) {}
  BOOL OnInitDialog() override {
    for (size_t i = 0; i < m_blocks.size(); ++i) m_blocks[i][10 + i] = 0xD0;
    return CDialog::OnInitDialog();
  }

 private:
  std::vector<BYTE*> m_blocks;
};

struct LaunchRow {
  const char* name;
  bool storeAccepts;
  int endButton;  // IDOK or IDCANCEL
  std::optional<INT_PTR> result;
  bool dialogChangesStay;
  int okRefreshes, otherRefreshes;
};
void PrintTo(const LaunchRow& r, std::ostream* os) { *os << r.name; }

class SubDialogLaunch : public Wizard, public testing::WithParamInterface<LaunchRow> {};

TEST_P(SubDialogLaunch, RestoresTheBackedUpBlocksUnlessOk) {
  const LaunchRow& row = GetParam();
  ConfigBlock first{}, second{}, notHandedOver{};
  int okRefreshes = 0, otherRefreshes = 0, opened = 0;
  m_scripts.On(ConfigTest::IDD_TEST_DIALOG, [&](DialogDriver& d) {
    ++opened;
    d.Click(row.endButton);
  });
  Lib_Config::SubDialogLaunch launch;
  launch.store = [&] {
    first[0] = 0x51;  // the page's own store
    return row.storeAccepts;
  };
  launch.backup = {first.data(), second.data()};
  launch.run = [&] {
    BlockWriter dlg({first.data(), second.data()});
    return dlg.DoModal();
  };
  launch.afterOk = [&] { ++okRefreshes; };
  launch.afterOther = [&] { ++otherRefreshes; };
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
  for (const Row& r : {Row{FIRMWARE_STATUS_NOT_READ, 200, true}, Row{FIRMWARE_NOT_PARSABLE, 109, false},
                       Row{108, 109, false}, Row{109, 109, true}, Row{200, 109, true}, Row{199, 200, false}}) {
    EXPECT_EQ(Lib_Config::FirmwareOffers(r.version, r.gate), r.offered) << r.version << " gate " << r.gate;
  }
}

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
  void SetUp() override {
    ConfigTest::DocumentFixture::SetUp();
    if (HasFatalFailure()) return;
    for (int b = 0; b < static_cast<int>(CONFIG_BLOCK_COUNT); ++b) m_doc->m_pConfig[b][224] = static_cast<BYTE>(0x90 + b);
    m_doc->SetModifiedFlag(FALSE);
    m_doc->m_reportText = CString("stale");
    m_doc->m_displayMode = DISPLAY_SPLASH;
    m_before = Blocks();
  }
  ConfigBlockSet Blocks() const {
    ConfigBlockSet s{};
    for (size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b) std::copy_n(m_doc->m_pConfig[b], CONFIG_BLOCK_SIZE, s[b].begin());
    return s;
  }

  // Installs the wizard with its pages and the finishing page; `user` drives it.
  void InstallWizard(std::function<void(CConfigZEB0&, DialogDriver&)> user) {
    Lib_AppDialogs::Dialogs dialogs;
    dialogs.configWizard = [this, user](const ConfigBlockPointers& blocks, const CString& caption) {
      m_caption = caption;
      CConfigZEB0 sheet(blocks, caption);
      FinishingPage last;
      last.onFinish = [&] {
        for (size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b) {
          blocks[b][225] = 0xF0;  // a change in every copy
          std::copy_n(blocks[b], CONFIG_BLOCK_SIZE, m_atFinish[b].begin());
        }
      };
      sheet.AddPage(&last);
      sheet.m_psh.dwFlags |= PSH_WIZARD;
      m_scripts.On(IDD_FW_PROPSHEET, [&](DialogDriver& d) {
        Lib_Test::PumpPending();
        user(sheet, d);
        if (sheet.IsWindowVisible()) d.EndDialog(IDABORT);
      });
      return sheet.DoModal();
    };
    Lib_AppDialogs::Install(std::move(dialogs));
  }

  // The configuration report shown again, with its status message.
  void ExpectReportRebuilt() {
    EXPECT_EQ(m_doc->m_displayMode, DISPLAY_CONFIGURATION);
    EXPECT_NE(m_doc->m_reportText, CString("stale"));
    EXPECT_FALSE(m_doc->m_reportText.IsEmpty());
    EXPECT_EQ(GetMainFrame()->m_wndStatusBar.GetPaneText(PANE_MESSAGE), CString(L"Конфигурация ЗЕБ"));
  }

  ConfigBlockSet m_before{};
  ConfigBlockSet m_atFinish{};
  CString m_caption;
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

TEST_F(ConfigureCommand, FinishTakesOverAllElevenCopiesAndMarksTheDocument) {
  InstallWizard([](CConfigZEB0&, DialogDriver& d) {
    d.Click(ID_WIZNEXT);  // the time-slot page
    Lib_Test::PumpPending();
    d.Click(ID_WIZNEXT);
    Lib_Test::PumpPending();
    EXPECT_TRUE(d.Click(ID_WIZFINISH));
  });
  EXPECT_TRUE(CDALVCDoc::CommandAvailable(32771));
  m_doc->OnConfigureConverter();
  EXPECT_EQ(m_caption, CString(L"Конфигурация ЗЕБ"));
  EXPECT_EQ(Blocks(), m_atFinish);
  for (size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b) {
    EXPECT_EQ(m_doc->m_pConfig[b][225], 0xF0) << "block " << b + 1;
  }
  EXPECT_TRUE(m_doc->IsModified());
  ExpectReportRebuilt();
}

TEST_F(ConfigureCommand, AnyOtherEndLeavesTheDocumentAsItWas) {
  InstallWizard([](CConfigZEB0& sheet, DialogDriver& d) {
    DialogDriver page1(sheet.m_page1);
    page1.Click(2191);  // "МС61850" off: stored by Next
    d.Click(ID_WIZNEXT);
    Lib_Test::PumpPending();
    d.PressEscape();
    d.CloseBox();
    Lib_Test::PumpPending();
    EXPECT_TRUE(sheet.IsWindowVisible());
    d.EndDialog(IDCANCEL);
  });
  m_doc->OnConfigureConverter();
  EXPECT_EQ(m_scripts.OpenCount(IDD_FW_PROPSHEET), 1);
  EXPECT_EQ(Blocks(), m_before);
  EXPECT_FALSE(m_doc->IsModified());
  ExpectReportRebuilt();
}

TEST_F(ConfigureCommand, WithoutTheWizardTheCommandIsOffAndOnlyShowsTheReport) {
  EXPECT_FALSE(CDALVCDoc::CommandAvailable(32771));
  m_doc->OnConfigureConverter();
  EXPECT_TRUE(m_scripts.Opened().empty());
  EXPECT_EQ(Blocks(), m_before);
  EXPECT_FALSE(m_doc->IsModified());
  ExpectReportRebuilt();
}

}  // namespace
