// The access archive dialog (template 200): reads the device's access archive
// into the document with a progress bar and Stop, then shows its report.
//
// While the read runs, the read button, OK and the Close item are disabled
// until the read's own answer; Stop ends the read at once: the wait under way
// is cut short, the entries received so far are kept and the read answers
// as stopped. Esc and the title-bar close do nothing meanwhile, so the
// answer always reaches the document. The read fills an archive of its own,
// which the document takes over only when entries came: a read that fails,
// or is stopped before its first entry, leaves the document's archive
// exactly as it was.
#pragma once
#include "controls.h"
#include "dialog_base.h"
#include "journal_dialog_support.h"
#include "journal_read.h"

class CEventsAccLog : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 200 };
  static constexpr UINT_PTR TIMER_ACCESS_LOG_PROGRESS = 11731;
  static constexpr UINT PROGRESS_PERIOD_MS = 100;
  enum : int { READ_STATE_ARCHIVE = 0, READ_STATE_FINISHED = 101, READ_STATE_IDLE = 102 };

  explicit CEventsAccLog(CWnd* parent = nullptr);
  ~CEventsAccLog() override;

  CProgressCtrl m_progress;
  UINT_PTR m_timerId = 0;
  int m_readState = READ_STATE_IDLE;
  Lib_Journals::StopFlag m_stopFlag;  // read by the archive read on the worker thread

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  void OnOK() override;
  void OnClose() override;
  void OnDestroy() override;

  void EnableControls();
  void DisableControls();

  void OnBnClickedRead();
  void OnBnClickedStop();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  Lib_Journals::UsedConnection m_used;
  // Of the read handed to the link that has not answered.
  std::shared_ptr<Lib_Ops::JournalScratch<AccessRecord>> m_archive;
};
