// Inside the application layer: helpers its sources share.
#pragma once
#include "private/qtwnd.h"

class QWidget;
class CWnd;

namespace Lib_App {

// The widget that children of `wnd` go into: a view's client area (the
// viewport of a scrolling view), otherwise the window's own widget.
QWidget* ClientWidgetOf(const CWnd* wnd);

}  // namespace Lib_App
