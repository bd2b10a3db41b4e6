/*
 * Implements the MDI frame windows, tool bar and status bar of an application on Qt widgets. Menu
 * picks, tool bar clicks and shortcuts end in RouteCommand, which asks for the command's state and
 * then offers the command to the active view, the child frame, the main frame and the application
 * in turn. Qt callbacks carry window handles and look the frame up when they fire. LoadFrame must
 * come before any child frame, because children live in its MDI area. Qt close requests become
 * WM_CLOSE, and closed child objects are kept until the event loop runs again.
 */
#include "frames.h"

#include "appkit_private.h"
#include "docview.h"
#include "msgbox.h"
#include "resource.h"
#include "winapp.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

using Lib_Fw::FromQ;
using Lib_Fw::ToQ;

namespace Lib_App {

namespace {

// The first frame whose LoadFrame finds this null puts itself here; its destructor or a failed
// OnCreate clears it. It owns nothing.
CMDIFrameWnd* g_mainFrame = nullptr;

// The size a new child frame opens with when the client area has room for it.
constexpr int kChildWidth = 600;
constexpr int kChildHeight = 400;

// The client area of `area` (a frame's own size while it is not laid out yet).
CSize CascadeRoom(QMdiArea* area) {
  // A viewport under 50 pixels either way counts as not laid out: 300 by 40 gives 600 by 400, the
  // default child size, instead of a strip no frame fits in.
  const QSize room = area->viewport()->size();
  if (room.width() < 50 || room.height() < 50) return CSize(kChildWidth, kChildHeight);
  return CSize(room.width(), room.height());
}

// The step of the cascade: the height of a frame's caption.
int CascadeStep(QWidget* sub) {
  // The floor of 8 pixels keeps cascaded frames visibly apart under a style that reports a tiny
  // caption or none.
  return std::max(8, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
}

// Puts the child frame `sub` at the `index`-th place of the cascade in `area`,
// at the size `preferred` (cut to the area).
void PlaceInCascade(QMdiArea* area, QMdiSubWindow* sub, int index, CSize preferred) {
  const CRect r = CascadeRect(index, CascadeRoom(area), preferred, CascadeStep(sub));
  sub->setGeometry(r.left, r.top, r.Width(), r.Height());
}

// The text of a numbered entry of a list the menu makes (the recent files,
// the window list): the number is its mnemonic, and `name` shows as it is
// ("&" in it doubled, so that it marks no mnemonic).
QString NumberedEntry(int number, const CString& name) {
  QString shown = ToQ(name);
  // Doubling comes before the number's own "&" is added, so that one stays a mnemonic: entry 2
  // named "R&D.txt" becomes "&2 R&&D.txt". The name is substituted last, so a "%1" inside it is
  // not taken for a placeholder.
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return QStringLiteral("&%1 %2").arg(number).arg(shown);
}

// Runs `fn` on the frame of handle `h` if it still exists.
template <class F>
void WithFrame(HWND h, F fn) {
  // The lookup happens at the moment of the call, which is why callbacks capture a handle and not
  // a frame pointer: a frame may be closed between connecting and firing. A window of another type
  // is skipped as well.
  if (auto* f = dynamic_cast<CFrameWnd*>(Lib_Fw::LookupWindow(h))) fn(*f);
}

// Turns Qt's close request into a WM_CLOSE message for the frame object. `hwnd` has to be filled
// in after AttachWindow, which is what gives the frame its handle.
class MainWindowWidget : public QMainWindow {
 public:
  HWND hwnd = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();  // the frame decides (documents may refuse)
    Lib_Fw::Deliver(hwnd, WM_CLOSE, 0, 0);
  }
};

// A status-bar pane: one line of text, cut with "…" to the pane's width. Its
// size never follows its text, so no text can widen the frame or make the bar
// taller; the whole text shows as the pane's tool tip when it is cut.
class PaneLabel : public QLabel {
 public:
  PaneLabel(QWidget* parent, bool stretch) : QLabel(parent), m_stretch(stretch) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    // Ignored lets the layout give a stretching pane whatever width is left over; Fixed holds the
    // others to their size hint.
    setSizePolicy(stretch ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void SetPaneWidth(int textWidth) {
    // With a frame width of 1, a text of 30 pixels gives 30 + 2 + 4 + 1 = 37. The width is stored
    // for a stretching pane too, but sizeHint does not use it there.
    m_width = textWidth + 2 * frameWidth() + 2 * kPad + 1;  // + 1: the text's own width rounds up
    if (!m_stretch) setFixedWidth(m_width);
    updateGeometry();
  }
  void SetPaneText(const QString& text) {
    QString shown = text;
    // A pane has one line, so line breaks become blanks; "\r\n" turns into two.
    shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (shown == m_text && shown == QLabel::text()) return;  // nothing to repaint
    m_text = shown;
    setText(m_text);  // kept for accessibility; painting is ours
    UpdateToolTip();
    update();
  }
  // The text as painted: cut to the pane's width (trailing blanks, which
  // indicator strings carry to widen their panes, show as nothing).
  QString ShownText() const {
    // Trailing blanks go before the text is measured, so padding alone cannot bring up the "…".
    QString text = m_text;
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, contentsRect().width() - 2 * kPad));
  }
  QSize sizeHint() const override { return QSize(m_stretch ? 0 : m_width, LineHeight()); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // Calls QFrame's painting and skips QLabel's, which would draw the uncut text underneath the cut
  // one.
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect().adjusted(kPad, 0, -kPad, 0), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
  }
  // A new width moves the place where the text is cut, so the tool tip may have to appear or go
  // although the text is the same.
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    UpdateToolTip();
  }

 private:
  static constexpr int kPad = 2;
  // Whether the text is cut is read off the "…" that elidedText leaves at the end; an empty string
  // removes the tool tip.
  void UpdateToolTip() { setToolTip(ShownText().endsWith(QChar(0x2026)) ? m_text : QString()); }
  int LineHeight() const { return fontMetrics().height() + 2 * frameWidth() + 2; }
  bool m_stretch;
  int m_width = 0;
  QString m_text;
};

// The counterpart of MainWindowWidget for a child frame: the event is ignored, so the subwindow
// stays until CMDIChildWnd::OnClose has asked the document.
class ChildWindowWidget : public QMdiSubWindow {
 public:
  HWND hwnd = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    Lib_Fw::Deliver(hwnd, WM_CLOSE, 0, 0);
  }
};

// Tool tip of a command: the part after "\n" of the command's string.
CString ToolTipOf(UINT id) {
  // "Open a file\nOpen" gives "Open"; a string without "\n" gives an empty tip, and LoadToolBar
  // then falls back to PromptOf for the button's text.
  CString s = Lib_Resource::GetString(id);
  const int nl = s.Find(L'\n');
  return nl < 0 ? CString() : s.Mid(nl + 1);
}

// The other half of the string: the text before "\n", or the whole string if there is none.
CString PromptOf(UINT id) {
  CString s = Lib_Resource::GetString(id);
  const int nl = s.Find(L'\n');
  return nl < 0 ? s : s.Left(nl);
}

// A 16x16 icon drawn by `draw` on a transparent pixmap.
template <class Draw>
QIcon DrawnIcon(Draw draw) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  draw(p);
  return QIcon(pm);
}

