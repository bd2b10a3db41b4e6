/*
 * Moves sixteen rows of input and output settings between the page's controls, m_values and the
 * wizard's block 3. OnSetActive reloads on each entry, because the assignments made on page 1
 * decide which controls are enabled. Combo and box handlers update m_values at once, while typed
 * numbers wait for UpdateData(TRUE); OnKillActive then validates and stores. Control helpers
 * number rows from 1, arrays and the block from 0. SetConfig must come before the page's window
 * exists, since DoDataExchange uses m_io.
 */
#include "config_page2.h"

#include "controls.h"
#include "msgbox.h"
#include "name_dialogs.h"
#include "wizard_page.h"

using namespace Page2;

namespace {
constexpr LRESULT IDD_PAGE4 = 151;
}

CConfigZEB2::CConfigZEB2() : CPropertyPage(IDD) {
  m_psp.dwFlags &= ~PSP_HASHELP;
  MapNotifyRange(TypeCombo(1), TypeCombo(1), CBN_SELCHANGE, &CConfigZEB2::OnTypeCombo);
  MapNotifyRange(TypeCombo(2), TypeCombo(ROW_COUNT), CBN_SELCHANGE, &CConfigZEB2::OnTypeCombo);
  MapCommandRange(InputControlBox(1), InputControlBox(ROW_COUNT), &CConfigZEB2::OnInputControlBox);
  MapCommand(IDC_TEXT_DESCRIPTIONS, &CConfigZEB2::OnBnClickedTextDescriptions);
}

CConfigZEB2::~CConfigZEB2() = default;

void CConfigZEB2::SetConfig(BYTE* channel, BYTE* io, BYTE* names6, BYTE* names7, BYTE* names8, BYTE* names9,
                            BYTE* names10, BYTE* names11) {
  m_channel = channel;
  m_io = io;
  BYTE* const names[] = {names6, names7, names8, names9, names10, names11};
  for (int b = 0; b < NAME_BLOCK_COUNT; ++b) m_names[b] = names[b];
}

// The ranges are checked only where the user can edit the value; a locked
// one goes back to the block as it was loaded.
void CConfigZEB2::DoDataExchange(CDataExchange* pDX) {
  // Types are exchanged before output times because CharacteristicEditable judges each row by the
  // type just read. A refused value ends the exchange there, so the items after it keep their old
  // m_values.
  CPropertyPage::DoDataExchange(pDX);
  const IoConfig<const BYTE> io(m_io);
  for (int i = 1; i <= ROW_COUNT; ++i) DDX_CBIndex(pDX, TypeCombo(i), m_values.type[i - 1]);
  for (int i = 1; i <= ROW_COUNT; ++i) {
    DDX_Text(pDX, DebounceEdit(i), m_values.debounce[i - 1]);
    if (RowActivity(io.CommandIo(i - 1)).debounceEnabled)
      DDV_MinMaxInt(pDX, m_values.debounce[i - 1], 0, DEBOUNCE_MAX);
  }
  for (int i = 1; i <= ROW_COUNT; ++i) {
    DDX_Text(pDX, CharacteristicEdit(i), m_values.outputTime[i - 1]);
    if (CharacteristicEditable(io.CommandIo(i - 1), m_values.type[i - 1]))
      DDV_MinMaxInt(pDX, m_values.outputTime[i - 1], 0, CHARACTERISTIC_MAX);
  }
  for (int i = 1; i <= ROW_COUNT; ++i) DDX_Check(pDX, InputControlBox(i), m_values.inputControl[i - 1]);
}

BOOL CConfigZEB2::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  FillTypeCombos();
  for (int i = 1; i <= ROW_COUNT; ++i) GetDlgItem(InputControlLabel(i))->EnableWindow(FALSE);
  UpdateData(FALSE);
  return TRUE;
}

void CConfigZEB2::FillTypeCombos() {
  for (int i = 1; i <= ROW_COUNT; ++i) {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(TypeCombo(i)));
    // An entry's position in the list is the type value itself, so the order of IDS_OUTPUT_TYPES
    // matters. Emptying the combo drops its selection; an UpdateData(FALSE) must follow, as it
    // does after both calls.
    combo->ResetContent();
    for (UINT id : IDS_OUTPUT_TYPES) combo->AddString(CString::Loaded(id));
  }
}

BOOL CConfigZEB2::OnSetActive() {
  Lib_Config::BeginWizardPage(*this, PSWIZB_BACK | PSWIZB_NEXT);
  FillTypeCombos();
  LoadFromConfig();
  UpdateChannelStates();
  // Comes last: UpdateChannelStates has enabled the labels by row, and this pass lets the tick
  // decide, reading boxes that the load has filled.
  for (int i = 1; i <= ROW_COUNT; ++i) UpdateInputControlLabel(i);
  return CPropertyPage::OnSetActive();
}

void CConfigZEB2::LoadFromConfig() {
  Load(IoConfig<const BYTE>(m_io), m_values);
  UpdateData(FALSE);
}

