// Inside the window layer: the Qt side of CWnd and CDialog. Only framework/
// sources include this header (dialog code never sees Qt).
#pragma once
#include "../dialog.h"
#include "../testing/seams.h"
#include "../wnd.h"
#include "resource.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QDialog;
class QEventLoop;
class QMenu;

namespace Lib_Fw {

struct Handler {
  UINT first, last;
  WORD code;
  std::function<void(UINT)> fn;
};

// One control held by a window (from a template or created at run time).
struct ControlRec {
  int id = 0;
  Lib_Resource::ControlKind kind = Lib_Resource::ControlKind::Static;
  std::uint32_t style = 0;
  int group = 0;  // index of the control that starts its group
  QPointer<QWidget> widget;
  HWND hwnd = nullptr;
  CWnd* bound = nullptr;            // member bound by DDX_Control / SubclassDlgItem
  std::unique_ptr<CWnd> wrapper;    // object GetDlgItem hands out otherwise
};

struct WndState {
  CWnd* self = nullptr;
  QPointer<QWidget> widget;
  bool ownsWidget = false;  // top-level windows the layer created
  HWND host = nullptr;      // controls: the window holding them
  int ctrlId = 0;
  std::vector<Handler> handlers;
  std::vector<std::pair<UINT, std::function<LRESULT(WPARAM, LPARAM)>>> messageHandlers;
  std::map<UINT_PTR, std::unique_ptr<QTimer>> timers;
  std::vector<std::unique_ptr<ControlRec>> controls;  // template order
  bool closeEnabled = true;
  bool closeDeleted = false;  // the window menu's Close item was removed
};

struct DialogState {
  std::shared_ptr<const Lib_Resource::DialogTemplate> tpl;
  QPointer<QDialog> dialog;
  QEventLoop* loop = nullptr;
  bool modal = false;
  bool ended = false;
  int result = 0;
  int defId = IDOK;
};

struct Access {
  static WndState& State(const CWnd& w) { return *w.m_state; }
  static void SetHwnd(CWnd& w, HWND h) { w.m_hWnd.store(h, std::memory_order_release); }
  static DialogState& Dialog(CDialog& d) { return *d.m_dlg; }
  static CWnd* Parent(CDialog& d) { return d.m_pParentWnd; }
};

bool IsUiThread();
HWND NewHandle();
void RegisterWindow(HWND h, CWnd* w);
void UnregisterWindow(HWND h);
CWnd* LookupWindow(HWND h);  // user-interface thread

// Delivers a message to the window at once; 0 when the window is gone.
LRESULT Deliver(HWND h, UINT message, WPARAM w, LPARAM l);

QWidget* WidgetOf(const CWnd* w);
HWND HandleOfWidget(const QWidget* w);
void TagWidget(QWidget* w, HWND h);

// From the first window on (once for each application object): when a modal
// window closes, the window beneath becomes the active one again, a modal
// window shown while the user works in another program keeps its modality,
// and a held key presses a button once.
void WatchWindows();
// The filter of held keys (keys.cpp), installed by WatchWindows.
QObject* NewHeldKeysFilter(QObject* parent);

// True while the user works in another program: a window of this one was
// active, and the keys left it while it stayed in sight.
bool ProgramInBackground();
// Shows a top-level window (a main window, a dialog, a message box, a
// progress window). While the program is in the background it comes up
// without taking the keys from the other program, and asks for the user's
// attention instead; a modal one keeps its modality (the program's other
// windows take no input) and takes the keys once the user is back. Shown
// while no window of the program has the keys (the first one too), it asks
// for the user's attention. A modal window is set modal before. One that
// answers the user's own act (a box refusing a text dropped from another
// program) takes the keys, also while the program is in the background: it
// comes up as one the user opens from a window of the program, and asks the
// window system for the keys.
enum class ShownFor { ProgramEvent, UsersAct };
void ShowTopLevel(QWidget* window, ShownFor why = ShownFor::ProgramEvent);
// The modal window on top: the one the layer showed last still in sight,
// else Qt's active modal window.
QWidget* TopModalWindow();

// Enables or disables a control. A control disabled while it holds its
// window's focus hands it on (SteerHandedFocus) and gets it back when it is
// enabled again, unless the focus was moved meanwhile.
void SetEnabledKeepingFocus(QWidget* control, bool enable);
// Qt hands the focus of a control that goes off or out of sight on to the
// next one in the Tab order, whatever it does. Where that is a push button
// other than the default one (a button that may send the device a request),
// the focus goes to the default button when it can take it, else to no
// control: only the user's own keys or mouse put it on such a button.
void SteerHandedFocus(QWidget* window);
// No control of `window` has the focus; the window keeps it, so that Qt
// gives it to no control when the window becomes active again.
void FocusNoControl(QWidget* window);

// Makes `self` a window over `widget` (registers a new handle).
void AttachWindow(CWnd& self, QWidget* widget, bool owns);
// Destroys the window of `self`: WM_DESTROY first, then timers, handles,
// bound controls and the widget. Safe to call twice.
void DestroyWindowOf(CWnd& self);
void ClearTimers(WndState& st);

// Builds the controls of `tpl` as children of `host` (placed in dialog units).
void BuildControls(CWnd& hostWnd, QWidget* host, const Lib_Resource::DialogTemplate& tpl);
// Adds one control (template or run-time) to `hostWnd`; the widget is a
// child of the host's widget. Wires its notifications as WM_COMMAND.
ControlRec& AddControl(CWnd& hostWnd, QWidget* widget, int id, Lib_Resource::ControlKind kind, std::uint32_t style);
ControlRec* FindControl(const CWnd& hostWnd, int id);
ControlRec* FindControlByWidget(const CWnd& hostWnd, const QWidget* w);
// The first tab stop of `host` in template order that can take the focus
// (of a radio group, the button holding the group's stop: the checked one);
// push buttons but `keep` passed over when `passPushButtons`. Null when there
// is none.
QWidget* FirstTabStop(const CWnd& host, bool passPushButtons, const QWidget* keep = nullptr);
// The default button of the dialog whose window is `window` (the template's
// default push button, IDOK when it names none, or the one SetDefID named);
// null when it has no such push button.
QWidget* DefaultButtonOf(const QWidget* window);
// Draws as the default button of a dialog's window the push button Enter
// presses there: the focused push button, else the default button.
void ShowEnterTarget(QWidget* window);
// The radio buttons of the group that control `rec` belongs to, in order.
std::vector<ControlRec*> GroupOf(const CWnd& hostWnd, const ControlRec& rec);

// Widget factories for control kinds the core does not build itself
// (IP address, date picker, custom): the second layer installs them.
using WidgetFactory = std::function<QWidget*(const Lib_Resource::ControlTemplate&, QWidget* parent)>;
using WrapperFactory = std::function<std::unique_ptr<CWnd>()>;
void SetControlFactory(Lib_Resource::ControlKind kind, WidgetFactory widget, WrapperFactory wrapper);
std::unique_ptr<CWnd> MakeWrapper(Lib_Resource::ControlKind kind);

// The Paste item of a line edit's standard context menu; null when it has none.
QAction* PasteActionOf(const QMenu& menu);
// The text a middle click pastes: the window system's primary selection (on
// X, the text selected last in any program). False where there is none.
bool PrimarySelectionText(QString& text);

// Text shown by a static control for template text (mnemonic "&" removed,
// "&&" shown as "&", unless the control says NoPrefix).
QString StaticDisplayText(const CString& text, bool noPrefix);

QString ToQ(const CString& s);
CString FromQ(const QString& s);

// The default font of dialogs: pixel size that matches the base units.
QFont DialogFont();

// Test seams, called by the layer.
bool SeamMessageBoxActive();
int SeamAnswerMessageBox(const Lib_Test::MessageBoxRecord& rec, int defaultAnswer);  // inside the box's loop
// The index of the record kept (while a sink is in force).
std::size_t SeamRecordMessageBox(const Lib_Test::MessageBoxRecord& rec);
// The box recorded at `index` now shows `text` (ShowQuestionWhile).
void SeamMessageBoxTextChanged(std::size_t index, const CString& text);
// Returns true when a script (or the unscripted fall-back) will drive `dlg`.
void SeamModalOpened(CDialog& dlg);
bool SeamFileChooser(const FileChooserRequest& request, CString& chosen, bool& answered);
// The layer asks for the user's attention for the window of this caption:
// true when a test's log took it in place of the window system.
bool SeamAttentionAsked(const CString& caption);
// The primary selection a test stands in with (Lib_Test::PrimarySelection):
// true and its text while one is in force.
bool SeamPrimarySelection(CString& text);

}  // namespace Lib_Fw
