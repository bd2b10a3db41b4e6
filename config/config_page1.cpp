#include "config_page1.h"

#include "cc_matrix.h"
#include "channel_type_dlg.h"
#include "config_cc.h"
#include "controls.h"
#include "io_assign.h"
#include "line_addresses_dlg.h"
#include "line_interfaces_dlg.h"
#include "module_info.h"
#include "module_ports_dlg.h"
#include "msgbox.h"
#include "sync_channel_dlg.h"
#include "time_server_dlg.h"
#include "wizard_page.h"

using namespace Page1;

namespace {

constexpr UINT IDS_RESERVE_1P1 = 333;             // "1+1"
constexpr UINT IDS_RESERVE_1P1_REVERSIBLE = 334;  // "1+1 Реверсивный"
constexpr UINT IDS_NO_CHANNEL_TYPE = 846;

// Blocks a launcher backs up, one bit per block index.
constexpr unsigned kChannel = 1u << BLOCK_CHANNEL;
constexpr unsigned kModule = 1u << BLOCK_MODULE;
constexpr unsigned kIo = 1u << BLOCK_IO;
constexpr unsigned kAddress = 1u << BLOCK_ADDRESS;
constexpr unsigned kTime = 1u << BLOCK_TIME;

// How the page is refreshed after its dialog.
enum class Refresh { Nothing, PageEntry, Redisplay };

INT_PTR RunCrossConnect(const Page1Dialog& d) {
  CConfigCC dlg(nullptr);
  dlg.SetConfig(d.channel, d.module, d.io);
  (d.group == 2 ? dlg.m_group17to24 : d.group == 1 ? dlg.m_group9to16 : dlg.m_group1to8) = 1;
  dlg.m_tpe1Present = d.tpe1Present;
  dlg.m_tpe2Present = d.tpe2Present;
  return dlg.DoModal();
}

INT_PTR RunModuleInfo(const Page1Dialog& d) {
  CModuleInfo dlg(nullptr);
  dlg.SetConfig(d.module);
  return dlg.DoModal();
}

INT_PTR RunIoCommands(const Page1Dialog& d) {
  CConfigZEB6 dlg(nullptr);
  dlg.SetConfig(d.channel, d.io);
  return dlg.DoModal();
}

INT_PTR RunModulePorts(const Page1Dialog& d) {
  CConfigZEB14 dlg(nullptr);
  dlg.SetConfig(TimeConfig<>(d.time));
  return dlg.DoModal();
}

INT_PTR RunLineInterfaces(const Page1Dialog& d) {
  CConfigZEB11 dlg(nullptr);
  dlg.SetConfig(ChannelConfig<>(d.channel), ModuleConfig<>(d.module), IoConfig<>(d.io));
  return dlg.DoModal();
}

INT_PTR RunChannelType(const Page1Dialog& d) {
  CConfigZEB9 dlg(nullptr);
  dlg.SetConfig(ChannelConfig<>(d.channel), IoConfig<const BYTE>(d.io));
  return dlg.DoModal();
}

INT_PTR RunLineAddresses(const Page1Dialog& d) {
  CConfigZEB12 dlg(nullptr);
  dlg.SetConfig(ChannelConfig<const BYTE>(d.channel), IoConfig<const BYTE>(d.io), AddressConfig<>(d.address));
  return dlg.DoModal();
}

INT_PTR RunTimeServer(const Page1Dialog& d) {
  CConfigZEB13 dlg(nullptr);
  dlg.SetConfig(ModuleConfig<const BYTE>(d.module), TimeConfig<>(d.time));
  return dlg.DoModal();
}

INT_PTR RunSyncChannel(const Page1Dialog& d) {
  CConfigZEB10 dlg(nullptr);
  dlg.SetConfig(ChannelConfig<>(d.channel), ModuleConfig<>(d.module), d.tpe1Present, d.tpe2Present,
                d.reserveChecks[0], d.reserveChecks[1], d.reserveChecks[2]);
  return dlg.DoModal();
}

// One row per button that opens a dialog: the blocks it backs up, the
// refresh after IDOK and after any other end, the command group (matrix
// buttons) and the dialog's runner (null: the dialog is not part of the
// program yet, and the button stays disabled).
struct Launcher {
  int button;
  unsigned backup;
  Refresh afterOk;
  Refresh afterOther;
  int group;
  Page1DialogRunner run;
};

constexpr Launcher kLaunchers[] = {
    {IDC_SETTINGS_61850, kChannel | kModule | kIo | kTime, Refresh::PageEntry, Refresh::Redisplay, -1, &RunModulePorts},
    {IDC_DIRECTIONS, kChannel | kModule | kIo, Refresh::PageEntry, Refresh::Nothing, -1, &RunLineInterfaces},
    {IDC_CHANNEL_TYPE, kChannel | kIo, Refresh::Nothing, Refresh::Nothing, -1, &RunChannelType},
    {IDC_IP_ADDRESSES, kChannel | kIo | kAddress, Refresh::PageEntry, Refresh::Redisplay, -1, &RunLineAddresses},
    {IDC_IO_COMMANDS, kChannel | kIo, Refresh::Nothing, Refresh::Nothing, -1, &RunIoCommands},
    {IDC_NETWORK_SETTINGS, kChannel | kModule | kIo | kTime, Refresh::Redisplay, Refresh::Redisplay, -1, &RunTimeServer},
    {IDC_SYNC_CHANNEL, kChannel | kModule, Refresh::Nothing, Refresh::Nothing, -1, &RunSyncChannel},
    {IDC_MATRIX[0], kChannel | kModule | kIo, Refresh::Nothing, Refresh::Nothing, 0, &RunCrossConnect},
    {IDC_MATRIX[1], kChannel | kModule | kIo, Refresh::Nothing, Refresh::Nothing, 1, &RunCrossConnect},
    {IDC_MATRIX[2], kChannel | kModule | kIo, Refresh::Nothing, Refresh::Nothing, 2, &RunCrossConnect},
    {IDC_MODULE_INFO, kModule, Refresh::Nothing, Refresh::Nothing, -1, &RunModuleInfo},
};

const Launcher* FindLauncher(int button) {
  for (const Launcher& l : kLaunchers)
    if (l.button == button) return &l;
  return nullptr;
}

}  // namespace