// Toolbar icons, all drawn here: pictures for the file commands and help,
// a badge with the command's initials for the others. (The style's standard
// icons would first search the desktop's icon theme, which costs the start
// of the program several milliseconds on every desktop.)
QIcon IconFor(UINT id, const CString& tip) {
  switch (id) {
    case ID_FILE_NEW:  // a sheet with a folded corner
      return DrawnIcon([](QPainter& p) {
        const QPoint sheet[] = {{3, 1}, {9, 1}, {13, 5}, {13, 14}, {3, 14}};
        p.setPen(QColor(0x70, 0x70, 0x70));
        p.setBrush(Qt::white);
        p.drawPolygon(sheet, 5);
        p.drawPolyline(QPolygon({QPoint(9, 1), QPoint(9, 5), QPoint(13, 5)}));
      });
    case ID_FILE_OPEN:  // an open folder
      return DrawnIcon([](QPainter& p) {
        p.setPen(QColor(0x9a, 0x6a, 0x10));
        p.setBrush(QColor(0xe8, 0xb0, 0x40));
        p.drawRect(1, 3, 11, 10);
        const QPoint flap[] = {{3, 7}, {15, 7}, {12, 13}, {1, 13}};
        p.setBrush(QColor(0xf6, 0xd0, 0x70));
        p.drawPolygon(flap, 4);
      });
    case ID_FILE_SAVE:  // a diskette
      return DrawnIcon([](QPainter& p) {
        p.setPen(QColor(0x30, 0x40, 0x70));
        p.setBrush(QColor(0x50, 0x68, 0xa8));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(0xd0, 0xd0, 0xd0));
        p.drawRect(4, 9, 7, 5);
      });
    case ID_APP_ABOUT:
    case ID_CONTEXT_HELP:
    case ID_HELP:  // a question mark in a circle (drawn as lines: no further font to load)
      return DrawnIcon([](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0x20, 0x50, 0xa0));
        p.setBrush(QColor(0x40, 0x78, 0xd0));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        QPainterPath hook(QPointF(5.5, 6));
        hook.cubicTo(5.5, 2.8, 10.5, 2.8, 10.5, 6);
        hook.cubicTo(10.5, 8, 8, 8, 8, 10);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 12.4), 1.1, 1.1);
      });
    default:
      break;
  }
  // The badge takes the first letters of at most two words of the tip: "Save all files" becomes
  // "SA".
  return DrawnIcon([&](QPainter& p) {
    p.setPen(Qt::darkBlue);
    p.drawRect(0, 0, 15, 15);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    QString letters;
    for (const QString& w : ToQ(tip).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (letters.size() < 2) letters += w.at(0).toUpper();
    }
    // Without a tip there are no initials, so the last two digits of the id tell such buttons
    // apart: 32771 shows 71.
    if (letters.isEmpty()) letters = QString::number(id % 100);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letters);
  });
}

}  // namespace

// Qt side of a frame. A main frame uses `main`, `mdi` and `idle`, a child frame uses `sub`. The
// QPointers turn null when Qt deletes the widgets, so code tests them before use.
struct FrameImpl {
  QPointer<QMainWindow> main;   // main frame
  QPointer<QMdiArea> mdi;
  QPointer<ChildWindowWidget> sub;  // child frame
  std::vector<std::pair<QPointer<QShortcut>, UINT>> shortcuts;
  std::unique_ptr<QTimer> idle;

  // What the menu bar shows: one entry per top-level item of the shown menu.
  std::vector<QString> barShows;

  // Rebuilds `qm` from `src`, nested popups included. `windowMenu` marks the popup that gets the
  // list of open child frames.
  static void FillMenu(CFrameWnd& frame, QMenu* qm, CFrameMenu* src, bool windowMenu);
  // Asks the command route for the state of each entry that carries an id as its data; entries
  // without data keep what FillMenu gave them.
  static void RefreshMenu(CFrameWnd& frame, QMenu* qm);
  // Fills the bar's popup `qm` from the popup at `pos` of the shown menu.
  static void OpenPopup(CFrameWnd& frame, QMenu* qm, int pos);
};

struct ToolBarImpl {
  QPointer<QToolBar> bar;
  // One entry per button in resource order. A separator is kept as id 0 with a null action, so
  // indexes match those of the resource.
  std::vector<std::pair<UINT, QPointer<QAction>>> actions;
  HWND frame = nullptr;
};

struct StatusBarImpl {
  // `width` is the width of the text alone; PaneLabel adds frame and padding. `text` is the full
  // text, while the label may show it cut.
  struct Pane {
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    QPointer<PaneLabel> label;
    CString text;
  };
  QPointer<QStatusBar> bar;
  std::vector<Pane> panes;
};

void FrameImpl::FillMenu(CFrameWnd& frame, QMenu* qm, CFrameMenu* src, bool windowMenu) {
  for (QAction* a : qm->actions()) {
    // QMenu::clear removes the entries but not the submenus, which are widgets of their own and
    // would pile up with each refill. deleteLater leaves a submenu alive while one of its signals
    // is still being handled.
    if (QMenu* m = a->menu()) m->deleteLater();
  }
  qm->clear();
  const HWND h = frame.GetSafeHwnd();
  for (const CFrameMenu::Item& item : src->Items()) {
    if (item.type == CFrameMenu::Item::Separator) {
      qm->addSeparator();
    } else if (item.type == CFrameMenu::Item::Popup) {
      QMenu* sub = qm->addMenu(ToQ(item.text));
      FillMenu(frame, sub, item.sub.get(), false);
      CFrameMenu* subSrc = item.sub.get();
      // The popup is filled again whenever it opens, so recent files and command states are
      // current. `subSrc` points into the source menu, which must therefore stay alive as long as
      // this popup can open.
      QObject::connect(sub, &QMenu::aboutToShow, sub, [h, sub, subSrc] {
        WithFrame(h, [&](CFrameWnd& f) {
          FillMenu(f, sub, subSrc, false);
          RefreshMenu(f, sub);
        });
      });
    } else if (item.id == ID_FILE_MRU_FILE1) {
      CWinApp* app = AfxGetApp();
      const int n = app ? app->GetRecentFileCount() : 0;
      if (n == 0) {
        // This entry gets no data, so RefreshMenu passes over it and it stays disabled.
        QAction* a = qm->addAction(ToQ(item.text));
        a->setEnabled(false);
        continue;
      }
      for (int i = 0; i < n; ++i) {
        const UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
        QAction* a = qm->addAction(NumberedEntry(i + 1, app->GetRecentFile(i)));
        a->setData(id);
        QObject::connect(a, &QAction::triggered, a, [h, id] { WithFrame(h, [&](CFrameWnd& f) { f.RouteCommand(id); }); });
      }
    } else {
      QAction* a = qm->addAction(ToQ(item.text));
      // The id stored here is what RefreshMenu looks for. The grayed and checked flags of the
      // resource are a starting state that the command's handler may override there.
      a->setData(item.id);
      a->setEnabled(!item.grayed);
      if (item.checked) {
        a->setCheckable(true);
        a->setChecked(true);
      }
      const UINT id = item.id;
      QObject::connect(a, &QAction::triggered, a, [h, id] { WithFrame(h, [&](CFrameWnd& f) { f.RouteCommand(id); }); });
    }
  }
  bool isWindowMenu = windowMenu;
  // A popup also counts as the window menu if it holds a command from ID_WINDOW_NEW to
  // ID_WINDOW_TILE_VERT. Nested popups are filled with `windowMenu` false and depend on this test.
  for (const CFrameMenu::Item& item : src->Items()) {
    if (item.type == CFrameMenu::Item::Command && item.id >= ID_WINDOW_NEW && item.id <= ID_WINDOW_TILE_VERT)
      isWindowMenu = true;
  }
  auto* mdiFrame = dynamic_cast<CMDIFrameWnd*>(&frame);
  if (isWindowMenu && mdiFrame && !mdiFrame->GetChildFrames().empty()) {
    qm->addSeparator();
    int n = 0;
    for (CMDIChildWnd* child : mdiFrame->GetChildFrames()) {
      // Window entries carry no command id; RefreshMenu leaves their check marks alone, and a
      // click activates the child directly.
      QAction* a = qm->addAction(NumberedEntry(++n, child->GetWindowText()));
      a->setCheckable(true);
      a->setChecked(child == mdiFrame->MDIGetActive());
      // The child may be closed before the entry is clicked, so its handle is kept and looked up
      // then.
      const HWND ch = child->GetSafeHwnd();
      QObject::connect(a, &QAction::triggered, a, [ch] {
        if (auto* c = dynamic_cast<CMDIChildWnd*>(Lib_Fw::LookupWindow(ch))) c->MDIActivate();
      });
    }
  }
}

