// CConfigCC: "Матрица кросс-коммутации", the cross-connection of one command
// group (commands 1-8, 9-16 or 17-24) between the local inputs, Rx TPE1 and
// Rx TPE2 as sources and the local outputs, Tx TPE1 and Tx TPE2 as
// destinations, with an OR/AND operator per destination command.
//
// The template holds the schematic's static and OK; the 576 check boxes
// (cc_matrix.h) and the 24 operator buttons are made at run time over the
// schematic, at pixel rectangles that match its lines. The dialog reads and
// writes only the edited group's 48 matrix bytes of block 1 and its 6
// operator bytes of block 2, and only on OK; Esc and the title-bar close end
// it with IDCANCEL and store nothing. It makes no device request.
#pragma once
#include "cc_matrix.h"
#include "controls.h"
#include "dialog_base.h"
#include "dlg_draw.h"

#include <array>

class CConfigCC : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 158 };
  static constexpr int IDC_SCHEMATIC = 1204;

  explicit CConfigCC(CWnd* parent = nullptr);
  ~CConfigCC() override;

  // The wizard's copies of block 1 (ChannelConfig), block 2 (ModuleConfig) and
  // block 3 (IoConfig), 228 bytes each; block 3 is only read.
  void SetConfig(BYTE* channel, BYTE* module, BYTE* io);

  // Exactly one of the group flags is set to 1 before the dialog runs, and
  // the two direction flags (see Lib_CrossConnect::PresentDirections).
  int m_group9to16 = 0;
  int m_group1to8 = 0;
  int m_group17to24 = 0;
  // Operator values, index j = 8 * destination kind + command: -1 unset,
  // 0 OR, 1 AND, 2 kept as stored.
  std::array<int, OPERATORS_PER_GROUP> m_operators{};
  CDlgDraw m_schematic;                                          // on static 1204
  std::array<CButton, Lib_CrossConnect::BOX_COUNT> m_boxes;      // index = id - 1355
  std::array<CButton, OPERATORS_PER_GROUP> m_operatorButtons;  // index = id - 1180
  int m_tpe1Present = 0;
  int m_tpe2Present = 0;

  void LoadFromConfig();
  void SaveToConfig();
  // Caption of each operator button from its value.
  void ShowOperators();
  // The click on operator button n (1 .. 24): AND when it shows no "&", else OR.
  void ToggleOperator(int n);
  // The column and local-I/O rules over the current checks.
  void UpdateMatrixChecks();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;

 private:
  // The edited group, 0 .. 2 (commands 1-8 when no flag is set).
  int Group() const;
  Lib_CrossConnect::Directions Present() const;
  Lib_CrossConnect::Grid ReadGrid() const;
  void WriteGrid(const Lib_CrossConnect::Grid& grid);
  void FitSchematic();
  void CreateControls();
  void OnOperatorClicked(UINT id);
  void OnBoxClicked(UINT id);

  BYTE* m_channel = nullptr;
  BYTE* m_module = nullptr;
  BYTE* m_io = nullptr;
};
