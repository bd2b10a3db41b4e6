// Page 1's matrix buttons 1119, 1120 and 1133: each opens the matrix of its
// command group with the directions the line interfaces carry; OK keeps the
// dialog's edits in the copies, any other end restores what the dialog wrote;
// through the configure command, Finish brings the edits to the document and
// its configuration report.
#include "config_cc.h"
#include "config_test_support.h"
#include "config_wizard.h"
#include "dalvc_doc.h"
#include "dialog_hooks.h"
#include "wizard_page.h"

#include "testing/seams.h"

#include <functional>

namespace {

using ConfigTest::Copies;
using Lib_Test::DialogDriver;

constexpr int kSntpBus = 1048;  // synchronisation radio "SNTP A/B": the page stores it in block 2

// Copies with line interface 1 on carrying `li1Groups` and a channel type set.
void CarryOnLine1(DeviceConfiguration<BYTE> config, BYTE li1Groups) {
  ChannelConfig<BYTE> ch = config.Channel();
  ch.SetLineFlags(LINE_FLAG_LI1_ON);
  ch.SetChannelType(DIRECTION_TPE1, 0x03);
  config.Io().SetLi1Groups(li1Groups);
  config.Io().SetLi2Groups(0);
}

CConfigCC& MatrixOf(DialogDriver& d) { return dynamic_cast<CConfigCC&>(d.Dialog()); }

class MatrixButtons : public testing::Test {
 protected:
  // The wizard sheet on `copies`; `user` drives page 1, then the sheet is left.
  void RunPage1(Copies& copies, const std::function<void(DialogDriver& page1)>& user) {
    CConfigZEB0 sheet(copies.Pointers(), CString::Loaded(332));
    sheet.SetWizardMode();
    m_scripts.On(IDD_FW_PROPSHEET, [&](DialogDriver& d) {
      Lib_Test::PumpPending();
      DialogDriver page1(sheet.m_page1);
      user(page1);
      d.EndDialog(IDABORT);
    });
    sheet.DoModal();
  }

  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

TEST_F(MatrixButtons, EachOpensItsGroupWithTheCarriedDirectionsAndOkKeepsTheEdit) {
  struct Case {
    int button;
    BYTE li1Groups;
    int group;
    int tpe1, tpe2;
    int box;             // clicked in the dialog
    std::size_t offset;  // the byte of block 1 it sets
    BYTE bit;
  } const cases[] = {
      {1119, 0x01, 0, 1, 0, 1419, 5 + 0, 0x01},  // TPE2 carried by no line
      {1120, 0x12, 1, 1, 1, 1704, 58 + 27, 0x20},
      {1133, 0x24, 2, 1, 1, 1866, 111 + 47, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button);
    Copies copies = ConfigTest::Defaults();
    CarryOnLine1(copies.Config(), c.li1Groups);
    m_scripts.On(CConfigCC::IDD, [&](DialogDriver& d) {
      CConfigCC& dlg = MatrixOf(d);
      EXPECT_EQ(dlg.m_group1to8, c.group == 0);
      EXPECT_EQ(dlg.m_group9to16, c.group == 1);
      EXPECT_EQ(dlg.m_group17to24, c.group == 2);
      EXPECT_EQ(dlg.m_schematic.m_group, c.group + 1);
      EXPECT_EQ(dlg.m_tpe1Present, c.tpe1);
      EXPECT_EQ(dlg.m_tpe2Present, c.tpe2);
      EXPECT_EQ(d.IsEnabled(static_cast<int>(Lib_CrossConnect::BoxId(1, 2, 0, 0))), c.tpe2 == 1);
      EXPECT_TRUE(d.Click(c.box));
      d.Click(IDOK);
    });
    const int opened = m_scripts.OpenCount(CConfigCC::IDD);
    ConfigBlock matrixBefore{};
    RunPage1(copies, [&](DialogDriver& page1) {
      ASSERT_TRUE(page1.IsEnabled(c.button));
      matrixBefore = copies.set[BLOCK_CHANNEL];
      EXPECT_TRUE(page1.Click(c.button));
    });
    EXPECT_EQ(m_scripts.OpenCount(CConfigCC::IDD), opened + 1);
    EXPECT_EQ(copies.set[BLOCK_CHANNEL][c.offset], c.bit);
    // The other groups' matrices are as the page left them.
    for (std::size_t i = 5; i < 159; ++i) {
      if (i == c.offset) continue;
      EXPECT_EQ(copies.set[BLOCK_CHANNEL][i], matrixBefore[i]) << i;
    }
  }
}

// The matrix stores nothing unless OK; should it have written its blocks,
// Esc and the close box still leave them as the page stored them.
TEST_F(MatrixButtons, AnyOtherEndRestoresWhatTheDialogWrote) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Esc" : "close box");
    Copies copies = ConfigTest::Defaults();
    CarryOnLine1(copies.Config(), 0x3F);
    m_scripts.On(CConfigCC::IDD, [&](DialogDriver& d) {
      d.Click(1419);
      d.Click(static_cast<int>(Lib_CrossConnect::IDC_FIRST_OPERATOR));
      MatrixOf(d).SaveToConfig();
      if (escape) d.PressEscape();
      else d.CloseBox();
    });
    const int opened = m_scripts.OpenCount(CConfigCC::IDD);
    ConfigBlockSet stored{};
    RunPage1(copies, [&](DialogDriver& page1) {
      EXPECT_TRUE(page1.Click(kSntpBus));
      EXPECT_TRUE(page1.Click(1119));
      stored = copies.set;
    });
    EXPECT_EQ(m_scripts.OpenCount(CConfigCC::IDD), opened + 1);
    const ModuleConfig<const BYTE> module(stored[BLOCK_MODULE].data());
    EXPECT_EQ(module.SyncSource(), SYNC_SNTP);  // the page's own store stays
    EXPECT_EQ(module.Operator(0, 0), OPERATOR_OR);
    EXPECT_EQ(stored[BLOCK_CHANNEL][5], 0);
  }
}

