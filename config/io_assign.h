// "Вход/выход - команды" (template 165): what each of the sixteen converter
// input/output rows is - a converter row, a discrete or a GOOSE input/output
// - and which channel command (1 .. 24, or none) it carries, in the wizard's
// copies of blocks 1 and 3. Opened from page 1. A row's number button opens
// the chooser "Выбор команды" (template 171), which offers only numbers no
// other row carries. The rules are in io_assign_rules.h.
//
// Command numbers change in the copies at once (the chooser, "По порядку",
// "Отключить всё", a row made a converter row); the kinds are written by OK
// and by "По порядку". Page 1 restores both copies unless OK ends the dialog.
#pragma once
#include "dialog_base.h"
#include "io_assign_rules.h"

class CConfigZEB6 : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 165 };
  explicit CConfigZEB6(CWnd* parent = nullptr);
  ~CConfigZEB6() override;

  // The ChannelConfig and IoConfig copies.
  void SetConfig(BYTE* channel, BYTE* io);

  BOOL OnInitDialog() override;

  IoAssign::Choices m_rowChoice{};
  int m_hasMc61850 = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void ShowCommandNumbers();
  void UpdateRows();
  void SaveToConfig();
  void ShowNumber(int row);
  void OnBnClickedOk();
  void OnBnClickedRow(UINT id);
  void OnBnClickedInOrder();
  void OnBnClickedDisableAll();
  void OnRadio(UINT id);

  BYTE* m_channel = nullptr;
  BYTE* m_io = nullptr;
};

class CConfigZEB8 : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 171 };
  explicit CConfigZEB8(CWnd* parent = nullptr);
  ~CConfigZEB8() override;

  // The IoConfig copy; set m_row (1 .. 16) before DoModal, read m_result
  // (0 for "Отключен") after IDOK.
  void SetConfig(BYTE* io);

  BOOL OnInitDialog() override;

  int m_row = 1;
  int m_result = 0;
  CString m_rowText;
  CString m_currentText;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void RefreshButtons();
  void ChooseCommand(UINT id);
  void OnBnClickedDisabled();

  BYTE* m_io = nullptr;
};
