/*
 * Edits one group of eight commands in a modal dialog: a grid of check boxes and a row of operator
 * buttons laid over a drawn schematic. OnInitDialog builds the controls, fills them from the
 * configuration bytes and applies the matrix rules; clicks leave those bytes alone until OnOK
 * writes them. The boxes themselves hold the matrix state, which ReadGrid and WriteGrid carry to
 * and from the plain Grid that the rules work on. The pointers, group flag and presence flags must
 * be set before the dialog opens.
 */
#include "config_cc.h"

#include "customctrls.h"

using namespace Lib_CrossConnect;

namespace {

// Pixel layout of the run-time controls in the dialog's client area; the
// schematic draws with the same pitches.
constexpr int kBlockPitch = 150;
constexpr int kCommandPitch = 15;
constexpr int kOperatorLeft = 213;
constexpr int kOperatorTop = 146;
constexpr int kOperatorWidth = 13;
constexpr int kOperatorBottom = 167;
constexpr int kBoxLeft = 214;
constexpr int kBoxTop = 175;
constexpr int kBoxSize = 10;

}  // namespace

CConfigCC::CConfigCC(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommandRange(IDC_FIRST_OPERATOR, IDC_LAST_OPERATOR, &CConfigCC::OnOperatorClicked);
  // The boxes of the six visible blocks; the hidden diagonal blocks have no handler.
  MapCommandRange(BoxId(0, 1, 0, 0), BoxId(1, 0, 7, 7), &CConfigCC::OnBoxClicked);
  MapCommandRange(BoxId(1, 2, 0, 0), BoxId(2, 1, 7, 7), &CConfigCC::OnBoxClicked);
}

CConfigCC::~CConfigCC() = default;

// Keeps the pointers without copying, so the buffers must outlive the dialog. A null channel or
// module turns load and save into no-ops; a null io only drops the local I/O rule.
void CConfigCC::SetConfig(BYTE* channel, BYTE* module, BYTE* io) {
  m_channel = channel;
  m_module = module;
  m_io = io;
}

void CConfigCC::DoDataExchange(CDataExchange* /*pDX*/) {}

BOOL CConfigCC::OnInitDialog() {
  C_DLG::OnInitDialog();
  m_schematic.SubclassDlgItem(IDC_SCHEMATIC, this);
  FitSchematic();
  m_schematic.Redraw();
  const int g = Group();
  m_schematic.m_group = g + 1;
  m_schematic.m_reserveMode = m_channel && ChannelConfig<const BYTE>(m_channel).ReserveMode(g) != RESERVE_NONE ? 1 : 0;
  CreateControls();
  LoadFromConfig();
  // The direction rule runs here alone, once the stored checks are in the boxes; clicks re-run
  // just the rules in UpdateMatrixChecks.
  Grid grid = ReadGrid();
  ApplyDirectionRule(grid, Present());
  WriteGrid(grid);
  return TRUE;
}

// The template's static ends above the legend's two lines; it grows down to
// the top of the OK button, so the whole schematic is seen.
void CConfigCC::FitSchematic() {
  CWnd* ok = GetDlgItem(IDOK);
  if (!ok) return;
  CRect okRect;
  ok->GetWindowRect(&okRect);
  ScreenToClient(&okRect);
  CRect rect;
  m_schematic.GetWindowRect(&rect);
  ScreenToClient(&rect);
  if (okRect.top > rect.bottom) m_schematic.MoveWindow(rect.left, rect.top, rect.Width(), okRect.top - rect.top, FALSE);
}

void CConfigCC::CreateControls() {
  for (int j = 0; j < OPERATORS_PER_GROUP; ++j) {
    // Eight commands per destination kind: j = 10 is kind 1, command 2, so left = 213 + 150 + 30 =
    // 393 and the button ends at 406.
    const int left = kOperatorLeft + kBlockPitch * (j / COMMANDS_PER_GROUP) + kCommandPitch * (j % COMMANDS_PER_GROUP);
    Lib_App::CreatePushButton(this, IDC_FIRST_OPERATOR + static_cast<UINT>(j),
                              CRect(left, kOperatorTop, left + kOperatorWidth, kOperatorBottom), CString(),
                              &m_operatorButtons[static_cast<std::size_t>(j)]);
  }
  for (CButton& button : m_operatorButtons) button.SetWindowText(OperatorCaption(OPERATOR_OR));

  for (int R = 0; R < KIND_COUNT; ++R)
    for (int C = 0; C < KIND_COUNT; ++C)
      for (int r = 0; r < COMMANDS_PER_GROUP; ++r)
        for (int c = 0; c < COMMANDS_PER_GROUP; ++c) {
          // R = 1, C = 2, r = 3, c = 4 gives left = 214 + 300 + 60 = 574 and top = 175 + 150 + 45
          // = 370.
          const int left = kBoxLeft + kBlockPitch * C + kCommandPitch * c;
          const int top = kBoxTop + kBlockPitch * R + kCommandPitch * r;
          CButton& box = m_boxes[static_cast<std::size_t>(BoxIndex(R, C, r, c))];
          Lib_App::CreateCheckBox(this, BoxId(R, C, r, c), CRect(left, top, left + kBoxSize, top + kBoxSize), CString(),
                                  &box);
          box.SetCheck(BST_UNCHECKED);
        }
  // The diagonal joins a kind to itself. Its 192 boxes are created and then hidden, so one index
  // still serves both m_boxes and the Grid.
  for (int K = 0; K < KIND_COUNT; ++K)
    for (int i = 0; i < COMMANDS_PER_GROUP * COMMANDS_PER_GROUP; ++i)
      m_boxes[static_cast<std::size_t>(BoxIndex(K, K, 0, 0) + i)].ShowWindow(SW_HIDE);
}

