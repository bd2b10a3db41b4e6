/*
 * Runs two modal dialogs over raw byte copies of the configuration blocks, which SetConfig must
 * supply before DoModal. The row dialog keeps the kinds in its radios and m_rowChoice until they
 * are stored, while command numbers live only in the I/O copy, so button texts are read from
 * there. Handlers fetch the radios with UpdateData(TRUE), call the IoAssign functions and push the
 * outcome back to the controls. The chooser writes to the same I/O copy, so the row dialog only
 * has to show the number again.
 */
#include "io_assign.h"

#include "msgbox.h"

using namespace IoAssign;

namespace {
constexpr UINT IDS_COMMAND_IN_USE = 761;  // "Команда %1!d! уже используется на %2!d! входе/выходе!"
}

// ================================================================ the rows

CConfigZEB6::CConfigZEB6(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommand(IDOK, &CConfigZEB6::OnBnClickedOk);
  MapCommandRange(NumberButton(1), NumberButton(ROW_COUNT), &CConfigZEB6::OnBnClickedRow);
  MapCommand(IDC_IN_ORDER, &CConfigZEB6::OnBnClickedInOrder);
  MapCommand(IDC_DISABLE_ALL, &CConfigZEB6::OnBnClickedDisableAll);
  // The 48 radio ids run without a gap from 2239 to 2286, so this range takes in the discrete
  // radios too.
  MapCommandRange(ConverterRadio(1), GooseRadio(ROW_COUNT), &CConfigZEB6::OnRadio);
}

CConfigZEB6::~CConfigZEB6() = default;

void CConfigZEB6::SetConfig(BYTE* channel, BYTE* io) {
  m_channel = channel;
  m_io = io;
}

void CConfigZEB6::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  // DDX_Radio takes the first radio of a group and yields the position within it, which is why the
  // CHOICE_ values must follow the order converter, discrete, GOOSE.
  for (int i = 1; i <= ROW_COUNT; ++i) DDX_Radio(pDX, ConverterRadio(i), m_rowChoice[static_cast<size_t>(i - 1)]);
}

BOOL CConfigZEB6::OnInitDialog() {
  C_DLG::OnInitDialog();
  m_hasMc61850 = (ChannelConfig<const BYTE>(m_channel).Modules() & MODULE_MC61850) ? 1 : 0;
  // The stored kinds must reach the radios before UpdateRows, which begins by reading the radios
  // back into m_rowChoice.
  ShowCommandNumbers();
  UpdateRows();
  UpdateData(FALSE);
  return TRUE;
}

void CConfigZEB6::ShowNumber(int row) {
  SetDlgItemText(NumberButton(row), CommandText(IoConfig<const BYTE>(m_io).CommandIo(row - 1).channelCommand));
}

// The rows as the copies hold them.
void CConfigZEB6::ShowCommandNumbers() {
  for (int i = 1; i <= ROW_COUNT; ++i) ShowNumber(i);
  LoadChoices(ChannelConfig<const BYTE>(m_channel), IoConfig<const BYTE>(m_io), m_rowChoice);
  UpdateData(FALSE);
}

// Applies the row rules to the radios as they stand. The rules can change m_rowChoice as well as
// the I/O copy, so the choices are sent back to the radios at the end.
void CConfigZEB6::UpdateRows() {
  UpdateData(TRUE);
  const auto rows = IoAssign::UpdateRows(m_hasMc61850 != 0, m_rowChoice, IoConfig<BYTE>(m_io));
  for (int i = 1; i <= ROW_COUNT; ++i) {
    const RowControls& c = rows[static_cast<size_t>(i - 1)];
    SetDlgItemText(NumberButton(i), c.buttonText);
    GetDlgItem(NumberButton(i))->EnableWindow(c.buttonEnabled ? TRUE : FALSE);
    GetDlgItem(ConverterRadio(i))->EnableWindow(c.converterAndGooseEnabled ? TRUE : FALSE);
    GetDlgItem(GooseRadio(i))->EnableWindow(c.converterAndGooseEnabled ? TRUE : FALSE);
  }
  UpdateData(FALSE);
}

// A click on the converter radio clears the row's number in the I/O copy at once, so switching
// back to another kind leaves the row without a command.
void CConfigZEB6::OnRadio(UINT) { UpdateRows(); }