void CConfigZEB2::UpdateChannelStates() {
  const ChannelStates states = ApplyChannelStates(IoConfig<const BYTE>(m_io), m_values);
  for (int i = 1; i <= ROW_COUNT; ++i) {
    const RowState& row = states.rows[i - 1];
    GetDlgItem(DebounceEdit(i))->EnableWindow(row.debounceEnabled ? TRUE : FALSE);
    for (int id : {InputControlBox(i), InputControlLabel(i), TypeCombo(i)})
      GetDlgItem(id)->EnableWindow(row.active ? TRUE : FALSE);
    GetDlgItem(CharacteristicEdit(i))->EnableWindow(states.characteristicEnabled[i - 1] ? TRUE : FALSE);
  }
  // Overwrites the edits with m_values, so text typed since the last read would be lost; the one
  // caller has just loaded.
  UpdateData(FALSE);
}

void CConfigZEB2::OnTypeCombo(UINT id) {
  for (int i = 1; i <= ROW_COUNT; ++i)
    if (TypeCombo(i) == static_cast<int>(id)) OnOutputTypeChanged(i);
}

void CConfigZEB2::OnInputControlBox(UINT id) {
  for (int i = 1; i <= ROW_COUNT; ++i)
    if (InputControlBox(i) == static_cast<int>(id)) UpdateInputControlLabel(i);
}

// The "5 сек." label follows its box.
void CConfigZEB2::UpdateInputControlLabel(int row) {
  const bool ticked = static_cast<CButton*>(GetDlgItem(InputControlBox(row)))->GetCheck() == BST_CHECKED;
  // Set directly, with no UpdateData(TRUE), so a half-typed number in another row raises no range
  // message.
  m_values.inputControl[row - 1] = ticked ? 1 : 0;
  GetDlgItem(InputControlLabel(row))->EnableWindow(ticked ? TRUE : FALSE);
}

// A new type puts its own characteristic into the row; only this row's
// controls change, so what is typed elsewhere stays as typed.
void CConfigZEB2::OnOutputTypeChanged(int row) {
  const int type = static_cast<CComboBox*>(GetDlgItem(TypeCombo(row)))->GetCurSel();
  m_values.type[row - 1] = type;
  // Depends on the type alone: switching away and back replaces a typed characteristic with the
  // type's own.
  m_values.outputTime[row - 1] = CharacteristicForType(type);
  SetDlgItemInt(CharacteristicEdit(row), static_cast<UINT>(m_values.outputTime[row - 1]));
  GetDlgItem(CharacteristicEdit(row))->EnableWindow(CharacteristicUsable(type) ? TRUE : FALSE);
}

// Message 348 for fixed-duration outputs without a characteristic; the
// focus goes to the last of them. Reads the values, not the controls.
bool CConfigZEB2::ValidateOutputs() {
  // m_values must be fresh from UpdateData(TRUE). The rows found count from 1: for {3, 7} the
  // focus goes to row 7's edit.
  const std::vector<int> rows = FixedOutputsWithoutCharacteristic(IoConfig<const BYTE>(m_io), m_values);
  if (rows.empty()) return true;
  AfxMessageBox(FixedOutputsMessage(rows), MB_ICONWARNING | MB_OK);
  GotoDlgCtrl(GetDlgItem(CharacteristicEdit(rows.back())));
  return false;
}

BOOL CConfigZEB2::OnKillActive() {
  if (!UpdateData(TRUE)) return FALSE;
  if (!ValidateOutputs()) return FALSE;
  Store(m_values, IoConfig<BYTE>(m_io));
  return TRUE;
}

// Applies the range checks but not ValidateOutputs; a missing characteristic is reported when the
// page is left.
bool CConfigZEB2::SaveToConfig() {
  if (!UpdateData(TRUE)) return false;
  Store(m_values, IoConfig<BYTE>(m_io));
  return true;
}

LRESULT CConfigZEB2::OnWizardNext() {
  // Returning a template id makes the sheet jump to that page instead of the next one in order.
  if (ChannelConfig<const BYTE>(m_channel).LineMode() & LINE_MODE_ETHERNET) return IDD_PAGE4;
  return CPropertyPage::OnWizardNext();
}

void CConfigZEB2::OnBnClickedTextDescriptions() {
  Lib_Config::SubDialogLaunch launch;
  launch.page = this;
  launch.store = [this] { return SaveToConfig(); };
  // The same five blocks are listed for backup and handed to the dialog, so the two lists must
  // change together. No refresh is set, as this page shows no names.
  launch.backup = {m_names[0], m_names[1], m_names[2], m_names[3], m_names[4]};
  launch.run = [this] {
    CConfigTxtCmd1 dlg(nullptr);
    dlg.SetConfig(m_names[0], m_names[1], m_names[2], m_names[3], m_names[4]);
    return dlg.DoModal();
  };
  Lib_Config::LaunchSubDialog(launch);
}
