// The MDI application: documents through the template, frames, menus,
// accelerators, toolbar, status bar and command routing.
#include "app_support.h"
#include "file_dialog_user.h"
#include "no_regular_files.h"
#include "testing/seams.h"

#include "customctrls.h"
#include "private/qtwnd.h"
#include "stdids.h"

#include <QPrinter>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

#include <filesystem>
#include <fstream>

namespace {

CString Path(const std::string& s) { return CString(s); }

// Where a test leaves pictures for a person to look at.
QString ArtefactPath(const QString& name) {
  const QString dir = qEnvironmentVariable("HMIZEB_ARTEFACT_DIR", QDir::currentPath() + QStringLiteral("/artefacts"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}

std::vector<CString> TopMenuTexts(CFrameWnd& frame) {
  std::vector<CString> out;
  CFrameMenu* m = frame.GetMenu();
  for (int i = 0; m && i < m->GetMenuItemCount(); ++i) out.push_back(m->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION));
  return out;
}

QStringList MenuBarTitles(CFrameWnd& frame) {
  auto* main = qobject_cast<QMainWindow*>(frame.FrameWidget());
  QStringList out;
  for (QAction* a : main->menuBar()->actions()) out << a->text();
  return out;
}

using Documents = AppTest;

TEST_F(Documents, OpenModifySaveAndReloadThroughTheTemplate) {
  TestDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), CString(L"HMIZEB1"));
  EXPECT_FALSE(doc->IsModified());
  doc->data = "configuration blocks";
  doc->SetModifiedFlag();

  const std::string file = TempPath("one.zeb");
  m_files.Answer(Path(TempPath("one")));  // the extension is added
  ASSERT_TRUE(m_app->frame->RouteCommand(ID_FILE_SAVE));
  ASSERT_EQ(m_files.Requests().size(), 1u);
  EXPECT_EQ(m_files.Requests()[0].kind, Lib_Fw::FileChooserRequest::Save);
  EXPECT_EQ(m_files.Requests()[0].filter, CString(L"HMIZEB (*.zeb)|*.zeb|Все файлы (*.*)|*.*||"));
  EXPECT_EQ(m_files.Requests()[0].defaultExt, CString(L"zeb"));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetPathName(), Path(file));
  EXPECT_EQ(doc->GetTitle(), CString(L"one.zeb"));
  ASSERT_EQ(m_app->GetRecentFileCount(), 1);
  EXPECT_EQ(m_app->GetRecentFile(0), Path(file));

  m_app->frame->RouteCommand(ID_FILE_CLOSE);
  EXPECT_EQ(m_app->frame->MDIGetActive(), nullptr);
  EXPECT_EQ(m_boxes.Count(), 0u);

  m_files.Answer(Path(file));
  ASSERT_TRUE(m_app->frame->RouteCommand(ID_FILE_OPEN));
  TestDoc* again = ActiveDoc();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->data, "configuration blocks");
  EXPECT_FALSE(again->IsModified());
  EXPECT_EQ(again->GetTitle(), CString(L"one.zeb"));

  // Opening the same file again activates its document.
  EXPECT_EQ(m_app->OpenDocumentFile(Path(file)), again);
  EXPECT_EQ(m_app->DocTemplates()[0]->Documents().size(), 1u);
}

TEST_F(Documents, RecentFilesAreKeptInTheProfileAndOpenFromTheMenuCommand) {
  for (int i = 1; i <= 6; ++i) {
    const std::string f = TempPath(("f" + std::to_string(i) + ".zeb").c_str());
    std::ofstream(f, std::ios::binary) << std::string("\0\0\0\0", 4);
    ASSERT_NE(m_app->OpenDocumentFile(Path(f)), nullptr);
  }
  ASSERT_EQ(m_app->GetRecentFileCount(), 5);
  EXPECT_EQ(m_app->GetRecentFile(0), Path(TempPath("f6.zeb")));
  EXPECT_EQ(m_app->GetProfileString(L"Recent File List", L"File5"), Path(TempPath("f2.zeb")));
  m_app->CloseAllDocuments(FALSE);

  TestApp second;
  second.LoadStdProfileSettings(5);
  EXPECT_EQ(second.GetRecentFile(4), Path(TempPath("f2.zeb")));
  ASSERT_TRUE(m_app->frame->RouteCommand(ID_FILE_MRU_FILE1 + 1));
  ASSERT_NE(ActiveDoc(), nullptr);
  EXPECT_EQ(ActiveDoc()->GetPathName(), Path(TempPath("f5.zeb")));
}

TEST_F(Documents, AFolderNamedLikeADocumentOnTheRecentListIsReportedAsNoDocumentFile) {
  const std::string path = TempPath("site.zeb");
  std::ofstream(path, std::ios::binary) << std::string("\0\0\0\0", 4);
  ASSERT_NE(m_app->OpenDocumentFile(Path(path)), nullptr);
  m_app->CloseAllDocuments(FALSE);
  ASSERT_EQ(m_app->GetRecentFile(0), Path(path));
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);  // the file's name is a folder's now

  ASSERT_TRUE(m_app->frame->RouteCommand(ID_FILE_MRU_FILE1));
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text,
            CString(L"Не удаётся открыть документ \"") + Path(path) + L"\": это папка, а не файл документа.");
  EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(ActiveDoc(), nullptr);
  EXPECT_EQ(m_app->GetRecentFileCount(), 0);  // it leaves the list like any entry that cannot be opened
}

