// The PC link settings dialog: what it shows for each kind of link, and when
// its button to the device's network settings can be used.
#include "link_settings.h"

#include "ops_test_support.h"

#include <cstring>

namespace {

// Both suites prepare the app and the document first, then open COptions through Run, whose
// callback does the checks while the dialog is up. The first suite sets a connection kind,
// parameter objects and a link object, and compares texts, visible groups and layout with its row.
// The second sets the status flag, the firmware text and the static runner, and checks that the
// button's state and a click on it agree.
constexpr int kKind = 2124, kPort = 2125, kSpeed = 2126, kDataBits = 2127, kParity = 2128, kStopBits = 2129;
constexpr int kAddress = 2134, kNetPort = 2136, kNetworkSettings = 1908;
constexpr int kSerialGroup[] = {2005, 2130, 2131, 2132, 2133, kPort, kSpeed, kDataBits, kParity, kStopBits};
constexpr int kNetworkGroup[] = {2007, 2135, kAddress, kNetPort};

struct ShownRow {
  const char* name;
  int kind;
  bool params;       // the kind's link parameters exist
  int linkState;     // 1 up, 0 down, -1 no connection object
  // Matched by position with the ids array in the test, so both must keep the same order.
  const char* texts[8];  // kind, port, speed, data bits, parity, stop bits, address, network port
  bool serialShown, networkShown;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// struct's bytes.
void PrintTo(const ShownRow& r, std::ostream* os) { *os << r.name; }

class LinkSettings : public OpsTest::DeviceDialogTest, public testing::WithParamInterface<ShownRow> {};

TEST_P(LinkSettings, ShowTheKindAndTheSettingsOfTheCurrentLink) {
  const ShownRow& row = GetParam();
  ConnectionContext& ctx = m_doc->m_context;
  m_app->m_connectionKind = row.kind;
  // Both serial parameter objects are set whatever the kind, with different values, so reading the
  // wrong one shows: a COM row would get 115200 instead of 9600. The fifth argument gives the stop
  // bits text: 0 is shown as "1 бит", 2 as "2 бит".
  ctx.usbParams = std::make_shared<Lib_Connections::T_USBConnectionParams>(7, 115200, 2, 8, 0, 0, 0, nullptr, 0, 0,
                                                                           Lib_Connections::ConnectProcedure{});
  ctx.comParams = std::make_shared<Lib_Connections::T_COMConnectionParams>(4, 9600, 2, 7, 2, 0, 0, nullptr,
                                                                           Lib_Connections::ConnectProcedure{});
  // Must come before the reset below, which leaves netParams null. The port is not set here, yet
  // the rows expect 48666.
  ctx.netParams->address = CString("127.0.0.17");
  if (!row.params) {
    ctx.usbParams.reset();
    ctx.comParams.reset();
    ctx.netParams.reset();
  }
  // The network rows show this state after the address; network_without_parameters opens the
  // dialog with parameters and connection both null.
  if (row.linkState < 0)
    ctx.connection.reset();
  else
    UseStubLink(row.linkState == 1);
  COptions dlg;
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    const int ids[] = {kKind, kPort, kSpeed, kDataBits, kParity, kStopBits, kAddress, kNetPort};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d.GetText(ids[i]), CString(row.texts[i])) << ids[i];
    for (int id : kSerialGroup) EXPECT_EQ(d.IsVisible(id), row.serialShown) << id;
    for (int id : kNetworkGroup) EXPECT_EQ(d.IsVisible(id), row.networkShown) << id;
    // No empty band: the button under the settings follows the last text shown,
    // and the dialog ends below its buttons.
    auto rect = [&](int id) {
      CRect r;
      dlg.GetDlgItem(id)->GetWindowRect(&r);
      // GetWindowRect gives screen coordinates; the comparison with the client rectangle needs
      // client ones.
      dlg.ScreenToClient(&r);
      return r;
    };
    // Offline shows neither group, so there the button must follow the kind itself.
    const int lastShown = row.networkShown ? kNetPort : row.serialShown ? kStopBits : kKind;
    EXPECT_LE(rect(kNetworkSettings).top - rect(lastShown).bottom, DluToPixelsY(16));
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_LE(rect(IDOK).bottom, client.bottom);
    EXPECT_LE(client.bottom - rect(IDOK).bottom, DluToPixelsY(10));
  });
  EXPECT_EQ(m_boxes.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LinkSettings,
    testing::Values(
        ShownRow{"offline", CONNECTION_NONE, true, -1, {"без подключения", "", "", "", "", "", "", ""}, false, false},
        ShownRow{"usb", CONNECTION_USB, true, 1, {"USB", "7", "115200 бит/с", "8 бит", "Да ", "1 бит", "", ""}, true,
                 false},
        ShownRow{"com_two_stop_bits", CONNECTION_COM, true, 0, {"COM", "4", "9600 бит/с", "7 бит", "Да ", "2 бит", "",
                 ""}, true, false},
        ShownRow{"com_without_parameters", CONNECTION_COM, false, 0, {"COM", "Не выбран", "", "", "", "", "", ""}, true,
                 false},
        ShownRow{"network_up", CONNECTION_NET, true, 1, {"Сеть", "", "", "", "", "", "127.0.0.17 (Подключен)", "48666"},
                 false, true},
        ShownRow{"network_down", CONNECTION_NET, true, 0, {"Сеть", "", "", "", "", "", "127.0.0.17 (Отключен)",
                 "48666"}, false, true},
        ShownRow{"network_without_parameters", CONNECTION_NET, false, -1, {"Сеть", "", "", "", "", "", "Не выбран", ""},
                 false, true}),
    [](const testing::TestParamInfo<ShownRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the device's network settings

struct NetworkSettingsRow {
  const char* name;
  bool statusRead;
  // Copied to the start of status page 0 without its terminator.
  const char* firmwareText;
  bool runner;
  bool usable;
};
void PrintTo(const NetworkSettingsRow& r, std::ostream* os) { *os << r.name; }

class LinkSettingsNetworkButton : public OpsTest::DeviceDialogTest,
                                  public testing::WithParamInterface<NetworkSettingsRow> {
 protected:
  // The runner is static and holds a reference to the test's local counter, so it must not outlive
  // the test.
  void TearDown() override {
    COptions::SetNetworkSettingsRunner(nullptr);
    DeviceDialogTest::TearDown();
  }
};

TEST_P(LinkSettingsNetworkButton, FollowsTheFirmwareVersionAndNeedsTheDialogInstalled) {
  const NetworkSettingsRow& row = GetParam();
  int runs = 0;
  if (row.runner)
    COptions::SetNetworkSettingsRunner([&runs](CWnd*) { ++runs; });
  else
    COptions::SetNetworkSettingsRunner(nullptr);
  m_doc->m_statusRead = row.statusRead;
  // Zeroed first because the copy brings no terminator: "ZEB V2.00 x" fills 11 bytes and leaves 6
  // zeros. A longer text must stay within 16 characters to remain terminated.
  std::memset(m_doc->m_statusPage0, 0, 17);
  std::memcpy(m_doc->m_statusPage0, row.firmwareText, std::strlen(row.firmwareText));
  COptions dlg;
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(d.IsEnabled(kNetworkSettings), row.usable);
    EXPECT_EQ(d.Click(kNetworkSettings), row.usable);
  });
  // The runner must be reached exactly once when usable, and not at all when the button is
  // disabled.
  EXPECT_EQ(runs, row.usable ? 1 : 0);
}

// An unread status leaves the button usable, while a status read without a version in it does not.
// The last row has a new enough version but no runner, so the version alone is not sufficient.
INSTANTIATE_TEST_SUITE_P(
    Versions, LinkSettingsNetworkButton,
    testing::Values(NetworkSettingsRow{"status_not_read", false, "", true, true},
                    NetworkSettingsRow{"version_2_00", true, "ZEB V2.00 x", true, true},
                    NetworkSettingsRow{"version_1_09", true, "ZEB V1.09 x", true, false},
                    NetworkSettingsRow{"no_version_in_the_text", true, "no version", true, false},
                    NetworkSettingsRow{"no_dialog_installed", true, "ZEB V2.02 x", false, false}),
    [](const testing::TestParamInfo<NetworkSettingsRow>& info) { return std::string(info.param.name); });

}  // namespace
