// The name dialogs of the wizard: the names of the sixteen command inputs
// and outputs (template 233, opened from page 2) and of the two alarm inputs
// and six alarm outputs (template 235, opened from page 4).
//
// A name is a 32-byte slot of the name blocks 6 to 11 in the module's
// single-byte code page (Windows-1251): name n lies in block 6 + n / 7 at
// 32 * (n % 7); names 0-15 are the command inputs, 16-31 the command
// outputs, 32-37 the alarm outputs SIGN 1-6, 38-39 the alarm inputs. OK
// checks every name before it writes one: a name with a character the code
// page cannot hold is refused with a message naming its row, the focus goes
// to it and the dialog stays open.
#pragma once
#include "config_blocks.h"
#include "dialog.h"

#include <vector>

class CNameDialog : public CDialogEx {
 public:
  BOOL OnInitDialog() override;

 protected:
  // One edit: the member it exchanges, the name it edits, and the refusal
  // message (with the row's number inserted).
  struct NameEdit {
    CString* value;
    int name;
    int edit;
    UINT refusal;
    int number;
  };
  CNameDialog(UINT templateId, CWnd* parent);
  // The edits, in exchange order; set by the derived constructor.
  std::vector<NameEdit> m_edits;
  // Name blocks 6 to 11 (null: not handed to this dialog).
  BYTE* m_blocks[NAME_BLOCK_COUNT] = {};

  void DoDataExchange(CDataExchange* pDX) override;
  void LoadFromConfig();
  // Edits to members to the slots; false (nothing written) when an edit
  // fails its check or a name cannot be stored.
  bool SaveToConfig();
  void OnBnClickedOk();
};

class CConfigTxtCmd1 : public CNameDialog {
 public:
  enum { IDD = 233 };
  explicit CConfigTxtCmd1(CWnd* parent = nullptr);
  // The copies of name blocks 6 to 10.
  void SetConfig(BYTE* names6, BYTE* names7, BYTE* names8, BYTE* names9, BYTE* names10);

  CString m_inputNames[16];
  CString m_outputNames[16];
};

class CConfigTxtSign : public CNameDialog {
 public:
  enum { IDD = 235 };
  explicit CConfigTxtSign(CWnd* parent = nullptr);
  // The copies of name blocks 10 and 11.
  void SetConfig(BYTE* names10, BYTE* names11);

  CString m_inputNames[2];
  CString m_outputNames[ALARM_OUTPUT_COUNT];
};