// A pipe (an open for reading waits for a writer) and a link to a device are
// no documents: typed in Файл → Открыть or left on the recent-file list in
// place of a file, they are refused at once with a box that says what they
// are, before any window is made for them, and never get on the list.
TEST_F(Documents, ANameThatLeadsToNoFileOpensNothingAndSaysWhatItIs) {
  const std::string kept = TempPath("kept.zeb");
  std::ofstream(kept, std::ios::binary) << std::string("\0\0\0\0", 4);
  ASSERT_NE(m_app->OpenDocumentFile(Path(kept)), nullptr);
  m_app->CloseAllDocuments(FALSE);

  struct Case {
    const char* name;
    bool pipe;  // else a link to /dev/zero
    const wchar_t* what;
  } const cases[] = {{"pipe.zeb", true, L"это именованный канал, а не файл"},
                     {"zero.zeb", false, L"это устройство, а не файл"}};
  for (const Case& c : cases) {
    for (const bool recent : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (recent ? " from the recent list" : " typed"));
      const std::string path = TempPath(c.name);
      if (recent) {  // the name was a document when it got on the list
        std::ofstream(path, std::ios::binary) << std::string("\0\0\0\0", 4);
        ASSERT_NE(m_app->OpenDocumentFile(Path(path)), nullptr);
        m_app->CloseAllDocuments(FALSE);
        std::filesystem::remove(path);
      }
      std::unique_ptr<WatchedPipe> pipe;
      if (c.pipe)
        pipe = std::make_unique<WatchedPipe>(path);
      else
        std::filesystem::create_symlink("/dev/zero", path);
      const int frames = TestChildFrame::made;
      m_boxes.Clear();
      if (recent) {
        ASSERT_TRUE(m_app->frame->RouteCommand(ID_FILE_MRU_FILE1));
      } else {
        m_files.Answer(Path(path));
        ASSERT_TRUE(m_app->frame->RouteCommand(ID_FILE_OPEN));
      }
      ASSERT_EQ(m_boxes.Count(), 1u);
      EXPECT_EQ(m_boxes.Last().text, CString(L"Не удаётся открыть документ \"") + Path(path) + L"\": " + c.what + L".");
      EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONEXCLAMATION));
      EXPECT_TRUE(m_app->DocTemplates()[0]->Documents().empty());
      EXPECT_EQ(TestChildFrame::made, frames) << "a window was made for it";
      // Not put on the list; a list entry that cannot be opened leaves it.
      ASSERT_EQ(m_app->GetRecentFileCount(), 1);
      EXPECT_EQ(m_app->GetRecentFile(0), Path(kept));
      if (pipe) {
        EXPECT_FALSE(pipe->Stuck()) << "the open waited on the pipe";
      }
      pipe.reset();
      std::filesystem::remove(path);
    }
  }
}

