/*
 * Moves ticks between the dialog's check boxes and the grid that the window-free slot rules work
 * on. RunSlotRule makes the full round trip of read, decide and show, so both the page and the
 * reserve dialog can pass in their own rule.
 */
#include "slot_boxes.h"

void ExchangeSlotBoxes(CDataExchange* pDX, const SlotBoxIds& first, SlotTicks& ticks) {
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    for (int k = 0; k < TIME_SLOT_COUNT; ++k) DDX_Check(pDX, first[g] + k, ticks[g][k]);
  }
}

void RunSlotRule(CWnd& window, const SlotBoxIds& first, SlotTicks& ticks, const std::function<void(SlotGrid&)>& rule) {
  // This read overwrites `ticks`, so a caller that changed them has to push them to the boxes
  // first.
  window.UpdateData(TRUE);
  SlotGrid grid;
  grid.ticks = ticks;
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    for (int k = 0; k < TIME_SLOT_COUNT; ++k) {
      const CWnd* box = window.GetDlgItem(first[g] + k);
      // A box that does not exist counts as disabled.
      grid.enabled[g][k] = box && box->IsWindowEnabled();
    }
  }
  rule(grid);
  ticks = grid.ticks;
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    for (int k = 0; k < TIME_SLOT_COUNT; ++k) {
      if (CWnd* box = window.GetDlgItem(first[g] + k)) box->EnableWindow(grid.enabled[g][k] ? TRUE : FALSE);
    }
  }
  window.UpdateData(FALSE);
}

void DisableDirectionBoxes(CWnd& window, const SlotBoxIds& first, SlotTicks& ticks, int direction) {
  for (int group = 0; group < GROUP_COUNT; ++group) {
    const int g = GroupIndex(direction, group);
    for (int k = 0; k < TIME_SLOT_COUNT; ++k) {
      if (CWnd* box = window.GetDlgItem(first[g] + k)) box->EnableWindow(FALSE);
      ticks[g][k] = 0;
    }
  }
}
