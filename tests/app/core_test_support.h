// Shared pieces of the application-core tests: the real application object
// started in a temporary profile, and documents logged in to the fake
// converter over TCP loopback.
#pragma once
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "dalvc_view.h"
#include "dialog_hooks.h"
#include "fake_device.h"
#include "fake_server.h"
#include "main_frame.h"
#include "platform.h"
#include "testing/seams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class AppCoreTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Constructs the application and runs its start-up with `args`; by
  // default a non-empty command line, so that no start sequence runs.
  void Start(std::vector<CString> args = {CString("-n")});
  void Stop();
  CMainFrame* Frame() const { return GetMainFrame(); }
  CDALVCDoc* NewDoc();
  CDALVCView* ViewOf(CDALVCDoc* doc) const;
  CString Pane(int index) const;
  std::string Path(const char* name) const { return m_dir + "/" + name; }

  std::string m_dir;
  std::string m_savedProfile;
  std::unique_ptr<CDALVCApp> m_app;
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

// Adds the fake converter listening on 127.0.0.1.
class ConnectedCoreTest : public AppCoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Gives `doc`'s context a TCP link to the fake converter and logs in.
  void Connect(CDALVCDoc* doc, const char* user = "Admin", const char* password = "FlintFlint47?");
  // Starts the application with one new document, logged in as Admin.
  void StartConnected(CDALVCDoc*& doc);

  Lib_Platform::ScopedSleepHook m_pauses{[](unsigned) {}};
  FakeConv::FakeDevice m_device{FakeConv::FakeOptions{
      {{"Admin", "FlintFlint47?", 4}, {"oper", "Oper12345!", 3}, {"reader", "Read12345!", 1}}, "ЗЕБ ДАЛВ v3", 7}};
  FakeConv::FakeServer m_server{m_device};
};
