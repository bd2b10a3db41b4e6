// Page 4 of the configuration wizard (alarm signalling) and its alarm logic
// dialog without their windows: the firmware classes, the values of the
// page's controls with their load and store, the formula line of a logic
// output, the line check of an event's line interface, and which events the
// logic dialog offers. The page (config_page4.h) and the dialog
// (alarm_logic.h) move these values between their controls and these
// functions.
#pragma once
#include "config_blocks.h"
#include "cstring.h"

#include <array>

namespace Page4 {

// ---- control ids of template 151 (SIGN n = 1 .. 6) ----------------------------

inline constexpr int IDC_INPUT_SOURCE[2] = {1179, 1180};  // alarm inputs 1 and 2
constexpr int SignCombo(int n) { return 1172 + n; }       // 1173 .. 1178
constexpr int LogicButton(int n) { return 1502 + n; }     // "Логика", 1503 .. 1508
constexpr int LogicStatic(int n) { return 1508 + n; }     // formula line, 1509 .. 1514
constexpr int SignDelayEdit(int n) { return 1886 + n; }   // 1887 .. 1892
inline constexpr int IDC_INPUT1_DELAY = 1893;
inline constexpr int IDC_INPUT2_DELAY = 1909;
inline constexpr int IDC_AUTO_RESET = 1886;
inline constexpr int IDC_TEXT_DESCRIPTIONS = 2244;
inline constexpr int IDC_TERMINAL_PANEL = 1950;  // the static the panel picture is painted on
inline constexpr UINT IDB_TERMINAL_PANEL = 152;

inline constexpr int DELAY_MAX = 65535;
inline constexpr int DEFAULT_DELAY = 50;
inline constexpr int NO_ITEM = -1;

// Items of the six SIGN combos: the event that drives the output.
inline constexpr UINT IDS_SOURCES[16] = {340, 341, 342, 343, 344, 617, 618, 619,
                                         620, 621, 622, 623, 760, 624, 625, 967};
// Items of the two alarm-input combos: the function of the input.
inline constexpr UINT IDS_INPUT_FUNCTIONS[5] = {340, 640, 641, 642, 643};

// What a firmware version loads and stores (CDALVCDoc::GetFirmwareVersion:
// -100 for a status never read, -1 for an unreadable version text):
// - Current (2.00 on, and a status never read): everything;
// - From109 (1.09 to 1.99): combo 1180 shows input 1's function, the second
//   input's delay is stored as 0;
// - Early (up to 1.08, and an unreadable version): the delays show 50 and
//   neither the delays nor the relay reset are loaded or stored.
enum class FirmwareClass { Current, From109, Early };
FirmwareClass AlarmFirmwareClass(int firmwareVersion);

// The exchange values of the page; the values after construction are those
// of a new page.
struct Page4Values {
  int inputSource[2] = {0, 0};  // combo items, NO_ITEM for none
  int signSource[ALARM_OUTPUT_COUNT] = {};
  int autoReset = 0;
  // [0] .. [5]: SIGN 1 .. 6; [6]: alarm input 1.
  int delays[7] = {DEFAULT_DELAY, DEFAULT_DELAY, DEFAULT_DELAY, DEFAULT_DELAY,
                   DEFAULT_DELAY, DEFAULT_DELAY, DEFAULT_DELAY};
  int input2Delay = 0;
  CString logicText[ALARM_OUTPUT_COUNT];  // formula lines, "&&" for one "&"
};

// A stored source whose output follows a formula: OR, AND, and any value
// past the list (its combo shows no item).
bool IsLogicSource(int storedSource);
// A combo item whose output follows a formula: OR or AND.
bool IsLogicItem(int item);

// Block copy to values; the formula line of every logic output is built.
// `logicShown[n - 1]` tells whether SIGN n's "Логика" button and formula
// line are usable.
void Load(IoConfig<const BYTE> io, FirmwareClass cls, Page4Values& v, bool logicShown[ALARM_OUTPUT_COUNT]);

// Values to block copy. A combo without an item leaves its field as it was.
// The logic masks are never written here.
void Store(const Page4Values& v, FirmwareClass cls, IoConfig<BYTE> io);

// The formula line of SIGN n (1 .. 6) whose combo shows `item`:
// "L1 = TX_ACK+WRK+HWA" under OR, "L1 = TX_ACK&&WRK&&HWA" otherwise, and
// "Логика SIGN1 не задана!" when no event is chosen.
CString BuildLogicText(int n, int item, const AlarmOutputConfig& output);

// The message (626 or 835) for an item that needs a line interface switched
// off in `lineFlags`, else 0.
UINT LineCheck(int item, BYTE lineFlags);

// A SIGN output given a single event forgets its events, except the 1+1
// pre-alarm (bit 5 of the second mask) and the two bits that carry none.
void ForgetLogicEvents(AlarmOutputConfig& output);

}  // namespace Page4

namespace AlarmLogic {

// ---- the alarm logic dialog (template 166) -----------------------------------

// The fourteen event boxes: control id, mask (1 or 2), bit, and what makes
// the box usable.
enum class Needs { Nothing, Line1, Line2, PreAlarmGate };
struct EventBox {
  int id;
  int mask;
  int bit;
  Needs needs;
};
inline constexpr EventBox EVENT_BOXES[14] = {
    {1510, 1, 0, Needs::Nothing}, {1511, 1, 1, Needs::Nothing}, {1512, 1, 2, Needs::Nothing},
    {1519, 2, 1, Needs::Nothing}, {1520, 2, 2, Needs::Nothing}, {1521, 2, 3, Needs::Nothing},
    {1522, 2, 4, Needs::Nothing}, {1513, 1, 3, Needs::Line1},   {1515, 1, 5, Needs::Line1},
    {1517, 1, 7, Needs::Line1},   {1514, 1, 4, Needs::Line2},   {1516, 1, 6, Needs::Line2},
    {1518, 2, 0, Needs::Line2},   {1943, 2, 5, Needs::PreAlarmGate},
};
inline constexpr int BOX_COUNT = 14;

// The 1+1 pre-alarm is offered from firmware 2.00 on (and for a status
// never read) while some command group has a 1+1 mode (bits 6-7 of
// `reserveModes` are not looked at).
bool PreAlarmGateOpen(int firmwareVersion, BYTE reserveModes);

struct Boxes {
  std::array<int, BOX_COUNT> checked{};  // 0 or 1, in EVENT_BOXES order
  std::array<bool, BOX_COUNT> enabled{};
};
// The boxes for an output's masks: a box that is not usable is disabled and
// unticked.
Boxes LoadBoxes(const AlarmOutputConfig& output, bool li1On, bool li2On, bool gateOpen);
// The ticks into the masks: every event bit follows its box; bits 6-7 of the
// second mask stay.
void StoreBoxes(const std::array<int, BOX_COUNT>& checked, AlarmOutputConfig& output);

}  // namespace AlarmLogic