// ------------------------------------------------- through the configure command

// The page after page 1 here: it offers Finish, as the wizard's last page does.
class FinishingPage : public CPropertyPage {
 public:
  FinishingPage() : CPropertyPage(ConfigTest::IDD_TEST_PAGE) {}
  BOOL OnSetActive() override {
    Lib_Config::BeginWizardPage(*this, PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
};

class MatrixInTheDocument : public ConfigTest::DocumentFixture {
 protected:
  void SetUp() override {
    ConfigTest::DocumentFixture::SetUp();
    if (!HasFatalFailure()) CarryOnLine1(DeviceConfiguration<BYTE>(m_doc->m_pConfig), 0x3F);
  }

  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

TEST_F(MatrixInTheDocument, FinishBringsTheMatrixEditToTheConfigurationReport) {
  Lib_AppDialogs::Dialogs dialogs;
  dialogs.configWizard = [this](const ConfigBlockPointers& blocks, const CString& caption) {
    CConfigZEB0 sheet(blocks, caption);
    FinishingPage last;
    sheet.AddPage(&last);
    sheet.m_psh.dwFlags |= PSH_WIZARD;
    m_scripts.On(IDD_FW_PROPSHEET, [&](DialogDriver& d) {
      Lib_Test::PumpPending();
      DialogDriver page1(sheet.m_page1);
      EXPECT_TRUE(page1.Click(1120));
      d.Click(ID_WIZNEXT);  // the time-slot page
      Lib_Test::PumpPending();
      d.Click(ID_WIZNEXT);
      Lib_Test::PumpPending();
      EXPECT_TRUE(d.Click(ID_WIZFINISH));
    });
    return sheet.DoModal();
  };
  Lib_AppDialogs::Install(std::move(dialogs));
  m_scripts.On(CConfigCC::IDD, [](DialogDriver& d) {
    d.Click(1704);  // Rx TPE1 command 12 -> Tx TPE2 command 14
    d.Click(static_cast<int>(Lib_CrossConnect::IDC_FIRST_OPERATOR) + 8);  // Tx TPE1 command 9: AND
    d.Click(IDOK);
  });
  m_doc->OnConfigureConverter();
  EXPECT_EQ(m_scripts.OpenCount(CConfigCC::IDD), 1);
  EXPECT_TRUE(ChannelConfig<const BYTE>(m_doc->m_pConfig[BLOCK_CHANNEL]).IsRouted(1, MATRIX_TPE1_TO_TPE2, 3, 5));
  EXPECT_EQ(ModuleConfig<const BYTE>(m_doc->m_pConfig[BLOCK_MODULE]).Operator(1, 8), OPERATOR_AND);
  const std::wstring report(m_doc->m_reportText.Str());
  EXPECT_NE(report.find(L"Rx TPE1 Вход 12 - Tx TPE2 Выход 14"), std::wstring::npos);
  EXPECT_NE(report.find(L"Tx TPE1 для 9-ой команды:\tПо схеме \"И\" (&)"), std::wstring::npos);
}

}  // namespace
