/*
 * Runs dialogs whose text edits are described by a table instead of by code for each control. A
 * derived constructor fills m_edits, SetConfig hands over the block pointers, and the base class
 * then loops over the table to load, exchange, check and save. SetConfig has to run before the
 * dialog opens, because OnInitDialog already reads the blocks. Names are written straight into the
 * caller's blocks.
 */
#include "name_dialogs.h"

#include "controls.h"
#include "cp1251.h"
#include "msgbox.h"

namespace {

constexpr int kNameChars = static_cast<int>(ConfigLayout::Name::kWidth);

// "The name of ... %1 holds characters the module cannot store."
constexpr UINT IDS_BAD_INPUT_NAME = 60500;
constexpr UINT IDS_BAD_OUTPUT_NAME = 60501;
constexpr UINT IDS_BAD_ALARM_INPUT_NAME = 60502;
constexpr UINT IDS_BAD_ALARM_OUTPUT_NAME = 60503;

}  // namespace

CNameDialog::CNameDialog(UINT templateId, CWnd* parent) : CDialogEx(templateId, parent) {
  MapCommand(IDOK, &CNameDialog::OnBnClickedOk);
}

void CNameDialog::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  for (const NameEdit& e : m_edits) {
    DDX_Text(pDX, e.edit, *e.value);
    DDV_MaxChars(pDX, *e.value, kNameChars);
  }
}

BOOL CNameDialog::OnInitDialog() {
  CDialogEx::OnInitDialog();
  LoadFromConfig();
  return TRUE;
}

void CNameDialog::LoadFromConfig() {
  for (const NameEdit& e : m_edits) {
    // Name 20 lies in m_blocks[2], since 20 / 7 = 2. A name whose block is null keeps its member's
    // text here and is skipped on save.
    if (BYTE* block = m_blocks[e.name / NAMES_PER_BLOCK]) *e.value = NameConfig<const BYTE>(block).Name(NameSlot(e.name));
  }
  UpdateData(FALSE);
}

bool CNameDialog::SaveToConfig() {
  if (!UpdateData(TRUE)) return false;
  // This pass only checks. Writing waits for the second loop, so a refusal at the last row leaves
  // the earlier names unwritten too.
  for (const NameEdit& e : m_edits) {
    if (Lib_Text::CanEncodeCp1251(*e.value)) continue;
    CString text;
    text.FormatMessage(e.refusal, e.number);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    auto* edit = static_cast<CEdit*>(GetDlgItem(e.edit));
    GotoDlgCtrl(edit);
    edit->SetSel(0, -1);
    return false;
  }
  for (const NameEdit& e : m_edits) {
    if (BYTE* block = m_blocks[e.name / NAMES_PER_BLOCK]) NameConfig<BYTE>(block).SetName(NameSlot(e.name), *e.value);
  }
  return true;
}

void CNameDialog::OnBnClickedOk() {
  if (SaveToConfig()) CDialogEx::OnOK();
}

// ---------------------------------------------------------------- command inputs and outputs

CConfigTxtCmd1::CConfigTxtCmd1(CWnd* parent) : CNameDialog(IDD, parent) {
  // Edit ids go up in steps of two: inputs use 2243 to 2273, outputs 2275 to 2305.
  for (int k = 1; k <= 16; ++k)
    m_edits.push_back({&m_inputNames[k - 1], NAME_COMMAND_INPUT + k - 1, 2241 + 2 * k, IDS_BAD_INPUT_NAME, k});
  for (int k = 1; k <= 16; ++k)
    m_edits.push_back({&m_outputNames[k - 1], NAME_COMMAND_OUTPUT + k - 1, 2273 + 2 * k, IDS_BAD_OUTPUT_NAME, k});
}

void CConfigTxtCmd1::SetConfig(BYTE* names6, BYTE* names7, BYTE* names8, BYTE* names9, BYTE* names10) {
  // The null fills the last entry. Command names end at 31, and 31 / 7 = 4, so index 5 is not
  // needed.
  BYTE* const blocks[] = {names6, names7, names8, names9, names10, nullptr};
  for (int b = 0; b < NAME_BLOCK_COUNT; ++b) m_blocks[b] = blocks[b];
}

// ---------------------------------------------------------------- alarm inputs and outputs

CConfigTxtSign::CConfigTxtSign(CWnd* parent) : CNameDialog(IDD, parent) {
  for (int k = 1; k <= 2; ++k)
    m_edits.push_back({&m_inputNames[k - 1], NAME_ALARM_INPUT + k - 1, 2244 + 2 * k, IDS_BAD_ALARM_INPUT_NAME, k});
  for (int k = 1; k <= ALARM_OUTPUT_COUNT; ++k)
    m_edits.push_back({&m_outputNames[k - 1], NAME_ALARM_OUTPUT + k - 1, 2248 + 2 * k, IDS_BAD_ALARM_OUTPUT_NAME, k});
}

void CConfigTxtSign::SetConfig(BYTE* names10, BYTE* names11) {
  // Alarm names 32 to 39 fall into the last two blocks; the others stay null.
  for (BYTE*& b : m_blocks) b = nullptr;
  m_blocks[NAME_BLOCK_COUNT - 2] = names10;
  m_blocks[NAME_BLOCK_COUNT - 1] = names11;
}
