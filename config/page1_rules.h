// Page 1 of the configuration wizard without its window: the values its
// controls exchange, how they are loaded from and stored into the block
// copies, and the rules that enable the controls and change values as the
// user clicks. The page (config_page1.h) reads its controls into
// Page1Values, runs one of these functions and writes the values and the
// control states back.
#pragma once
#include "config_blocks.h"
#include "cstring.h"

#include <functional>
#include <map>
#include <optional>

namespace Page1 {

// ---- control ids of template 107 -------------------------------------------

inline constexpr int IDC_TSLI = 2190;     // check "ЦЛИ"
inline constexpr int IDC_MC61850 = 2191;  // check "МС61850"
// Line interface n: radios "Включён", "Выключен".
inline constexpr int IDC_LINE_ON[2] = {1790, 1792};
inline constexpr int IDC_LINE_OFF[2] = {1791, 1793};
// End type radios "G.703", "Оптическое", "Эл.- Опт.", "Ethernet".
inline constexpr int IDC_END_TYPE[4] = {1097, 1098, 1101, 1144};
// Synchronisation radios, in radio order (see SYNC_*).
inline constexpr int IDC_SYNC[6] = {1179, 1045, 1046, 2283, 1047, 1048};
// Line interface n: "Master", "Slave"; "NRZ (C37.94)", "CMI", "HDB3".
inline constexpr int IDC_MASTER[2] = {1099, 1135};
inline constexpr int IDC_SLAVE[2] = {1100, 1136};
inline constexpr int IDC_CODING[2][3] = {{1102, 1103, 1104}, {1137, 1138, 1139}};
// Loop test radios "Включён", "Выключен" and the maximal cyclic time.
inline constexpr int IDC_LOOP_ON = 1662;
inline constexpr int IDC_LOOP_OFF = 1663;
inline constexpr int IDC_CYCLIC_TIME = 1661;
// Security radios of [direction][group]: first "Надёжность", then "Безопасность".
inline constexpr int IDC_SECURITY[2][3] = {{1105, 1109, 1122}, {1107, 1111, 1124}};
// 1+1 of group g: check "Вкл", combo of the mode, label "Нормальный".
inline constexpr int IDC_RESERVE_CHECK[3] = {1113, 1114, 1126};
inline constexpr int IDC_RESERVE_COMBO[3] = {1115, 1116, 1127};
inline constexpr int IDC_RESERVE_LABEL[3] = {1118, 1117, 1131};
// Address edits [direction][group] of the working (TPE1, TPE2) and reserve
// (TPE1*, TPE2*) directions.
inline constexpr int IDC_TX[2][3] = {{1072, 1074, 1128}, {1076, 1078, 1130}};
inline constexpr int IDC_RX[2][3] = {{1073, 1075, 1129}, {1077, 1079, 1132}};
inline constexpr int IDC_RESERVE_TX[2][3] = {{1080, 1082, 1140}, {1084, 1086, 1142}};
inline constexpr int IDC_RESERVE_RX[2][3] = {{1081, 1083, 1141}, {1085, 1087, 1143}};
// "Tзап. =", "Tсох. =" texts.
inline constexpr int IDC_RECORD_TIME = 1010;
inline constexpr int IDC_SAVE_TIME = 1011;
// Buttons that open dialogs.
inline constexpr int IDC_SETTINGS_61850 = 2196;
inline constexpr int IDC_DIRECTIONS = 1828;
inline constexpr int IDC_IP_ADDRESSES = 2188;
inline constexpr int IDC_SYNC_CHANNEL = 1803;
inline constexpr int IDC_NETWORK_SETTINGS = 2263;
inline constexpr int IDC_CHANNEL_TYPE = 1664;
inline constexpr int IDC_MODULE_INFO = 1121;
inline constexpr int IDC_MATRIX[3] = {1119, 1120, 1133};
inline constexpr int IDC_IO_COMMANDS = 1134;

// ---- values of the radio groups ----------------------------------------------

inline constexpr int LINE_ON = 0, LINE_OFF = 1;
inline constexpr int END_G703 = 0, END_OPTICAL = 1, END_ELOPT = 2, END_ETHERNET = 3;
inline constexpr int SYNC_R_INTERNAL = 0, SYNC_R_IRIGB = 1, SYNC_R_CHANNEL = 2, SYNC_R_SNTP_ETH = 3, SYNC_R_PTP = 4,
                     SYNC_R_SNTP = 5;
inline constexpr int MASTER = 0, SLAVE = 1;
inline constexpr int CODING_NRZ = 0, CODING_CMI = 1, CODING_HDB3 = 2;
inline constexpr int LOOP_ON = 0, LOOP_OFF = 1;
inline constexpr int RELIABILITY = 0, SECURITY = 1;  // "Надёжность", "Безопасность"
inline constexpr int TX = 0, RX = 1;

// What the edits accept: every address 1 .. 254, the maximal cyclic time
// 10 .. 1000 ms. Only an edit the user can type into is checked.
inline constexpr int ADDRESS_MIN = 1, ADDRESS_MAX = 254;
inline constexpr int CYCLIC_TIME_MIN = 10, CYCLIC_TIME_MAX = 1000;

// The exchange values of the page's controls; the values after construction
// are those of a new page.
struct Page1Values {
  int tsli = 1;
  int mc61850 = 1;
  int line[2] = {LINE_OFF, LINE_OFF};
  int endType = END_G703;
  int sync = SYNC_R_INTERNAL;
  int master[2] = {MASTER, MASTER};
  int coding[2] = {CODING_NRZ, CODING_NRZ};
  int loopTest = LOOP_ON;
  int cyclicTime = 10;
  int security[2][3] = {};
  int reserveCheck[3] = {};
  int reserveCombo[3] = {};  // item index; -1: no item selected
  // [direction][group][TX or RX]
  int address[2][3][2] = {{{1, 1}, {1, 1}, {1, 1}}, {{1, 1}, {1, 1}, {1, 1}}};
  int reserveAddress[2][3][2] = {{{1, 1}, {1, 1}, {1, 1}}, {{1, 1}, {1, 1}, {1, 1}}};
  CString recordTime;
  CString saveTime;