void CConfigZEB6::SaveToConfig() {
  UpdateData(TRUE);
  StoreChoices(m_rowChoice, ChannelConfig<BYTE>(m_channel), IoConfig<BYTE>(m_io));
}

void CConfigZEB6::OnBnClickedOk() {
  SaveToConfig();
  C_DLG::OnOK();
}

void CConfigZEB6::OnBnClickedInOrder() {
  UpdateData(TRUE);
  NumberInOrder(m_rowChoice, IoConfig<BYTE>(m_io));
  // Stores the kinds before the redraw, because ShowCommandNumbers reloads them from the blocks
  // and would otherwise drop radio changes not yet stored.
  SaveToConfig();
  ShowCommandNumbers();
}

// The radios are not stored first: rows changed since the last store show
// their stored kind again.
void CConfigZEB6::OnBnClickedDisableAll() {
  DisableAll(IoConfig<BYTE>(m_io));
  ShowCommandNumbers();
}

void CConfigZEB6::OnBnClickedRow(UINT id) {
  // Id 1514 gives 1514 - 1512 + 1 = row 3.
  const int row = static_cast<int>(id) - NumberButton(1) + 1;
  CConfigZEB8 chooser(nullptr);
  chooser.SetConfig(m_io);
  chooser.m_row = row;
  chooser.DoModal();
  // The result of DoModal is not needed: the number is read from the I/O copy, which a cancelled
  // chooser leaves as it was.
  ShowNumber(row);
}

// ================================================================ the chooser

CConfigZEB8::CConfigZEB8(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommandRange(ChooserButton(1), ChooserButton(COMMAND_COUNT), &CConfigZEB8::ChooseCommand);
  MapCommand(IDC_CHOOSER_OFF, &CConfigZEB8::OnBnClickedDisabled);
}

CConfigZEB8::~CConfigZEB8() = default;

void CConfigZEB8::SetConfig(BYTE* io) { m_io = io; }

void CConfigZEB8::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CHOOSER_ROW, m_rowText);
  DDX_Text(pDX, IDC_CHOOSER_CURRENT, m_currentText);
}

BOOL CConfigZEB8::OnInitDialog() {
  C_DLG::OnInitDialog();
  // Without SC_CLOSE the close box in the title bar is disabled as well.
  GetSystemMenu(FALSE)->DeleteMenu(SC_CLOSE, MF_BYCOMMAND);
  RefreshButtons();
  return FALSE;  // the focus is placed
}

// Numbers other rows carry are disabled; the row's own number is offered.
void CConfigZEB8::RefreshButtons() {
  const IoConfig<const BYTE> io(m_io);
  const auto offered = OfferedCommands(io, m_row);
  for (int n = 1; n <= COMMAND_COUNT; ++n)
    GetDlgItem(ChooserButton(n))->EnableWindow(offered[static_cast<size_t>(n - 1)] ? TRUE : FALSE);
  const int own = io.CommandIo(m_row - 1).channelCommand;
  // The focus is on the current value: the row's number, or "Отключен".
  GotoDlgCtrl(GetDlgItem(own >= 1 && own <= COMMAND_COUNT ? ChooserButton(own) : IDC_CHOOSER_OFF));
  m_rowText.Format(CString("%d."), m_row);
  m_currentText = CommandText(own) + L".";
  UpdateData(FALSE);
}

// Id 1519 gives number 7. A taken number is already written to the I/O copy when the dialog
// closes; a refused one leaves the dialog open for another choice. m_result is set before the
// check, so it counts only after IDOK.
void CConfigZEB8::ChooseCommand(UINT id) {
  const int n = static_cast<int>(id) - ChooserButton(1) + 1;
  m_result = n;
  const Choice choice = IoAssign::ChooseCommand(IoConfig<BYTE>(m_io), m_row, n);
  if (choice.taken) {
    C_DLG::OnOK();
    return;
  }
  CString text;
  text.FormatMessage(IDS_COMMAND_IN_USE, n, choice.highestRow);
  AfxMessageBox(text, MB_ICONINFORMATION);
}

void CConfigZEB8::OnBnClickedDisabled() {
  m_result = 0;
  IoConfig<BYTE> io(m_io);
  // The entry holds the row's kind as well, so it is read whole and written back with only the
  // command changed.
  CommandIoEntry e = io.CommandIo(m_row - 1);
  e.channelCommand = 0;
  io.SetCommandIo(m_row - 1, e);
  C_DLG::OnOK();
}
