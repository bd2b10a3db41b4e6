// The child frame's caption: the link prefix followed by the document's file
// name, or its whole path while another open document shows that name, so
// that open documents can be told apart in the frame and in the window menu.
#include "core_test_support.h"
#include "frame_caption.h"

#include "private/qtwnd.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <fstream>

namespace {

const wchar_t kOffline[] = L"Работа без связи с ЗЕБ - ";
const wchar_t kConnected[] = L"Работа с подключением к ЗЕБ - ";
const wchar_t kPath[] = L"/home/u/ЗЕБ 1 - с подключением/a - b.zeb";
const wchar_t kEnglishPath[] = L"/home/u/Connected - 1/a.zeb";

TEST(FrameCaption, PrefixTellsTheLinkAndTheFileNameFollowsIt) {
  struct Case {
    const char* what;
    Lib_FrameCaption::State state;
    CString prefix, caption;
  } cases[] = {
      {"new document, no link", {L"HMIZEB1", L"", L"", true, false, false}, kOffline,
       CString(kOffline) + L"HMIZEB1"},
      {"new document, no link, drawn again", {CString(kOffline) + L"HMIZEB1", kOffline, L"", true, false, false},
       kOffline, CString(kOffline) + L"HMIZEB1"},
      {"logged in after a draw without a link", {CString(kOffline) + L"HMIZEB3", kConnected, L"", true, true, true},
       kConnected, CString(kConnected) + L"HMIZEB3"},
      {"opened file", {L"alpha.zeb", L"", L"alpha.zeb", true, false, false}, kOffline,
       CString(kOffline) + L"alpha.zeb"},
      {"opened file drawn again", {CString(kOffline) + L"alpha.zeb", kOffline, L"alpha.zeb", true, false, false},
       kOffline, CString(kOffline) + L"alpha.zeb"},
      {"new document saved", {L"saved.zeb", kOffline, L"saved.zeb", true, false, false}, kOffline,
       CString(kOffline) + L"saved.zeb"},
      {"saved document after the wizard", {kOffline, kOffline, L"saved.zeb", true, false, false}, kOffline,
       CString(kOffline) + L"saved.zeb"},
      {"logged in", {L"HMIZEB2", kConnected, L"", true, true, true}, kConnected, CString(kConnected) + L"HMIZEB2"},
      {"logged in, drawn again", {CString(kConnected) + L"HMIZEB2", kConnected, L"", true, true, true}, kConnected,
       CString(kConnected) + L"HMIZEB2"},
      {"link down, no file", {CString(kConnected) + L"HMIZEB2", kConnected, L"", true, true, false}, kOffline,
       CString(kOffline) + L"HMIZEB2"},
      {"link down, saved file", {CString(kConnected) + L"beta - 2.zeb", kConnected, L"beta - 2.zeb", true, true, false},
       kOffline, CString(kOffline) + L"beta - 2.zeb"},
      {"English, link down, saved file",
       {L"Connected mode - gamma.zeb", L"Connected mode - ", L"gamma.zeb", false, true, false}, L"Off line mode - ",
       L"Off line mode - gamma.zeb"},
      // A file whose name another open document shows: its whole path, blanks,
      // dashes and a phrase of a prefix in it, follows the prefix; the
      // framework has just written the file's name, or the caption is drawn again.
      {"path, no link", {L"a - b.zeb", L"", kPath, true, false, false}, kOffline, CString(kOffline) + kPath},
      {"path, no link, drawn again", {CString(kOffline) + kPath, kOffline, kPath, true, false, false}, kOffline,
       CString(kOffline) + kPath},
      {"path, logged in", {L"a - b.zeb", kConnected, kPath, true, true, true}, kConnected,
       CString(kConnected) + kPath},
      {"path, logged in, drawn again", {CString(kConnected) + kPath, kConnected, kPath, true, true, true}, kConnected,
       CString(kConnected) + kPath},
      {"path, link down", {CString(kConnected) + kPath, kConnected, kPath, true, true, false}, kOffline,
       CString(kOffline) + kPath},
      {"path, link down, drawn again", {CString(kOffline) + kPath, kOffline, kPath, true, true, false}, kOffline,
       CString(kOffline) + kPath},
      {"logged in, the other closed", {L"a - b.zeb", kConnected, L"a - b.zeb", true, true, true}, kConnected,
       CString(kConnected) + L"a - b.zeb"},
      {"English, path, no link", {L"a.zeb", L"", kEnglishPath, false, false, false}, L"", kEnglishPath},
      {"English, path, no link, drawn again", {kEnglishPath, L"", kEnglishPath, false, false, false}, L"",
       kEnglishPath},
      {"English, path, logged in", {L"a.zeb", L"Connected mode - ", kEnglishPath, false, true, true},
       L"Connected mode - ", CString(L"Connected mode - ") + kEnglishPath},
      {"English, path, logged in, drawn again",
       {CString(L"Connected mode - ") + kEnglishPath, L"Connected mode - ", kEnglishPath, false, true, true},
       L"Connected mode - ", CString(L"Connected mode - ") + kEnglishPath},
      {"English, path, link down",
       {CString(L"Connected mode - ") + kEnglishPath, L"Connected mode - ", kEnglishPath, false, true, false},
       L"Off line mode - ", CString(L"Off line mode - ") + kEnglishPath},
      {"English, path, link down, drawn again",
       {CString(L"Off line mode - ") + kEnglishPath, L"Off line mode - ", kEnglishPath, false, true, false},
       L"Off line mode - ", CString(L"Off line mode - ") + kEnglishPath},
  };
  for (const Case& c : cases) {
    const CString offline = c.state.russian ? CString(kOffline) : CString(L"Off line mode - ");
    const Lib_FrameCaption::Result r = Lib_FrameCaption::Compose(c.state, offline);
    EXPECT_EQ(r.prefix, c.prefix) << c.what;
    EXPECT_EQ(r.caption.ToUtf8(), c.caption.ToUtf8()) << c.what;
  }
}

template <class Base>
class OpenDocumentsOf : public Base {
 protected:
  // A valid document file of zeros (its checksum is zero too); `name` may
  // lead through a folder, made for it.
  std::string ZeroFile(const char* name) {
    const std::string path = this->Path(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(188196, '\0');
    return path;
  }
  CDALVCDoc* Open(const std::string& path) {
    return dynamic_cast<CDALVCDoc*>(this->m_app->DocTemplates().front()->OpenDocumentFile(CString(path)));
  }
  // The title `doc`'s frame shows.
  std::string Title(CDALVCDoc* doc) const {
    CDALVCView* view = this->ViewOf(doc);
    return view ? view->GetParentFrame()->FrameWidget()->windowTitle().toStdString() : std::string("(no view)");
  }
  std::vector<std::string> Titles(std::initializer_list<CDALVCDoc*> docs) const {
    std::vector<std::string> out;
    for (CDALVCDoc* doc : docs) out.push_back(Title(doc));
    return out;
  }
  // The entries of the "Окно" menu as it opens.
  QStringList WindowMenu() {
    QStringList out;
    for (QAction* item : OpenedMenu("&Окно"))
      if (item->isCheckable()) out << item->text();
    return out;
  }
  // The recent files of the "Файл" menu as it opens.
  QStringList RecentFiles() {
    QStringList out;
    for (QAction* item : OpenedMenu("&Файл")) {
      const UINT id = item->data().toUInt();
      if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16) out << item->text();
    }
    return out;
  }
  // The actions' texts as the menu shows them, one a line: "&&" is one "&",
  // and a single "&" only underlines the letter after it.
  static std::string AsShown(const QStringList& texts) {
    QString shown;
    for (const QString& text : texts) {
      for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
      }
      shown += QLatin1Char('\n');
    }
    return shown.toStdString();
  }

