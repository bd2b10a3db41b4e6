/*
 * Gives the application tests their resources and a small MDI program. AppTest::SetUp activates
 * the test resources first, then builds the application, whose InitInstance registers the template
 * and loads the main frame from those resources; TearDown takes it apart in the opposite order.
 * Documents, views and frames leave traces, counters and switches that tests read and set, and
 * those in TestChildFrame are static, so each SetUp resets them.
 */
#include "app_support.h"

#include "printjob.h"
#include "own_folders.h"

#include "resource.h"
#include "stdids.h"

#include <QApplication>
#include <QFile>
#include <QLocale>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Bitmap files are read relative to the folder given as context (the tests' folder by default).
bool ReadFile(const std::string& path, std::vector<unsigned char>& out, void* ctx) {
  const std::string dir = ctx ? *static_cast<const std::string*>(ctx) : std::string(HMIZEB_TEST_DIR);
  std::ifstream in(dir + "/" + path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

void UseResourceText(const std::string& text, const std::string& fileDir) {
  auto set = std::make_shared<Lib_Resource::ResourceSet>();
  CString error;
  // The reader takes a non-const pointer, so it gets this local copy, which lives until the parse
  // returns. An empty folder is passed as null, and ReadFile then falls back to the tests' folder.
  std::string dir = fileDir;
  ASSERT_TRUE(Lib_Resource::ParseResourceText(text, "test", *set, error, &ReadFile, dir.empty() ? nullptr : &dir))
      << error.ToUtf8();
  Lib_Resource::SetActive(set);
}

void ForEachMachineLocale(const std::function<void()>& check) {
  for (const QLocale& machine : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                 QLocale(QLocale::Russian, QLocale::Russia)}) {
    SCOPED_TRACE(machine.name().toStdString());
    QLocale::setDefault(machine);
    check();
  }
  // The default locale belongs to the whole process, so it is put back for the tests that follow.
  QLocale::setDefault(QLocale::c());
}

void UseTestResources() {
  std::ifstream in(std::string(HMIZEB_TEST_DIR) + "/test_app.rc", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream ss;
  ss << in.rdbuf();
  UseResourceText(ss.str());
}

// ---------------------------------------------------------------- TestDoc

TestDoc::TestDoc() {
  MapCommand(32772, &TestDoc::OnMainOperations);
  MapUpdate(32772, &TestDoc::OnUpdateMainOperations);
  MapCommand(32777, &TestDoc::OnShowConfiguration);
}

// The file is a four-byte length followed by that many bytes, so four zero bytes open as an empty
// document.
void TestDoc::Serialize(CArchive& ar) {
  ++serializeCalls;
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(data.size());
    ar.Write(data.data(), static_cast<UINT>(data.size()));
  } else {
    DWORD n = 0;
    ar >> n;  // a file shorter than its length field fails the open
    std::string buf(n, '\0');
    const UINT got = ar.Read(buf.data(), n);
    // With a length of 16 and only "abc" behind it, Read returns 3 and the buffer shrinks to those
    // three bytes instead of keeping 13 zeros.
    buf.resize(got);  // a short read keeps what is there
    data = buf;
  }
}

void TestDoc::OnMainOperations() {
  if (trace) trace->push_back("doc:32772");
}

void TestDoc::OnUpdateMainOperations(CCmdUI* ui) { ui->Enable(operationsEnabled); }

void TestDoc::OnShowConfiguration() {
  if (trace) trace->push_back("doc:32777");
}

// ---------------------------------------------------------------- TestView

TestView::TestView() { MapCommand(32777, &TestView::OnShowConfiguration); }

void TestView::OnDraw(CDC* dc) {
  ++draws;
  dc->TextOut(0, 0, L"view");
}

void TestView::OnInitialUpdate() {
  SetScrollSizes(MM_LOMETRIC, CSize(1500, 7000));
  CScrollView::OnInitialUpdate();
}

void TestView::OnKeyDown(UINT key, UINT, UINT) {
  // The report view's keyboard scrolling, on tenths of a millimetre.
  if (!HasVerticalScrollBar()) return;
  CPoint p = GetScrollPosition();
  const int h = GetTotalSize().cy;
  // Positions run from 0 at the top to negative values below. With a height of 7000, a step down
  // is taken only above -6500: from 0 to -500, but from -6600 nowhere. A step up from -300 stops
  // at 0.
  if (key == VK_NEXT) p.y = p.y > 500 - h ? p.y - 500 : p.y;
  if (key == VK_PRIOR) p.y = p.y < -500 ? p.y + 500 : 0;
  ScrollToPosition(p);
}

void TestView::OnShowConfiguration() {
  if (trace) trace->push_back("view:32777");
  // Lets a test see how command routing ends a command that throws a file error.
  if (!handleShow) throw CFileException(CFileException::diskFull, 28, L"report.txt");
}

// ----------------------------------------------------------- frames, app

int TestChildFrame::activations = 0;
int TestChildFrame::made = 0;
TestChildFrame* TestChildFrame::lastActivated = nullptr;

TestChildFrame::TestChildFrame() { ++made; }

void TestChildFrame::OnChildActivate() {
  ++activations;
  lastActivated = this;
}

int TestMainFrame::OnCreate() {
  if (!m_wndToolBar.CreateEx(this) || !m_wndToolBar.LoadToolBar(128)) return -1;
  if (!m_wndStatusBar.Create(this)) return -1;
  // Tests address panes by their place here, such as 1 for 130 and 3 for 203, and the count passed
  // below must match the array.
  static const UINT indicators[] = {ID_SEPARATOR, 130, 131, 203, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  m_wndStatusBar.SetIndicators(indicators, 7);
  return 0;
}

TestApp::TestApp() : CWinApp(L"HMIZEB") {}

BOOL TestApp::InitInstance() {
  LoadStdProfileSettings(5);
  AddDocTemplate(CMultiDocTemplate::Make<TestDoc, TestChildFrame, TestView>(132));
  frame = std::make_unique<TestMainFrame>();
  if (!frame->LoadFrame(128)) return FALSE;
  // A plain pointer beside the owning unique_ptr, so the frame has to outlive its use as main
  // window.
  m_pMainWnd = frame.get();
  frame->ActivateFrame();
  return TRUE;
}

// ---------------------------------------------------------------- AppTest

void AppTest::SetUp() {
  // Must come before InitInstance, because the frame's menus, toolbar and pane texts are loaded
  // from the active set.
  UseTestResources();
  m_dir = TestFolders::NewTempDir("hmizeb_app");
  ASSERT_FALSE(m_dir.empty());
  TestChildFrame::activations = 0;
  TestChildFrame::made = 0;
  TestChildFrame::lastActivated = nullptr;
  m_app = std::make_unique<TestApp>();
  for (int i = 1; i <= 5; ++i) {  // every test starts with an empty list of recent files
    CString entry;
    entry.Format(L"File%d", i);
    // Profile entries outlast the application object, so they are blanked before InitInstance
    // reads the list. The five entries match the size passed to LoadStdProfileSettings.
    m_app->WriteProfileString(L"Recent File List", entry, CString());
  }
  ASSERT_TRUE(m_app->InitInstance());
}

void AppTest::TearDown() {
  // A test may have destroyed the application already to run its own. Otherwise documents close
  // while their frame exists, and the frame goes before the application.
  if (m_app) {
    m_app->CloseAllDocuments(TRUE);
    m_app->frame.reset();
    m_app.reset();
  }
  Lib_Test::PumpPending();
  Lib_Resource::SetActive(nullptr);
  std::filesystem::remove_all(m_dir);
}

TestDoc* AppTest::NewDoc() {
  m_app->OnFileNew();
  return ActiveDoc();
}

// Gives null when no document is open, which tests use to check that a document closed.
TestDoc* AppTest::ActiveDoc() { return dynamic_cast<TestDoc*>(m_app->frame->GetActiveDocument()); }

std::string AppTest::TempPath(const char* name) const { return m_dir + "/" + name; }

PrintDialogs::PrintDialogs(QPrinter& printer) : printing(&printer), preview(&printer) {
  // Only the print dialog gets the three-page range; the preview shares the printer but is set up
  // without page information.
  CPrintInfo info;
  info.SetMaxPage(3);
  Lib_Print::SetUpPrintDialog(printing, info);
  Lib_Print::SetUpPrintPreview(preview);
}