// Resolves `pos` against the menu shown now, not the one the bar was built from. That lets
// RebuildMenuBar keep the bar when a menu with the same top level replaces another.
void FrameImpl::OpenPopup(CFrameWnd& frame, QMenu* qm, int pos) {
  CFrameMenu* src = frame.m_shownMenu ? frame.m_shownMenu->GetSubMenu(pos) : nullptr;
  if (!src) return;
  auto* mdi = dynamic_cast<CMDIFrameWnd*>(&frame);
  FillMenu(frame, qm, src, mdi && mdi->m_windowMenu == src);
  RefreshMenu(frame, qm);
}

void FrameImpl::RefreshMenu(CFrameWnd& frame, QMenu* qm) {
  for (QAction* a : qm->actions()) {
    if (!a->data().isValid()) continue;
    const UINT id = a->data().toUInt();
    CCmdUI ui;
    frame.UpdateCommandUI(id, ui);
    a->setEnabled(ui.IsEnabled());
    // A negative check value leaves the entry's check state as it was filled; zero and above make
    // it checkable.
    if (ui.Check() >= 0) {
      a->setCheckable(true);
      a->setChecked(ui.Check() != 0);
    }
    if (ui.TextSet()) a->setText(ToQ(ui.Text()));
  }
}

}  // namespace Lib_App

using namespace Lib_App;

// Null until a LoadFrame has got as far as registering its frame, and again once that frame is
// destroyed.
CMDIFrameWnd* AfxGetMDIFrame() { return Lib_App::g_mainFrame; }

// Places wrap round to the top left once the next step would leave the area. Area 1000 by 600,
// preferred 600 by 400, step 25: the spare room is 400 and 200, so there are 1 + 200 / 25 = 9
// places, and index 10 lands on place 1, the rectangle (25, 25, 625, 425).
CRect Lib_App::CascadeRect(int index, CSize area, CSize preferred, int step) {
  const int w = std::max(1, std::min(preferred.cx, area.cx));
  const int h = std::max(1, std::min(preferred.cy, area.cy));
  // Keeps the division below from dividing by zero.
  step = std::max(1, step);
  // The smaller spare side decides. If the frame fills the area in one direction, there is one
  // place and every index gets offset 0.
  const int positions = 1 + std::max(0, std::min(area.cx - w, area.cy - h) / step);
  const int offset = (std::max(0, index) % positions) * step;
  return CRect(offset, offset, offset + w, offset + h);
}

// ===================================================================== CToolBar

CToolBar::CToolBar() : m_impl(std::make_unique<ToolBarImpl>()) {}

CToolBar::~CToolBar() {
  if (GetSafeHwnd()) Lib_Fw::DestroyWindowOf(*this);
}

// Needs a parent frame whose widget is a QMainWindow, so a child frame is refused, and so is a
// second call on the same bar. Registering in `m_toolBar` is what lets the frame's idle update
// reach the buttons.
BOOL CToolBar::CreateEx(CWnd* parentFrame, DWORD, DWORD, CRect, UINT id) {
  auto* frame = dynamic_cast<CFrameWnd*>(parentFrame);
  auto* main = frame ? qobject_cast<QMainWindow*>(frame->FrameWidget()) : nullptr;
  if (!main || GetSafeHwnd()) return FALSE;
  auto* bar = new QToolBar(main);
  // QMainWindow's saveState and restoreState know a tool bar by its object name, so the id has to
  // differ between bars of one frame.
  bar->setObjectName(QStringLiteral("toolbar%1").arg(id));
  bar->setMovable(true);
  main->addToolBar(Qt::TopToolBarArea, bar);
  m_impl->bar = bar;
  m_impl->frame = frame->GetSafeHwnd();
  Lib_Fw::AttachWindow(*this, bar, false);
  Lib_Fw::Access::State(*this).ctrlId = static_cast<int>(id);
  frame->m_toolBar = this;
  return TRUE;
}

// Replaces all buttons, so it can be called again, for example after a change of language. An
// unknown resource or a missing bar returns FALSE before anything is cleared.
BOOL CToolBar::LoadToolBar(UINT resourceId) {
  auto tb = Lib_Resource::FindToolbar(resourceId);
  QToolBar* bar = m_impl->bar;
  if (!tb || !bar) return FALSE;
  bar->clear();
  m_impl->actions.clear();
  bar->setIconSize(QSize(tb->buttonCx, tb->buttonCy));
  const HWND frame = m_impl->frame;
  for (UINT id : tb->buttons) {
    if (id == 0) {
      bar->addSeparator();
      // Keeps the place of the separator, so that GetItemID(index) still counts it and returns 0.
      m_impl->actions.emplace_back(0, nullptr);
      continue;
    }
    const CString tip = ToolTipOf(id);
    // The icon gets the bare tip: with an empty one it shows the number badge, while the button's
    // text falls back to the prompt.
    QAction* a = bar->addAction(IconFor(id, tip), ToQ(tip.IsEmpty() ? PromptOf(id) : tip));
    a->setToolTip(ToQ(tip));
    a->setData(id);
    QObject::connect(a, &QAction::triggered, a, [frame, id] { WithFrame(frame, [&](CFrameWnd& f) { f.RouteCommand(id); }); });
    m_impl->actions.emplace_back(id, a);
  }
  // Sets the states at once; otherwise the buttons would stand enabled until the next idle tick.
  UpdateButtons();
  return TRUE;
}

int CToolBar::GetCount() const { return static_cast<int>(m_impl->actions.size()); }

// Returns 0 both for an index out of range and for a separator.
UINT CToolBar::GetItemID(int index) const {
  if (index < 0 || index >= GetCount()) return 0;
  return m_impl->actions[static_cast<size_t>(index)].first;
}

