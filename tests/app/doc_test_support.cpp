/*
 * Gives document tests a resource set parsed from text, an application with or without a main
 * frame, and helpers that read, patch and sum file images. The resources must be active before
 * DocTestApp loads its frame, so DocFrameTest::SetUp activates them first. The checksum helpers
 * index fixed offsets without a length check, so they need a whole image of 188196 bytes.
 */
#include "doc_test_support.h"
#include "own_folders.h"

#include "resource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Ids tie the parts together: 128 is the main frame, 132 and 133 the two templates of DocTestApp.
// A template string holds seven fields split by \n; 133 leaves its filter and extension empty.
const char kResources[] = R"(
STRINGTABLE
BEGIN
  128 "HMIZEB"
  132 "\nHMIZEB\nHMIZEB\nHMIZEB (*.zeb)\n.zeb\nHMIZEB.Document\nHMIZEB Document"
  133 "\nДругой\nДругой\n\n\n\n"
END
MENU 128
BEGIN
  POPUP "&Файл"
  BEGIN
    MENUITEM "Созд&ать\tCtrl+N", 57600
  END
END
MENU 132
BEGIN
  POPUP "&Файл"
  BEGIN
    MENUITEM "&Закрыть", 57602
  END
  POPUP "&Окно"
  BEGIN
    MENUITEM "&Каскадом", 57650
  END
END
MENU 133
BEGIN
  POPUP "&Файл"
  BEGIN
    MENUITEM "&Закрыть", 57602
  END
END
)";

}  // namespace

void UseDocTestResources() {
  auto set = std::make_shared<Lib_Resource::ResourceSet>();
  CString error;
  ASSERT_TRUE(Lib_Resource::ParseResourceText(kResources, "doc_test", *set, error)) << error.ToUtf8();
  Lib_Resource::SetActive(set);
}

BOOL DocTestApp::InitInstance() {
  AddDocTemplate(CMultiDocTemplate::Make<CDALVCDoc, CMDIChildWnd, BlankView>(132));
  AddDocTemplate(CMultiDocTemplate::Make<OtherDoc, CMDIChildWnd, BlankView>(133));
  frame = std::make_unique<CMDIFrameWnd>();
  if (!frame->LoadFrame(128)) return FALSE;
  SetMainWindow(frame.get());
  frame->ActivateFrame();
  return TRUE;
}

void DocTestApp::CloseMainFrame() {
  // Documents close while the frame still exists, and the main window pointer is cleared before
  // the frame it points to is destroyed.
  CloseAllDocuments(TRUE);
  SetMainWindow(nullptr);
  frame.reset();
}

// ---------------------------------------------------------------- fixtures

void DocFileTest::SetUp() {
  m_dir = TestFolders::NewTempDir("hmizeb_doc");
  ASSERT_FALSE(m_dir.empty());
  m_app = std::make_unique<CDALVCApp>();
}

void DocFileTest::TearDown() {
  m_app.reset();
  std::filesystem::remove_all(m_dir);
}

std::vector<std::string> DocFileTest::FolderEntries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void DocFrameTest::SetUp() {
  UseDocTestResources();
  m_app = std::make_unique<DocTestApp>();
  ASSERT_TRUE(m_app->InitInstance());
}

void DocFrameTest::TearDown() {
  SetRefreshStatusHook({});  // the tests' hooks capture their locals
  if (m_app) m_app->CloseMainFrame();
  m_app.reset();
  Lib_Test::PumpPending();
  Lib_Resource::SetActive(nullptr);
}

CDALVCDoc* DocFrameTest::NewDoc() {
  m_app->CWinApp::OnFileNew();
  return GetActiveDoc();
}

// ---------------------------------------------------------------- files

std::vector<BYTE> ReadAll(const std::string& path) {
  // A file that can't be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

DWORD SumOfFile(const std::vector<BYTE>& file) {
  DWORD sum = 0;
  for (std::size_t i = 0; i <= 185865; ++i) sum += file[i];
  // The four counts at 185866 to 185881 enter as whole signed values, not as bytes: a stored -1
  // (FF FF FF FF) lowers the sum by 1, modulo 2^32, where its bytes would add 1020.
  for (std::size_t k = 0; k < 4; ++k) {
    std::int32_t count = 0;
    std::memcpy(&count, &file[185866 + 4 * k], 4);
    sum += static_cast<DWORD>(count);
  }
  // Stops just before the checksum at 188192, so storing a new one doesn't change the sum.
  for (std::size_t i = 185882; i <= 188191; ++i) sum += file[i];
  return sum;
}

DWORD StoredChecksum(const std::vector<BYTE>& file) {
  DWORD sum = 0;
  std::memcpy(&sum, &file[188192], 4);
  return sum;
}

void SetStoredChecksum(std::vector<BYTE>& file, DWORD sum) { std::memcpy(&file[188192], &sum, 4); }

std::vector<CString> Texts(const std::vector<UINT>& ids) {
  std::vector<CString> out;
  for (UINT id : ids) {
    CString s;
    // A missing string fails the test but still takes its place, so the result keeps the order and
    // length of `ids`.
    EXPECT_TRUE(s.LoadString(id)) << "string " << id;
    out.push_back(s);
  }
  return out;
}
