/*
 * Translates alarm signalling settings between the block, the page's values and the logic dialog's
 * ticks. The firmware class is needed first, because Load and Store use it to decide which delays
 * and which second input source count. An output with a logic source takes its events from two
 * mask bytes, which Load turns into a formula line and LoadBoxes into ticks. Store leaves those
 * masks alone; StoreBoxes and ForgetLogicEvents change them, but only in the entry passed in, so
 * the caller has to write it to the block.
 */
#include "page4_rules.h"

#include <iterator>

namespace Page4 {

namespace {

constexpr int kGateCurrent = 200;
constexpr int kGate109 = 109;
constexpr int kSourceCount = static_cast<int>(std::size(IDS_SOURCES));
constexpr int kInputFunctionCount = static_cast<int>(std::size(IDS_INPUT_FUNCTIONS));

constexpr UINT IDS_NO_LOGIC = 627;       // "Логика SIGN%1!d! не задана!"
constexpr UINT IDS_LOGIC_START = 639;    // "L%1!d! = "
constexpr UINT IDS_LINE1_OFF = 626;
constexpr UINT IDS_LINE2_OFF = 835;
// Mnemonics of the event bits in formula order: the eight bits of the first
// mask, then bits 0-5 of the second.
constexpr UINT IDS_EVENTS[14] = {628, 629, 638, 630, 631, 632, 633, 634, 635, 636, 637, 762, 968, 1003};
constexpr BYTE kMask2Events = 0x3F;
// Items needing line interface 1 or 2: receive alarm, LOS, yellow alarm.
constexpr int kLine1Items[] = {4, 6, 8};
constexpr int kLine2Items[] = {5, 7, 9};

// Valid items run from 0 to count - 1. With 16 sources a stored 16 gives NO_ITEM, which Store
// skips, so the unlisted byte survives a load and store.
int Item(int stored, int count) { return stored >= 0 && stored < count ? stored : NO_ITEM; }

}  // namespace

FirmwareClass AlarmFirmwareClass(int v) {
  // A status never read is -100 and meets the second test, so it counts as Current; -1 meets
  // neither test here nor the next one and ends as Early. 150 gives From109.
  if (v >= kGateCurrent || v < -99) return FirmwareClass::Current;
  if (v >= kGate109) return FirmwareClass::From109;
  return FirmwareClass::Early;
}

bool IsLogicSource(int storedSource) {
  return storedSource == ALARM_SOURCE_LOGIC_OR || storedSource == ALARM_SOURCE_LOGIC_AND || storedSource >= kSourceCount;
}
bool IsLogicItem(int item) { return item == ALARM_SOURCE_LOGIC_OR || item == ALARM_SOURCE_LOGIC_AND; }

void Load(IoConfig<const BYTE> io, FirmwareClass cls, Page4Values& v, bool logicShown[ALARM_OUTPUT_COUNT]) {
  v.inputSource[0] = Item(io.AlarmInput1Source(), kInputFunctionCount);
  // Below Current the second combo starts with input 1's function, and Store writes whatever item
  // it then holds to input 2's source.
  v.inputSource[1] =
      Item(cls == FirmwareClass::Current ? io.AlarmInput2Source() : io.AlarmInput1Source(), kInputFunctionCount);
  for (int n = 0; n < ALARM_OUTPUT_COUNT; ++n) {
    const AlarmOutputConfig out = io.AlarmOutput(n);
    v.signSource[n] = Item(out.source, kSourceCount);
    logicShown[n] = IsLogicSource(out.source);
    // signSource[n] must be set before this, as it picks the separator. An output without a
    // formula keeps the logicText it had.
    if (logicShown[n]) v.logicText[n] = BuildLogicText(n + 1, v.signSource[n], out);
  }
  // autoReset and input2Delay keep the caller's values here; the matching early return in Store
  // keeps them and the default delays out of the block.
  if (cls == FirmwareClass::Early) {
    for (int& d : v.delays) d = DEFAULT_DELAY;
    return;
  }
  v.autoReset = io.IsAlarmAutoReset() ? 1 : 0;
  v.delays[6] = io.AlarmInput1Delay();
  v.input2Delay = io.AlarmInput2Delay();
  for (int n = 0; n < ALARM_OUTPUT_COUNT; ++n) v.delays[n] = io.AlarmOutputDelay(n);
}

void Store(const Page4Values& v, FirmwareClass cls, IoConfig<BYTE> io) {
  if (v.inputSource[0] != NO_ITEM) io.SetAlarmInput1Source(static_cast<BYTE>(v.inputSource[0]));
  if (v.inputSource[1] != NO_ITEM) io.SetAlarmInput2Source(static_cast<BYTE>(v.inputSource[1]));
  for (int n = 0; n < ALARM_OUTPUT_COUNT; ++n) {
    if (v.signSource[n] == NO_ITEM) continue;
    // Read first, so that the logic masks go back unchanged beside the new source.
    AlarmOutputConfig out = io.AlarmOutput(n);
    out.source = static_cast<BYTE>(v.signSource[n]);
    io.SetAlarmOutput(n, out);
  }
  if (cls == FirmwareClass::Early) return;
  io.SetAlarmAutoReset(v.autoReset != 0);
  io.SetAlarmInput1Delay(static_cast<WORD>(v.delays[6]));
  io.SetAlarmInput2Delay(cls == FirmwareClass::Current ? static_cast<WORD>(v.input2Delay) : WORD{0});
  for (int n = 0; n < ALARM_OUTPUT_COUNT; ++n) io.SetAlarmOutputDelay(n, static_cast<WORD>(v.delays[n]));
}

CString BuildLogicText(int n, int item, const AlarmOutputConfig& output) {
  // The shift binds before the OR, so bit 0 of the second mask becomes event 8. Masks 0x05 and
  // 0x01 give 0x105, that is bits 0, 2 and 8, hence mnemonics 628, 638 and 635. Bits 6-7 of the
  // second mask are dropped, so on their own they count as no event.
  const unsigned events = output.logicMask1 | unsigned(output.logicMask2 & kMask2Events) << 8;
  CString text;
  if (events == 0) {
    text.FormatMessage(IDS_NO_LOGIC, n);
    return text;
  }
  const CString separator(item == ALARM_SOURCE_LOGIC_OR ? L"+" : L"&&");
  text.FormatMessage(IDS_LOGIC_START, n);
  bool first = true;
  for (int k = 0; k < 14; ++k) {  // k: bits 0-7 of the first mask, then bits 0-5 of the second
    if (!(events >> k & 1u)) continue;
    if (!first) text += separator;
    text += CString::Loaded(IDS_EVENTS[k]);
    first = false;
  }
  return text;
}

UINT LineCheck(int item, BYTE lineFlags) {
  // Item 6 with interface 1 off returns 626; NO_ITEM is in neither list and returns 0.
  for (int i : kLine1Items)
    if (item == i && !(lineFlags & LINE_FLAG_LI1_ON)) return IDS_LINE1_OFF;
  for (int i : kLine2Items)
    if (item == i && !(lineFlags & LINE_FLAG_LI2_ON)) return IDS_LINE2_OFF;
  return 0;
}

void ForgetLogicEvents(AlarmOutputConfig& output) {
  output.logicMask1 = 0;
  // Clears bits 0 to 4 only: 0xFF becomes 0xE0.
  output.logicMask2 = static_cast<BYTE>(output.logicMask2 & ~0x1F);
}

}  // namespace Page4