// In Файл → Открыть itself, a pipe or a link to a device typed as the name
// is refused in a box while the dialog stays open, before anything tries it:
// the user picks another name there, and that document opens. Each name is
// typed as a user does, into the name field once it has the focus a click
// gives it: Qt keeps a file chosen before selected beside a name put into a
// field without focus, and hands over both.
TEST_F(Documents, TheOpenDialogRefusesANameThatLeadsToNoFileAndStaysOpenForAnother) {
  const std::string kept = TempPath("kept.zeb");
  std::ofstream(kept, std::ios::binary) << std::string("\0\0\0\0", 4);
  WatchedPipe pipe(TempPath("pipe.zeb"));
  ASSERT_TRUE(pipe.Made());
  std::filesystem::create_symlink("/dev/zero", TempPath("zero.zeb"));
  struct Case {
    const char* typed;
    const wchar_t* what;
  } const cases[] = {{"pipe.zeb", L"это именованный канал, а не файл"}, {"zero.zeb", L"это устройство, а не файл"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    m_boxes.Clear();
    m_files.Show();
    const int frames = TestChildFrame::made;
    std::vector<QString> typed;  // the names typed, in order
    std::size_t boxesWhenOpenAgain = 0;
    FileDialogUser user(10000, [&](QFileDialog& dialog) {
      auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return;
      if (!name->hasFocus()) {  // the user's click into the field
        dialog.activateWindow();
        name->setFocus(Qt::MouseFocusReason);
        return;
      }
      if (typed.empty()) {
        typed.push_back(QString::fromStdString(TempPath(c.typed)));
      } else if (typed.size() == 1) {
        boxesWhenOpenAgain = m_boxes.Count();  // the refused name's box came, the dialog is still there
        typed.push_back(QString::fromStdString(kept));
      } else {
        return dialog.reject();  // the second name did not close it either
      }
      name->setText(typed.back());
      QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
    });
    ASSERT_TRUE(m_app->frame->RouteCommand(ID_FILE_OPEN));
    std::string boxes;  // what a failure shows
    for (const auto& box : m_boxes.Records()) boxes += box.text.ToUtf8() + "\n";
    EXPECT_EQ(typed.size(), 2u);
    ASSERT_EQ(boxesWhenOpenAgain, 1u) << boxes;
    EXPECT_EQ(m_boxes.Records().at(0).text, CString(L"Нельзя открыть \"") + Path(TempPath(c.typed)) + L"\": " + c.what + L".");
    EXPECT_EQ(m_boxes.Count(), 1u) << boxes;
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(ActiveDoc()->GetPathName(), Path(kept));
    ASSERT_EQ(m_app->DocTemplates()[0]->Documents().size(), 1u);
    EXPECT_EQ(TestChildFrame::made, frames + 1) << "only the document got a window";
    m_app->CloseAllDocuments(FALSE);
  }
  EXPECT_FALSE(pipe.Stuck()) << "the open waited on the pipe";
}

TEST_F(Documents, CloseAsksToSaveChanges) {
  struct Case {
    int answer;
    bool closed;
    bool saved;
  } const cases[] = {{IDCANCEL, false, false}, {IDNO, true, false}, {IDYES, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TestDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    doc->data = "x";
    doc->SetModifiedFlag();
    const std::string file = TempPath(("close" + std::to_string(c.answer) + ".zeb").c_str());
    if (c.answer == IDYES) m_files.Answer(Path(file));
    m_boxes.Clear();
    m_boxes.QueueAnswer(c.answer);
    m_app->frame->RouteCommand(ID_FILE_CLOSE);
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_NE(m_boxes.Last().text.Find(L"Сохранить изменения"), -1);
    EXPECT_EQ(m_boxes.Last().buttons, static_cast<UINT>(MB_YESNOCANCEL));
    // "Нет" drops the changes: the question opens on "Да", and Enter saves.
    EXPECT_EQ(m_boxes.Last().type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON1)) << "\"Да\" by default";
    EXPECT_EQ(ActiveDoc() == nullptr, c.closed);
    EXPECT_EQ(std::filesystem::exists(file), c.saved);
    if (!c.closed) {
      doc->SetModifiedFlag(FALSE);
      m_app->frame->RouteCommand(ID_FILE_CLOSE);
    }
  }
}

// The save question names a document by its display name, or by its whole
// path while another open document shows that name (a file's name, or the
// title of a document without a file); a name differs from another in case.
// Named by its path once, it keeps that name until it is saved under
// another name.
class NamedApart : public AppTest {
 protected:
  enum class Then { nothing, savedAsANameNobodyShares, savedWhereItWasAfterTheOthersClosed };
  struct Row {
    const char* what;
    std::vector<const char*> files;  // "folder/name", opened in this order
    int newDocuments;                // made after them
    Then then;                       // done between the first question and the second
    std::vector<const char*> named;  // what each question names the first file by ("" for its whole path)
  };

  // The document of an empty file `file` ("folder/name"), opened.
  TestDoc* OpenEmptyFile(const char* file) {
    const std::filesystem::path path = TempPath(file);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(4, '\0');  // no bytes after the length
    return dynamic_cast<TestDoc*>(m_app->OpenDocumentFile(Path(path.string())));
  }
  // The text of the question `doc` asks as the user closes it changed,
  // answered "Отмена": the document stays open as it was.
  CString SaveQuestion(TestDoc& doc) {
    doc.SetModifiedFlag();
    const std::size_t before = m_boxes.Count();
    m_boxes.QueueAnswer(IDCANCEL);
    doc.OnFileClose();
    doc.SetModifiedFlag(FALSE);
    return m_boxes.Count() == before + 1 ? m_boxes.Last().text : CString(L"(no question)");
  }
};

TEST_F(NamedApart, TheSaveQuestionNamesTheDocumentAsTheOthersOpenCallForIt) {
  const Row rows[] = {
      {"one name in two folders", {"x/a.zeb", "y/a.zeb"}, 0, Then::nothing, {""}},
      {"names that differ in case only", {"x/a.zeb", "y/A.zeb"}, 0, Then::nothing, {"a.zeb"}},
      {"a new document titled as the file is named", {"x/HMIZEB2"}, 2, Then::nothing, {""}},
      {"then saved under a name nobody shares",
       {"x/a.zeb", "y/a.zeb"}, 0, Then::savedAsANameNobodyShares, {"", "b.zeb"}},
      {"then the other closed and saved where it was",
       {"x/a.zeb", "y/a.zeb"}, 0, Then::savedWhereItWasAfterTheOthersClosed, {"", ""}},
  };
  int row = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string folder = "row" + std::to_string(++row) + "/";
    std::vector<TestDoc*> docs;
    for (const char* file : r.files) {
      docs.push_back(OpenEmptyFile((folder + file).c_str()));
      ASSERT_NE(docs.back(), nullptr) << file;
    }
    TestDoc& first = *docs.front();
    for (int i = 0; i < r.newDocuments; ++i) ASSERT_NE(NewDoc(), nullptr);
    if (r.newDocuments > 0) {
      ASSERT_EQ(ActiveDoc()->GetTitle(), first.GetDisplayName());
    }
    // The question the first file asks, and the one it should ask by the row.
    std::vector<std::string> asked, wanted;
    auto ask = [&] {
      const char* name = r.named.at(asked.size());
      CString text;
      text.FormatMessage(L"Сохранить изменения в \"%1\"?", *name ? CString(name) : first.GetPathName());
      wanted.push_back(text.ToUtf8());
      asked.push_back(SaveQuestion(first).ToUtf8());
    };
    ask();
    switch (r.then) {
      case Then::nothing: break;
      case Then::savedAsANameNobodyShares:
        m_files.Answer(Path(TempPath((folder + "x/b.zeb").c_str())));
        first.OnFileSaveAs();
        ask();
        break;
      case Then::savedWhereItWasAfterTheOthersClosed:
        for (TestDoc* other : docs)
          if (other != &first) other->OnCloseDocument();
        first.OnFileSave();
        ask();
        break;
    }
    EXPECT_EQ(asked, wanted);
    m_app->CloseAllDocuments(FALSE);
  }
}

TEST_F(Documents, TruncatedFileFailsTheOpenWithAMessage) {
  const std::string file = TempPath("short.zeb");
  std::ofstream(file, std::ios::binary) << std::string("\x01\x00", 2);
  EXPECT_EQ(m_app->OpenDocumentFile(Path(file)), nullptr);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_app->frame->MDIGetActive(), nullptr);
  EXPECT_TRUE(m_app->DocTemplates()[0]->Documents().empty());

  // A length field larger than the rest: the short read keeps what is there.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string("\x10\x00\x00\x00" "abc", 7);
  TestDoc* doc = static_cast<TestDoc*>(m_app->OpenDocumentFile(Path(file)));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->data, "abc");
}

