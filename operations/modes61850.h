// The IEC 61850 modes dialog (template 245): the Test and Simulation modes of
// the communication module as the last status read shows them; sends the
// chosen pair, and the device answers with a fresh status.
//
// The request reads the fresh status into pages of its own; they replace the
// document's status pages only when the whole request succeeded, so a
// request that fails part-way leaves the document's status as it was.
// Leaving while the modes are being set asks first (the device may already
// have switched them); the outcome then comes to the message pane.
#pragma once
#include "dalvc_doc.h"
#include "device_dialog.h"

#include <array>
#include <memory>

class CModes61850 : public CDeviceDialog {
 public:
  enum { IDD = 245 };
  explicit CModes61850(CWnd* parent = nullptr);

  int m_test = 0;
  int m_simulation = 0;

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void EnableControls();
  void OnBnClickedSetMode();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  // The two boxes from status page 0 of the active document.
  void ShowModesOf(const CDALVCDoc& doc);

  // The status pages 0 and 1 the request under way reads (null: none).
  using StatusPages = std::array<std::array<BYTE, STATUS_PAGE_SIZE>, 2>;
  std::shared_ptr<StatusPages> m_pages;
};
