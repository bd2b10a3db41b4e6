// Each document keeps the header bytes and read times its own file gave it:
// another file opened after it changes neither what it saves nor what its
// reports show, and a new document starts with none.
#include "core_test_support.h"
#include "stamped_file.h"

namespace {

using StampedFile::Stamps;

// The menu's report commands.
constexpr UINT kShowConfiguration = 32777, kShowOperational = 32779, kShowCommand = 32805,
               kShowTechnological = 32806, kShowSummary = 32823;

// Both are references, so &kA is the address of the shared object and works as an identity check.
// The two sets must differ in the times the reports show, because a page fails when the other
// set's time appears on it.
const Stamps& kA = StampedFile::kFirst;
const Stamps& kB = StampedFile::kSecond;

class DocumentStamps : public AppCoreTest {
 protected:
  // EXPECT rather than ASSERT, since a fatal assertion needs a void function; after a failed write
  // the failure is recorded and the path still returned.
  std::string Write(const char* name, const Stamps& stamps) {
    const std::string path = Path(name);
    EXPECT_TRUE(StampedFile::Write(path, StampedFile::Image(stamps)));
    return path;
  }
  // Gives null when the template opens nothing or a document of another class, so callers check
  // the result before use.
  CDALVCDoc* Open(const std::string& path) {
    return dynamic_cast<CDALVCDoc*>(m_app->DocTemplates().front()->OpenDocumentFile(CString(path)));
  }
  // As a click on the document's window does.
  void Activate(CDALVCDoc* doc) {
    auto* child = dynamic_cast<CMDIChildWnd*>(ViewOf(doc)->GetParentFrame());
    ASSERT_NE(child, nullptr);
    Frame()->MDIActivate(child);
    // Commands routed through the frame act on the active document, so a failed switch would save
    // or show the wrong one.
    ASSERT_EQ(GetActiveDoc(), doc);
  }
  // A, then B: the two documents.
  void OpenBoth(CDALVCDoc*& a, CDALVCDoc*& b) {
    // B is opened last, so A is the document that would reveal values overwritten by a later load.
    m_pathA = Write("A.zeb", kA);
    m_pathB = Write("B.zeb", kB);
    Start();
    a = Open(m_pathA);
    b = Open(m_pathB);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(m_boxes.Count(), 0u);
  }
  std::string m_pathA, m_pathB;
};

TEST_F(DocumentStamps, TwoOpenFilesSavedUnchangedStayByteForByteAsTheyWere) {
  CDALVCDoc *a = nullptr, *b = nullptr;
  // A fatal assertion inside the helper leaves only the helper; this wrapper ends the test too,
  // before a null pointer is used.
  ASSERT_NO_FATAL_FAILURE(OpenBoth(a, b));
  struct Row {
    CDALVCDoc* doc;
    std::string path;
    Stamps stamps;
  } const rows[] = {{a, m_pathA, kA}, {b, m_pathB, kB}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    ASSERT_NO_FATAL_FAILURE(Activate(row.doc));
    ASSERT_TRUE(Frame()->RouteCommand(ID_FILE_SAVE));  // Ctrl+S
    const std::vector<BYTE> saved = StampedFile::Read(row.path);
    EXPECT_EQ(StampedFile::Of(saved), row.stamps);
    EXPECT_TRUE(saved == StampedFile::Image(row.stamps)) << "every byte as it was";
  }
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(DocumentStamps, ANewDocumentSavesNoHeaderNorReadTimeOfAnotherFile) {
  CDALVCDoc *a = nullptr, *b = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenBoth(a, b));
  // Created after both loads, when anything kept outside the documents would still hold B's
  // values.
  CDALVCDoc* fresh = NewDoc();
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(fresh->OnSaveDocument(CString(Path("new.zeb"))));
  EXPECT_EQ(StampedFile::Of(StampedFile::Read(Path("new.zeb"))), Stamps{});
  // Nor does its configuration report claim a read.
  ASSERT_NO_FATAL_FAILURE(Activate(fresh));
  ASSERT_TRUE(Frame()->RouteCommand(kShowConfiguration));
  EXPECT_EQ(ViewOf(fresh)->TextControl().GetWindowText().Find(L"Время считывания конфигурации"), -1);
}

TEST_F(DocumentStamps, EachDocumentsReportsShowItsOwnReadTimes) {
  CDALVCDoc *a = nullptr, *b = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenBoth(a, b));
  // The three event reports share one label, so only the time after it tells them apart.
  struct Report {
    UINT command;
    const char* line;  // before the time
    int time;          // DocFile::TIME_
  } const reports[] = {
      {kShowConfiguration, "Время считывания конфигурации из устройства: \t", DocFile::TIME_CONFIGURATION},
      {kShowSummary, "Время считывания конфигурации из устройства: \t", DocFile::TIME_CONFIGURATION},
      {kShowOperational, "Время считывания событий из устройства:\t", DocFile::TIME_OPERATIONAL},
      {kShowCommand, "Время считывания событий из устройства:\t", DocFile::TIME_COMMAND},
      {kShowTechnological, "Время считывания событий из устройства:\t", DocFile::TIME_TECHNOLOGICAL},
  };
  struct Shown {
    CDALVCDoc* doc;
    const Stamps* own;
    const Stamps* other;
  } const docs[] = {{a, &kA, &kB}, {b, &kB, &kA}};
  for (const Shown& d : docs) {
    ASSERT_NO_FATAL_FAILURE(Activate(d.doc));
    for (const Report& r : reports) {
      SCOPED_TRACE(std::string(d.own == &kA ? "A " : "B ") + std::to_string(r.command));
      ASSERT_TRUE(Frame()->RouteCommand(r.command));
      const CString page = ViewOf(d.doc)->TextControl().GetWindowText();
      // Label and time are searched as one string, so the right time on another line does not
      // count.
      EXPECT_NE(page.Find(CString(r.line) + CString(StampedFile::Shown(d.own->times[r.time]))), -1) << page.ToUtf8();
      // The other file's time is searched alone: it may not stand anywhere on the page, whatever
      // its label.
      EXPECT_EQ(page.Find(CString(StampedFile::Shown(d.other->times[r.time]))), -1);
    }
  }
}

}  // namespace
