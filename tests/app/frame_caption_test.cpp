// The child frame's caption: the link prefix followed by the document's file
// name, so that open documents can be told apart in the frame and in the
// window menu.
#include "core_test_support.h"
#include "frame_caption.h"

#include "private/qtwnd.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <fstream>

namespace {

const wchar_t kOffline[] = L"Работа без связи с ЗЕБ - ";
const wchar_t kConnected[] = L"Работа с подключением к ЗЕБ - ";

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
  };
  for (const Case& c : cases) {
    const CString offline = c.state.russian ? CString(kOffline) : CString(L"Off line mode - ");
    const Lib_FrameCaption::Result r = Lib_FrameCaption::Compose(c.state, offline);
    EXPECT_EQ(r.prefix, c.prefix) << c.what;
    EXPECT_EQ(r.caption.ToUtf8(), c.caption.ToUtf8()) << c.what;
  }
}

class OpenDocuments : public AppCoreTest {
 protected:
  // A valid document file of zeros (its checksum is zero too).
  std::string ZeroFile(const char* name) {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << std::string(188196, '\0');
    return path;
  }
  CDALVCDoc* Open(const std::string& path) {
    return dynamic_cast<CDALVCDoc*>(m_app->DocTemplates().front()->OpenDocumentFile(CString(path)));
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
    auto* main = qobject_cast<QMainWindow*>(Frame()->FrameWidget());
    for (QAction* a : main->menuBar()->actions()) {
      if (a->text() != QString::fromUtf8(title) || !a->menu()) continue;
      emit a->menu()->aboutToShow();
      return a->menu()->actions();
    }
    return {};
  }
};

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

}  // namespace