class Frames : public AppTest {
 protected:
  // `count` new documents, the frame of each.
  std::vector<QMdiSubWindow*> NewFrames(int count) {
    std::vector<QMdiSubWindow*> frames;
    for (int i = 0; i < count; ++i) {
      TestDoc* doc = NewDoc();
      if (!doc) break;
      frames.push_back(qobject_cast<QMdiSubWindow*>(Lib_Fw::WidgetOf(doc->Views()[0]->GetParentFrame())));
    }
    return frames;
  }
};

TEST_F(Frames, ActivatingAChildFrameNotifiesIt) {
  TestDoc* first = NewDoc();
  TestDoc* second = NewDoc();
  ASSERT_NE(first, second);
  EXPECT_EQ(ActiveDoc(), second);
  const int before = TestChildFrame::activations;
  auto* firstFrame = dynamic_cast<TestChildFrame*>(first->Views()[0]->GetParentFrame());
  ASSERT_NE(firstFrame, nullptr);
  firstFrame->MDIActivate();
  EXPECT_EQ(TestChildFrame::activations, before + 1);
  EXPECT_EQ(TestChildFrame::lastActivated, firstFrame);
  EXPECT_EQ(ActiveDoc(), first);
  firstFrame->MDIActivate();  // already active: no second notification
  EXPECT_EQ(TestChildFrame::activations, before + 1);

  // Closing the active one activates the other.
  m_app->frame->RouteCommand(ID_FILE_CLOSE);
  EXPECT_EQ(ActiveDoc(), second);
  EXPECT_EQ(TestChildFrame::activations, before + 2);
}

TEST(ChildFramePlacement, CascadeStepsFromTheTopLeftAndStaysInsideTheArea) {
  struct Case {
    const char* what;
    int index;
    CSize area;
    CRect expected;
  };
  const Case cases[] = {
      {"the first at the top left, at its own size", 0, CSize(1000, 600), CRect(0, 0, 600, 400)},
      {"the next one step down and right", 2, CSize(1000, 600), CRect(50, 50, 650, 450)},
      {"the last that fits", 8, CSize(1000, 600), CRect(200, 200, 800, 600)},
      {"then back at the top left", 9, CSize(1000, 600), CRect(0, 0, 600, 400)},
      {"a small area cuts the size", 1, CSize(500, 300), CRect(0, 0, 500, 300)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lib_App::CascadeRect(c.index, c.area, CSize(600, 400), 25), c.expected) << c.what;
}

TEST_F(Frames, NewChildFramesCascadeInsideTheClientArea) {
  // Placed in a frame 1000 pixels wide, like the program's own.
  const std::vector<QMdiSubWindow*> children = NewFrames(4);
  ASSERT_EQ(children.size(), 4u);
  Lib_Test::PumpPending();
  const QRect area = children[0]->parentWidget()->rect();
  ASSERT_GT(area.width(), 600);
  const int step = children[1]->x();
  EXPECT_GT(step, 0);
  for (size_t i = 0; i < children.size(); ++i) {
    const QRect r = children[i]->geometry();
    EXPECT_EQ(r.topLeft(), QPoint(static_cast<int>(i) * step, static_cast<int>(i) * step)) << i;
    EXPECT_TRUE(area.contains(r)) << i << ": " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  }
}

TEST_F(Frames, CascadeGivesEveryFrameTheSizeOfANewOneStepsByACaptionAndKeepsTheActiveInFront) {
  const std::vector<QMdiSubWindow*> children = NewFrames(4);
  ASSERT_EQ(children.size(), 4u);
  Lib_Test::PumpPending();
  // Frames moved and sized by hand, the active one (the last) maximized, one minimized.
  children[0]->setGeometry(300, 200, 120, 90);
  children[1]->setGeometry(10, 300, 700, 150);
  children[2]->showMinimized();
  children[3]->showMaximized();
  Lib_Test::PumpPending();
  QMdiArea* area = children[0]->mdiArea();
  ASSERT_NE(area, nullptr);
  const QRect room = area->viewport()->rect();
  ASSERT_GE(room.width(), 600 + 3 * 40);  // a frame of 1000 x 700 pixels, like the program's own
  ASSERT_GE(room.height(), 400 + 3 * 40);
  QMdiSubWindow* active = area->activeSubWindow();
  ASSERT_EQ(active, children[3]);

  m_app->frame->MDICascade();
  Lib_Test::PumpPending();

  const QList<QMdiSubWindow*> stacked = area->subWindowList(QMdiArea::StackingOrder);
  std::vector<QMdiSubWindow*> cascaded;
  for (QMdiSubWindow* sub : stacked) {
    if (!sub->isMinimized()) cascaded.push_back(sub);
  }
  ASSERT_EQ(cascaded.size(), 3u);
  EXPECT_TRUE(children[2]->isMinimized());  // a minimized frame stays so
  EXPECT_EQ(cascaded.back(), active);       // the active frame stays in front ...
  EXPECT_EQ(area->activeSubWindow(), active);  // ... and active
  const int caption = active->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, active);
  ASSERT_GT(caption, 0);
  for (size_t i = 0; i < cascaded.size(); ++i) {
    SCOPED_TRACE(i);
    const QRect r = cascaded[i]->geometry();
    EXPECT_FALSE(cascaded[i]->isMaximized());
    EXPECT_EQ(r.size(), QSize(600, 400));  // the size a new frame gets
    const int offset = static_cast<int>(i) * std::max(8, caption);
    EXPECT_EQ(r.topLeft(), QPoint(offset, offset));
    EXPECT_TRUE(room.contains(r));
  }
  area->grab().save(ArtefactPath(QStringLiteral("frames_after_cascade.png")));
}

