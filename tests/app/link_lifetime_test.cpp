// A document's link over its life: a link replaced in a context logs out of
// the old peer first; once the current document is gone, its connection kind
// is no longer the current one.
#include "app_startup.h"
#include "core_test_support.h"
#include "operation_dialogs.h"

namespace {

constexpr UINT kStartDialog = 195;
constexpr UINT kConnectDialog = 131;
constexpr int kNetworkChoice = 2012;

TEST_F(ConnectedCoreTest, ANewLinkForAContextLogsOutOfTheOldPeerFirst) {
  Start();
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  Connect(doc);
  auto old = doc->m_context.connection;
  m_device.ClearLog();

  m_app->CreateConnectionObjects(doc->m_context, CONNECTION_NET);

  ASSERT_TRUE(m_device.WaitForFrames(1));
  EXPECT_EQ(m_device.Log().back().frame.data, (std::vector<BYTE>{2, 2, 0, 0})) << "the logout reached the old peer";
  EXPECT_EQ(old->IsConnected(), 0);
  ASSERT_NE(doc->m_context.connection, nullptr);
  EXPECT_NE(doc->m_context.connection, old);
  EXPECT_EQ(doc->m_context.connection->IsConnected(), 0);
  ASSERT_NE(doc->m_context.protocol, nullptr);
  EXPECT_EQ(doc->m_context.protocol->Context(), &doc->m_context);
}

TEST_F(AppCoreTest, AfterTheLastConnectionDocumentClosesFileNewCancelledCreatesNothing) {
  InstallOperationDialogs();
  m_scripts.On(kStartDialog, [](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.Click(kNetworkChoice));
    d.PressEnter();
  });
  m_scripts.On(kConnectDialog, [](Lib_Test::DialogDriver& d) { d.PressEscape(); });
  Start({});
  CDALVCDoc* doc = GetActiveDoc();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(m_app->m_connectionKind, CONNECTION_NET);

  doc->OnCloseDocument();
  ASSERT_TRUE(m_app->DocTemplates().front()->Documents().empty());
  EXPECT_EQ(m_app->m_connectionKind, CONNECTION_NONE);

  m_scripts.On(kStartDialog, [](Lib_Test::DialogDriver& d) { d.PressEscape(); });
  m_app->OnFileNew();
  EXPECT_TRUE(m_app->DocTemplates().front()->Documents().empty());
  EXPECT_EQ(m_scripts.OpenCount(kConnectDialog), 1) << "only the first time";
}

}  // namespace