void CConfigCC::LoadFromConfig() {
  if (!m_channel || !m_module) return;
  const int g = Group();
  const ModuleConfig<const BYTE> module(m_module);
  for (int j = 0; j < OPERATORS_PER_GROUP; ++j)
    m_operators[static_cast<std::size_t>(j)] = OperatorValue(module.Operator(g, j));
  Grid grid = ReadGrid();
  LoadMatrix(grid, ChannelConfig<const BYTE>(m_channel), g);
  // Must come before UpdateMatrixChecks, which reads the boxes again and not this local grid.
  WriteGrid(grid);
  ShowOperators();
  UpdateMatrixChecks();
}

void CConfigCC::SaveToConfig() {
  if (!m_channel || !m_module) return;
  const int g = Group();
  ModuleConfig<BYTE> module(m_module);
  for (int j = 0; j < OPERATORS_PER_GROUP; ++j)
    module.SetOperator(g, j, StoredOperator(m_operators[static_cast<std::size_t>(j)]));
  StoreMatrix(ReadGrid(), ChannelConfig<BYTE>(m_channel), g);
}

void CConfigCC::ShowOperators() {
  for (std::size_t j = 0; j < m_operatorButtons.size(); ++j)
    m_operatorButtons[j].SetWindowText(OperatorCaption(m_operators[j]));
}

void CConfigCC::ToggleOperator(int n) {
  if (n < 1 || n > OPERATORS_PER_GROUP) return;
  const std::size_t j = static_cast<std::size_t>(n - 1);
  // The shown text decides, not m_operators: a caption without "&" in its first two characters
  // turns to AND. After m_operators is changed elsewhere, ShowOperators must run, or the next
  // click starts from a stale caption.
  const CString caption = m_operatorButtons[j].GetWindowText().Left(2);
  m_operators[j] = caption.Find(L'&') < 0 ? OPERATOR_AND : OPERATOR_OR;
  m_operatorButtons[j].SetWindowText(OperatorCaption(m_operators[j]));
}

void CConfigCC::UpdateMatrixChecks() {
  Grid grid = ReadGrid();
  ApplyColumnRule(grid, Present());
  if (m_io) ApplyLocalIoRule(grid, IoConfig<const BYTE>(m_io), Group());
  WriteGrid(grid);
}

void CConfigCC::OnOK() {
  SaveToConfig();
  C_DLG::OnOK();
}

void CConfigCC::OnOperatorClicked(UINT id) { ToggleOperator(static_cast<int>(id - IDC_FIRST_OPERATOR) + 1); }

void CConfigCC::OnBoxClicked(UINT /*id*/) { UpdateMatrixChecks(); }

// m_group1to8 is not consulted: group 0 is the fall-through, and 9-16 wins over 17-24.
int CConfigCC::Group() const {
  if (m_group9to16) return 1;
  if (m_group17to24) return 2;
  return 0;
}

Directions CConfigCC::Present() const { return Directions{m_tpe1Present != 0, m_tpe2Present != 0}; }

Grid CConfigCC::ReadGrid() const {
  Grid grid;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    grid[i].checked = m_boxes[i].GetCheck() == BST_CHECKED;
    grid[i].enabled = m_boxes[i].IsWindowEnabled() != FALSE;
  }
  return grid;
}

// Only differences reach the windows, which spares needless repaints among 576 boxes. SetCheck
// sends no click notification, so this does not re-enter OnBoxClicked.
void CConfigCC::WriteGrid(const Grid& grid) {
  const Grid now = ReadGrid();
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (grid[i].checked != now[i].checked) m_boxes[i].SetCheck(grid[i].checked ? BST_CHECKED : BST_UNCHECKED);
    if (grid[i].enabled != now[i].enabled) m_boxes[i].EnableWindow(grid[i].enabled ? TRUE : FALSE);
  }
}