TEST_F(Frames, CascadeInASmallFrameKeepsEveryCaptionInSightInsideTheClientArea) {
  const std::vector<QMdiSubWindow*> children = NewFrames(3);
  ASSERT_EQ(children.size(), 3u);
  m_app->frame->FrameWidget()->resize(560, 420);
  Lib_Test::PumpPending();
  m_app->frame->MDICascade();
  Lib_Test::PumpPending();
  const QRect room = children[0]->mdiArea()->viewport()->rect();
  ASSERT_LT(room.width(), 600);
  const int step = std::max(8, children[0]->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, children[0]));
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(i);
    const QRect r = children[i]->geometry();
    EXPECT_TRUE(room.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_EQ(r.topLeft(), QPoint(static_cast<int>(i) * step, static_cast<int>(i) * step));
    EXPECT_EQ(r.width(), room.width() - 2 * step);  // as large as the area leaves room for
    EXPECT_GE(r.height(), 200);
  }
}

TEST_F(Frames, MessageHandlerSeesTheChildActivation) {
  struct Probe : TestChildFrame {
    Probe() { MapMessage(WM_CHILDACTIVATE, [this](WPARAM, LPARAM) -> LRESULT { ++seen; return 0; }); }
    int seen = 0;
  };
  m_app->AddDocTemplate(CMultiDocTemplate::Make<TestDoc, Probe, TestView>(132));
  CDocument* doc = m_app->DocTemplates()[1]->OpenDocumentFile(CString());
  ASSERT_NE(doc, nullptr);
  auto* probe = dynamic_cast<Probe*>(doc->Views()[0]->GetParentFrame());
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->seen, 1);
}

TEST_F(Frames, DefaultMenuWithoutDocumentsAndTheDocumentMenuWithOne) {
  CMDIFrameWnd& frame = *m_app->frame;
  EXPECT_TRUE(frame.IsDefaultMenuShown());
  EXPECT_EQ(TopMenuTexts(frame), (std::vector<CString>{L"&Файл", L"Устан&овки", L"&?"}));
  EXPECT_EQ(MenuBarTitles(frame), (QStringList{"&Файл", "Устан&овки", "&?"}));

  NewDoc();
  EXPECT_FALSE(frame.IsDefaultMenuShown());
  EXPECT_EQ(frame.GetMenu(), m_app->DocTemplates()[0]->GetSharedMenu());
  EXPECT_EQ(MenuBarTitles(frame), (QStringList{"&Файл", "О&борудование", "&Окно", "&?"}));

  m_app->frame->RouteCommand(ID_FILE_CLOSE);
  EXPECT_TRUE(frame.IsDefaultMenuShown());
}

TEST_F(Frames, MenusAndAcceleratorsReloadFromAnotherResourceSet) {
  CMDIFrameWnd& frame = *m_app->frame;
  UseResourceText(R"(
STRINGTABLE
BEGIN
  132 "\nHMIZEB\nHMIZEB\nHMIZEB (*.zeb)\n.zeb\nHMIZEB.Document\nHMIZEB Document"
END
MENU 128
BEGIN
  POPUP "&File"
  BEGIN
    MENUITEM "&New\tCtrl+N", 57600
  END
  POPUP "&Settings"
  BEGIN
    MENUITEM "&Language", 32802
  END
END
MENU 132
BEGIN
  POPUP "&File"
  BEGIN
    MENUITEM "&Close", 57602
  END
  POPUP "&Window"
  BEGIN
    MENUITEM "&Cascade", 57650
  END
END
ACCELERATORS 128
BEGIN
  "E", 57600, CONTROL
END
)");
  ASSERT_TRUE(frame.ReloadMenusAndAccelerators(128, 128));
  EXPECT_EQ(MenuBarTitles(frame), (QStringList{"&File", "&Settings"}));
  // The new table replaced the old one: Ctrl+N is gone, Ctrl+E makes a document.
  EXPECT_FALSE(frame.PressKeys(L"Ctrl+N"));
  EXPECT_TRUE(frame.PressKeys(L"Ctrl+E"));
  ASSERT_NE(ActiveDoc(), nullptr);
  EXPECT_EQ(MenuBarTitles(frame), (QStringList{"&File", "&Window"}));

  // Back to the first set while a document is open: its shared menu follows.
  UseTestResources();
  ASSERT_TRUE(frame.ReloadMenusAndAccelerators(128, 128));
  EXPECT_EQ(MenuBarTitles(frame), (QStringList{"&Файл", "О&борудование", "&Окно", "&?"}));
}

