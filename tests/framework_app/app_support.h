// Shared pieces of the application-layer tests: the test resources as the
// active set, and a small program (application, main frame, document, view).
#pragma once
#include "docview.h"
#include "frames.h"
#include "testing/seams.h"
#include "winapp.h"

#include <gtest/gtest.h>

#include <QPrintDialog>
#include <QPrintPreviewDialog>

#include <functional>
#include <ostream>
#include <string>

// Readable CString values in test failures.
// Makes test_app.rc the active resource set (the built-in set behind it).
void UseTestResources();
// Parses `text` as a second resource set and makes it active; BITMAP files
// are read from `fileDir` (the tests' folder when empty).
void UseResourceText(const std::string& text, const std::string& fileDir = std::string());

// Runs `check` with the application's default locale as a machine whose LANG
// is C, en_US.UTF-8 and ru_RU.UTF-8 in turn (its name in the failure trace);
// the C locale again afterwards.
void ForEachMachineLocale(const std::function<void()>& check);

// The print dialog of a three-page job and the print preview over `printer`,
// set up as printing sets them up (the preview's print button makes its own
// print dialog).
struct PrintDialogs {
  explicit PrintDialogs(QPrinter& printer);
  QPrintDialog printing;
  QPrintPreviewDialog preview;
  // Runs the one a test picks, as printing or the preview shows it.
  int Exec(bool fromPreview) { return fromPreview ? preview.exec() : printing.exec(); }
};

// A document holding a few bytes; its file is those bytes.
class TestDoc : public CDocument {
 public:
  TestDoc();
  std::string data;
  int serializeCalls = 0;
  bool operationsEnabled = false;
  std::vector<std::string>* trace = nullptr;
  void Serialize(CArchive& ar) override;
  void DeleteContents() override { data.clear(); }
  void OnMainOperations();
  void OnUpdateMainOperations(CCmdUI* ui);
  void OnShowConfiguration();
};

class TestView : public CScrollView {
 public:
  TestView();
  void OnDraw(CDC* dc) override;
  void OnInitialUpdate() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnShowConfiguration();
  std::vector<std::string>* trace = nullptr;
  bool handleShow = false;
  int draws = 0;
};

class TestChildFrame : public CMDIChildWnd {
 public:
  TestChildFrame();
  void OnChildActivate() override;
  static int activations;
  static int made;  // frames constructed
  static TestChildFrame* lastActivated;
};

class TestMainFrame : public CMDIFrameWnd {
 public:
  int OnCreate() override;
  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;
};

class TestApp : public CWinApp {
 public:
  TestApp();
  BOOL InitInstance() override;
  std::unique_ptr<TestMainFrame> frame;
};

// Fixture: the test resources, the application with its main frame and
// template, a message-box sink and the file-chooser script.
class AppTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TestDoc* NewDoc();
  TestDoc* ActiveDoc();
  std::string TempPath(const char* name) const;

  std::unique_ptr<TestApp> m_app;
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::FileChooserScript m_files;
  std::string m_dir;
};