// Asks the frame for each command's state, as an opening menu does, so button and menu entry
// agree. Does nothing once the frame's handle no longer leads to a frame.
void CToolBar::UpdateButtons() {
  auto* frame = dynamic_cast<CFrameWnd*>(Lib_Fw::LookupWindow(m_impl->frame));
  if (!frame) return;
  for (auto& [id, a] : m_impl->actions) {
    if (!id || !a) continue;
    CCmdUI ui;
    frame->UpdateCommandUI(id, ui);
    a->setEnabled(ui.IsEnabled());
    if (ui.Check() >= 0) {
      // A button becomes checkable the first time its handler reports a check state; buttons
      // without one stay plain.
      a->setCheckable(true);
      a->setChecked(ui.Check() != 0);
    }
  }
}

// False means disabled or not on the bar; the caller cannot tell which.
bool CToolBar::IsButtonEnabled(UINT id) const {
  for (auto& [bid, a] : m_impl->actions) {
    if (bid == id && a) return a->isEnabled();
  }
  return false;
}

bool CToolBar::IsButtonChecked(UINT id) const {
  for (auto& [bid, a] : m_impl->actions) {
    if (bid == id && a) return a->isChecked();
  }
  return false;
}

// Triggers the action as a user's click would, so the command goes through RouteCommand. True says
// that the button was pressed, not that the command did anything.
bool CToolBar::ClickButton(UINT id) {
  for (auto& [bid, a] : m_impl->actions) {
    if (bid == id && a && a->isEnabled()) {
      a->trigger();
      // Leaves the loop right after the trigger, because the command may have reloaded the tool
      // bar and replaced the list being walked.
      return true;
    }
  }
  return false;
}

CString CToolBar::GetToolTip(UINT id) const {
  for (auto& [bid, a] : m_impl->actions) {
    if (bid == id && a) return FromQ(a->toolTip());
  }
  return CString();
}

// =================================================================== CStatusBar

CStatusBar::CStatusBar() : m_impl(std::make_unique<StatusBarImpl>()) {}

CStatusBar::~CStatusBar() {
  if (GetSafeHwnd()) Lib_Fw::DestroyWindowOf(*this);
}

// The same conditions as CToolBar::CreateEx: the parent needs a QMainWindow, and the bar must not
// exist yet. The bar starts without panes; SetIndicators adds them.
BOOL CStatusBar::Create(CWnd* parentFrame, DWORD, UINT id) {
  auto* frame = dynamic_cast<CFrameWnd*>(parentFrame);
  auto* main = frame ? qobject_cast<QMainWindow*>(frame->FrameWidget()) : nullptr;
  if (!main || GetSafeHwnd()) return FALSE;
  auto* bar = new QStatusBar(main);
  bar->setSizeGripEnabled(true);
  main->setStatusBar(bar);
  m_impl->bar = bar;
  Lib_Fw::AttachWindow(*this, bar, false);
  Lib_Fw::Access::State(*this).ctrlId = static_cast<int>(id);
  frame->m_statusBar = this;
  return TRUE;
}

// Makes one pane per id: ID_SEPARATOR gives a stretching pane, any other id a pane as wide as its
// string. `ids` may be null if `count` is 0, which removes all panes.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  QStatusBar* bar = m_impl->bar;
  if (!bar || count < 0 || (count > 0 && !ids)) return FALSE;
  auto& panes = m_impl->panes;
  // The same indicators again (a language switch) keep their panes: only
  // widths and texts that change are set, and the bar keeps its layout.
  const bool samePanes = panes.size() == static_cast<size_t>(count) &&
                         std::equal(panes.begin(), panes.end(), ids, [](const StatusBarImpl::Pane& p, UINT id) {
                           // A pane whose label is gone does not match, so the panes are built
                           // anew and the loop further down finds a label in each.
                           return p.id == id && p.label;
                         });
  if (!samePanes) {
    for (auto& p : panes) {
      if (p.label) {
        bar->removeWidget(p.label);
        // removeWidget takes the label off the bar and hides it but does not delete it.
        delete p.label.data();
      }
    }
    panes.clear();
    for (int i = 0; i < count; ++i) {
      StatusBarImpl::Pane pane;
      pane.id = ids[i];
      const bool stretch = pane.id == ID_SEPARATOR;
      pane.label = new PaneLabel(bar, stretch);
      if (stretch) {
        pane.style = SBPS_STRETCH | SBPS_NOBORDERS;
        // addWidget fills from the left and addPermanentWidget from the right, so the stretching
        // pane pushes the indicators to the right edge.
        bar->addWidget(pane.label, 1);
      } else {
        bar->addPermanentWidget(pane.label, 0);
      }
      panes.push_back(pane);
    }
  }
  BOOL ok = TRUE;
  for (auto& pane : panes) {
    PaneLabel* label = pane.label;
    if (pane.id == ID_SEPARATOR) {
      pane.text = CString();
    } else {
      CString text;
      // A missing string makes the result FALSE, but the remaining panes are still set up.
      if (!text.LoadString(pane.id)) ok = FALSE;
      const int width = QFontMetrics(label->font()).horizontalAdvance(ToQ(text));
      // An unchanged width is not set again, as SetPaneWidth would start a new layout of the bar.
      if (!samePanes || width != pane.width) label->SetPaneWidth(width);
      pane.width = width;
      // Indicators from ID_INDICATOR_EXT to ID_INDICATOR_SCRL take their width from the string but
      // stay empty, so they hold their place without claiming that a key is on.
      const bool keyboard = pane.id >= ID_INDICATOR_EXT && pane.id <= ID_INDICATOR_SCRL;
      pane.text = keyboard ? CString() : text;
    }
    label->SetPaneText(ToQ(pane.text));
  }
  UpdateKeyboardIndicators();
  return ok;
}

int CStatusBar::GetCount() const { return static_cast<int>(m_impl->panes.size()); }

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? m_impl->panes[static_cast<size_t>(index)].id : 0;
}

// Gives the first pane with this id, or -1. With several ID_SEPARATOR panes that is the leftmost
// in the list.
int CStatusBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_impl->panes[static_cast<size_t>(i)].id == id) return i;
  }
  return -1;
}

// The text is stored even when the label is gone, so GetPaneText still returns it. `update`
// repaints at once, which shows a message before a long operation lets the event loop run again.
BOOL CStatusBar::SetPaneText(int index, const CString& text, BOOL update) {
  if (index < 0 || index >= GetCount()) return FALSE;
  auto& pane = m_impl->panes[static_cast<size_t>(index)];
  pane.text = text;
  if (pane.label) {
    pane.label->SetPaneText(ToQ(text));
    if (update) pane.label->repaint();
  }
  return TRUE;
}

// The text as painted, perhaps ending in "…"; GetPaneText gives the full one.
CString CStatusBar::GetPaneShownText(int index) const {
  if (index < 0 || index >= GetCount()) return CString();
  const auto& pane = m_impl->panes[static_cast<size_t>(index)];
  return pane.label ? FromQ(pane.label->ShownText()) : CString();
}

CString CStatusBar::GetPaneText(int index) const {
  return index >= 0 && index < GetCount() ? m_impl->panes[static_cast<size_t>(index)].text : CString();
}

