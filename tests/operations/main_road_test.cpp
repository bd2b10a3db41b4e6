// The way a new user goes through the program, from an empty command line to
// a configuration file read back: start dialog, connect and login over the
// network, the main operations dialog reading configuration and status, the
// report, Save As, closing (logout) and opening the saved file again.
#include "customctrls.h"
#include "own_folders.h"
#include "dalvc_view.h"
#include "dialog_hooks.h"
#include "main_frame.h"
#include "operation_dialogs.h"
#include "ops_test_support.h"
#include "stdids.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using OpsTest::Str;

constexpr UINT kStartDialog = 195, kConnectDialog = 131, kMainOps = 137;
constexpr int kNetRadio = 2012, kIp = 1913, kName = 1986, kPassword = 1987, kConnect = 32774;
constexpr int kReadConfigAndStatus = 1014, kConfigReadResult = 1016;
constexpr UINT kMainOperationsCommand = 32772;

using Blocks = std::vector<std::vector<BYTE>>;

Blocks BlocksOf(const CDALVCDoc& doc) {
  Blocks blocks;
  for (const BYTE* b : doc.m_pConfig) blocks.emplace_back(b, b + CONFIG_BLOCK_SIZE);
  return blocks;
}

bool HasLogout(const FakeConv::FakeDevice& device) {
  for (const FakeConv::ReceivedFrame& f : device.Log())
    if (f.frame.command == FakeConv::kCmdSession && f.frame.data == std::vector<BYTE>{2, 2, 0, 0}) return true;
  return false;
}

// The whole program started as from the desktop, with the operations dialogs
// installed; the fake converter listens on this test's own loopback address.
class MainRoad : public OpsTest::AppFixture {
 protected:
  // The program is started by the test itself, with an empty command line.
  void SetUp() override {
    m_dir = TestFolders::NewTempDir("hmizeb_road");
    ASSERT_FALSE(m_dir.empty());
    InstallOperationDialogs();
  }
  void TearDown() override {
    AppFixture::TearDown();
    Lib_Test::PumpPending();
    Lib_AppDialogs::Install({});
    std::filesystem::remove_all(m_dir);
  }

  // Starts the program with an empty command line: the start sequence runs
  // inside, answered by the scripts queued before.
  void StartFromDesktop() {
    m_app = std::make_unique<CDALVCApp>();
    ASSERT_TRUE(m_app->InitInstance());
    ASSERT_NE(GetMainFrame(), nullptr);
  }
  CMainFrame* Frame() const { return GetMainFrame(); }
  CString LastBox() const { return m_boxes.Count() ? m_boxes.Last().text : CString(); }

  OpsTest::LoopbackDevice m_device;
  Lib_Test::FileChooserScript m_files;
  std::string m_dir;
};