 private:
  QList<QAction*> OpenedMenu(const char* title) {
    auto* main = qobject_cast<QMainWindow*>(this->Frame()->FrameWidget());
    for (QAction* a : main->menuBar()->actions()) {
      if (a->text() != QString::fromUtf8(title) || !a->menu()) continue;
      emit a->menu()->aboutToShow();
      return a->menu()->actions();
    }
    return {};
  }
};
using OpenDocuments = OpenDocumentsOf<AppCoreTest>;
using ConnectedOpenDocuments = OpenDocumentsOf<ConnectedCoreTest>;

// The captions as the user reads them (UTF-8).
const std::string kOfflineShown = CString(kOffline).ToUtf8();
const std::string kConnectedShown = CString(kConnected).ToUtf8();

TEST_F(OpenDocuments, FourOpenFilesAreToldApartInTheWindowMenu) {
  Start();
  for (const char* name : {"alpha.zeb", "beta.zeb", "gamma.zeb", "delta.zeb"}) {
    CDALVCDoc* doc = Open(ZeroFile(name));
    ASSERT_NE(doc, nullptr) << name;
  }
  EXPECT_EQ(WindowMenu(), (QStringList{"&1 Работа без связи с ЗЕБ - alpha.zeb", "&2 Работа без связи с ЗЕБ - beta.zeb",
                                       "&3 Работа без связи с ЗЕБ - gamma.zeb",
                                       "&4 Работа без связи с ЗЕБ - delta.zeb"}));
}