// The results are zeroed first, so a bad index leaves the caller with zeros and not with old
// values.
void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
  id = 0;
  style = 0;
  width = 0;
  if (index < 0 || index >= GetCount()) return;
  const auto& p = m_impl->panes[static_cast<size_t>(index)];
  id = p.id;
  style = p.style;
  width = p.width;
}

// `width` is again a text width without frame and padding. A changed id also counts in the next
// SetIndicators: the list then no longer matches the old ids, and the panes are rebuilt.
void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  if (index < 0 || index >= GetCount()) return;
  auto& p = m_impl->panes[static_cast<size_t>(index)];
  p.id = id;
  p.style = style;
  p.width = width;
  // The layout decides how wide a stretching pane is, so its label is left alone.
  if (p.label && !(style & SBPS_STRETCH)) p.label->SetPaneWidth(width);
}

int CStatusBar::GetPaneWidth(int index) const {
  return index >= 0 && index < GetCount() ? m_impl->panes[static_cast<size_t>(index)].width : 0;
}

void CStatusBar::UpdateKeyboardIndicators() {
  // Qt reports no lock-key states; the indicator panes keep their width and
  // show their text only when a platform tells the state (none does here).
}

// ==================================================================== CFrameWnd

CFrameWnd::CFrameWnd() : m_frame(std::make_unique<FrameImpl>()) {}

CFrameWnd::~CFrameWnd() {
  // Shortcuts that went down with their window are null here, and deleting null does nothing.
  for (auto& [sc, id] : m_frame->shortcuts) delete sc.data();
  m_frame->shortcuts.clear();
}

// Null before the window is created and after it is destroyed; callers test for that.
QWidget* CFrameWnd::FrameWidget() const {
  if (m_frame->main) return m_frame->main;
  return m_frame->sub;
}

// The first taker ends the search. With `ui` set the call asks for the state of the command; with
// null it carries the command out.
BOOL CFrameWnd::OnCmdMsg(UINT id, CCmdUI* ui) {
  if (CView* view = GetActiveView()) {
    if (view->OnCmdMsg(id, ui)) return TRUE;
  }
  if (RouteToWnd(*this, m_updates, id, ui)) return TRUE;
  if (CWinApp* app = AfxGetApp()) return app->OnCmdMsg(id, ui);
  return FALSE;
}

void CFrameWnd::UpdateCommandUI(UINT id, CCmdUI& ui) {
  ui.m_nID = id;
  OnCmdMsg(id, &ui);
}

// The state is asked again at the moment of the call. A button or shortcut whose shown state is
// out of date therefore cannot run a command that has been disabled since.
BOOL CFrameWnd::RouteCommand(UINT id) {
  CCmdUI ui;
  UpdateCommandUI(id, ui);
  if (!ui.IsEnabled()) return FALSE;
  return OnCmdMsg(id, nullptr);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  // The low word is the command id; a high word other than 0 leaves the message to CWnd. For
  // 0x00010005 the high word is 1, so command 5 is not routed.
  if (HIWORD(wParam) != 0) return CWnd::OnCommand(wParam, lParam);
  RouteCommand(LOWORD(wParam));
  return TRUE;
}

CView* CFrameWnd::GetActiveView() const { return m_pActiveView; }

