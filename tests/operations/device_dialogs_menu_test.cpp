// The connection and device dialogs as the program installs them: each
// document command opens its dialog, the events dialog's service opens the
// IEC 61850 modes, and the main operations dialog's "МС61850" the files.
#include "config_blocks.h"
#include "dialog_hooks.h"
#include "link_settings.h"
#include "main_frame.h"
#include "main_ops.h"
#include "operation_dialogs.h"
#include "ops_test_support.h"

#include <cstring>

namespace {

// Checks that document commands, a document service and a button inside a dialog open the right
// dialog templates once the program's dialogs are installed. A test puts the application and
// document into a state, scripts the dialogs it wants to act in, then usually sends a command
// through Opened, which returns the first template that command opened. Dialogs opened from within
// another are read from the end of the same record. Scripts must be registered before the command
// runs, since the dialog opens inside it.
class DeviceDialogsFromMenus : public OpsTest::DeviceDialogTest {
 protected:
  void SetUp() override {
    InstallOperationDialogs();
    DeviceDialogTest::SetUp();
    if (HasFatalFailure()) return;
    UseStubLink(true);
    m_doc->m_statusRead = TRUE;
    std::memcpy(m_doc->m_statusPage0, "ZEB V2.02 x", 11);
  }
  void TearDown() override {
    // The hooks cleared below are static, so they outlive the fixture and would otherwise carry
    // over into later tests.
    DeviceDialogTest::TearDown();
    Lib_AppDialogs::Install({});
    CMainOps::SetMs61850DialogRunner(nullptr);
    COptions::SetNetworkSettingsRunner(nullptr);
  }
  // Runs command `id` from the frame; the template of the dialog it opened
  // first (0: none).
  UINT Opened(UINT id) {
    // Taken before the command, so that index `before` is the dialog it opened first even when
    // that one opened another: 32775 opens 135, whose button opens 187, and the result is still
    // 135.
    const std::size_t before = m_scripts.Opened().size();
    EXPECT_TRUE(GetMainFrame()->IsMenuItemEnabled(id)) << id;
    GetMainFrame()->RouteCommand(id);
    Lib_Test::PumpPending();
    return m_scripts.Opened().size() > before ? m_scripts.Opened()[before] : 0;
  }
};

TEST_F(DeviceDialogsFromMenus, EachCommandOpensItsDialog) {
  struct Row {
    UINT command;
    int kind;
    BYTE level;
    UINT dialog;
  } rows[] = {
      {32775, CONNECTION_NET, ROLE_ADMINISTRATOR, 135}, {32776, CONNECTION_NET, ROLE_ADMINISTRATOR, 136},
      {32800, CONNECTION_NET, ROLE_ADMINISTRATOR, 189}, {32811, CONNECTION_NET, ROLE_ADMINISTRATOR, 206},
      {32813, CONNECTION_NET, ROLE_ADMINISTRATOR, 218}, {32815, CONNECTION_COM, ROLE_ADMINISTRATOR, 220},
      {32817, CONNECTION_NET, ROLE_OPERATOR, 214},
  };
  for (const Row& r : rows) {
    m_app->m_connectionKind = r.kind;
    m_doc->m_accessLevel = r.level;
    EXPECT_EQ(Opened(r.command), r.dialog) << r.command;
  }
}

TEST_F(DeviceDialogsFromMenus, TheRemoteDeviceDialogGetsTheDocumentsBlocksAndStatus) {
  // Only TPE2 1-8 carried, on the second line interface (block 3).
  std::memset(m_doc->m_pConfig[2], 0, CONFIG_BLOCK_SIZE);
  std::memset(m_doc->m_pConfig[0], 0, CONFIG_BLOCK_SIZE);
  // 0x08 is bit 3, so of the twelve controls from 1944 only 1947 (i = 3) may be enabled. Blocks 1
  // and 3 are cleared first so that no bit left in them enables another.
  IoConfig(m_doc->m_pConfig[2]).SetLi2Groups(0x08);
  std::vector<int> enabled;
  m_scripts.On(189, [&](Lib_Test::DialogDriver& d) {
    for (int i = 0; i < 12; ++i)
      if (d.IsEnabled(1944 + i)) enabled.push_back(i);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(Opened(32800), 189u);
  EXPECT_EQ(enabled, std::vector<int>{3});
}

TEST_F(DeviceDialogsFromMenus, TheLinkSettingsOpenTheDevicesNetworkSettings) {
  m_scripts.On(135, [](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.Click(1908));
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(Opened(32775), 135u);
  EXPECT_EQ(m_scripts.Opened().back(), 187u);
}

TEST_F(DeviceDialogsFromMenus, TheModesServiceAndTheFilesButtonOpenTheirDialogs) {
  EXPECT_FALSE(m_doc->ShowModes61850Dialog());
  ASSERT_FALSE(m_scripts.Opened().empty());
  EXPECT_EQ(m_scripts.Opened().back(), 245u);
  m_scripts.On(137, [](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.Click(2281));
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(Opened(32772), 137u);
  EXPECT_EQ(m_scripts.Opened().back(), 241u);
}

}  // namespace