namespace AlarmLogic {

namespace {
constexpr int kGatePreAlarm = 200;
}

bool PreAlarmGateOpen(int firmwareVersion, BYTE reserveModes) {
  const bool firmware = firmwareVersion >= kGatePreAlarm || firmwareVersion < -99;
  // Adds three two-bit fields, so one non-zero field is enough: 0x10 gives 0 + 0 + 1 and can open
  // the gate, while 0xC0 gives 0.
  const int sum = (reserveModes & 0x03) + (reserveModes >> 2 & 0x03) + (reserveModes >> 4 & 0x03);
  return firmware && sum != 0;
}

namespace {
BYTE MaskOf(const AlarmOutputConfig& o, int mask) { return mask == 1 ? o.logicMask1 : o.logicMask2; }
}  // namespace

Boxes LoadBoxes(const AlarmOutputConfig& output, bool li1On, bool li2On, bool gateOpen) {
  Boxes b;
  for (int k = 0; k < BOX_COUNT; ++k) {
    const EventBox& box = EVENT_BOXES[k];
    bool usable = true;
    switch (box.needs) {
      case Needs::Nothing: break;
      case Needs::Line1: usable = li1On; break;
      case Needs::Line2: usable = li2On; break;
      case Needs::PreAlarmGate: usable = gateOpen; break;
    }
    b.enabled[k] = usable;
    // An unusable box is unticked even when its bit is set, so handing these ticks on to
    // StoreBoxes clears that bit.
    b.checked[k] = usable && (MaskOf(output, box.mask) >> box.bit & 1) ? 1 : 0;
  }
  return b;
}

void StoreBoxes(const std::array<int, BOX_COUNT>& checked, AlarmOutputConfig& output) {
  for (int k = 0; k < BOX_COUNT; ++k) {
    const EventBox& box = EVENT_BOXES[k];
    // A reference, so the change lands in the output itself. For the last box (mask 2, bit 5) a
    // tick ORs in 0x20, and no tick removes just that bit.
    BYTE& mask = box.mask == 1 ? output.logicMask1 : output.logicMask2;
    const BYTE bit = static_cast<BYTE>(1u << box.bit);
    mask = static_cast<BYTE>(checked[k] ? (mask | bit) : (mask & ~bit));
  }
}

}  // namespace AlarmLogic
