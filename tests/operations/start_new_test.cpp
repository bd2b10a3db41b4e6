// The start dialog: the offline buttons follow the chosen mode, the two
// offline actions set their application flags, OK returns the mode.
#include "start_new.h"

#include "ops_test_support.h"

namespace {

constexpr int kCreate = 32771, kOpen = 32772;
constexpr int kOffline = 2003, kUsb = 2011, kNet = 2012, kCom = 1047;

using StartDialog = OpsTest::AppFixture;

TEST_F(StartDialog, OfflineButtonsFollowTheModeFromTheStartSequence) {
  CStartNew dlg;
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
  dlg.m_offlineButtonsEnabled = 0;
  m_scripts.On(CStartNew::IDD, [](Lib_Test::DialogDriver& d) {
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
    m_app->m_createConfigRequested = m_app->m_openFileRequested = 0;
    CStartNew dlg;
    m_scripts.On(CStartNew::IDD, [&](Lib_Test::DialogDriver& d) { EXPECT_TRUE(d.Click(c.button)); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_mode, CONNECTION_NONE);
    EXPECT_EQ(m_app->m_createConfigRequested, c.createFlag);
    EXPECT_EQ(m_app->m_openFileRequested, c.openFlag);
  }
}

TEST_F(StartDialog, CancelLeavesTheFlagsAlone) {
  CStartNew dlg;
  m_scripts.On(CStartNew::IDD, [](Lib_Test::DialogDriver& d) { d.PressEscape(); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(m_app->m_createConfigRequested, 0);
  EXPECT_EQ(m_app->m_openFileRequested, 0);
}

}  // namespace
