// Page 1 of the wizard from the keyboard: the arrows move round a group of
// radio buttons and choose the one they reach, so that the page's own rules
// follow (the buttons they enable, the dialog "По каналу" opens), as a click
// on it would.
#include "config_test_support.h"
#include "config_wizard.h"
#include "propsheet.h"
#include "resource.h"
#include "sync_channel_dlg.h"

#include "testing/seams.h"

#include <set>

namespace {

using ConfigTest::Copies;
using ConfigTest::LineOn;
using Lib_Test::DialogDriver;
using Key = DialogDriver::Key;

// Control ids of page 1. The rows below name buttons by them, and the numeric order is not the
// order in which the arrows visit them.
constexpr int kLine1On = 1790, kLine1Off = 1791, kLine2On = 1792, kLine2Off = 1793;
constexpr int kG703 = 1097, kOptical = 1098, kElOpt = 1101, kEthernet = 1144;
constexpr int kNrz1 = 1102, kHdb31 = 1104;
constexpr int kInternal = 1179, kIrigB = 1045, kByChannel = 1046, kSntpEth = 2283, kPtp = 1047, kSntpBus = 1048;
constexpr int kSyncChannel = 1803, kNetworkSettings = 2263;
constexpr int kMc61850 = 2191;
constexpr int kLoopOn = 1662, kLoopOff = 1663, kCyclicTime = 1661;
constexpr int kTpe1Tx18 = 1072;

// The expected state of one control after the last key.
struct Enabled {
  int id;
  bool on;
};

// One keyboard scenario: optional mouse clicks set the page up, the focus is placed, the keys are
// pressed, and then focus, checks, enabling and dialog openings are compared. Focus and checked
// button are separate members because they can differ: an arrow may end on a push button while the
// radio button stays chosen.
struct Page1KeysRow {
  const char* name;
  std::vector<int> clicks;  // made with the mouse first
  int focus;                // where the focus is put before the keys
  std::vector<Key> keys;
  int focusAfter;
  std::vector<int> group;   // the radio buttons of the group
  int checked;              // the one of them checked at the end
  std::vector<Enabled> enabled;
  int channelDialogs;       // openings of the synchronisation-channel dialog
};
// GoogleTest finds this overload by the type of the parameter and prints the row's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const Page1KeysRow& r, std::ostream* os) { *os << r.name; }


// The templates are made active before each row and released after it, so no row depends on what
// an earlier one left active.
class Page1Keys : public testing::TestWithParam<Page1KeysRow> {
 protected:
  void SetUp() override { ConfigTest::UseTestTemplates(); }
  void TearDown() override { Lib_Resource::SetActive(nullptr); }