// The member changes before either view is told, so a handler that calls GetActiveView gets the
// new view. The old view hears first; setting the same view again tells nobody.
void CFrameWnd::SetActiveView(CView* view) {
  CView* old = m_pActiveView;
  m_pActiveView = view;
  if (old && old != view) old->OnActivateView(FALSE, view, old);
  if (view && old != view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
  CView* v = GetActiveView();
  return v ? v->GetDocument() : nullptr;
}

void CFrameWnd::ActivateFrame(int cmdShow) {
  if (QWidget* w = FrameWidget()) {
    if (cmdShow == SW_HIDE) w->hide();
    else if (w->isWindow()) Lib_Fw::ShowTopLevel(w);
    else w->show();
  }
}

void CFrameWnd::OnUpdateFrameTitle(BOOL) {
  if (QWidget* w = FrameWidget()) w->setWindowTitle(ToQ(m_strTitle));
}

// Null empties the bar. A menu that is not loaded is refused and the shown one stays. The frame
// keeps the bare pointer for opening popups, so the menu must live as long as it is shown.
BOOL CFrameWnd::SetMenu(CFrameMenu* menu) {
  if (menu && !menu->IsLoaded()) return FALSE;
  m_shownMenu = menu;
  RebuildMenuBar();
  return TRUE;
}

void CFrameWnd::DrawMenuBar() { RebuildMenuBar(); }

void CFrameWnd::RebuildMenuBar() {
  auto* main = qobject_cast<QMainWindow*>(m_frame->main.data());
  if (!main) return;
  QMenuBar* bar = main->menuBar();
  // The bar holds the top level of the shown menu; a popup is filled from
  // the menu shown when it opens. A menu with the same top level (the same
  // menu loaded again for a language, another document of the same kind)
  // leaves the bar as it is: no new layout of the frame, no repaint.
  std::vector<QString> top;
  // Type, id and text make up the key of an item, so a translated caption or a moved popup changes
  // the list and forces a rebuild.
  if (m_shownMenu) {
    for (const CFrameMenu::Item& item : m_shownMenu->Items())
      top.push_back(QStringLiteral("%1:%2:").arg(static_cast<int>(item.type)).arg(item.id) + ToQ(item.text));
  }
  if (top == m_frame->barShows && bar->actions().size() == static_cast<qsizetype>(top.size())) return;
  for (QAction* a : bar->actions()) {
    // As in FillMenu, clear() would leave the popups behind.
    if (QMenu* m = a->menu()) m->deleteLater();
  }
  bar->clear();
  m_frame->barShows = top;
  if (!m_shownMenu) return;
  const HWND h = GetSafeHwnd();
  const auto& items = m_shownMenu->Items();
  for (size_t i = 0; i < items.size(); ++i) {
    const CFrameMenu::Item& item = items[i];
    if (item.type == CFrameMenu::Item::Separator) {
      bar->addSeparator();
    } else if (item.type == CFrameMenu::Item::Popup) {
      QMenu* qm = bar->addMenu(ToQ(item.text));
      // The position counts separators and commands too, because OpenPopup passes it to GetSubMenu
      // of the whole menu.
      const int pos = static_cast<int>(i);
      // Popups start empty and are filled on opening, so building the bar asks for no command
      // states.
      QObject::connect(qm, &QMenu::aboutToShow, qm,
                       [h, qm, pos] { WithFrame(h, [&](CFrameWnd& f) { FrameImpl::OpenPopup(f, qm, pos); }); });
    } else {
      QAction* a = bar->addAction(ToQ(item.text));
      a->setData(item.id);
      const UINT id = item.id;
      QObject::connect(a, &QAction::triggered, a, [h, id] { WithFrame(h, [&](CFrameWnd& f) { f.RouteCommand(id); }); });
    }
  }
}

bool CFrameWnd::IsMenuItemEnabled(UINT id) {
  CCmdUI ui;
  UpdateCommandUI(id, ui);
  return ui.IsEnabled();
}

BOOL CFrameWnd::LoadAccelTable(UINT id) {
  if (!m_accel.LoadAccelerators(id)) {
    // Shortcuts are renewed after a failed load as well, so they match whatever the table holds
    // then.
    InstallAccelerators();
    return FALSE;
  }
  InstallAccelerators();
  return TRUE;
}

void CFrameWnd::DestroyAccelTable() {
  m_accel.Destroy();
  InstallAccelerators();
}

// Drops all Qt shortcuts and makes them again from the table; without a window it just drops them.
// Any change to `m_accel` has to be followed by this call.
void CFrameWnd::InstallAccelerators() {
  for (auto& [sc, id] : m_frame->shortcuts) delete sc.data();
  m_frame->shortcuts.clear();
  QWidget* w = FrameWidget();
  if (!w) return;
  const HWND h = GetSafeHwnd();
  for (const CAccelTable::Entry& e : m_accel.Entries()) {
    auto* sc = new QShortcut(QKeySequence(ToQ(e.keys)), w);
    sc->setContext(Qt::WindowShortcut);
    // Holding the keys down runs the command once and does not repeat it.
    sc->setAutoRepeat(false);
    const UINT id = e.id;
    QObject::connect(sc, &QShortcut::activated, sc, [h, id] { WithFrame(h, [&](CFrameWnd& f) { f.RouteCommand(id); }); });
    m_frame->shortcuts.emplace_back(sc, id);
  }
}

// Emits the shortcut's signal itself, so neither the keyboard focus nor a visible window is
// needed. Both sides are compared as QKeySequence, so "ctrl+s" finds "Ctrl+S".
bool CFrameWnd::PressKeys(const CString& keys) {
  const QKeySequence wanted(ToQ(keys));
  for (auto& [sc, id] : m_frame->shortcuts) {
    if (sc && sc->key() == wanted && sc->isEnabled()) {
      emit sc->activated();
      // Returns at once, since the command may reinstall the accelerators and with them the list
      // being walked.
      return true;
    }
  }
  return false;
}

void CFrameWnd::SetMessageText(const CString& text) {
  // Pane 0 is the message line, so a status bar whose first pane is an indicator would have its
  // text overwritten.
  if (m_statusBar) m_statusBar->SetPaneText(0, text);
}

void CFrameWnd::SetMessageText(UINT id) { SetMessageText(CString::Loaded(id)); }

// Called by the main frame's timer; keeps the buttons in step with state that changes without any
// command.
void CFrameWnd::OnIdleUpdateCmdUI() {
  if (m_toolBar) m_toolBar->UpdateButtons();
  if (m_statusBar) m_statusBar->UpdateKeyboardIndicators();
}

void CFrameWnd::ShowControlBar(CWnd* bar, BOOL show, BOOL) {
  if (bar) bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// ================================================================= CMDIChildWnd

CMDIChildWnd::CMDIChildWnd() = default;

// Cleans up a child that did not go through MDIDestroy, such as one whose creation failed halfway.
// The document lets go of the view first, then the view's window goes, then the frame's that
// contains it.
CMDIChildWnd::~CMDIChildWnd() {
  if (m_view && m_view->GetDocument()) m_view->GetDocument()->RemoveView(m_view.get());
  if (m_view && m_view->GetSafeHwnd()) Lib_Fw::DestroyWindowOf(*m_view);
  if (GetSafeHwnd()) Lib_Fw::DestroyWindowOf(*this);
}

// Builds the window, then the view, then the links to document and area. On a late failure the
// frame's window already exists, and the destructor removes it. `doc` may be null, but without a
// template there is no view and the call fails.
BOOL CMDIChildWnd::CreateForDocument(CMDIFrameWnd* mdiFrame, CDocTemplate* tpl, CDocument* doc) {
  if (!mdiFrame || !mdiFrame->m_frame->mdi || !PreCreateWindow()) return FALSE;
  m_mdiFrame = mdiFrame;
  m_template = tpl;
  auto* sub = new ChildWindowWidget();
  // Closing must not delete the widget behind the frame's back; MDIDestroy takes it down.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  m_frame->sub = sub;
  Lib_Fw::AttachWindow(*this, sub, true);
  sub->hwnd = GetSafeHwnd();
  m_view = tpl ? tpl->MakeView() : nullptr;
  if (!m_view) return FALSE;
  // Document and parent frame are set before CreateView, so the view can reach both while its
  // window is being made.
  m_view->m_pDocument = doc;
  m_view->m_parentFrame = this;
  if (!m_view->CreateView(this)) {
    m_view.reset();
    return FALSE;
  }
  // Comes after the view has been created, so a view that failed is not entered in the document's
  // list.
  if (doc) doc->AddView(m_view.get());
  m_pActiveView = m_view.get();
  QMdiArea* area = mdiFrame->m_frame->mdi;
  area->addSubWindow(sub);
  // New frames cascade from the top left like the window menu's cascade, each
  // inside the client area (the area's own placement would put the second one
  // beside the first, half outside a smaller frame).
  PlaceInCascade(area, sub, static_cast<int>(mdiFrame->GetChildFrames().size()), CSize(kChildWidth, kChildHeight));
  return TRUE;
}

// Null without a template; OnUpdateFrameMenu then shows the default menu.
CFrameMenu* CMDIChildWnd::GetSharedMenu() const { return m_template ? m_template->GetSharedMenu() : nullptr; }

// Stops short of the application, unlike CFrameWnd's version: the main frame calls this first and
// must get its own turn before the application.
BOOL CMDIChildWnd::OnCmdMsg(UINT id, CCmdUI* ui) {
  if (CView* view = GetActiveView()) {
    if (view->OnCmdMsg(id, ui)) return TRUE;
  }
  return RouteToWnd(*this, m_updates, id, ui);
}

CDocument* CMDIChildWnd::GetActiveDocument() {
  CView* v = GetActiveView();
  return v ? v->GetDocument() : nullptr;
}

void CMDIChildWnd::ActivateFrame(int cmdShow) {
  if (m_frame->sub) {
    if (cmdShow == SW_HIDE) {
      m_frame->sub->hide();
      return;
    }
    m_frame->sub->show();
  }
  MDIActivate();
}

void CMDIChildWnd::MDIActivate() {
  if (m_mdiFrame) m_mdiFrame->MDIActivate(this);
}

// Takes the frame apart from the inside out: view off the document, view's window, subwindow out
// of the area, frame's window. The object itself survives, because ChildDestroyed hands it to the
// main frame for later deletion, so a handler of this frame may still be running.
void CMDIChildWnd::MDIDestroy() {
  CMDIFrameWnd* main = m_mdiFrame;
  if (m_view && m_view->GetDocument()) m_view->GetDocument()->RemoveView(m_view.get());
  // The view object still exists although its window is going; clearing this keeps commands from
  // being routed to it.
  m_pActiveView = nullptr;
  if (m_view && m_view->GetSafeHwnd()) Lib_Fw::DestroyWindowOf(*m_view);
  if (m_frame->sub && main && main->m_frame->mdi) main->m_frame->mdi->removeSubWindow(m_frame->sub);
  Lib_Fw::DestroyWindowOf(*this);
  if (main) main->ChildDestroyed(this);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL) {
  if (CDocument* doc = GetActiveDocument()) SetWindowText(doc->GetTitle());
}

void CMDIChildWnd::OnChildActivate() {}

LRESULT CMDIChildWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool hasHandler = [&] {
    for (auto& [m, fn] : Lib_Fw::Access::State(*this).messageHandlers)
      if (m == message) return true;
    return false;
  }();
  // A handler registered for WM_CHILDACTIVATE takes the place of the virtual OnChildActivate; both
  // do not run for one message.
  if (message == WM_CHILDACTIVATE && !hasHandler) {
    OnChildActivate();
    return 0;
  }
  return CFrameWnd::WindowProc(message, wParam, lParam);
}

// A document seen in several frames loses just this one: with two views the frame alone is
// destroyed, with one the whole document closes.
void CMDIChildWnd::OnClose() {
  CDocument* doc = GetActiveDocument();
  if (!doc) {
    MDIDestroy();
    return;
  }
  if (!doc->CanCloseFrame(this)) return;
  if (doc->Views().size() <= 1) {
    doc->OnCloseDocument();  // destroys this frame too
    return;
  }
  MDIDestroy();
}

// ================================================================= CMDIFrameWnd

CMDIFrameWnd::CMDIFrameWnd() = default;

// The timer stops first so that no idle update reaches a half-destroyed frame. The children go
// before the frame's own window, which contains theirs.
CMDIFrameWnd::~CMDIFrameWnd() {
  if (Lib_App::g_mainFrame == this) Lib_App::g_mainFrame = nullptr;
  m_frame->idle.reset();
  m_closed.clear();
  m_children.clear();
  if (GetSafeHwnd()) Lib_Fw::DestroyWindowOf(*this);
}

// Window, title, menu, shortcuts and registration come first, then OnCreate, then the idle timer.
// A missing menu or accelerator table does not make it fail; a second call or -1 from OnCreate
// does.
BOOL CMDIFrameWnd::LoadFrame(UINT resourceId) {
  if (GetSafeHwnd()) return FALSE;
  // The menu bar stays in the frame on every desktop. (A menu bar offered to
  // the desktop first asks the session bus for a global menu, which holds
  // up the start of the program, or fails slowly without a bus.)
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  auto* main = new MainWindowWidget();
  auto* mdi = new QMdiArea(main);
  mdi->setViewMode(QMdiArea::SubWindowView);
  main->setCentralWidget(mdi);
  main->resize(1000, 700);
  m_frame->main = main;
  m_frame->mdi = mdi;
  Lib_Fw::AttachWindow(*this, main, true);
  // closeEvent sends WM_CLOSE to this handle, which exists since AttachWindow.
  main->hwnd = GetSafeHwnd();
  const HWND h = GetSafeHwnd();
  QObject::connect(mdi, &QMdiArea::subWindowActivated, mdi, [h](QMdiSubWindow* sub) {
    auto* frame = dynamic_cast<CMDIFrameWnd*>(Lib_Fw::LookupWindow(h));
    if (!frame) return;
    if (!sub) sub = frame->m_frame->mdi ? frame->m_frame->mdi->currentSubWindow() : nullptr;
    if (!sub) return;  // the area lost the focus: the active child stays
    // A subwindow not yet in `m_childOrder` matches nothing here; it becomes active through
    // MDIActivate later.
    for (CMDIChildWnd* c : frame->m_childOrder) {
      if (c->m_frame->sub == sub) {
        frame->ChildActivated(c);
        return;
      }
    }
  });
  CString title = CString::Loaded(resourceId);
  // "Editor\nDocument" gives the title "Editor"; an empty title falls back to the application's
  // name.
  if (title.Find(L'\n') >= 0) title = title.Left(title.Find(L'\n'));
  if (title.IsEmpty()) title = AfxGetApp() ? AfxGetApp()->m_pszAppName : CString(L"HMIZEB");
  m_strTitle = title;
  main->setWindowTitle(ToQ(title));
  auto menu = std::make_unique<CFrameMenu>();
  if (menu->LoadMenu(resourceId)) {
    m_defaultMenu = std::move(menu);
    SetMenu(m_defaultMenu.get());
  }
  LoadAccelTable(resourceId);
  // Registered before OnCreate, so code there can already use AfxGetMDIFrame and the application's
  // main window. The failure branch below takes both back.
  if (!Lib_App::g_mainFrame) Lib_App::g_mainFrame = this;
  if (CWinApp* app = AfxGetApp(); app && !app->m_pMainWnd) app->m_pMainWnd = this;
  if (OnCreate() == -1) {
    if (Lib_App::g_mainFrame == this) Lib_App::g_mainFrame = nullptr;
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    Lib_Fw::DestroyWindowOf(*this);
    return FALSE;
  }
  m_frame->idle = std::make_unique<QTimer>();
  // A button may lag up to a quarter of a second behind the state of its command.
  m_frame->idle->setInterval(250);
  QObject::connect(m_frame->idle.get(), &QTimer::timeout, [h] { WithFrame(h, [](CFrameWnd& f) { f.OnIdleUpdateCmdUI(); }); });
  m_frame->idle->start();
  return TRUE;
}

// Hook for derived frames to create their bars; returning -1 makes LoadFrame undo its work and
// fail.
int CMDIFrameWnd::OnCreate() { return 0; }

// The child passes the command on to its view, so the order is view, child frame, main frame,
// application.
BOOL CMDIFrameWnd::OnCmdMsg(UINT id, CCmdUI* ui) {
  if (CMDIChildWnd* child = MDIGetActive()) {
    if (child->OnCmdMsg(id, ui)) return TRUE;
  }
  if (RouteToWnd(*this, m_updates, id, ui)) return TRUE;
  if (CWinApp* app = AfxGetApp()) return app->OnCmdMsg(id, ui);
  return FALSE;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
  CMDIChildWnd* c = MDIGetActive();
  return c ? c->GetActiveDocument() : nullptr;
}

// The main frame has no view of its own; the answer comes from the active child and changes with
// it.
CView* CMDIFrameWnd::GetActiveView() const {
  CMDIChildWnd* c = MDIGetActive();
  return c ? c->GetActiveView() : nullptr;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const { return m_active; }

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child) {
  if (!child || !child->m_frame->sub || !m_frame->mdi) return;
  // This may already call ChildActivated through subWindowActivated; the second call then finds
  // the child active and returns.
  m_frame->mdi->setActiveSubWindow(child->m_frame->sub);
  ChildActivated(child);  // also when the area is not active yet
}

void CMDIFrameWnd::MDINext() {
  if (m_frame->mdi) m_frame->mdi->activateNextSubWindow();
}

// As desktop programs cascade: every frame that is not minimized gets the size
// of a new frame, each one caption lower and further right than the one
// behind it, in their stacking order, so the active frame stays in front and
// every caption shows. A maximized frame is restored first. In a client area
// too small for the steps the frames are made smaller, down to half that size.
void CMDIFrameWnd::MDICascade() {
  QMdiArea* area = m_frame->mdi;
  if (!area) return;
  std::vector<QMdiSubWindow*> frames;
  // Qt lists the stacking order from back to front, so the active frame gets the last place.
  for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder)) {
    if (!sub->isHidden() && !sub->isMinimized()) frames.push_back(sub);
  }
  if (frames.empty()) return;
  const CSize room = CascadeRoom(area);
  // Five frames with a step of 25 need 100 pixels for the steps. In a room of 650 by 600 the width
  // becomes 650 - 100 = 550, and the height stays 400.
  const int steps = (static_cast<int>(frames.size()) - 1) * CascadeStep(frames.front());
  const CSize size(std::max(kChildWidth / 2, std::min(kChildWidth, room.cx - steps)),
                   std::max(kChildHeight / 2, std::min(kChildHeight, room.cy - steps)));
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i]->isMaximized()) frames[i]->showNormal();
    PlaceInCascade(area, frames[i], static_cast<int>(i), size);
  }
}

