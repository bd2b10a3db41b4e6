#include "ops_test_support.h"

#include "dialog_base.h"
#include "doc_closer.h"
#include "main_frame.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace OpsTest {

CString Str(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

const std::vector<FakeConv::Account>& Accounts() {
  static const std::vector<FakeConv::Account> accounts = {
      {"Admin", "FlintFlint47?", 4}, {"operator", "Operator-3", 3}, {"user", "User-2", 2},
      {"reader", "Reader-1", 1},     {"device", "Device-5", 5}};
  return accounts;
}

std::string TestAddress(int salt) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  // The process id keeps two runs of one test binary (two build trees) off each other's address.
  unsigned h = 2166136261u + static_cast<unsigned>(salt) * 977u + static_cast<unsigned>(::getpid()) * 7919u;
  for (unsigned char ch : name) h = (h ^ ch) * 16777619u;
  return "127.10." + std::to_string((h >> 8) % 250 + 1) + "." + std::to_string(h % 250 + 2);
}

void AddressFields(const std::string& address, BYTE f[4]) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
  f[0] = BYTE(a), f[1] = BYTE(b), f[2] = BYTE(c), f[3] = BYTE(d);
}

namespace {
FakeConv::FakeOptions Options() {
  FakeConv::FakeOptions o;
  o.accounts = Accounts();
  o.seed = 7;
  return o;
}
}  // namespace

LoopbackDevice::LoopbackDevice(const std::string& address)
    // The device's own state: the one its control requests (commissioning
    // date, IEC 61850 modes, Ethernet access) change too.
    : device(Options()), state(std::shared_ptr<FakeConv::DeviceState>(), &device.State()), server(device) {
  std::string error;
  listening = server.ListenTcp(address, 48666, &error);
  EXPECT_TRUE(listening) << error;
  if (listening) server.Start();
}

LoopbackDevice::~LoopbackDevice() { server.Stop(); }

ShortPauses::ShortPauses()
    : m_hook([](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }) {}

void AppFixture::SetUp() {
  m_app = std::make_unique<CDALVCApp>();
  m_app->m_args = {CString("--no-start-sequence")};
  ASSERT_TRUE(m_app->InitInstance());
  m_boxes.Clear();
}

void AppFixture::TearDown() {
  if (!m_app) return;
  m_app->CloseAllDocuments(TRUE);
  // Documents that closed with a busy link end before the next test.
  EXPECT_TRUE(Lib_DocClose::WaitForClosers(std::chrono::seconds(20)));
  m_app->ExitInstance();
  m_app.reset();
}

CDALVCDoc* AppFixture::NewDoc() {
  CDocument* d = m_app->DocTemplates().at(0)->OpenDocumentFile(CString());
  Lib_Test::PumpPending();
  return dynamic_cast<CDALVCDoc*>(d);
}

CDALVCDoc* AppFixture::NewNetDoc() {
  CDALVCDoc* doc = NewDoc();
  if (!doc) return nullptr;
  m_app->m_connectionKind = CONNECTION_NET;
  m_app->CreateConnectionObjects(doc->m_context, CONNECTION_NET);
  doc->m_connectionKind = CONNECTION_NET;
  m_app->m_pActiveContext = &doc->m_context;
  return doc;
}

CString AppFixture::Pane(int index) const {
  CMainFrame* frame = GetMainFrame();
  return frame ? frame->m_wndStatusBar.GetPaneText(index) : CString();
}

bool AppFixture::LoginDirect(CDALVCDoc* doc, const std::string& address, const char* name, const char* password) {
  static CString user, pass;
  user = CString(name);
  pass = CString(password);
  doc->m_context.netParams->address = CString(address);
  bool answered = false;
  BYTE result = 0;
  const int accepted = doc->m_context.protocol->ConnectViaNET(
      &user, &pass, &doc->m_accessLevel, 1, 254, doc->m_context.netParams, [&](int, void* data) {
        result = *static_cast<BYTE*>(data);
        answered = true;
      });
  if (!accepted) return false;
  doc->m_context.connection->WaitIdle();
  doc->m_context.userName = user;
  return answered && result == 1;
}

void DeviceDialogTest::SetUp() {
  AppFixture::SetUp();
  if (HasFatalFailure()) return;
  m_doc = NewNetDoc();
  ASSERT_TRUE(m_doc);
  m_doc->m_accessLevel = ROLE_ADMINISTRATOR;
  m_boxes.SetHandler([this](const Lib_Test::MessageBoxRecord&) {
    m_paneAtBox.push_back(Pane(PANE_MESSAGE));
    return IDOK;
  });
}

std::shared_ptr<StubLink> DeviceDialogTest::UseStubLink(bool connected, const CString& errorText,
                                                        bool takesRequests) {
  auto link = std::make_shared<StubLink>(connected, errorText, takesRequests);
  m_doc->m_context.connection = link;
  return link;
}

INT_PTR DeviceDialogTest::Run(CDialog& dlg, const std::function<void(Lib_Test::DialogDriver&)>& body) {
  m_scripts.On(dlg.GetTemplateId(), [&dlg, body](Lib_Test::DialogDriver& d) {
    body(d);
    if (dlg.IsWindowVisible()) d.EndDialog(IDCANCEL);
  });
  return dlg.DoModal();
}

void DeviceDialogTest::Answer(CWnd& dlg, int code, BYTE result) {
  m_results.push_back({result, 0});
  dlg.PostMessage(WM_DEVICE_NOTIFY, code, reinterpret_cast<LPARAM>(m_results.back().data()));
  Lib_Test::PumpPending();
}

void DeviceDialogTest::Settle() {
  auto link = m_doc->m_context.connection;
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return link->QueueLength() == 0; }, 10000));
  Lib_Test::PumpPending();
}

bool DeviceDialogTest::Login(const char* name, const char* password) {
  return LoginDirect(m_doc, TestAddress(), name, password);
}

std::vector<CString> DeviceDialogTest::BoxTexts() const {
  std::vector<CString> texts;
  for (const auto& r : m_boxes.Records()) texts.push_back(r.text);
  return texts;
}

void DeviceDialogTest::ExpectOnlyBox(const char* text, UINT icon) {
  if (!text) {
    EXPECT_EQ(BoxTexts(), std::vector<CString>{});
    return;
  }
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString(text)});
  if (m_boxes.Count() == 1) {
    EXPECT_EQ(m_boxes.Last().icon, icon);
  }
}

}  // namespace OpsTest