// A name with "&" in it shows as it is in both lists, after the number the
// menu underlines.
TEST_F(OpenDocuments, AnAmpersandInTheNameShowsInTheRecentFilesAndTheWindowMenu) {
  Start();
  const std::string path = ZeroFile("with space & ampersand.zeb");
  ASSERT_NE(Open(path), nullptr);
  EXPECT_EQ(AsShown(WindowMenu()), "1 Работа без связи с ЗЕБ - with space & ampersand.zeb\n");
  EXPECT_EQ(AsShown(RecentFiles()), "1 " + path + "\n");
  EXPECT_TRUE(WindowMenu().front().startsWith("&1 ")) << "the number is the mnemonic";
  EXPECT_TRUE(RecentFiles().front().startsWith("&1 ")) << "the number is the mnemonic";
}

TEST_F(OpenDocuments, SavedNewDocumentShowsItsFileNameAfterThePrefix) {
  Start();
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  CFrameWnd* frame = ViewOf(doc)->GetParentFrame();
  ViewOf(doc)->UpdateFrameCaption();
  EXPECT_EQ(frame->GetWindowText(), CString(kOffline) + doc->GetTitle());
  ASSERT_TRUE(doc->DoSave(CString(Path("saved.zeb")), TRUE));
  EXPECT_EQ(frame->GetWindowText(), CString(kOffline) + L"saved.zeb");  // before the view draws again
  doc->SetModifiedFlag(TRUE);  // as the wizard's Finish does
  doc->UpdateAllViews(nullptr);
  ViewOf(doc)->UpdateFrameCaption();
  EXPECT_EQ(frame->GetWindowText(), CString(kOffline) + L"saved.zeb");
}

// Two files of one name from two folders (one folder a device) show their
// whole paths in their frames' titles and in the window menu, at once as the
// second opens and as drawn again; a name nobody shares stays as it is. Once
// one has closed, the other shows its name again.
TEST_F(OpenDocuments, TwoFilesOfOneNameShowTheirWholePathsWhileBothAreOpen) {
  Start();
  const std::string path1 = ZeroFile("zeb1/a.zeb"), path2 = ZeroFile("zeb2/a.zeb");
  CDALVCDoc* first = Open(path1);
  CDALVCDoc* other = Open(ZeroFile("zeb3/b.zeb"));
  CDALVCDoc* second = Open(path2);
  ASSERT_TRUE(first && other && second);
  const std::vector<std::string> apart{kOfflineShown + path1, kOfflineShown + "b.zeb", kOfflineShown + path2};
  EXPECT_EQ(Titles({first, other, second}), apart);
  EXPECT_EQ(AsShown(WindowMenu()), "1 " + apart[0] + "\n2 " + apart[1] + "\n3 " + apart[2] + "\n");
  for (CDALVCDoc* doc : {first, other, second}) doc->UpdateFrameCaptions();
  EXPECT_EQ(Titles({first, other, second}), apart) << "drawn again";

  first->OnFileClose();
  ASSERT_EQ(m_app->DocTemplates().front()->Documents().size(), 2u);
  EXPECT_EQ(Titles({other, second}), (std::vector<std::string>{kOfflineShown + "b.zeb", kOfflineShown + "a.zeb"}));
  EXPECT_EQ(AsShown(WindowMenu()), "1 " + kOfflineShown + "b.zeb\n2 " + kOfflineShown + "a.zeb\n");
}

