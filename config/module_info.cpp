/*
 * Edits the identification texts held in a raw byte copy of the module's configuration block.
 * OnInitDialog reads the fields into CString members, the data exchange carries them to and from
 * the edit boxes, and OnOK runs the exchange, then SaveToConfig, and closes only if both succeed.
 * The checks come before the first write, so a refused text leaves the copy untouched.
 */
#include "module_info.h"

#include "config_blocks.h"
#include "controls.h"
#include "cp1251.h"
#include "msgbox.h"

namespace {

constexpr int IDC_SUBSTATION = 1039;
constexpr int IDC_PROJECT_NUMBER = 1040;
constexpr int IDC_CABINET_NUMBER = 1041;
constexpr int IDC_CHANNEL_NAME = 1042;
constexpr int IDC_SERIAL_NUMBER = 1043;

// "The text of field ... holds characters the module cannot store", per field.
constexpr UINT IDS_BAD_SUBSTATION = 60401;
constexpr UINT IDS_BAD_PROJECT_NUMBER = 60402;
constexpr UINT IDS_BAD_CABINET_NUMBER = 60403;
constexpr UINT IDS_BAD_CHANNEL_NAME = 60404;

using F = ConfigLayout::Module;

}  // namespace

CModuleInfo::CModuleInfo(CWnd* parent) : C_DLG(IDD, parent) {}

CModuleInfo::~CModuleInfo() = default;

void CModuleInfo::SetConfig(BYTE* module) { m_module = module; }

void CModuleInfo::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_SUBSTATION, m_substation);
  // Each length check must directly follow the DDX_Text of its control, since a failed check
  // returns the focus to the control exchanged last. The limit is the field's size in bytes, which
  // suits a code page with one byte per character.
  DDV_MaxChars(pDX, m_substation, static_cast<int>(F::substation.Size()));
  DDX_Text(pDX, IDC_PROJECT_NUMBER, m_projectNumber);
  DDV_MaxChars(pDX, m_projectNumber, static_cast<int>(F::projectNumber.Size()));
  DDX_Text(pDX, IDC_CABINET_NUMBER, m_cabinetNumber);
  DDV_MaxChars(pDX, m_cabinetNumber, static_cast<int>(F::cabinetNumber.Size()));
  DDX_Text(pDX, IDC_CHANNEL_NAME, m_channelName);
  DDV_MaxChars(pDX, m_channelName, static_cast<int>(F::channelName.Size()));
  DDX_Text(pDX, IDC_SERIAL_NUMBER, m_serialNumber);
  DDV_MaxChars(pDX, m_serialNumber, static_cast<int>(F::serialNumber.Size()));
}

BOOL CModuleInfo::OnInitDialog() {
  C_DLG::OnInitDialog();
  if (m_module) {
    const ModuleConfig<const BYTE> module(m_module);
    m_substation = module.Substation();
    m_projectNumber = module.ProjectNumber();
    m_cabinetNumber = module.CabinetNumber();
    m_channelName = module.ChannelName();
    m_serialNumber = module.SerialNumber();
  }
  UpdateData(FALSE);
  return TRUE;
}

bool CModuleInfo::SaveToConfig() {
  // Without a block there is nothing to store, and OK simply closes the dialog.
  if (!m_module) return true;
  struct Text {
    const CString& value;
    int control;
    UINT refusal;
  };
  // The serial number is absent because it is shown but not written back.
  const Text texts[] = {{m_substation, IDC_SUBSTATION, IDS_BAD_SUBSTATION},
                        {m_projectNumber, IDC_PROJECT_NUMBER, IDS_BAD_PROJECT_NUMBER},
                        {m_cabinetNumber, IDC_CABINET_NUMBER, IDS_BAD_CABINET_NUMBER},
                        {m_channelName, IDC_CHANNEL_NAME, IDS_BAD_CHANNEL_NAME}};
  for (const Text& t : texts) {
    // The first text that fails ends the loop, so one message appears at a time, in the order of
    // the table.
    if (Lib_Text::CanEncodeCp1251(t.value)) continue;
    AfxMessageBox(t.refusal, MB_ICONEXCLAMATION);
    auto* edit = static_cast<CEdit*>(GetDlgItem(t.control));
    GotoDlgCtrl(edit);
    edit->SetSel(0, -1);
    return false;
  }
  ModuleConfig<BYTE> module(m_module);
  module.SetSubstation(m_substation);
  module.SetProjectNumber(m_projectNumber);
  module.SetCabinetNumber(m_cabinetNumber);
  module.SetChannelName(m_channelName);
  // The reserved bytes are zeroed at each successful save, whatever they held.
  module.Zero(F::reserved213);
  return true;
}

void CModuleInfo::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (!SaveToConfig()) return;
  C_DLG::OnOK();
}