  // Collects message boxes, so that the test can require at the end that there were none.
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

TEST_P(Page1Keys, TheArrowsChooseAndThePageFollows) {
  const Page1KeysRow& row = GetParam();
  // Declared before the sheet, which works on pointers into these copies, and so destroyed after
  // it.
  Copies copies = LineOn();
  CConfigZEB0 sheet(copies.Pointers(), CString("Конфигурация ЗЕБ"));
  sheet.SetWizardMode();
  // Set up before the sheet runs, because the channel dialog opens in the middle of a key press
  // and is modal: the press would not return until something closes it.
  m_scripts.Always(CConfigZEB10::IDD, [](DialogDriver& d) { d.PressEscape(); });
  // Runs inside DoModal below, so the references it captures to the sheet and the row are still
  // valid.
  m_scripts.On(IDD_FW_PROPSHEET, [&](DialogDriver& d) {
    // Handles the messages left from opening the sheet before the page is touched.
    Lib_Test::PumpPending();
    DialogDriver page1(sheet.m_page1);
    for (int id : row.clicks) EXPECT_TRUE(page1.Click(id)) << id;
    // Placing the focus is the starting point only; the choice under test has to come from the
    // keys.
    page1.Dialog().GetDlgItem(row.focus)->SetFocus();
    ASSERT_EQ(page1.FocusId(), row.focus);
    for (Key k : row.keys) page1.Press(k);
    EXPECT_EQ(page1.FocusId(), row.focusAfter);
    // Goes through the whole group, so a second button left checked fails as well as a wrong one.
    for (int id : row.group) EXPECT_EQ(page1.GetCheck(id), id == row.checked ? 1 : 0) << id;
    for (const Enabled& e : row.enabled) EXPECT_EQ(page1.IsEnabled(e.id), e.on) << e.id;
    d.EndDialog(IDABORT);
  });
  sheet.DoModal();
  // Passing over "По каналу" counts as choosing it. Three presses of Down from the internal source
  // go through IRIG-B and the channel to SNTP, so that row expects one opening although it ends
  // elsewhere.
  EXPECT_EQ(m_scripts.OpenCount(CConfigZEB10::IDD), row.channelDialogs);
  EXPECT_EQ(m_boxes.Count(), 0u);
}

// The synchronisation sources in the order Down visits them. Up from the first goes round to the
// last enabled one: kSntpBus with the module, kSntpEth without it.
const std::vector<int> kSync = {kInternal, kIrigB, kByChannel, kSntpEth, kPtp, kSntpBus};

INSTANTIATE_TEST_SUITE_P(
    Rows, Page1Keys,
    testing::Values(
        Page1KeysRow{"sync_down_irig_b", {}, kInternal, {Key::Down}, kIrigB, kSync, kIrigB,
                     {{kSyncChannel, false}, {kNetworkSettings, false}}, 0},
        Page1KeysRow{"sync_by_channel_opens_its_dialog", {}, kInternal, {Key::Down, Key::Down}, kByChannel, kSync,
                     kByChannel, {{kSyncChannel, true}, {kNetworkSettings, false}}, 1},
        Page1KeysRow{"sync_sntp_eth_enables_the_network_settings", {}, kInternal, {Key::Down, Key::Down, Key::Down},
                     kSntpEth, kSync, kSntpEth, {{kSyncChannel, false}, {kNetworkSettings, true}}, 1},
        // The button the source enabled is the next stop of the arrows.
        Page1KeysRow{"sync_network_settings_button_takes_the_focus", {kSntpBus}, kSntpBus, {Key::Down},
                     kNetworkSettings, kSync, kSntpBus, {{kSyncChannel, false}, {kNetworkSettings, true}}, 0},
        // Without the IEC 61850 module the station-bus sources are disabled
        // and passed over.
        Page1KeysRow{"sync_up_round_to_sntp_eth_without_the_module", {kMc61850}, kInternal, {Key::Up}, kSntpEth, kSync,
                     kSntpEth, {{kPtp, false}, {kSntpBus, false}, {kNetworkSettings, true}}, 0},
        Page1KeysRow{"sync_up_round_to_sntp_bus_with_the_module", {}, kInternal, {Key::Up}, kSntpBus, kSync,
                     kSntpBus, {{kPtp, true}, {kNetworkSettings, true}}, 0},
        Page1KeysRow{"sync_ptp_with_the_module", {}, kSntpEth, {Key::Down}, kPtp, kSync, kPtp,
                     {{kNetworkSettings, true}}, 0},
        Page1KeysRow{"line1_off_disables_the_end_types", {}, kLine1On, {Key::Down}, kLine1Off, {kLine1On, kLine1Off},
                     kLine1Off, {{kG703, false}, {kEthernet, false}, {kTpe1Tx18, false}}, 0},
        Page1KeysRow{"line1_off_and_on_again", {}, kLine1On, {Key::Down, Key::Down}, kLine1On, {kLine1On, kLine1Off},
                     kLine1On, {{kG703, true}, {kOptical, true}}, 0},
        Page1KeysRow{"line2_on", {}, kLine2Off, {Key::Up}, kLine2On, {kLine2On, kLine2Off}, kLine2On,
                     {{kG703, true}}, 0},
        Page1KeysRow{"end_type_optical_turns_off_hdb3", {}, kG703, {Key::Down}, kOptical,
                     {kG703, kOptical, kElOpt, kEthernet}, kOptical, {{kHdb31, false}, {kNrz1, true}}, 0},
        Page1KeysRow{"end_type_up_round_to_ethernet", {}, kG703, {Key::Up}, kEthernet,
                     {kG703, kOptical, kElOpt, kEthernet}, kEthernet, {{kNrz1, false}}, 0},
        Page1KeysRow{"loop_test_off_disables_its_time", {}, kLoopOn, {Key::Right}, kLoopOff, {kLoopOn, kLoopOff},
                     kLoopOff, {{kCyclicTime, false}}, 0}),
    [](const testing::TestParamInfo<Page1KeysRow>& info) { return std::string(info.param.name); });

}  // namespace