void CMDIFrameWnd::MDITile() {
  if (m_frame->mdi) m_frame->mdi->tileSubWindows();
}

// Hands the old menu back, so it stays alive until SetMenu has switched and the caller decides
// when to free it.
std::unique_ptr<CFrameMenu> CMDIFrameWnd::SetDefaultMenu(std::unique_ptr<CFrameMenu> menu) {
  // Has to be asked before the swap, while `m_defaultMenu` is still the menu that may be on show.
  const bool shown = IsDefaultMenuShown();
  std::swap(menu, m_defaultMenu);
  if (shown || !m_active) SetMenu(m_defaultMenu.get());
  return menu;
}

void CMDIFrameWnd::MDISetMenu(CFrameMenu* menu, CFrameMenu* windowMenu) {
  m_windowMenu = windowMenu;
  SetMenu(menu);
}

// Carries on after a failure so that the other menus are still reloaded; the result tells whether
// all of it worked.
BOOL CMDIFrameWnd::ReloadMenusAndAccelerators(UINT defaultMenuId, UINT accelId) {
  BOOL ok = TRUE;
  auto def = std::make_unique<CFrameMenu>();
  if (!def->LoadMenu(defaultMenuId)) ok = FALSE;
  if (CWinApp* app = AfxGetApp()) {
    for (auto& tpl : app->DocTemplates()) {
      if (!tpl->ReloadSharedMenu()) ok = FALSE;
    }
  }
  // Both pointers may refer to menus that are being replaced, so they are dropped before the old
  // default menu is freed.
  m_shownMenu = nullptr;
  m_windowMenu = nullptr;
  m_defaultMenu = std::move(def);
  OnUpdateFrameMenu();
  // Emptied first, so the old shortcuts do not outlast a failed load.
  m_accel.Destroy();
  if (!LoadAccelTable(accelId)) ok = FALSE;
  return ok;
}