TEST_F(MainRoad, NetworkLoginReadSaveCloseAndReopen) {
  ASSERT_TRUE(m_device.listening);
  const std::string address = OpsTest::TestAddress();

  // ---- start dialog: the network, then OK
  m_scripts.On(kStartDialog, [](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.Click(kNetRadio));
    d.Click(IDOK);
  });
  // ---- connect dialog: the converter's address, the login, "Подключиться"
  CString deviceLabel;
  m_scripts.On(kConnectDialog, [&](Lib_Test::DialogDriver& d) {
    deviceLabel = d.GetText(1985);
    auto* ip = dynamic_cast<CIPAddressCtrl*>(d.Dialog().GetDlgItem(kIp));
    ASSERT_NE(ip, nullptr);
    ASSERT_TRUE(d.IsEnabled(kIp));
    BYTE f[4];
    OpsTest::AddressFields(address, f);
    ip->SetAddress(f[0], f[1], f[2], f[3]);
    d.SetText(kName, CString("Admin"));
    d.SetText(kPassword, CString("FlintFlint47?"));
    ASSERT_TRUE(d.Click(kConnect));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !d.Dialog().IsWindowVisible() || m_boxes.Count() > 0; }, 10000));
  });
  StartFromDesktop();
  ASSERT_EQ(m_scripts.Opened(), (std::vector<UINT>{kStartDialog, kConnectDialog}));
  ASSERT_EQ(m_boxes.Count(), 0u) << LastBox().ToUtf8();
  EXPECT_EQ(deviceLabel, Str(231));

  CDALVCDoc* doc = GetActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_connectionKind, CONNECTION_NET);
  ASSERT_TRUE(doc->m_context.connection && doc->m_context.connection->IsConnected());
  EXPECT_EQ(Pane(PANE_CONNECTION), Str(207));
  EXPECT_EQ(Pane(PANE_DEVICE), Str(231));
  EXPECT_EQ(Pane(PANE_USER), CString("Admin"));
  EXPECT_EQ(Pane(PANE_ACCESS_LEVEL), Str(1068));
  EXPECT_EQ(Pane(PANE_CONNECTION_MODE), CString(L"Сеть, ") + CString(address));

  // ---- main operations: read configuration and status, wait for both answers, OK
  const Blocks before = BlocksOf(*doc);
  CString configResult;
  m_scripts.On(kMainOps, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadConfigAndStatus));
    // The status answers first, the configuration last.
    ASSERT_TRUE(Lib_Test::PumpUntil(
        [&] { return (doc->m_statusRead && doc->m_configReadTimeValid && d.IsEnabled(IDOK)) || m_boxes.Count(); },
        10000));
    configResult = d.GetText(kConfigReadResult);
    EXPECT_TRUE(d.Click(IDOK));
  });
  ASSERT_TRUE(Frame()->RouteCommand(kMainOperationsCommand));
  ASSERT_EQ(m_scripts.OpenCount(kMainOps), 1);
  ASSERT_EQ(m_boxes.Count(), 0u) << LastBox().ToUtf8();
  EXPECT_FALSE(configResult.IsEmpty());
  EXPECT_TRUE(doc->m_statusRead);

  // The blocks are the converter's, and the configuration report is shown.
  const Blocks read = BlocksOf(*doc);
  ASSERT_NE(read, before);  // else the file could not tell a loaded file from a new document
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) {
    const FakeConv::Block b = m_device.state->GetBlock(i);
    EXPECT_EQ(read[i], std::vector<BYTE>(b.begin(), b.end())) << "block " << i;
  }
  EXPECT_EQ(doc->m_displayMode, DISPLAY_CONFIGURATION);
  EXPECT_GE(doc->m_reportText.Find(L"КОНФИГУРАЦИЯ ОБОРУДОВАНИЯ"), 0);
  ASSERT_FALSE(doc->Views().empty());
  auto* view = dynamic_cast<CDALVCView*>(doc->Views().front());
  ASSERT_NE(view, nullptr);
  EXPECT_GE(view->TextControl().GetWindowText().Find(L"КОНФИГУРАЦИЯ ОБОРУДОВАНИЯ"), 0);

  // ---- Save As: the chooser adds the extension
  const CString file(m_dir + "/road.zeb");
  m_files.Answer(CString(m_dir + "/road"));
  ASSERT_TRUE(Frame()->RouteCommand(ID_FILE_SAVE_AS));
  ASSERT_EQ(m_files.Requests().size(), 1u);
  EXPECT_EQ(m_files.Requests()[0].kind, Lib_Fw::FileChooserRequest::Save);
  EXPECT_EQ(doc->GetPathName(), file);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(std::filesystem::file_size(file.ToUtf8()), 188196u);

  // ---- close: the document goes at once; the logout, sent by the closer
  // thread behind it, reaches the converter and ends the session
  ASSERT_FALSE(HasLogout(m_device.device));
  ASSERT_TRUE(Frame()->RouteCommand(ID_FILE_CLOSE));
  EXPECT_TRUE(m_app->DocTemplates().front()->Documents().empty());
  Lib_Test::PumpUntil(
      [&] { return HasLogout(m_device.device) && !m_device.device.CurrentSession().loggedIn; }, 10000);
  EXPECT_TRUE(HasLogout(m_device.device));
  EXPECT_FALSE(m_device.device.CurrentSession().loggedIn);
  EXPECT_EQ(m_boxes.Count(), 0u) << LastBox().ToUtf8();

  // ---- open the saved file: the same blocks, no connection
  m_files.Answer(file);
  ASSERT_TRUE(Frame()->RouteCommand(ID_FILE_OPEN));
  CDALVCDoc* again = GetActiveDoc();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetPathName(), file);
  EXPECT_EQ(BlocksOf(*again), read);
  EXPECT_EQ(again->m_connectionKind, CONNECTION_NONE);
  EXPECT_FALSE(again->m_context.connection);
  EXPECT_EQ(m_boxes.Count(), 0u) << LastBox().ToUtf8();
}

// The start dialog from the keyboard: two Down keys choose "По сети", Enter
// takes it, and "Подключение" opens for the network; Enter there logs in.
TEST_F(MainRoad, TheKeysAloneChooseTheNetworkInTheStartDialog) {
  ASSERT_TRUE(m_device.listening);
  using Key = Lib_Test::DialogDriver::Key;
  m_scripts.On(kStartDialog, [](Lib_Test::DialogDriver& d) {
    d.Press(Key::Down);
    d.Press(Key::Down);
    EXPECT_EQ(d.FocusId(), kNetRadio);
    d.PressEnter();
  });
  m_scripts.On(kConnectDialog, [&](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.IsEnabled(kIp));
    EXPECT_FALSE(d.IsEnabled(1034));  // the USB ports
    EXPECT_FALSE(d.IsEnabled(1035));  // the COM ports
    BYTE f[4];
    OpsTest::AddressFields(OpsTest::TestAddress(), f);
    dynamic_cast<CIPAddressCtrl&>(*d.Dialog().GetDlgItem(kIp)).SetAddress(f[0], f[1], f[2], f[3]);
    d.SetText(kName, CString("Admin"));
    d.SetText(kPassword, CString("FlintFlint47?"));
    d.PressEnter();
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !d.Dialog().IsWindowVisible() || m_boxes.Count() > 0; }, 10000));
  });
  StartFromDesktop();
  ASSERT_EQ(m_scripts.Opened(), (std::vector<UINT>{kStartDialog, kConnectDialog}));
  ASSERT_EQ(m_boxes.Count(), 0u) << LastBox().ToUtf8();
  CDALVCDoc* doc = GetActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_connectionKind, CONNECTION_NET);
  EXPECT_TRUE(doc->m_context.connection && doc->m_context.connection->IsConnected());
  EXPECT_EQ(Pane(PANE_USER), CString("Admin"));
}

}  // namespace
