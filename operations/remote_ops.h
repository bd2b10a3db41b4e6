// The remote device dialog (template 189): through the connected converter,
// reads the configuration, the status and the three event journals of the
// converter behind one of its twelve directions. The answers land in the
// document like local reads, marked with a remote origin.
//
// One read at a time: from the click until the read's own answer the read
// buttons, the directions and OK stay disabled; "Стоп" ends a running
// journal read at once (the wait under way is cut short), which then
// answers as stopped. Esc and the close box are the way out at any moment,
// also while a device keeps a read waiting: the read under way is abandoned
// and cut short, so the link is free for the next request at once (a
// journal read ends as stopped; another read ends as its failure does,
// which closes the link); the dialog closes at once and what the read
// brings stays out of the document, which the message pane says; once it
// has ended, the panes follow the link.
//
// Every read fills buffers of its own, which outlive the dialog; they are
// copied into the document only when the read succeeded (a journal read also
// when it was stopped after records came), so a read that fails part-way, is
// stopped before its first record or is abandoned leaves the document as it
// was, its journal's read flag included.
#pragma once
#include "dialog_base.h"
#include "controls.h"
#include "dalvc_doc.h"
#include "device_request.h"

#include <array>
#include <cstdint>
#include <memory>

// Which of the twelve direction radios (1944 .. 1955, direction 1 .. 12) may
// be chosen for configuration block 1, block 3 and status page 0 (null
// pointers: none).
std::array<bool, 12> RemoteDirectionsUsable(const BYTE* channelBlock, const BYTE* ioBlock, const BYTE* statusPage0);

// The progress bar's position for a journal announcing `count` records of
// which `received` came: 0 for no (or a negative) count, at most 100.
int RemoteJournalPercent(std::int16_t count, std::uint32_t received);

class CRemoteOps : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 189 };
  static constexpr UINT_PTR TIMER_REMOTE_PROGRESS = 12809;
  static constexpr UINT kTickMs = 100;
  // m_journalState
  static constexpr int JOURNAL_OPERATIONAL = 0;
  static constexpr int JOURNAL_COMMAND = 10;
  static constexpr int JOURNAL_TECHNOLOGICAL = 20;
  static constexpr int JOURNAL_NONE = 101;
  static constexpr int JOURNAL_STOP_SEEN = 102;

  explicit CRemoteOps(CWnd* parent = nullptr);
  ~CRemoteOps() override;

  // One of the three journals: its button, entry point and document parts.
  struct Journal;
  // One read under way: what it fills, its stop flag.
  struct Read;

  // Configuration blocks 1 and 3 and status page 0 of the document, whose
  // bytes decide which directions can be chosen. Before DoModal.
  void SetContext(const BYTE* channelBlock, const BYTE* ioBlock, const BYTE* statusPage0);

  int m_directionIndex = 0;  // radio group 1944
  BYTE m_direction = 1;      // the direction a request carries, index + 1
  CString m_configResult;
  CString m_statusResult;
  CString m_operationalResult;
  CString m_commandResult;
  CString m_technologicalResult;
  CProgressCtrl m_progress;
  int m_journalState = JOURNAL_NONE;

  // A read was handed to the link and its answer has not come.
  bool IsReading() const { return m_read != nullptr; }

  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
  void OnCancel() override;
  void OnClose() override;
  void OnDestroy() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;

  void DisableControls();
  void UpdateDirectionControls();

  void OnBnClickedReadConfig();
  void OnBnClickedReadStatus();
  void OnBnClickedReadOperationalEvents();
  void OnBnClickedReadCommandEvents();
  void OnBnClickedReadTechEvents();
  void OnBnClickedStop();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  // Enables the directions the rule allows; the number enabled.
  int ApplyDirectionRule();
  // Steps before a read; the document when it may go on (m_direction set).
  CDALVCDoc* BeginRead();
  // Marks the read under way (or refused).
  void Accepted(std::shared_ptr<Read> read, BOOL accepted, UINT refusalText, UINT refusalIcon = MB_ICONERROR);
  void ReadJournal(const Journal& journal);
  // Gives up the read under way (Esc, the close box).
  void Abandon();
  // The link's wait for the read under way ends at once.
  void CutShort();
  // Sets one result text and empties the others but `keep`.
  void SetResult(CString& which, const CString& text, const CString* keep = nullptr);

  void OnConfigRead(CDALVCDoc* doc, const Read& read, BYTE result);
  void OnStatusRead(CDALVCDoc* doc, const Read& read, BYTE result);
  void OnJournalRead(CDALVCDoc* doc, Read& read, BYTE result);

  const BYTE* m_channelBlock = nullptr;
  const BYTE* m_ioBlock = nullptr;
  const BYTE* m_statusPage0 = nullptr;
  std::shared_ptr<Read> m_read;  // the read under way
  Lib_Ops::OwnRequests m_own;  // the reads this dialog handed in
};