CConfigZEB1::CConfigZEB1() : CPropertyPage(IDD) {
  m_psp.dwFlags &= ~PSP_HASHELP;
  for (int n = 0; n < 2; ++n) {
    MapCommand(IDC_LINE_ON[n], n == 0 ? &CConfigZEB1::UpdateLine1 : &CConfigZEB1::UpdateLine2);
    MapCommand(IDC_LINE_OFF[n], n == 0 ? &CConfigZEB1::UpdateLine1 : &CConfigZEB1::UpdateLine2);
  }
  for (int id : IDC_END_TYPE) MapCommand(id, &CConfigZEB1::OnEndType);
  for (int id : IDC_SYNC) MapCommand(id, &CConfigZEB1::OnSync);
  MapCommand(IDC_TSLI, &CConfigZEB1::OnModuleTsli);
  MapCommand(IDC_MC61850, &CConfigZEB1::OnModule61850);
  MapCommand(IDC_LOOP_ON, &CConfigZEB1::OnLoopTest);
  MapCommand(IDC_LOOP_OFF, &CConfigZEB1::OnLoopTest);
  for (int id : IDC_RESERVE_CHECK) MapCommand(id, [this, id] { OnReserveCheck(id); });
  for (const auto& row : kLaunchers) MapCommand(row.button, [this, b = row.button] { Launch(b); });
}

CConfigZEB1::~CConfigZEB1() = default;

void CConfigZEB1::SetConfig(BYTE* channel, BYTE* module, BYTE* io, BYTE* address, BYTE* time) {
  m_blocks = Page1Blocks{channel, module, io, address, time};
}

