/*
 * Starts a whole application for a test and shuts it down again, so that dialogs find their
 * resources and an active document, and offers helpers that read or set an open dialog's controls
 * and copy a document's block.
 */
#include "subdialog_test_support.h"

#include <cstring>

namespace ConfigTest {

CString Str(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

void DialogTest::SetUp() {
  m_app = std::make_unique<CDALVCApp>();
  m_app->m_args = {CString("--no-start-sequence")};
  ASSERT_TRUE(m_app->InitInstance());
  // Boxes recorded while the application started must not count in a test's own checks.
  m_boxes.Clear();
}

void DialogTest::TearDown() {
  if (!m_app) return;
  m_app->CloseAllDocuments(TRUE);
  m_app->ExitInstance();
  m_app.reset();
}

CDALVCDoc* DialogTest::NewDoc() {
  CDocument* d = m_app->DocTemplates().at(0)->OpenDocumentFile(CString());
  Lib_Test::PumpPending();
  return dynamic_cast<CDALVCDoc*>(d);
}

DWORD GetIp(Lib_Test::DialogDriver& d, int id) {
  DWORD v = 0;
  auto* ip = dynamic_cast<CIPAddressCtrl*>(d.Dialog().GetDlgItem(id));
  EXPECT_NE(ip, nullptr) << id;
  if (ip) ip->GetAddress(v);
  return v;
}

void SetIp(Lib_Test::DialogDriver& d, int id, DWORD address) {
  auto* ip = dynamic_cast<CIPAddressCtrl*>(d.Dialog().GetDlgItem(id));
  ASSERT_NE(ip, nullptr) << id;
  ip->SetAddress(address);
}

ConfigBlock BlockOf(const CDALVCDoc& doc, int index) {
  ConfigBlock b{};
  // The copy stays as it is when the document's block changes later.
  std::memcpy(b.data(), doc.m_pConfig[index], b.size());
  return b;
}

}  // namespace ConfigTest
