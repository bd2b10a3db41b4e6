// Colours, and the names RECT/POINT/SIZE for the window layer's geometry types.
#pragma once
#include "fwtypes.h"
#include "wintypes.h"

using COLORREF = DWORD;  // 0x00BBGGRR
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

using POINT = CPoint;
using SIZE = CSize;
using RECT = CRect;
