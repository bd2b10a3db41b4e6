// The 192 time-slot boxes of the page and of the 1+1 dialog as the rules see
// them: box (g, k) has the id first[g] + k and one tick member.
#pragma once
#include "dialog.h"
#include "timeslot_rules.h"

#include <functional>

using SlotBoxIds = std::array<int, GROUP_INDEX_COUNT>;

// Binds every box to its tick member.
void ExchangeSlotBoxes(CDataExchange* pDX, const SlotBoxIds& first, SlotTicks& ticks);
// Reads the boxes into `ticks`, runs `rule` over them with their enabled
// states, then shows the decided states and ticks.
void RunSlotRule(CWnd& window, const SlotBoxIds& first, SlotTicks& ticks, const std::function<void(SlotGrid&)>& rule);
// Disables every box of one direction and clears its ticks (shown at the next push).
void DisableDirectionBoxes(CWnd& window, const SlotBoxIds& first, SlotTicks& ticks, int direction);
