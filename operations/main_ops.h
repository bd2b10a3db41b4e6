// The main operations dialog (template 137): configuration and status from
// the device, configuration into the device, saving it there, restarting it.
//
// A configuration or status read goes into buffers of its own, which the
// request holds; they are copied into the document only when the read
// succeeded, so a failed read never leaves the document with part new, part
// old blocks, and a read given up (Esc, the close box) leaves it as it was,
// which the message pane says. While the configuration of the combined read
// is still coming (its status answer gives the buttons back first), neither
// OK nor the write may go: OK is no way to give a read up. A
// configuration write sends the blocks as they were at the click; the save
// goes only after a write that succeeded (never behind one still running or
// one that failed: the device must not store a half-written configuration).
// That the last write succeeded is kept with the document's link, not here:
// a write the user stopped waiting for offers the save, once, in this dialog
// left open or in one opened later.
// A write that fails part-way (refused at a block, broken off by the link,
// answered out of turn) says which blocks the device acknowledged before:
// those it holds now, part of the new configuration; the write counts them
// as the device acknowledges them. Only a refusal says that the device did
// not take the block it answers: after silence, a closed link or a damaged
// reply the words say that it may hold that block too. Once an answer
// closed the link, the buttons that change the device stay off, and the
// link's notes say why it closed. Leaving while a write, save or restart
// is pending asks first (the device may already have taken it);
// its outcome then comes to the message pane.
#pragma once
#include "device_dialog.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class CDALVCDoc;

class CMainOps : public CDeviceDialog {
 public:
  enum { IDD = 137 };
  explicit CMainOps(CWnd* parent = nullptr);
  ~CMainOps() override;

  // Result texts beside the five operations.
  CString m_configReadResult;
  CString m_statusReadResult;
  CString m_writeResult;
  CString m_saveResult;
  CString m_restartResult;

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  // The save button follows the link's notes (a write nobody waited for
  // ended, the link closed).
  void UpdateControls() override;

  void DisableControls();
  void EnableControls();

  void OnBnClickedReadConfigAndStatus();
  void OnBnClickedReadStatus();
  void OnBnClickedWriteConfig();
  void OnBnClickedSaveConfig();
  void OnBnClickedReboot();
  void OnBnClickedMs61850();

  // Runs the IEC 61850 file dialog. While none is installed, button 2281
  // stays disabled.
  using DialogRunner = std::function<void(CWnd* parent)>;
  static void SetMs61850DialogRunner(DialogRunner runner);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  struct ReadScratch;
  // One accepted request, in the order the connection answers them.
  struct Pending {
    int answerCode;
    std::shared_ptr<ReadScratch> scratch;  // what a read fills until its answer says it succeeded; a write's blocks
    std::uint64_t write = 0;               // a write's number in the link's notes
  };

  // Starts steps 1 to 4 of a request; the document when it may go on.
  CDALVCDoc* BeginRequest();
  void Accepted(int answerCode, std::shared_ptr<ReadScratch> scratch = nullptr, std::uint64_t write = 0);
  // The pending entry that `answerCode` ends (any entry for a link error);
  // answer code 0 when none.
  Pending TakePending(int answerCode);
  // The result text beside the operation that answers with `answerCode`
  // (null for none of ours).
  CString* ResultTextOf(int answerCode);
  // An answer closed the link, or the link says it is down.
  bool LinkClosed() const;
  // Hands a write, save or restart over (`write`: the write's number);
  // FALSE when refused.
  BOOL SendWrite(int answerCode, const std::function<int(Lib_Ops::PendingRequests::Notify)>& request,
                 std::shared_ptr<ReadScratch> blocks = nullptr, std::uint64_t write = 0);
  // "Сохранить" may go: a writer, the last write on the link succeeded and
  // no save went since, the link is up.
  bool SaveUsable() const;
  // Sets one result text and empties the other four.
  void SetResult(CString& which, bool success);
  // "Не выполнено" beside a request that was not sent: the link had closed
  // before its turn. The others stay: they say what closed it.
  void SetNotSent(CString& which);
  // Box and message pane 901; `taken`, when given: which blocks of a write
  // the device took before.
  void ShowSequenceError(const CString& taken = CString());
  BOOL Ms61850Available() const;

  void OnConfigRead(CDALVCDoc* doc, BYTE result, std::shared_ptr<ReadScratch> scratch);
  void OnStatusRead(CDALVCDoc* doc, BYTE result, std::shared_ptr<ReadScratch> scratch);
  // Hands the status read over, into pages of its own; FALSE when refused.
  BOOL ReadStatus(CDALVCDoc& doc);
  // `acknowledged`: the count the write kept of the blocks the device
  // acknowledged (null: not known).
  void OnConfigWritten(BYTE result, const std::atomic<int>* acknowledged);
  void OnConfigSaved(CDALVCDoc* doc, BYTE result);
  void OnRestarted(BYTE result);

  std::deque<Pending> m_pending;
  // An answer said the request closed the link.
  bool m_linkClosed = false;
};
