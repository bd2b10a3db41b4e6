// The three channel sets of a file set: which journal event code is which
// status channel, the channel names and the channel lines of the
// configuration file. The sets are constant; names come from the string
// table of the interface language in use.
#pragma once
#include "comtrade_journal.h"

namespace Lib_Comtrade {

// The number of channels of a kind: 177, 81, 96; 0 for any other value.
int ChannelCount(int kind);

// The channel (from 1) of an event code in a kind's set, -1 when it has none.
int ComtradeChannel(WORD code, int kind);

// The name of channel `channel` (1..ChannelCount) of a kind's set.
CString ChannelName(int kind, int channel);

// The channel lines of a kind's set, "n,name,0\r\n" for n = 1..ChannelCount.
CString ChannelBlock(int kind);

}  // namespace Lib_Comtrade
