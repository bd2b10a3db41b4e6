// CFolderDialog: the folder it opens on, what OK and Cancel give back, the
// shortened status line, and the title and flags handed to the browser.
#include "folder_chooser.h"

#include "filedialog.h"
#include "own_folders.h"
#include "testing/seams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

// Records what the browser shows and lets a test select folders while it is
// open, as the user would.
class WatchedFolderDialog : public CFolderDialog {
 public:
  using CFolderDialog::CFolderDialog;

  // Runs while the browser is open, right after it was initialised.
  std::function<void(WatchedFolderDialog&)> whileOpen;
  CString statusAtOpen, selectionAtOpen, statusAfterSelect, selected;

  void Select(const CString& path) { OnBrowseCallback(*m_hWnd, BFFM_SELCHANGED, path); }

 protected:
  void OnInitialized() override {
    CFolderDialog::OnInitialized();
    statusAtOpen = m_hWnd->GetStatusText();
    selectionAtOpen = m_hWnd->GetSelection();
    if (whileOpen) whileOpen(*this);
  }
  void OnSelChanged(const CString& path) override {
    CFolderDialog::OnSelChanged(path);
    selected = path;
    statusAfterSelect = m_hWnd->GetStatusText();
  }
};

// HOME points to a temporary folder for the test.
class FolderChooser : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) m_savedHome = home;
    m_home = TestFolders::NewTempDir("hmizeb_home");
    ASSERT_FALSE(m_home.empty());
    setenv("HOME", m_home.c_str(), 1);
  }
  void TearDown() override {
    if (m_savedHome)
      setenv("HOME", m_savedHome->c_str(), 1);
    else
      unsetenv("HOME");
    std::filesystem::remove_all(m_home);
  }
  std::string Folder(const char* name) const {
    const std::string path = m_home + "/" + name;
    std::filesystem::create_directories(path);
    return path;
  }

  std::optional<std::string> m_savedHome;
  std::string m_home;
  Lib_Test::FileChooserScript m_files;
};

TEST_F(FolderChooser, WithoutAFolderItOpensOnDataInHomeWhenPresentElseOnHome) {
  struct Case {
    bool dataExists;
    const char* expected;  // after the home folder
  } cases[] = {{false, "/"}, {true, "/Data/"}};
  for (const Case& c : cases) {
    if (c.dataExists) Folder("Data");
    const CString expected(m_home + c.expected);
    WatchedFolderDialog dlg;
    m_files.Cancel();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.expected;
    EXPECT_EQ(dlg.GetFolderPath(), expected) << c.expected;
    // The status line shows the folder, cut as every long path is (the home
    // folder is in the test's own temporary folder, which may be deep).
    EXPECT_EQ(dlg.statusAtOpen, CFolderDialog::ShortenPath(expected)) << c.expected;
    EXPECT_EQ(dlg.selectionAtOpen, expected) << c.expected;
  }
}

TEST_F(FolderChooser, CancelGivesBackTheInitialFolderWhateverWasBrowsed) {
  const std::string start = Folder("start"), other = Folder("other");
  WatchedFolderDialog dlg(start.c_str());
  dlg.whileOpen = [&](WatchedFolderDialog& d) { d.Select(CString(other)); };
  m_files.Cancel();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The browsing did happen, and the status line followed it.
  EXPECT_EQ(dlg.selected, CString(other));
  EXPECT_EQ(dlg.statusAfterSelect, CFolderDialog::ShortenPath(CString(other)));
  EXPECT_EQ(dlg.GetFolderPath(), CString(start));
}

TEST_F(FolderChooser, OnlyAnExistingFolderIsAnOkChoice) {
  const std::string start = Folder("start"), chosen = Folder("chosen");
  const std::string file = m_home + "/plain.txt";
  std::ofstream(file) << "x";
  struct Case {
    std::string answer;
    INT_PTR result;
    std::string path;
  } cases[] = {
      {chosen, IDOK, chosen},
      {m_home + "/missing", IDCANCEL, start},
      {file, IDCANCEL, start},
      {"", IDCANCEL, start},  // an item without a file-system path
  };
  for (const Case& c : cases) {
    WatchedFolderDialog dlg(start.c_str());
    m_files.Answer(CString(c.answer));
    EXPECT_EQ(dlg.DoModal(), c.result) << c.answer;
    EXPECT_EQ(dlg.GetFolderPath(), CString(c.path)) << c.answer;
  }
}

TEST_F(FolderChooser, TitleFlagsAndShortenedInitialFolderReachTheBrowser) {
  const std::string initial = "/nonexistent/hmizeb/a folder with a rather long name";
  WatchedFolderDialog dlg(initial.c_str(), BIF_RETURNONLYFSDIRS);
  dlg.m_browseInfo.lpszTitle = L"Выберите папку для сохранения файлов:";
  EXPECT_EQ(dlg.m_browseInfo.ulFlags, BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT);
  m_files.Cancel();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(m_files.Requests().size(), 1u);
  EXPECT_EQ(m_files.Requests()[0].kind, Lib_Fw::FileChooserRequest::Folder);
  EXPECT_EQ(m_files.Requests()[0].title, CString(L"Выберите папку для сохранения файлов:"));
  EXPECT_EQ(dlg.statusAtOpen, CString(initial.substr(0, 35)) + L"...");
  EXPECT_TRUE(dlg.selectionAtOpen.IsEmpty());  // absent: the default selection stays

  const CFolderDialog plain;
  EXPECT_EQ(plain.m_browseInfo.ulFlags, BIF_STATUSTEXT);
}

TEST(FolderChooserPath, LongerThanThirtyFiveCharactersIsCut) {
  const CString ascii35(L"/home/user/Data/exports/2026/kv1234");
  const CString cyrillic36(L"/home/пользователь/Данные/выгрузка/1");
  ASSERT_EQ(ascii35.GetLength(), 35);
  ASSERT_EQ(cyrillic36.GetLength(), 36);
  struct Case {
    CString text;
    CString expected;
  } cases[] = {
      {ascii35, ascii35},
      {ascii35 + L"5", ascii35 + L"..."},
      {cyrillic36, cyrillic36.Left(35) + L"..."},
  };
  for (const Case& c : cases) EXPECT_EQ(CFolderDialog::ShortenPath(c.text), c.expected) << c.text.ToUtf8();
}

}  // namespace