TEST_F(Frames, ASubmenuCanBeRemovedByPositionFromTheShownMenu) {
  // The language submenu goes when no language file exists: the last item of
  // the popup second from the end, found by position and text.
  CMDIFrameWnd& frame = *m_app->frame;
  CFrameMenu* menu = frame.GetMenu();
  ASSERT_NE(menu, nullptr);
  const int settings = menu->GetMenuItemCount() - 2;
  EXPECT_NE(menu->GetMenuString(static_cast<UINT>(settings), MF_BYPOSITION).Find(L"Устан&овки"), -1);
  CFrameMenu* sub = menu->GetSubMenu(settings);
  ASSERT_NE(sub, nullptr);
  const int last = sub->GetMenuItemCount() - 1;
  EXPECT_NE(sub->GetMenuString(static_cast<UINT>(last), MF_BYPOSITION).Find(L"&Язык"), -1);
  EXPECT_EQ(sub->GetMenuItemID(last), static_cast<UINT>(-1));  // a popup
  EXPECT_TRUE(sub->RemoveMenu(static_cast<UINT>(last), MF_BYPOSITION));
  frame.DrawMenuBar();
  EXPECT_EQ(sub->GetMenuItemCount(), 0);
  // The user opening the popup finds it empty.
  auto* main = qobject_cast<QMainWindow*>(frame.FrameWidget());
  QMenu* shown = main->menuBar()->actions()[settings]->menu();
  ASSERT_NE(shown, nullptr);
  emit shown->aboutToShow();
  EXPECT_TRUE(shown->actions().isEmpty());
  EXPECT_EQ(menu->GetMenuString(32802, MF_BYCOMMAND), CString());
  EXPECT_EQ(menu->CheckMenuItem(57665, MF_BYCOMMAND | MF_CHECKED), static_cast<UINT>(MF_UNCHECKED));
  EXPECT_EQ(menu->GetMenuState(57665, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  CFrameMenu unloaded;
  EXPECT_FALSE(frame.SetMenu(&unloaded));
  EXPECT_EQ(frame.GetMenu(), menu);
}

TEST_F(Frames, LoadingTheSameMenusAndPanesAgainKeepsTheBarsAsTheyAre) {
  // The language applied at start loads the menus, accelerators and status
  // panes it already shows: the bars keep their widgets, so the frame is
  // neither laid out nor painted again, and the panes start over.
  TestMainFrame& frame = *m_app->frame;
  auto* main = qobject_cast<QMainWindow*>(frame.FrameWidget());
  const QList<QAction*> menus = main->menuBar()->actions();
  const QList<QLabel*> panes = main->statusBar()->findChildren<QLabel*>();
  frame.m_wndStatusBar.SetPaneText(1, L"Подключен");
  ASSERT_TRUE(frame.ReloadMenusAndAccelerators(128, 128));
  static const UINT indicators[] = {ID_SEPARATOR, 130, 131, 203, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  ASSERT_TRUE(frame.m_wndStatusBar.SetIndicators(indicators, 7));
  EXPECT_EQ(main->menuBar()->actions(), menus);
  EXPECT_EQ(main->statusBar()->findChildren<QLabel*>(), panes);
  EXPECT_EQ(frame.m_wndStatusBar.GetPaneText(1), CString::Loaded(130));
  EXPECT_TRUE(frame.PressKeys(L"Ctrl+N"));
  ASSERT_NE(ActiveDoc(), nullptr);  // the document menu has another top level
  EXPECT_EQ(MenuBarTitles(frame), (QStringList{"&Файл", "О&борудование", "&Окно", "&?"}));
}

TEST_F(Frames, MenuItemsAreUpdatedAndTheWindowMenuListsTheChildren) {
  TestDoc* doc = NewDoc();
  NewDoc();
  auto* main = qobject_cast<QMainWindow*>(m_app->frame->FrameWidget());
  QMenu* equipment = main->menuBar()->actions()[1]->menu();
  QMenu* window = main->menuBar()->actions()[2]->menu();
  ASSERT_NE(equipment, nullptr);
  ASSERT_NE(window, nullptr);
  emit equipment->aboutToShow();
  equipment = main->menuBar()->actions()[1]->menu();
  EXPECT_FALSE(equipment->actions()[0]->isEnabled());  // 32772, disabled by the active document
  ActiveDoc()->operationsEnabled = true;
  emit equipment->aboutToShow();
  EXPECT_TRUE(equipment->actions()[0]->isEnabled());
  emit window->aboutToShow();
  QStringList texts;
  for (QAction* a : window->actions()) texts << a->text();
  EXPECT_EQ(texts, (QStringList{"&Каскадом", "", "&1 HMIZEB1", "&2 HMIZEB2"}));
  window->actions()[2]->trigger();
  EXPECT_EQ(ActiveDoc(), doc);
}

using Commands = AppTest;

TEST_F(Commands, DisabledCommandRunsFromNoAcceleratorToolbarOrPostedMessage) {
  std::vector<std::string> trace;
  TestDoc* doc = NewDoc();
  doc->trace = &trace;
  CMDIFrameWnd& frame = *m_app->frame;
  CToolBar* bar = frame.GetToolBar();
  ASSERT_NE(bar, nullptr);

  doc->operationsEnabled = false;
  bar->UpdateButtons();
  EXPECT_FALSE(frame.IsMenuItemEnabled(32772));
  EXPECT_FALSE(bar->IsButtonEnabled(32772));
  EXPECT_TRUE(frame.PressKeys(L"Ctrl+M"));  // the accelerator exists ...
  EXPECT_FALSE(bar->ClickButton(32772));
  frame.PostMessage(WM_COMMAND, 32772, 0);
  Lib_Test::PumpPending();
  EXPECT_TRUE(trace.empty());  // ... but the command did not run

  doc->operationsEnabled = true;
  bar->UpdateButtons();
  EXPECT_TRUE(bar->IsButtonEnabled(32772));
  EXPECT_TRUE(frame.PressKeys(L"Ctrl+M"));
  EXPECT_TRUE(bar->ClickButton(32772));
  frame.PostMessage(WM_COMMAND, 32772, 0);
  Lib_Test::PumpPending();
  EXPECT_EQ(trace, (std::vector<std::string>{"doc:32772", "doc:32772", "doc:32772"}));

  // A button stale from the last idle update still cannot run a command that became disabled.
  doc->operationsEnabled = false;
  EXPECT_TRUE(bar->IsButtonEnabled(32772));
  bar->ClickButton(32772);
  EXPECT_EQ(trace.size(), 3u);
}

TEST_F(Commands, RoutingGoesViewDocumentChildFrameMainFrameApplication) {
  struct App : TestApp {
    App() { MapCommand(9001, [this] { trace.push_back("app"); }); }
    std::vector<std::string> trace;
  };
  // The fixture's application object is replaced by one that handles 9001.
  m_app->frame.reset();
  m_app.reset();
  auto app = std::make_unique<App>();
  ASSERT_TRUE(app->InitInstance());
  app->OnFileNew();
  CMDIFrameWnd& frame = *app->frame;
  auto* doc = dynamic_cast<TestDoc*>(frame.GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<TestView*>(frame.GetActiveView());
  doc->trace = &app->trace;
  view->trace = &app->trace;
  view->handleShow = true;

  EXPECT_TRUE(frame.RouteCommand(32777));  // view and document both handle it: the view wins
  EXPECT_TRUE(frame.RouteCommand(9001));   // only the application handles it
  EXPECT_FALSE(frame.IsMenuItemEnabled(9002));  // nobody handles it: disabled
  EXPECT_EQ(app->trace, (std::vector<std::string>{"view:32777", "app"}));

  // A file error thrown by a command ends the command with a message.
  view->handleShow = false;
  EXPECT_TRUE(frame.RouteCommand(32777));
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.Last().text.Find(L"report.txt"), -1);
  EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONERROR));
  app->CloseAllDocuments(TRUE);
  app->frame.reset();
}

using StatusBar = AppTest;

TEST_F(StatusBar, PaneWidthsFollowTheirStringsAndTextsShowAtOnce) {
  CStatusBar* bar = m_app->frame->GetStatusBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetCount(), 7);
  EXPECT_EQ(bar->CommandToIndex(131), 2);
  EXPECT_EQ(bar->GetPaneText(1), CString(L"Отключен     "));
  EXPECT_GT(bar->GetPaneWidth(3), bar->GetPaneWidth(2));  // 34 blanks against 9
  EXPECT_GT(bar->GetPaneWidth(1), 0);
  UINT id = 0, style = 0;
  int width = 0;
  bar->GetPaneInfo(0, id, style, width);
  EXPECT_EQ(id, ID_SEPARATOR);
  EXPECT_TRUE(style & SBPS_STRETCH);

  EXPECT_TRUE(bar->SetPaneText(1, L"Подключен"));
  EXPECT_EQ(bar->GetPaneText(1), CString(L"Подключен"));
  m_app->frame->SetMessageText(L"В процессе...");
  EXPECT_EQ(bar->GetPaneText(0), CString(L"В процессе..."));
  m_app->frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
  EXPECT_EQ(bar->GetPaneText(0), CString(L"Чтобы получить справку, нажмите клавишу F1"));
  EXPECT_FALSE(bar->SetPaneText(9, L"x"));
}

