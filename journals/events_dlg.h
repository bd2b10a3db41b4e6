// The events and counters dialog (template 138): reads and resets the command
// counters, reads the operational, command and technological journals with a
// progress bar and Stop, and opens the loop test and the IEC 61850 modes.
//
// While a request runs, every button but Stop is disabled until the
// request's own answer. Stop ends a running read at once: the wait under way
// is cut short; a journal read keeps the records received so far and
// answers as stopped, a counters read leaves the counters shown as they
// were. A journal read fills a table of its own, which the document takes
// over only when records came: a read that fails, or is stopped before its
// first record, leaves the document's journal exactly as it was. Esc and the
// title-bar close stop a read the same way and close the dialog once it has
// answered (pressed again, at once, giving the read up); the message pane
// says that the read was stopped, or given up, also once the dialog has
// closed. With a reset pending they ask whether to stop waiting, and the
// reset's outcome is then told in the message pane. Once the link is
// closed, the reset is off; the reads stay, and say why it closed.
#pragma once
#include "controls.h"
#include "dialog_base.h"
#include "journal_dialog_support.h"
#include "journal_read.h"

class CDALVCDoc;
struct ConnectionContext;

class CEvents : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 138 };
  static constexpr UINT_PTR TIMER_EVENTS_PROGRESS = 12739;
  static constexpr UINT PROGRESS_PERIOD_MS = 100;
  // m_readState: which journal's progress the timer shows.
  enum : int {
    READ_STATE_OPERATIONAL = 0,
    READ_STATE_COMMAND = 10,
    READ_STATE_TECHNOLOGICAL = 20,
    READ_STATE_FINISHED = 101,
    READ_STATE_IDLE = 102,
  };

  explicit CEvents(CWnd* parent = nullptr);
  ~CEvents() override;

  UINT_PTR m_timerId = 0;
  int m_readState = READ_STATE_IDLE;
  Lib_Journals::StopFlag m_stopFlag;  // read by the journal read on the worker thread
  CProgressCtrl m_progress;

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  void OnCancel() override;
  void OnDestroy() override;
  // The reset follows a link that closed meanwhile.
  void UpdateControls() override;

  void DisableControls();
  void EnableControls();

  void OnBnClickedReadCounters();
  void OnBnClickedResetCounters();
  void OnBnClickedReadOperationalEvents();
  void OnBnClickedReadCommandEvents();
  void OnBnClickedReadTechEvents();
  void OnBnClickedStop();
  void OnBnClickedLoopTest();
  void OnBnClickedIec61850Modes();

  // One row of the journals table (operational, command, technological).
  struct Journal;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  static const Journal* JournalByState(int readState);
  static const Journal* JournalByAnswer(int answerCode);
  void ReadJournal(const Journal& journal);
  // Checks before a counters request; the context (and `doc`) when it may go on.
  ConnectionContext* BeginCounterRequest(CDALVCDoc*& doc);
  void ApplyRoleRule(const CDALVCDoc& doc);
  // The current connection exists and is down (an answer closed it).
  static bool LinkClosed();
  bool Modes61850Available() const;

  void OnJournalAnswer(CDALVCDoc& doc, const Journal& journal, BYTE result);
  void OnCountersRead(CDALVCDoc& doc, BYTE result);
  void OnCountersReset(BYTE result);
  // Stop: the flag for a journal read, and the reads under way given up.
  void StopReading();

  // The counters as a read fills them; the document takes them on success.
  struct CounterPages;
  // A journal as a read fills it; the document takes it when records came.
  using JournalScratch = Lib_Ops::JournalScratch<EventRecord>;

  Lib_Journals::UsedConnection m_used;        // the reads (journals, counters)
  Lib_Ops::PendingRequests m_reset;           // a counters reset, a change on the device
  std::shared_ptr<CounterPages> m_counters;   // of the counters read under way
  // Of the journal read handed to the link that has not answered.
  std::shared_ptr<JournalScratch> m_journal;
  bool m_countersReading = false;  // a counters read was handed to the link and has not answered
  bool m_leaving = false;         // Esc or the close box: the dialog ends once the read has answered
  UINT m_givenUpText = 0;         // what the message pane says should the read under way be given up
};
