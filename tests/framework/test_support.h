// Common fixture of the window-layer tests: the test templates are the active
// resource set (the built-in set behind them) and a message-box sink records.
#pragma once
#include "framework.h"
#include "testing/seams.h"

#include <gtest/gtest.h>

class WindowTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

// A dialog that runs a lambda from OnInitDialog and counts its events.
class ProbeDialog : public CDialog {
 public:
  using CDialog::CDialog;
  std::function<BOOL(ProbeDialog&)> onInit;
  std::function<void(ProbeDialog&)> onDestroy;
  std::function<void(ProbeDialog&, UINT_PTR)> onTimer;
  int destroyed = 0;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    return onInit ? onInit(*this) : TRUE;
  }
  void OnDestroy() override {
    ++destroyed;
    if (onDestroy) onDestroy(*this);
    CDialog::OnDestroy();
  }
  void OnTimer(UINT_PTR id) override {
    if (onTimer) onTimer(*this, id);
  }
  // Lets a test register handlers from outside.
  void On(UINT id, std::function<void()> fn) { MapCommand(id, std::move(fn)); }
  void OnMsg(UINT msg, std::function<LRESULT(WPARAM, LPARAM)> fn) { MapMessage(msg, std::move(fn)); }
};