  bool LineOn(int n) const { return line[n] == LINE_ON; }
  bool AnyLineOn() const { return LineOn(0) || LineOn(1); }
};

// The block copies the page works on.
struct Page1Blocks {
  BYTE* channel = nullptr;
  BYTE* module = nullptr;
  BYTE* io = nullptr;
  BYTE* address = nullptr;
  BYTE* time = nullptr;
};

// Enabled and shown states the rules give controls, by control id; a control
// the rules did not touch keeps its state. The last state given wins.
class ControlStates {
 public:
  void Enable(int id, bool on) { m_enabled[id] = on; }
  void Show(int id, bool on) { m_shown[id] = on; }
  std::optional<bool> Enabled(int id) const { return Find(m_enabled, id); }
  std::optional<bool> Shown(int id) const { return Find(m_shown, id); }
  const std::map<int, bool>& EnabledStates() const { return m_enabled; }
  const std::map<int, bool>& ShownStates() const { return m_shown; }

 private:
  static std::optional<bool> Find(const std::map<int, bool>& m, int id) {
    auto it = m.find(id);
    return it == m.end() ? std::nullopt : std::optional<bool>(it->second);
  }
  std::map<int, bool> m_enabled;
  std::map<int, bool> m_shown;
};

// Asks a Yes/No question about a zero value in the copies; true for Yes.
using ZeroQuestion = std::function<bool(const CString& question)>;

// Block copies to values. A zero address or a zero cyclic time (loop test on)
// is put to `ask`; Yes writes 1 (10 for the time) into the value and the copy,
// No leaves both as they were.
void Load(const Page1Blocks& blocks, Page1Values& v, const ZeroQuestion& ask);
// Values to block copies, with the clean-up of the bytes the page owns but
// does not show. An address or a cyclic time outside what its edit accepts
// comes only from an edit the user cannot type into (a device's 255 in the
// address of a group no line carries, say): its bytes are kept as they are.
void Store(const Page1Values& v, const Page1Blocks& blocks);

// Page entry after the load: every enabling rule; may reset the
// synchronisation, the codings, the Ethernet security values and 1+1 checks.
void PageEntry(Page1Values& v, IoConfig<BYTE> io, ControlStates& c);
// A line-interface radio of line `n` (0 or 1) was clicked; may zero the
// group bytes of lines that are off.
void LineRadio(int n, Page1Values& v, IoConfig<BYTE> io, ControlStates& c);
// An end-type radio was clicked (v.endType holds it).
void EndTypeRadio(Page1Values& v, ControlStates& c);
// A synchronisation radio was clicked (v.sync holds it). True when the
// synchronisation channel dialog is to open at once ("По каналу").
bool SyncRadio(const Page1Values& v, ControlStates& c);
// The module checks were clicked.
void Module61850Check(Page1Values& v, ControlStates& c);
void TsliCheck(Page1Values& v, IoConfig<BYTE> io, ControlStates& c);
// The 1+1 check of group g (0 .. 2), also run by the rules above.
void ReserveCheck(int g, Page1Values& v, IoConfig<BYTE> io, ControlStates& c);
// A loop-test radio was clicked (v.loopTest holds it).
void LoopTestRadio(Page1Values& v, ControlStates& c);

}  // namespace Page1
