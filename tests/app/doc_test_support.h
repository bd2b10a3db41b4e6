// Shared pieces of the document tests: a small resource set for the frames,
// the application object with a main frame and the document template, and
// helpers around document files.
#pragma once
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "document_file.h"
#include "frames.h"
#include "testing/seams.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The view of the test template (draws nothing).
class BlankView : public CView {
 public:
  void OnDraw(CDC*) override {}
};

// A document of another class, for the lookups that must ignore it.
class OtherDoc : public CDocument {};

// The application object with the main frame and two templates: documents
// (CDALVCDoc) first, then OtherDoc.
class DocTestApp : public CDALVCApp {
 public:
  BOOL InitInstance() override;
  void CloseMainFrame();
  std::unique_ptr<CMDIFrameWnd> frame;
};

// Makes a small resource set with the frame's menus and strings active.
void UseDocTestResources();

// Fixture: a temporary folder and the application object without a main
// window (the file tests need only the process-wide state).
class DocFileTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const char* name) const { return m_dir + "/" + name; }
  std::vector<std::string> FolderEntries() const;

  std::string m_dir;
  std::unique_ptr<CDALVCApp> m_app;
  Lib_Test::MessageBoxSink m_boxes;
};

// Fixture: the application with its main frame and templates.
class DocFrameTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  CDALVCDoc* NewDoc();

  std::unique_ptr<DocTestApp> m_app;
  Lib_Test::MessageBoxSink m_boxes;
};

std::vector<BYTE> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<BYTE>& bytes);
// The checksum of a file image, summed as the format defines it.
DWORD SumOfFile(const std::vector<BYTE>& file);
DWORD StoredChecksum(const std::vector<BYTE>& file);
void SetStoredChecksum(std::vector<BYTE>& file, DWORD sum);
// Texts of the string ids, for comparing box sequences.
std::vector<CString> Texts(const std::vector<UINT>& ids);