// A Save As that gives a document the name an open file has shows both whole
// paths at once, in the titles and the window menu; saved again under a name
// nobody shares, both show their names again.
TEST_F(OpenDocuments, ASaveAsOntoANameOpenAlreadyTellsBothApartAtOnce) {
  const struct Case {
    const char* what;
    bool newDocument;  // else a file of another name, opened
    const char* folder;
  } cases[] = {{"a new document", true, "zeb2"}, {"an opened file of another name", false, "zeb3"}};
  Start();
  const std::string kept = ZeroFile("zeb1/a.zeb");
  CDALVCDoc* keptDoc = Open(kept);
  ASSERT_NE(keptDoc, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Path(c.folder);
    CDALVCDoc* doc = c.newDocument ? NewDoc() : Open(ZeroFile((std::string(c.folder) + "/b.zeb").c_str()));
    ASSERT_NE(doc, nullptr);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(doc->DoSave(CString(folder + "/a.zeb"), TRUE));
    const std::vector<std::string> apart{kOfflineShown + kept, kOfflineShown + folder + "/a.zeb"};
    EXPECT_EQ(Titles({keptDoc, doc}), apart);
    EXPECT_EQ(AsShown(WindowMenu()), "1 " + apart[0] + "\n2 " + apart[1] + "\n");

    ASSERT_TRUE(doc->DoSave(CString(folder + "/c.zeb"), TRUE));
    EXPECT_EQ(Titles({keptDoc, doc}), (std::vector<std::string>{kOfflineShown + "a.zeb", kOfflineShown + "c.zeb"}));
    EXPECT_EQ(AsShown(WindowMenu()), "1 " + kOfflineShown + "a.zeb\n2 " + kOfflineShown + "c.zeb\n");
    doc->OnFileClose();
    ASSERT_EQ(m_app->DocTemplates().front()->Documents().size(), 1u);
  }
}

// A logged-in document whose file's name another open file has keeps its
// prefix before its whole path, drawn again as well; once its link is down
// the path follows the offline prefix.
TEST_F(ConnectedOpenDocuments, ALoggedInFileOfASharedNameKeepsItsPrefixBeforeItsPath) {
  Start();
  const std::string path1 = ZeroFile("zeb1/a.zeb"), path2 = ZeroFile("zeb2/a.zeb");
  CDALVCDoc* connected = Open(path1);
  ASSERT_NE(connected, nullptr);
  Connect(connected);
  if (HasFatalFailure()) return;
  connected->m_captionPrefix = kConnected;  // as the login does
  connected->UpdateFrameCaptions();
  ASSERT_EQ(Title(connected), kConnectedShown + "a.zeb");

  ASSERT_NE(Open(path2), nullptr);
  EXPECT_EQ(Title(connected), kConnectedShown + path1);
  EXPECT_EQ(AsShown(WindowMenu()), "1 " + kConnectedShown + path1 + "\n2 " + kOfflineShown + path2 + "\n");
  connected->UpdateFrameCaptions();
  EXPECT_EQ(Title(connected), kConnectedShown + path1) << "drawn again";

  connected->OnDisconnect();
  connected->m_context.connection->WaitIdle();
  connected->UpdateFrameCaptions();
  EXPECT_EQ(Title(connected), kOfflineShown + path1) << "the link is down";
  connected->UpdateFrameCaptions();
  EXPECT_EQ(Title(connected), kOfflineShown + path1) << "the link is down, drawn again";
}

}  // namespace
