// Page 1's buttons that open the direction, address and time-server dialogs:
// each hands its dialog the page's stored copies, keeps what the dialog wrote
// on OK and undoes it otherwise, and refreshes the page as its launcher says.
// "По каналу" opens the synchronisation-channel dialog by itself.
#include "config_test_support.h"
#include "config_wizard.h"
#include "customctrls.h"
#include "propsheet.h"
#include "sync_channel_dlg.h"

#include "testing/seams.h"

#include <functional>

namespace {

using ConfigTest::ByteAt;
using ConfigTest::Copies;
using ConfigTest::LineOn;
using Lib_Test::DialogDriver;

constexpr int kEthernet = 1144, kSntpBus = 1048, kInternal = 1179, kByChannel = 1046;
constexpr int kTpe1Tx18 = 1072;  // address edit of TPE1 TX, commands 1-8

void SetIp(DialogDriver& d, int id, DWORD address) {
  auto* ip = dynamic_cast<CIPAddressCtrl*>(d.Dialog().GetDlgItem(id));
  ASSERT_NE(ip, nullptr) << id;
  ip->SetAddress(address);
}

class Page1Launchers : public testing::Test {
 protected:
  void SetUp() override { ConfigTest::UseTestTemplates(); }
  void TearDown() override { Lib_Resource::SetActive(nullptr); }

  // Runs the wizard on `copies`; `user` drives page 1; the sheet is ended afterwards.
  void Run(Copies& copies, const std::function<void(DialogDriver& page1)>& user) {
    CConfigZEB0 sheet(copies.Pointers(), CString("Конфигурация ЗЕБ"));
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


TEST_F(Page1Launchers, OkKeepsTheDialogsBytesAndAnythingElseUndoesThem) {
  struct Case {
    const char* name;
    int prepare;  // a page-1 radio that enables the button, 0: none
    int button;
    UINT idd;
    std::function<void(DialogDriver&)> change;
    std::vector<ByteAt> written;
  } cases[] = {
      {"IEC 61850 module ports", 0, 2196, 230, [](DialogDriver& d) { SetIp(d, 2266, 0x0A000001); },
       {{BLOCK_TIME, 191, 0x01}, {BLOCK_TIME, 194, 0x0A}}},
      {"line-interface assignment", 0, 1828, 186, [](DialogDriver& d) { d.Click(1829); }, {{BLOCK_IO, 114, 0x3E}}},
      {"channel type", 0, 1664, 177, [](DialogDriver& d) { d.Click(1801); }, {{BLOCK_CHANNEL, 0, 0x02}}},
      {"line addresses", kEthernet, 2188, 225, [](DialogDriver& d) { SetIp(d, 2136, 0x0A000001); },
       {{BLOCK_ADDRESS, 0, 0x01}, {BLOCK_ADDRESS, 3, 0x0A}}},
      {"time server", kSntpBus, 2263, 237, [](DialogDriver& d) { d.Select(1835, 0); }, {{BLOCK_TIME, 0, 0xF4}}},
  };
  for (const Case& c : cases) {
    Copies copies = LineOn();
    ConfigBlockSet stored{};
    m_scripts.On(c.idd, [&](DialogDriver& d) {
      c.change(d);
      d.PressEscape();
    });
    m_scripts.On(c.idd, [&](DialogDriver& d) {
      c.change(d);
      d.Click(IDOK);
    });
    Run(copies, [&](DialogDriver& page1) {
      if (c.prepare) {
        EXPECT_TRUE(page1.Click(c.prepare)) << c.name;
      }
      EXPECT_TRUE(page1.Click(c.button)) << c.name;
      stored = copies.set;  // the page's own store, the dialog undone
      EXPECT_TRUE(page1.Click(c.button)) << c.name;
    });
    EXPECT_EQ(m_scripts.OpenCount(c.idd), 2) << c.name;
    EXPECT_EQ(ConfigTest::Changes(stored, copies.set), c.written) << c.name;
  }
}

TEST_F(Page1Launchers, ByChannelOpensTheSynchronisationDialogAndTheButtonAgain) {
  Copies copies = LineOn();
  ConfigBlockSet stored{};
  m_scripts.On(CConfigZEB10::IDD, [](DialogDriver& d) {
    EXPECT_EQ(d.GetCheck(1811), 1);  // channel 0 of the default block
    d.Click(1825);
    d.PressEscape();
  });
  m_scripts.On(CConfigZEB10::IDD, [](DialogDriver& d) {
    d.Click(1825);  // TPE1 17-24
    d.Click(IDOK);
  });
  Run(copies, [&](DialogDriver& page1) {
    EXPECT_TRUE(page1.Click(kInternal));
    EXPECT_TRUE(page1.Click(kByChannel));
    EXPECT_EQ(m_scripts.OpenCount(CConfigZEB10::IDD), 1);
    stored = copies.set;
    EXPECT_TRUE(page1.Click(1803));
  });
  EXPECT_EQ(ModuleConfig<const BYTE>(stored[BLOCK_MODULE].data()).SyncSource(), SYNC_CHANNEL);
  EXPECT_EQ(ConfigTest::Changes(stored, copies.set), (std::vector<ByteAt>{{BLOCK_MODULE, 19, 2}}));
}

TEST_F(Page1Launchers, TheAssignmentDialogRunsThePageEntryAgainOnlyAfterOk) {
  Copies copies = LineOn();
  m_scripts.On(186, [](DialogDriver& d) {
    d.Click(1829);  // TPE1 1-8 off line 1
    d.PressEscape();
  });
  m_scripts.On(186, [](DialogDriver& d) {
    d.Click(1829);
    d.Click(IDOK);
  });
  Run(copies, [&](DialogDriver& page1) {
    EXPECT_TRUE(page1.IsEnabled(kTpe1Tx18));
    page1.Click(1828);
    EXPECT_TRUE(page1.IsEnabled(kTpe1Tx18));
    page1.Click(1828);
    EXPECT_FALSE(page1.IsEnabled(kTpe1Tx18));  // the group is no longer carried
  });
}

}  // namespace
