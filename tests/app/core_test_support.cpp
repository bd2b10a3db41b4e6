/*
 * Runs the real application inside a test on a profile in a temporary folder, and if wanted with a
 * document logged in to a fake converter over TCP. SetUp redirects the process-wide profile,
 * language folder and resources; TearDown goes through Stop before it undoes that. Start must come
 * before NewDoc, which uses the application object.
 */
#include "core_test_support.h"
#include "own_folders.h"

#include "app_startup.h"
#include "doc_closer.h"

#include "connections/link_connections.h"
#include "ports/net_port.h"
#include "profile.h"
#include "resource.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

void AppCoreTest::SetUp() {
  m_dir = TestFolders::NewTempDir("hmizeb_core");
  ASSERT_FALSE(m_dir.empty());
  // Taken before UseFile replaces it, so that TearDown can put the earlier profile back.
  m_savedProfile = CAppProfile::FileInUse();
  CAppProfile::UseFile(m_dir + "/profile.ini");
  Lib_AppStartup::SetLanguageFolder(CString(m_dir + "/"));  // no language file unless a test writes one
  Lib_Resource::SetActive(nullptr);
}

void AppCoreTest::TearDown() {
  // The application ends while its profile and folder are still there; both go afterwards.
  Stop();
  CAppProfile::UseFile(m_savedProfile);
  Lib_AppStartup::SetLanguageFolder(CString());
  std::filesystem::remove_all(m_dir);
}

void AppCoreTest::Start(std::vector<CString> args) {
  m_app = std::make_unique<CDALVCApp>();
  m_app->m_args = std::move(args);
  ASSERT_TRUE(m_app->InitInstance());
  ASSERT_NE(Frame(), nullptr);
}

void AppCoreTest::Stop() {
  // m_app is null before Start and after a first Stop, so a test may call Stop itself and TearDown
  // again; then only the clean-up below runs.
  if (m_app) {
    m_app->CloseAllDocuments(TRUE);
    // Documents that closed with a busy link end before the next test.
    EXPECT_TRUE(Lib_DocClose::WaitForClosers(std::chrono::seconds(20)));
    m_app->ExitInstance();
    m_app.reset();
  }
  Lib_Test::PumpPending();
  Lib_Test::FlushDeferredDeletes();
  Lib_Resource::SetActive(nullptr);
  Lib_AppDialogs::Install({});
}

CDALVCDoc* AppCoreTest::NewDoc() {
  return dynamic_cast<CDALVCDoc*>(m_app->DocTemplates().front()->OpenDocumentFile(CString()));
}

CDALVCView* AppCoreTest::ViewOf(CDALVCDoc* doc) const {
  return doc && !doc->Views().empty() ? dynamic_cast<CDALVCView*>(doc->Views().front()) : nullptr;
}

CString AppCoreTest::Pane(int index) const { return Frame()->m_wndStatusBar.GetPaneText(index); }

void ConnectedCoreTest::SetUp() {
  AppCoreTest::SetUp();
  std::string error;
  // Port 0 lets the system pick a free port; Connect asks the server for its number.
  ASSERT_TRUE(m_server.ListenTcp("127.0.0.1", 0, &error)) << error;
  m_server.Start();
}

void ConnectedCoreTest::TearDown() {
  // The server outlives the documents, whose logout on closing still goes to it.
  AppCoreTest::TearDown();
  m_server.Stop();
}

void ConnectedCoreTest::StartConnected(CDALVCDoc*& doc) {
  Start();
  doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  Connect(doc);
}

void ConnectedCoreTest::Connect(CDALVCDoc* doc, const char* user, const char* password) {
  // The port waits for the fake as long as it does for real: every reply
  // comes in time however busy the machine.
  auto port = std::make_unique<Lib_Ports::T_NETPort>();
  port->SetConnectTimeoutMs(2000);
  ConnectionContext& c = doc->m_context;
  c.connection = std::make_shared<Lib_Connections::T_NETConnection>(std::move(port));
  c.protocol = std::make_unique<T_Protocol_DALVConv>(&c);
  c.netParams = std::make_shared<Lib_Connections::T_NETConnectionParams>(
      CString("127.0.0.1"), m_server.TcpPort(), 2, 1, 0, Lib_Connections::ConnectProcedure{});
  doc->m_connectionKind = CONNECTION_NET;
  const CString name(user), pass(password);
  std::atomic<int> answered{0};
  ASSERT_EQ(c.protocol->ConnectViaNET(&name, &pass, &doc->m_accessLevel, 1, 254, c.netParams,
                                      [&answered](int, void*) { ++answered; }),
            1);
  // The callback refers to the local `answered`, so the queue must run dry before the count is
  // checked and before this function returns.
  c.connection->WaitIdle();
  ASSERT_EQ(answered.load(), 1);
  ASSERT_EQ(c.connection->IsConnected(), 1);
  c.userName = name;
}