void CConfigZEB1::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  Page1Values& v = m_values;
  DDX_Check(pDX, IDC_TSLI, v.tsli);
  DDX_Check(pDX, IDC_MC61850, v.mc61850);
  for (int n = 0; n < 2; ++n) DDX_Radio(pDX, IDC_LINE_ON[n], v.line[n]);
  DDX_Radio(pDX, IDC_END_TYPE[0], v.endType);
  for (int n = 0; n < 2; ++n) {
    DDX_Radio(pDX, IDC_MASTER[n], v.master[n]);
    DDX_Radio(pDX, IDC_CODING[n][0], v.coding[n]);
  }
  DDX_Radio(pDX, IDC_SYNC[0], v.sync);
  DDX_Radio(pDX, IDC_LOOP_ON, v.loopTest);
  for (int g = 0; g < GROUP_COUNT; ++g)
    for (int d = 0; d < DIRECTION_COUNT; ++d) DDX_Radio(pDX, IDC_SECURITY[d][g], v.security[d][g]);
  for (int g = 0; g < GROUP_COUNT; ++g) {
    DDX_Check(pDX, IDC_RESERVE_CHECK[g], v.reserveCheck[g]);
    DDX_CBIndex(pDX, IDC_RESERVE_COMBO[g], v.reserveCombo[g]);
  }
  auto number = [this, pDX](int id, int& value, int lo, int hi) {
    if (!ExchangesEdit(*pDX, id)) return;
    DDX_Text(pDX, id, value);
    DDV_MinMaxInt(pDX, value, lo, hi);
  };
  for (int d = 0; d < DIRECTION_COUNT; ++d) {
    for (int g = 0; g < GROUP_COUNT; ++g) {
      number(IDC_TX[d][g], v.address[d][g][TX], ADDRESS_MIN, ADDRESS_MAX);
      number(IDC_RX[d][g], v.address[d][g][RX], ADDRESS_MIN, ADDRESS_MAX);
    }
  }
  for (int d = 0; d < DIRECTION_COUNT; ++d) {
    for (int g = 0; g < GROUP_COUNT; ++g) {
      number(IDC_RESERVE_TX[d][g], v.reserveAddress[d][g][TX], ADDRESS_MIN, ADDRESS_MAX);
      number(IDC_RESERVE_RX[d][g], v.reserveAddress[d][g][RX], ADDRESS_MIN, ADDRESS_MAX);
    }
  }
  number(IDC_CYCLIC_TIME, v.cyclicTime, CYCLIC_TIME_MIN, CYCLIC_TIME_MAX);
  DDX_Text(pDX, IDC_RECORD_TIME, v.recordTime);
  DDX_Text(pDX, IDC_SAVE_TIME, v.saveTime);
}

BOOL CConfigZEB1::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (int id : IDC_RESERVE_COMBO) {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(id));
    combo->ResetContent();
    combo->AddString(CString::Loaded(IDS_RESERVE_1P1));
    combo->AddString(CString::Loaded(IDS_RESERVE_1P1_REVERSIBLE));
    combo->SetCurSel(0);
  }
  for (int& check : m_values.reserveCheck) check = 0;
  m_values.master[0] = m_values.master[1] = MASTER;
  // Buttons whose dialogs are not part of the program yet stay disabled.
  for (const auto& row : kLaunchers)
    if (!row.run) GetDlgItem(row.button)->EnableWindow(FALSE);
  return TRUE;
}

// Which number edits an exchange moves. An edit the user cannot type into
// is never read: what it holds cannot be corrected there, so it is neither
// checked nor taken, and the page keeps the value it showed (the store keeps
// the block's bytes for a value out of range). The read-back on page entry
// takes no edit either: they hold what the load has just written, and which
// of them the user can edit is known only after the rules. After a read that
// stopped at a value out of range, the edits the user can type into are not
// written back: those after the refused one were never read.
bool CConfigZEB1::ExchangesEdit(const CDataExchange& dx, int id) const {
  const CWnd* edit = GetDlgItem(id);
  const bool editable = edit && edit->IsWindowEnabled();
  if (dx.m_bSaveAndValidate) return editable && !m_enteringPage;
  return !(editable && m_keepTypedText);
}

BOOL CConfigZEB1::OnSetActive() {
  Lib_Config::BeginWizardPage(*this, PSWIZB_NEXT);
  LoadFromConfig();
  m_enteringPage = true;
  UpdateData(TRUE);
  m_enteringPage = false;
  ControlStates states;
  PageEntry(m_values, IoConfig<BYTE>(m_blocks.io), states);
  UpdateData(FALSE);
  ApplyControlStates(states);
  return CPropertyPage::OnSetActive();
}

// A value out of range is named by the range message alone; the warning of
// a missing channel type follows a read that succeeded.
BOOL CConfigZEB1::OnKillActive() {
  if (!UpdateData(TRUE)) return FALSE;
  const ChannelConfig<const BYTE> channel(m_blocks.channel);
  if (channel.ChannelType(DIRECTION_TPE1) == 0 && channel.ChannelType(DIRECTION_TPE2) == 0 && m_values.AnyLineOn())
    AfxMessageBox(IDS_NO_CHANNEL_TYPE, MB_ICONWARNING);
  Store(m_values, m_blocks);
  return TRUE;
}

void CConfigZEB1::LoadFromConfig() {
  Load(m_blocks, m_values, [](const CString& question) { return AfxMessageBox(question, MB_YESNO) == IDYES; });
  UpdateData(FALSE);
}

