/*
 * Maps journal event codes to status channels and gives those channels their names. One table of
 * string ids describes the full set, and the system and command sets are its first 81 and last 96
 * entries, so no names are stored twice. Code mapping is plain arithmetic that doesn't consult the
 * table, so the table's order and the offsets must be changed together. Names are looked up by
 * channel number, and the configuration lines are built from them.
 */
#include "comtrade_channels.h"

#include "comtrade_strings.h"

#include <array>

namespace Lib_Comtrade {

namespace {

constexpr int kAllChannels = 177;
constexpr int kSystemChannels = 81;
constexpr int kCommandChannels = 96;
// The command set is the full set's channels 82..177.
constexpr int kCommandOffset = kAllChannels - kCommandChannels;

// A channel name: a string-table text, formatted with `insert` when it is not 0.
struct NameEntry {
  UINT id = 0;
  int insert = 0;
};

// The full set, channels 1..177 at [0..176].
std::array<NameEntry, kAllChannels> BuildFullSet() {
  // The running index n has no bounds check: the three blocks must add up to exactly 33 + 48 + 96
  // = 177 entries.
  std::array<NameEntry, kAllChannels> set{};
  // Device events, channels 1..33.
  const NameEntry device[] = {
      {314, 0},  {315, 0}, {316, 0},  {317, 0},  {318, 0},  {319, 0},  {320, 0},  {684, 1},  {684, 2},
      {684, 3},  {323, 0}, {685, 0},  {686, 0},  {687, 0},  {688, 0},  {329, 0},  {689, 0},  {1001, 0},
      {684, 4},  {684, 5}, {684, 6},  {690, 0},  {691, 0},  {692, 0},  {966, 0},  {969, 0},  {970, 0},
      {971, 0},  {1002, 0}, {1011, 0}, {1012, 0}, {1031, 0}, {1032, 0}};
  int n = 0;
  for (const NameEntry& e : device) set[n++] = e;
  // Command-group events, channels 34..81: per row of three templates
  // (commands 1-8, 9-16, 17-24), direction 1 then direction 2.
  const UINT groupRows[8][3] = {{678, 679, 680}, {681, 682, 683}, {672, 673, 674}, {675, 676, 677},
                                {660, 661, 662}, {663, 664, 665}, {666, 667, 668}, {669, 670, 671}};
  // The first row puts 678, 679, 680 with insert 1 at channels 34..36, then the same ids with
  // insert 2 at 37..39.
  for (const auto& row : groupRows)
    for (int direction = 1; direction <= 2; ++direction)
      for (UINT id : row) set[n++] = {id, direction};
  // Inputs, outputs and commands, channels 82..177.
  const struct {
    UINT id;
    int count;
  } ranges[] = {{658, 16}, {655, 16}, {657, 24}, {656, 24}, {659, 16}};
  // Numbering restarts at 1 in each range: 658 fills channels 82..97, then 655 starts at 98.
  for (const auto& r : ranges)
    for (int i = 1; i <= r.count; ++i) set[n++] = {r.id, i};
  return set;
}

// Built on the first call and shared afterwards; it holds ids, not texts, so each lookup loads the
// string anew.
const std::array<NameEntry, kAllChannels>& FullSet() {
  static const std::array<NameEntry, kAllChannels> set = BuildFullSet();
  return set;
}

}  // namespace

int ChannelCount(int kind) {
  switch (kind) {
    case COMTRADE_KIND_ALL: return kAllChannels;
    case COMTRADE_KIND_SYSTEM: return kSystemChannels;
    case COMTRADE_KIND_COMMAND: return kCommandChannels;
    default: return 0;
  }
}

// Codes in the gaps, such as 58 or 110, have no channel. Code 120 is channel 82 of the full set
// but channel 1 of the command set.
int ComtradeChannel(WORD code, int kind) {
  const bool device = code >= 25 && code <= 57;
  const bool groups = code >= 60 && code <= 107;
  const bool io = code >= 120 && code <= 215;
  switch (kind) {
    case COMTRADE_KIND_ALL:
      if (device) return code - 24;
      if (groups) return code - 26;
      if (io) return code - 38;
      return -1;
    case COMTRADE_KIND_SYSTEM:
      if (device) return code - 24;
      if (groups) return code - 26;
      return -1;
    case COMTRADE_KIND_COMMAND: return io ? code - 119 : -1;
    default: return -1;
  }
}

CString ChannelName(int kind, int channel) {
  // An unknown kind has a count of 0, so it also ends here with an empty name.
  if (channel < 1 || channel > ChannelCount(kind)) return CString();
  // Command channel 1 becomes full channel 82, at index 81; system channels need no shift.
  const int full = kind == COMTRADE_KIND_COMMAND ? channel + kCommandOffset : channel;
  const NameEntry& e = FullSet()[static_cast<size_t>(full - 1)];
  if (e.insert == 0) return CString::Loaded(e.id);
  CString name;
  name.FormatMessage(e.id, e.insert);
  return name;
}

CString ChannelBlock(int kind) {
  const CString line = CString::Loaded(IDS_CHANNEL_LINE);
  CString block;
  for (int n = 1; n <= ChannelCount(kind); ++n) {
    CString text;
    text.FormatMessage(line, n, ChannelName(kind, n));
    block += text;
  }
  return block;
}

}  // namespace Lib_Comtrade
