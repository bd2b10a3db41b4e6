// The IEC 61850 files dialog (template 241): writes a .cid file chosen on the
// PC into the device's communication module, or reads the module's file into
// a folder on the PC, with a progress bar and "Стоп", which ends the transfer
// at once (the wait under way is cut short) and keeps the link.
#pragma once
#include "cid_stand_in.h"
#include "controls.h"
#include "device_request.h"
#include "dialog_base.h"
#include "file_kind.h"

#include <atomic>
#include <memory>

struct ConnectionContext;
namespace Lib_Connections {
class IConnection;
}

class CConfigMS61850 : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 241 };
  static constexpr UINT_PTR TIMER_CID_PROGRESS = 2244;
  static constexpr UINT kTickMs = 1000;
  // The longest file name the device takes, extension included.
  static constexpr int kMaxFileNameLength = 80;

  explicit CConfigMS61850(CWnd* parent = nullptr);

  CString m_fileName;  // the chosen file's name without its folder
  CString m_filePath;  // shown beside "Файл:"
  CString m_folder;    // shown beside "Каталог:"
  CProgressCtrl m_progress;
  // The progress and the stop flag a transfer is handed: shared with it, so
  // that the window may go while a transfer still runs. A read clears
  // `refused`, `folderFault`, `nameError` and `fileError` when it starts and
  // puts there the name it would not replace, would not make for its
  // folder's sake or its length, or could not save, and that fault,
  // ENAMETOOLONG or the system error of the step that failed, before it
  // answers; the window reads them once the answer has come. A read that
  // ends well leaves its file in `kept` before it answers: in place, or
  // beside a file of its name, which is replaced only once the user says so;
  // the window takes it with the answer, and once the window has gone, what
  // a read leaves there is removed.
  struct Transfer {
    std::atomic<int> percent{0};
    std::atomic<int> stop{0};
    CString refused;
    Lib_Files::FolderFault folderFault = Lib_Files::FolderFault::none;
    int nameError = 0;
    int fileError = 0;
    CidKeptRead kept;
  };
  std::shared_ptr<Transfer> m_transfer = std::make_shared<Transfer>();
  std::atomic<int>& m_percent = m_transfer->percent;
  std::atomic<int>& m_stopFlag = m_transfer->stop;

  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;

  void DisableControls();
  void EnableControls();
  void OnBnClickedChooseFile();
  void OnBnClickedChooseFolder();
  void OnBnClickedWriteCid();
  void OnBnClickedReadCid();
  void OnBnClickedStop();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void StartProgress();
  void TransferQueued();
  void TransferEnded();
  void OnWritten(BYTE result);
  // `file`: what the read left (null: nothing).
  void OnRead(BYTE result, std::unique_ptr<CidStandIn> file);
  // The message pane and a box with the error icon.
  static void ShowError(const CString& text);
  // That the file read could not be saved as `name` (empty: not known),
  // named with what stands there when that is no file, with its folder's
  // `fault` where the folder was to blame, or with the system error
  // `nameError` about the name (ENAMETOOLONG), else the folder, followed by
  // why where a step on the file failed with the system error `fileError`.
  void ShowNotSaved(const CString& name, Lib_Files::FolderFault fault = Lib_Files::FolderFault::none,
                    int nameError = 0, int fileError = 0);

  Lib_Ops::OwnRequests m_own;  // the transfers this dialog handed in
};