bool CConfigZEB1::SaveToConfig() {
  if (!UpdateData(TRUE)) return false;
  Store(m_values, m_blocks);
  return true;
}

void CConfigZEB1::ApplyControlStates(const ControlStates& states) {
  for (const auto& [id, on] : states.EnabledStates()) {
    const Launcher* launcher = FindLauncher(id);
    const bool usable = on && (!launcher || launcher->run);
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(usable ? TRUE : FALSE);
  }
  for (const auto& [id, on] : states.ShownStates())
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

template <typename Rule>
bool CConfigZEB1::RunRule(Rule rule) {
  // The radios, checks and combos are exchanged before the edits, so the
  // rule sees them as clicked even when an edit's value is refused.
  const bool read = UpdateData(TRUE) != FALSE;
  ControlStates states;
  rule(states);
  ApplyControlStates(states);
  m_keepTypedText = !read;
  UpdateData(FALSE);
  m_keepTypedText = false;
  return read;
}

void CConfigZEB1::UpdateLine1() {
  RunRule([this](ControlStates& c) { LineRadio(0, m_values, IoConfig<BYTE>(m_blocks.io), c); });
}
void CConfigZEB1::UpdateLine2() {
  RunRule([this](ControlStates& c) { LineRadio(1, m_values, IoConfig<BYTE>(m_blocks.io), c); });
}
void CConfigZEB1::OnEndType() {
  RunRule([this](ControlStates& c) { EndTypeRadio(m_values, c); });
}
void CConfigZEB1::OnModuleTsli() {
  RunRule([this](ControlStates& c) { TsliCheck(m_values, IoConfig<BYTE>(m_blocks.io), c); });
}
void CConfigZEB1::OnModule61850() {
  RunRule([this](ControlStates& c) { Module61850Check(m_values, c); });
}
void CConfigZEB1::OnLoopTest() {
  RunRule([this](ControlStates& c) { LoopTestRadio(m_values, c); });
}
void CConfigZEB1::OnReserveCheck(int id) {
  for (int g = 0; g < GROUP_COUNT; ++g) {
    if (IDC_RESERVE_CHECK[g] == id)
      RunRule([this, g](ControlStates& c) { ReserveCheck(g, m_values, IoConfig<BYTE>(m_blocks.io), c); });
  }
}

// "По каналу" opens the synchronisation channel dialog at once, as its button
// would; not while a value is out of range (its message has just been shown).
void CConfigZEB1::OnSync() {
  bool openChannelDialog = false;
  const bool read = RunRule([this, &openChannelDialog](ControlStates& c) { openChannelDialog = SyncRadio(m_values, c); });
  if (openChannelDialog && read) Launch(IDC_SYNC_CHANNEL);
}

void CConfigZEB1::Launch(int button) {
  const Launcher* launcher = FindLauncher(button);
  if (!launcher || !launcher->run) return;
  BYTE* const blocks[] = {m_blocks.channel, m_blocks.module, m_blocks.io, m_blocks.address, m_blocks.time};
  Lib_Config::SubDialogLaunch launch;
  launch.page = this;
  launch.store = [this] { return SaveToConfig(); };
  for (int i = 0; i < 5; ++i)
    if (launcher->backup & (1u << i)) launch.backup.push_back(blocks[i]);
  launch.run = [this, launcher] {
    Page1Dialog d;
    d.channel = m_blocks.channel;
    d.module = m_blocks.module;
    d.io = m_blocks.io;
    d.address = m_blocks.address;
    d.time = m_blocks.time;
    d.group = launcher->group;
    const Lib_CrossConnect::Directions present = Lib_CrossConnect::PresentDirections(IoConfig<const BYTE>(m_blocks.io));
    d.tpe1Present = present.tpe1 ? 1 : 0;
    d.tpe2Present = present.tpe2 ? 1 : 0;
    for (int g = 0; g < GROUP_COUNT; ++g) d.reserveChecks[g] = m_values.reserveCheck[g];
    return launcher->run(d);
  };
  auto refresh = [this](Refresh r) -> std::function<void()> {
    if (r == Refresh::PageEntry) return [this] { OnSetActive(); };
    if (r == Refresh::Redisplay) return [this] { UpdateData(FALSE); };
    return {};
  };
  launch.afterOk = refresh(launcher->afterOk);
  launch.afterOther = refresh(launcher->afterOther);
  Lib_Config::LaunchSubDialog(launch);
}
