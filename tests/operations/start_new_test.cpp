// The start dialog: the offline buttons follow the chosen mode, the two
// offline actions set their application flags, OK returns the mode.
#include "start_new.h"

#include "ops_test_support.h"

namespace {

// These ids are written out as numbers and are the only link to the dialog's controls, so
// renumbering a control means changing them here too.
constexpr int kCreate = 32771, kOpen = 32772;
constexpr int kOffline = 2003, kUsb = 2011, kNet = 2012, kCom = 1047;

using StartDialog = OpsTest::AppFixture;

TEST_F(StartDialog, OfflineButtonsFollowTheModeFromTheStartSequence) {
  CStartNew dlg;
  // The script has to be registered before DoModal, which returns only once the dialog has ended;
  // the checks in it run while the dialog is open.
  m_scripts.On(CStartNew::IDD, [](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(d.GetCheck(kOffline), 1);
    EXPECT_TRUE(d.IsEnabled(kCreate));
    EXPECT_TRUE(d.IsEnabled(kOpen));
    for (int mode : {kUsb, kNet, kCom}) {
      d.Click(mode);
      EXPECT_FALSE(d.IsEnabled(kCreate)) << mode;
      EXPECT_FALSE(d.IsEnabled(kOpen)) << mode;
    }
    d.Click(kOffline);
    EXPECT_TRUE(d.IsEnabled(kCreate));
    EXPECT_TRUE(d.IsEnabled(kOpen));
    // Ending on a mode other than the initial one shows that OK returns the current choice:
    // CONNECTION_NET, not the CONNECTION_NONE of an untouched dialog.
    d.Click(kNet);
    d.Click(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_mode, CONNECTION_NET);
  EXPECT_EQ(m_app->m_createConfigRequested, 0);
  EXPECT_EQ(m_app->m_openFileRequested, 0);
}

TEST_F(StartDialog, FromTheConnectCommandTheOfflineButtonsStayDisabled) {
  CStartNew dlg;
  // Set before DoModal so that it already holds when the script makes its first click.
  dlg.m_offlineButtonsEnabled = 0;
  m_scripts.On(CStartNew::IDD, [](Lib_Test::DialogDriver& d) {
    // kOffline comes up twice, first while it is already chosen and then on the way back from
    // kUsb, since either click could enable the buttons again. The last id, kCom, is the mode
    // Enter returns.
    for (int mode : {kOffline, kUsb, kOffline, kCom}) {
      d.Click(mode);
      EXPECT_FALSE(d.IsEnabled(kCreate)) << mode;
      EXPECT_FALSE(d.IsEnabled(kOpen)) << mode;
    }
    d.PressEnter();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_mode, CONNECTION_COM);
}

TEST_F(StartDialog, EachOfflineActionEndsWithOkAndSetsItsOwnFlag) {
  struct Case {
    int button;
    int createFlag;
    int openFlag;
  } cases[] = {{kCreate, 1, 0}, {kOpen, 0, 1}};
  for (const Case& c : cases) {
    // Both passes share the one application object. Without this reset the 1 left by the kCreate
    // pass would fail the kOpen pass, which expects createFlag 0.
    m_app->m_createConfigRequested = m_app->m_openFileRequested = 0;
    CStartNew dlg;
    // The script presses neither OK nor Enter, so the IDOK below can come only from the click on
    // the offline button itself.
    m_scripts.On(CStartNew::IDD, [&](Lib_Test::DialogDriver& d) { EXPECT_TRUE(d.Click(c.button)); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_mode, CONNECTION_NONE);
    EXPECT_EQ(m_app->m_createConfigRequested, c.createFlag);
    EXPECT_EQ(m_app->m_openFileRequested, c.openFlag);
  }
}

// The way of working chosen with the keys alone: the arrows move round the
// four modes and choose the one they reach, as a click does (the offline
// buttons follow it), and Enter ends the dialog with it.
struct ModeKeys {
  const char* name;
  std::vector<Lib_Test::DialogDriver::Key> keys;
  int checked;
  int mode;
};
// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of ModeKeys; a
// failing row is then printed by its name.
void PrintTo(const ModeKeys& c, std::ostream* os) { *os << c.name; }

class StartDialogKeys : public StartDialog, public testing::WithParamInterface<ModeKeys> {};

TEST_P(StartDialogKeys, ArrowsChooseTheModeAndEnterTakesIt) {
  const ModeKeys& c = GetParam();
  CStartNew dlg;
  m_scripts.On(CStartNew::IDD, [&](Lib_Test::DialogDriver& d) {
    // Each row counts its keys from kOffline, so a different starting focus would shift every
    // expected mode.
    EXPECT_EQ(d.FocusId(), kOffline);
    for (auto k : c.keys) d.Press(k);
    EXPECT_EQ(d.FocusId(), c.checked);
    // Exactly one mode may be checked: for a row ending on kNet this expects 1 there and 0 on the
    // other three.
    for (int id : {kOffline, kUsb, kNet, kCom}) EXPECT_EQ(d.GetCheck(id), id == c.checked ? 1 : 0) << id;
    EXPECT_EQ(d.IsEnabled(kCreate), c.mode == CONNECTION_NONE);
    EXPECT_EQ(d.IsEnabled(kOpen), c.mode == CONNECTION_NONE);
    d.PressEnter();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_mode, c.mode);
  EXPECT_EQ(m_app->m_createConfigRequested, 0);
  EXPECT_EQ(m_app->m_openFileRequested, 0);
}

using Key = Lib_Test::DialogDriver::Key;
// The ring runs offline, USB, network, COM and back to offline. Down, Down, Left therefore goes to
// USB, network and back to USB, while a single Up from offline wraps to COM. The row names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, StartDialogKeys,
    testing::Values(ModeKeys{"none", {}, kOffline, CONNECTION_NONE},
                    ModeKeys{"down_usb", {Key::Down}, kUsb, CONNECTION_USB},
                    ModeKeys{"down_down_network", {Key::Down, Key::Down}, kNet, CONNECTION_NET},
                    ModeKeys{"right_right_network", {Key::Right, Key::Right}, kNet, CONNECTION_NET},
                    ModeKeys{"down_thrice_com", {Key::Down, Key::Down, Key::Down}, kCom, CONNECTION_COM},
                    ModeKeys{"down_four_times_round_to_offline", {Key::Down, Key::Down, Key::Down, Key::Down},
                             kOffline, CONNECTION_NONE},
                    ModeKeys{"up_round_to_com", {Key::Up}, kCom, CONNECTION_COM},
                    ModeKeys{"up_up_network", {Key::Up, Key::Up}, kNet, CONNECTION_NET},
                    ModeKeys{"network_then_left_usb", {Key::Down, Key::Down, Key::Left}, kUsb, CONNECTION_USB}),
    [](const testing::TestParamInfo<ModeKeys>& info) { return std::string(info.param.name); });

// Tab leaves the modes at once: to "Создать конфигурацию" while offline,
// else (the offline buttons disabled) to OK; Shift+Tab comes back to the
// chosen mode.
TEST_F(StartDialog, TabLeavesTheModesAndShiftTabComesBackToTheChosenOne) {
  CStartNew dlg;
  m_scripts.On(CStartNew::IDD, [](Lib_Test::DialogDriver& d) {
    d.Press(Key::Tab);
    EXPECT_EQ(d.FocusId(), kCreate);
    d.Press(Key::ShiftTab);
    EXPECT_EQ(d.FocusId(), kOffline);
    // Two steps down reach kNet, which disables both offline buttons, so the next Tab passes over
    // them to OK.
    d.Press(Key::Down);
    d.Press(Key::Down);
    d.Press(Key::Tab);
    EXPECT_EQ(d.FocusId(), IDOK);
    d.Press(Key::ShiftTab);
    EXPECT_EQ(d.FocusId(), kNet);
    d.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// Nothing here clears the flags first, so the test relies on the fixture supplying an application
// with both at 0.
TEST_F(StartDialog, CancelLeavesTheFlagsAlone) {
  CStartNew dlg;
  m_scripts.On(CStartNew::IDD, [](Lib_Test::DialogDriver& d) { d.PressEscape(); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(m_app->m_createConfigRequested, 0);
  EXPECT_EQ(m_app->m_openFileRequested, 0);
}

}  // namespace
