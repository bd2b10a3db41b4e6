// Start-up paths besides a connection: the start dialog's "Открыть файл"
// and a current directory that cannot be read.
#include "core_test_support.h"
#include "operation_dialogs.h"

#include <unistd.h>

#include <filesystem>

namespace {

// Runs two start-ups that end without a connection: one where the start dialog's file button is
// clicked, and one where the process stands in a folder that no longer exists. Start() goes
// through the whole start sequence before it returns, so dialog answers and the broken folder must
// be in place first. The checks then look at the application, its documents and the boxes shown.
constexpr UINT kStartDialog = 195, kConnectDialog = 131;
constexpr int kOpenFileButton = 32772;

using StartUp = AppCoreTest;

TEST_F(StartUp, OpenFileAtStartOpensTheChosenFileOfflineAndCancelOpensNothing) {
  const CString file(Path("offline.zeb"));
  Start();
  CDALVCDoc* saved = NewDoc();
  ASSERT_NE(saved, nullptr);
  saved->m_pConfig[0][7] = 0x5A;  // tells the file from a new document
  ASSERT_TRUE(saved->OnSaveDocument(file));
  // The first run only produces the file; it has to end before the cases below start runs of their
  // own.
  Stop();

  struct Case {
    bool answered;
    size_t documents;
  } cases[] = {{true, 1}, {false, 0}};
  for (const Case& c : cases) {
    InstallOperationDialogs();
    m_scripts.On(kStartDialog, [](Lib_Test::DialogDriver& d) { EXPECT_TRUE(d.Click(kOpenFileButton)); });
    Lib_Test::FileChooserScript files;
    if (c.answered)
      files.Answer(file);
    else
      files.Cancel();
    // Cleared before Start() so that the count checked below covers this case alone.
    m_boxes.Clear();
    Start({});
    // Must stop the test on failure, because the next lines index the first request.
    ASSERT_EQ(files.Requests().size(), 1u) << c.answered;
    EXPECT_EQ(files.Requests()[0].kind, Lib_Fw::FileChooserRequest::Open);
    // Fifteen characters cover the first filter's description and its separator, so filters after
    // it may change freely.
    EXPECT_EQ(files.Requests()[0].filter.Left(15), CString(L"HMIZEB (*.zeb)|"));
    EXPECT_EQ(m_scripts.OpenCount(kConnectDialog), 0) << c.answered;
    EXPECT_EQ(m_app->m_connectionKind, CONNECTION_NONE);
    ASSERT_EQ(m_app->DocTemplates().front()->Documents().size(), c.documents) << c.answered;
    EXPECT_EQ(m_boxes.Count(), 0u) << c.answered;
    if (c.documents) {
      CDALVCDoc* doc = GetActiveDoc();
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(doc->GetPathName(), file);
      EXPECT_EQ(doc->m_pConfig[0][7], 0x5A);
      EXPECT_EQ(doc->m_connectionKind, CONNECTION_NONE);
      EXPECT_FALSE(doc->m_context.connection);
      EXPECT_EQ(Pane(PANE_CONNECTION_MODE), CString(L"Без подключения"));
    }
    Stop();
  }
}

// Puts the process into a folder that is then removed; the previous current
// directory comes back when the object goes.
class VanishedCurrentDirectory {
 public:
  // The old directory is stored in the initialiser, before the body moves away from it. The folder
  // must be empty when removed, since remove() does not delete a folder with contents; the process
  // then keeps a current directory that has no path.
  explicit VanishedCurrentDirectory(const std::string& folder) : m_saved(std::filesystem::current_path()) {
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::filesystem::remove(folder);
  }
  // Runs even when an ASSERT leaves the test early, so later tests in the same process do not
  // inherit the missing folder.
  ~VanishedCurrentDirectory() { std::filesystem::current_path(m_saved); }
  VanishedCurrentDirectory(const VanishedCurrentDirectory&) = delete;
  VanishedCurrentDirectory& operator=(const VanishedCurrentDirectory&) = delete;

 private:
  std::filesystem::path m_saved;
};

TEST_F(StartUp, UnreadableWorkingDirectoryWarnsAndStartUpGoesOn) {
  VanishedCurrentDirectory gone(Path("gone"));
  char buffer[512];
  ASSERT_EQ(getcwd(buffer, sizeof buffer), nullptr);  // the platform cannot read it
  Start();
  ASSERT_EQ(m_boxes.Count(), 1u);
  const Lib_Test::MessageBoxRecord& box = m_boxes.Last();
  EXPECT_EQ(box.text, CString(L"Рабочий каталог не обнаружен!"));
  EXPECT_EQ(box.icon, UINT(MB_ICONWARNING));
  EXPECT_EQ(box.type & 0x1000u, 0x1000u);  // system-modal
  EXPECT_EQ(box.caption, CString(L"HMIZEB"));
  EXPECT_TRUE(m_app->m_workingDirectory.IsEmpty());
  EXPECT_TRUE(Frame()->IsWindowVisible());
  // The program is usable: a document opens.
  EXPECT_NE(NewDoc(), nullptr);
}

}  // namespace
