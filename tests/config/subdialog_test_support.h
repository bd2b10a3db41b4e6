// Shared pieces of the configuration dialog tests: the application with its
// main frame (no start sequence) for the resources and the active document,
// the modal scripts and message boxes, and the IP-address controls of an
// open dialog.
#pragma once
#include "block_bytes.h"
#include "customctrls.h"
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "testing/seams.h"

#include <gtest/gtest.h>

#include <memory>

namespace ConfigTest {

CString Str(UINT id);

class DialogTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A new untitled document with the default configuration, made the active one.
  CDALVCDoc* NewDoc();

  std::unique_ptr<CDALVCApp> m_app;
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

DWORD GetIp(Lib_Test::DialogDriver& d, int id);
void SetIp(Lib_Test::DialogDriver& d, int id, DWORD address);

// Block `index` of a document as an owned copy.
ConfigBlock BlockOf(const CDALVCDoc& doc, int index);

}  // namespace ConfigTest
