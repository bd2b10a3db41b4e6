// The remote device dialog (template 189): through the connected converter,
// reads the configuration, the status and the three event journals of the
// converter behind one of its twelve directions. The answers land in the
// document like local reads, marked with a remote origin.
//
// One read at a time: from the click until the read's own answer the read
// buttons, the directions and OK stay disabled and Esc does nothing; "Стоп"
// only asks a running journal read to stop, which then answers itself.
//
// Configuration and status are read into copies of the document's buffers
// and copied in only when the read succeeded, so a read that fails part-way
// leaves the document as it was.
#pragma once
#include "dialog_base.h"
#include "controls.h"
#include "dalvc_doc.h"

#include <array>
#include <atomic>

// Which of the twelve direction radios (1944 .. 1955, direction 1 .. 12) may
// be chosen for configuration block 1, block 3 and status page 0 (null
// pointers: none).
std::array<bool, 12> RemoteDirectionsUsable(const BYTE* channelBlock, const BYTE* ioBlock, const BYTE* statusPage0);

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
  std::atomic<int> m_stopFlag{0};
  int m_journalState = JOURNAL_NONE;

  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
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
  void Accepted(int answerCode, BOOL accepted, UINT refusalText, UINT refusalIcon = MB_ICONERROR);
  void ReadJournal(const Journal& journal);
  // Sets one result text and empties the others but `keep`.
  void SetResult(CString& which, const CString& text, const CString* keep = nullptr);

  // `ours`: the answer of the read this dialog started (its copies hold the bytes).
  void OnConfigRead(CDALVCDoc* doc, BYTE result, bool ours);
  void OnStatusRead(CDALVCDoc* doc, BYTE result, bool ours);
  void OnJournalRead(CDALVCDoc* doc, const Journal& journal, BYTE result);

  int m_pendingAnswer = 0;  // the answer code of the read under way
  const BYTE* m_channelBlock = nullptr;
  const BYTE* m_ioBlock = nullptr;
  const BYTE* m_statusPage0 = nullptr;
  // Where configuration and status reads put their bytes until they succeed.
  std::array<std::array<BYTE, CONFIG_BLOCK_SIZE>, CONFIG_BLOCK_COUNT> m_configScratch{};
  std::array<BYTE, DEVICE_CLOCK_SIZE> m_clockScratch{};
  std::array<BYTE, STATUS_PAGE_SIZE> m_page0Scratch{};
  std::array<BYTE, STATUS_PAGE_SIZE> m_page1Scratch{};
};