// Shows the active child's menu, or the default one if there is no child or it has no menu. The
// default menu gets no window list by this route.
void CMDIFrameWnd::OnUpdateFrameMenu() {
  CFrameMenu* menu = m_active ? m_active->GetSharedMenu() : nullptr;
  if (!menu) menu = m_defaultMenu.get();
  CFrameMenu* windowMenu = nullptr;
  if (menu && menu != m_defaultMenu.get()) {
    // The window list goes into the popup with the window commands, else the one before the last.
    const int n = menu->GetMenuItemCount();
    for (int i = 0; i < n && !windowMenu; ++i) {
      CFrameMenu* sub = menu->GetSubMenu(i);
      if (!sub) continue;
      for (int k = 0; k < sub->GetMenuItemCount(); ++k) {
        const UINT id = sub->GetMenuItemID(k);
        if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT) windowMenu = sub;
      }
    }
    // With File, Edit, View, Window and Help there are 5 items, and position 3 is Window.
    if (!windowMenu && n >= 2) windowMenu = menu->GetSubMenu(n - 2);
  }
  MDISetMenu(menu, windowMenu);
}

// All documents are asked before anything is closed, so one refusal leaves the whole frame as it
// was.
void CMDIFrameWnd::OnClose() {
  if (CWinApp* app = AfxGetApp(); app && !app->SaveAllModified()) return;
  CloseAfterSaving();
}

void CMDIFrameWnd::CloseAfterSaving() {
  CWinApp* app = AfxGetApp();
  if (app) app->CloseAllDocuments(FALSE);
  // Walks a copy, because MDIDestroy removes the child from `m_childOrder` through ChildDestroyed.
  for (CMDIChildWnd* c : std::vector<CMDIChildWnd*>(m_childOrder)) c->MDIDestroy();
  if (app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
  Lib_Fw::DestroyWindowOf(*this);
  // Without a running main loop there is nothing to leave.
  if (Lib_App::MainLoopRunning()) QCoreApplication::exit(0);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL) {
  if (QWidget* w = FrameWidget()) w->setWindowTitle(ToQ(m_strTitle));
}

// `m_children` owns the frame, while `m_childOrder` holds bare pointers in order of adoption;
// ChildDestroyed takes it out of both.
CMDIChildWnd* CMDIFrameWnd::AdoptChild(std::unique_ptr<CMDIChildWnd> child) {
  CMDIChildWnd* raw = child.get();
  m_children.push_back(std::move(child));
  m_childOrder.push_back(raw);
  return raw;
}

// Called at the end of MDIDestroy. Ownership moves to `m_closed`, because the caller is a method
// of the object that is to be deleted.
void CMDIFrameWnd::ChildDestroyed(CMDIChildWnd* child) {
  m_childOrder.erase(std::remove(m_childOrder.begin(), m_childOrder.end(), child), m_childOrder.end());
  for (auto it = m_children.begin(); it != m_children.end(); ++it) {
    if (it->get() == child) {
      m_closed.push_back(std::move(*it));
      m_children.erase(it);
      break;
    }
  }
  // Deleted once the handler that closed it has returned.
  const HWND h = GetSafeHwnd();
  // `child` is merely compared in the queued call, not used. If the main frame is gone by then,
  // its destructor has already emptied `m_closed`.
  QMetaObject::invokeMethod(
      qApp,
      [h, child] {
        if (auto* f = dynamic_cast<CMDIFrameWnd*>(Lib_Fw::LookupWindow(h))) {
          auto& closed = f->m_closed;
          closed.erase(std::remove_if(closed.begin(), closed.end(), [child](auto& p) { return p.get() == child; }),
                       closed.end());
        }
      },
      Qt::QueuedConnection);
  if (m_active == child) {
    // Cleared before a successor is chosen, so nothing is routed to the closed child in between.
    m_active = nullptr;
    CMDIChildWnd* next = nullptr;
    if (m_frame->mdi) {
      if (QMdiSubWindow* cur = m_frame->mdi->currentSubWindow()) {
        for (CMDIChildWnd* c : m_childOrder) {
          if (c->m_frame->sub == cur) next = c;
        }
      }
    }
    // Qt's current subwindow comes first; failing that, the child adopted last takes over.
    if (!next && !m_childOrder.empty()) next = m_childOrder.back();
    if (next) MDIActivate(next);
    else OnUpdateFrameMenu();
  }
}

void CMDIFrameWnd::ChildActivated(CMDIChildWnd* child) {
  // Qt's signal and MDIActivate can both report the same activation; the second report ends here.
  if (!child || child == m_active) return;
  m_active = child;
  OnUpdateFrameMenu();
  // The handler of the message may close the child, so it is looked up again by handle before its
  // view is told.
  const HWND ch = child->GetSafeHwnd();
  child->SendMessage(WM_CHILDACTIVATE, 0, 0);
  if (auto* c = dynamic_cast<CMDIChildWnd*>(Lib_Fw::LookupWindow(ch))) {
    if (CView* v = c->GetActiveView()) v->OnActivateView(TRUE, v, nullptr);
  }
}