TEST_F(StatusBar, LongPaneTextIsCutToItsPaneAndNeverResizesTheFrame) {
  CStatusBar* bar = m_app->frame->GetStatusBar();
  auto* main = qobject_cast<QMainWindow*>(m_app->frame->FrameWidget());
  ASSERT_NE(main, nullptr);
  Lib_Test::PumpPending();
  const QSize frameSize = main->size();
  const int barHeight = main->statusBar()->height();
  CString longText;
  for (int i = 0; i < 30; ++i) longText += L"Соединение: ошибка открытия порта ";
  struct Case {
    const char* what;
    int pane;
    CString text;
    CString shown;  // empty: cut, ending in "…"
  };
  const Case cases[] = {
      {"a long message", 0, longText, CString()},
      {"a message of two lines shows on one", 0, CString(L"Ошибка открытия порта\nConnection refused"),
       CString(L"Ошибка открытия порта Connection refused")},
      {"a long login name in a fixed pane", 3, longText, CString()},
      {"a short text shows whole", 0, CString(L"В процессе..."), CString(L"В процессе...")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bar->SetPaneText(c.pane, c.text);
    Lib_Test::PumpPending();
    EXPECT_EQ(main->size(), frameSize);
    EXPECT_EQ(main->statusBar()->height(), barHeight);
    EXPECT_EQ(bar->GetPaneText(c.pane), c.text);  // the text is kept whole
    const CString shown = bar->GetPaneShownText(c.pane);
    if (c.shown.IsEmpty()) {
      EXPECT_GT(shown.GetLength(), 3);
      EXPECT_LT(shown.GetLength(), c.text.GetLength() / 2);
      EXPECT_EQ(shown.Right(1), CString(L"…"));
    } else {
      EXPECT_EQ(shown, c.shown);
    }
  }
}

TEST_F(StatusBar, ToolbarHasTheResourceButtonsAndTips) {
  CToolBar* bar = m_app->frame->GetToolBar();
  ASSERT_EQ(bar->GetCount(), 5);
  EXPECT_EQ(bar->GetItemID(2), 0u);  // separator
  EXPECT_EQ(bar->GetItemID(3), 32772u);
  EXPECT_EQ(bar->GetToolTip(32777), CString(L"Конфигурация"));
}

using ScrollViews = AppTest;

TEST_F(ScrollViews, KeyboardScrollingInTenthsOfAMillimetre) {
  NewDoc();
  auto* view = dynamic_cast<TestView*>(m_app->frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  m_app->frame->MDIGetActive()->MoveWindow(0, 0, 400, 300);
  Lib_Test::PumpPending();
  ASSERT_TRUE(view->HasVerticalScrollBar());
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  view->OnKeyDown(VK_NEXT, 1, 0);
  EXPECT_NEAR(view->GetScrollPosition().y, -500, 10);  // y is negative below the top
  view->OnKeyDown(VK_NEXT, 1, 0);
  EXPECT_NEAR(view->GetScrollPosition().y, -1000, 10);
  view->OnKeyDown(VK_PRIOR, 1, 0);
  view->OnKeyDown(VK_PRIOR, 1, 0);
  EXPECT_EQ(view->GetScrollPosition().y, 0);

  // Painting maps the scroll position into the device context's origin.
  QImage img(400, 300, QImage::Format_ARGB32);
  CPaintingDC dc(&img);
  view->ScrollToPosition(CPoint(0, -254));  // one inch down
  view->OnPrepareDC(&dc);
  CPoint p(0, -254);
  dc.LPtoDP(&p);
  EXPECT_NEAR(p.y, 0, 2);
}

}  // namespace

namespace {

// A view that shows a report in a rich-text child and prints it page by page.
class ReportView : public CView {
 public:
  CRichEditCtrl m_text;
  int m_pages = 0;
  int OnCreate() override {
    return m_text.Create(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_MULTILINE | ES_AUTOHSCROLL,
                         CRect(0, 0, 10, 10), this, 1)
               ? 0
               : -1;
  }
  void OnDraw(CDC*) override {}
  void OnUpdate(CView*, LPARAM, void*) override {
    auto* doc = static_cast<TestDoc*>(GetDocument());
    m_text.SetWindowText(CString(doc->data));
  }
  BOOL OnPreparePrinting(CPrintInfo* info) override {
    info->SetMaxPage(2);
    return DoPreparePrinting(info);
  }
  static CRect TextRect(CDC* dc) {
    CRect rc(0, 0, dc->GetDeviceCaps(HORZRES) * 1440 / dc->GetDeviceCaps(LOGPIXELSX),
             dc->GetDeviceCaps(VERTRES) * 1440 / dc->GetDeviceCaps(LOGPIXELSY));
    rc.DeflateRect(720, 720);
    return rc;
  }
  long Measure(CDC* dc, long first) {
    FORMATRANGE fr;
    fr.hdc = fr.hdcTarget = dc;
    fr.rc = fr.rcPage = TextRect(dc);
    fr.chrg.cpMin = first;
    fr.chrg.cpMax = -1;
    return m_text.FormatRange(&fr, FALSE);
  }
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override {
    long first = 0;
    m_pages = 0;
    while (first < m_text.GetTextLength()) {
      first = Measure(dc, first);
      ++m_pages;
    }
    m_text.FormatRange(nullptr, FALSE);
    info->SetMaxPage(static_cast<UINT>(m_pages));
  }
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    long first = 0;
    for (UINT p = 1; p < info->m_nCurPage; ++p) first = Measure(dc, first);
    FORMATRANGE fr;
    fr.hdc = fr.hdcTarget = dc;
    fr.rc = fr.rcPage = TextRect(dc);
    fr.chrg.cpMin = first;
    fr.chrg.cpMax = -1;
    m_text.FormatRange(&fr, TRUE);
    m_text.DisplayBand(&fr.rc);
    m_text.FormatRange(nullptr, FALSE);
  }
};

using Printing = AppTest;

TEST_F(Printing, PrintCommandOfTheViewPrintsEveryPageToPdf) {
  m_app->AddDocTemplate(CMultiDocTemplate::Make<TestDoc, TestChildFrame, ReportView>(132));
  auto* doc = static_cast<TestDoc*>(m_app->DocTemplates()[1]->OpenDocumentFile(CString()));
  ASSERT_NE(doc, nullptr);
  std::string text;
  for (int i = 0; i < 400; ++i) text += "Строка отчёта\t" + std::to_string(i) + "\r\n";
  doc->data = text;
  doc->UpdateAllViews(nullptr);
  auto* view = dynamic_cast<ReportView*>(m_app->frame->GetActiveView());
  ASSERT_NE(view, nullptr);

  const std::string pdf = TempPath("report.pdf");
  Lib_Print::SetPrintDialogHook([&](QPrinter& printer, CPrintInfo& info) {
    EXPECT_EQ(info.GetMaxPage(), 2u);  // what the view offered before counting
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  EXPECT_TRUE(m_app->frame->RouteCommand(ID_FILE_PRINT));
  Lib_Print::SetPrintDialogHook({});
  const int perPage = static_cast<int>((297.0 / 25.4 * 1440 - 1440) / view->m_text.Model().LineHeightTwips() + 0.01);
  const int expected = (400 + perPage - 1) / perPage;
  EXPECT_EQ(view->m_pages, expected);
  EXPECT_EQ(Lib_Print::CountPdfPages(CString(pdf)), expected);
}

}  // namespace

#include <QTest>

namespace {

TEST_F(Commands, RealKeyPressesGoThroughTheAcceleratorTable) {
  std::vector<std::string> trace;
  TestDoc* doc = NewDoc();
  doc->trace = &trace;
  QWidget* main = m_app->frame->FrameWidget();
  main->show();
  main->activateWindow();
  QApplication::setActiveWindow(main);
  if (!QTest::qWaitForWindowActive(main, 1000)) GTEST_SKIP() << "no active window on this platform";
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : main;
  QTest::keyClick(target, Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(trace.empty());
  doc->operationsEnabled = true;
  QTest::keyClick(target, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(trace, (std::vector<std::string>{"doc:32772"}));
}

}  // namespace
