// Inside the application layer: helpers its sources share.
#pragma once
#include "private/qtwnd.h"

#include <QList>
#include <QTextOption>

class QFontMetricsF;
class QWidget;
class CWnd;
struct PARAFORMAT;

namespace Lib_App {

// The widget that children of `wnd` go into: a view's client area (the
// viewport of a scrolling view), otherwise the window's own widget.
QWidget* ClientWidgetOf(const CWnd* wnd);

// True while CWinApp::Run's main loop runs: only that loop is ended when
// the main frame closes (ending none outside it, as in tests, would make
// every later modal loop return at once).
bool MainLoopRunning();

}  // namespace Lib_App

namespace Lib_RichText {

// The stops that put the tabs of `line` where Lib_RichText::TabPositions
// places them, in units of `unitsPerTwip` per twip (1 for the twips layout
// of printing, pixels per twip on the screen). Which stop a tab reaches is
// decided on the text measured by `twips`, the font at its size in twips
// (Document::FontTwips): the same on screen and on paper, whatever the
// screen font's rounding.
QList<QTextOption::Tab> LineTabs(const QString& line, const QFontMetricsF& twips, double unitsPerTwip,
                                 const PARAFORMAT& pf);

}  // namespace Lib_RichText
