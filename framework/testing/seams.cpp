// Test seams: message-box sink, modal scripts, file-chooser script, pumping.
#include "../private/qtwnd.h"

#include "../profile.h"
#include "seams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Lib_Test {

struct MessageBoxSink::Impl {
  std::vector<MessageBoxRecord> records;
  std::deque<int> answers;
  std::function<int(const MessageBoxRecord&)> handler;
  MessageBoxSink* previous = nullptr;
};

struct ModalScripts::Impl {
  std::map<UINT, std::deque<DialogScript>> queued;
  std::map<UINT, DialogScript> always;
  std::vector<UINT> opened;
  int unscripted = 0;
  ModalScripts* previous = nullptr;
};

struct FileChooserScript::Impl {
  enum Kind { Chosen, Cancelled, Shown };
  std::deque<std::pair<Kind, CString>> answers;
  std::vector<Lib_Fw::FileChooserRequest> requests;
  FileChooserScript* previous = nullptr;
};

namespace {
MessageBoxSink* g_sink = nullptr;
ModalScripts* g_scripts = nullptr;
FileChooserScript* g_files = nullptr;
AttentionLog* g_attention = nullptr;
PrimarySelection* g_selection = nullptr;
bool g_defaults = false;  // unanswered boxes and dialogs end at once
TestOutcome g_outcome;

int Failures() { return g_outcome.failures ? g_outcome.failures() : 0; }
bool FailedFatally() { return g_outcome.failedFatally && g_outcome.failedFatally(); }
}  // namespace

// --- MessageBoxSink ----------------------------------------------------------

MessageBoxSink::MessageBoxSink() : m_impl(std::make_unique<Impl>()) {
  m_impl->previous = g_sink;
  g_sink = this;
}

MessageBoxSink::~MessageBoxSink() {
  if (g_sink == this) g_sink = m_impl->previous;
}

void MessageBoxSink::QueueAnswer(int answer) { m_impl->answers.push_back(answer); }
void MessageBoxSink::SetHandler(std::function<int(const MessageBoxRecord&)> handler) {
  m_impl->handler = std::move(handler);
}
const std::vector<MessageBoxRecord>& MessageBoxSink::Records() const { return m_impl->records; }
std::vector<CString> MessageBoxSink::TextsFrom(size_t first) const {
  std::vector<CString> texts;
  for (size_t i = first; i < m_impl->records.size(); ++i) texts.push_back(m_impl->records[i].text);
  return texts;
}
void MessageBoxSink::Clear() { m_impl->records.clear(); }

// --- DialogDriver ------------------------------------------------------------

namespace {

QWidget* ControlWidget(const CDialog& dlg, int id) {
  Lib_Fw::ControlRec* rec = Lib_Fw::FindControl(dlg, id);
  return rec ? rec->widget.data() : nullptr;
}

// Replaces the text key by key: the edit's input rules apply to each one.
void TypeInto(QLineEdit* e, const QString& text) {
  e->selectAll();
  e->del();
  for (QChar ch : text) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(e, &key);
  }
}

}  // namespace

bool DialogDriver::Click(int id) {
  auto* b = qobject_cast<QAbstractButton*>(ControlWidget(m_dialog, id));
  if (!b || !b->isEnabled() || !b->isVisible()) return false;
  b->setFocus(Qt::MouseFocusReason);
  b->click();
  return true;
}

int DialogDriver::GetCheck(int id) const {
  auto* b = static_cast<CButton*>(m_dialog.GetDlgItem(id));
  return b ? b->GetCheck() : BST_UNCHECKED;
}

CString DialogDriver::GetText(int id) const {
  CWnd* c = m_dialog.GetDlgItem(id);
  return c ? c->GetWindowText() : CString();
}

bool DialogDriver::SetText(int id, const CString& text) {
  QWidget* w = ControlWidget(m_dialog, id);
  if (!w || !w->isEnabled()) return false;
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    if (e->isReadOnly()) return false;
    w->setFocus(Qt::MouseFocusReason);
    TypeInto(e, Lib_Fw::ToQ(text));
    return true;
  }
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    if (p->isReadOnly()) return false;
    w->setFocus(Qt::MouseFocusReason);
    p->selectAll();
    p->insertPlainText(Lib_Fw::ToQ(text));
    return true;
  }
  if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
    w->setFocus(Qt::MouseFocusReason);
    TypeInto(c->lineEdit(), Lib_Fw::ToQ(text));
    return true;
  }
  return false;
}

bool DialogDriver::Paste(int id, const CString& text) {
  QWidget* w = ControlWidget(m_dialog, id);
  if (!w || !w->isEnabled()) return false;
  QWidget* target = w;
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (!c->isEditable()) return false;
    target = c->lineEdit();
  } else if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)) {
    // A control of several fields (an address): the field with the focus.
    QWidget* focus = w->window()->focusWidget();
    if (!w->isAncestorOf(focus) || !qobject_cast<QLineEdit*>(focus)) return false;
    target = focus;
  }
  QGuiApplication::clipboard()->setText(Lib_Fw::ToQ(text));
  if (target == w && !w->hasFocus()) w->setFocus(Qt::MouseFocusReason);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(target, &key);
  return true;
}

bool DialogDriver::PasteFromMenu(int id, const CString& text) {
  QWidget* w = ControlWidget(m_dialog, id);
  if (!w || !w->isEnabled()) return false;
  QWidget* target = w;
  if (auto* c = qobject_cast<QComboBox*>(w)) target = c->isEditable() ? c->lineEdit() : nullptr;
  // A control of several fields (an address): the field with the focus.
  if (target == w && !qobject_cast<QLineEdit*>(w) && w->isAncestorOf(w->window()->focusWidget()))
    target = w->window()->focusWidget();
  if (!qobject_cast<QLineEdit*>(target)) return false;
  QGuiApplication::clipboard()->setText(Lib_Fw::ToQ(text));
  if (!target->hasFocus()) target->setFocus(Qt::MouseFocusReason);
  // The menu runs its own loop: its item is chosen from inside it.
  bool chosen = false;
  QTimer::singleShot(0, target, [&chosen] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    if (QAction* paste = Lib_Fw::PasteActionOf(*menu)) {
      chosen = true;
      paste->trigger();
    }
    menu->close();
  });
  const QPoint at = target->rect().center();
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &menuEvent);
  return chosen;
}

bool DialogDriver::Select(int id, int index) {
  QWidget* w = ControlWidget(m_dialog, id);
  if (!w || !w->isEnabled()) return false;
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (index < 0 || index >= c->count()) return false;
    c->setCurrentIndex(index);
    emit c->activated(index);
    return true;
  }
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    if (index < 0 || index >= l->count()) return false;
    l->setCurrentRow(index);
    return true;
  }
  return false;
}

bool DialogDriver::Exists(int id) const { return ControlWidget(m_dialog, id) != nullptr; }

bool DialogDriver::IsEnabled(int id) const {
  QWidget* w = ControlWidget(m_dialog, id);
  return w && w->isEnabled();
}

bool DialogDriver::IsVisible(int id) const {
  QWidget* w = ControlWidget(m_dialog, id);
  return w && w->isVisible();
}

bool DialogDriver::IsActive() const {
  QWidget* top = Lib_Fw::WidgetOf(&m_dialog);
  return top && QApplication::activeWindow() == top->window();
}

int DialogDriver::FocusId() const {
  QWidget* top = Lib_Fw::WidgetOf(&m_dialog);
  // A page of a property sheet shares the sheet's window and its focus.
  QWidget* f = top ? top->window()->focusWidget() : nullptr;
  for (QWidget* w = f; w && w != top; w = w->parentWidget()) {
    if (Lib_Fw::ControlRec* rec = Lib_Fw::FindControlByWidget(m_dialog, w)) return rec->id;
  }
  return 0;
}

namespace {

struct KeyOf {
  int code = Qt::Key_Space;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  QString text;
};

KeyOf KeyFor(DialogDriver::Key key) {
  using Key = DialogDriver::Key;
  switch (key) {
    case Key::Up: return {Qt::Key_Up, Qt::NoModifier, {}};
    case Key::Down: return {Qt::Key_Down, Qt::NoModifier, {}};
    case Key::Left: return {Qt::Key_Left, Qt::NoModifier, {}};
    case Key::Right: return {Qt::Key_Right, Qt::NoModifier, {}};
    case Key::Tab: return {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")};
    case Key::ShiftTab: return {Qt::Key_Backtab, Qt::ShiftModifier, {}};
    case Key::Space: return {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
    case Key::Enter: return {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
    case Key::Escape: return {Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")};
    case Key::A: return {Qt::Key_A, Qt::NoModifier, QStringLiteral("a")};
  }
  return {};
}

// The keyboard's clock: the time stamps of key events grow over the whole
// run, as a keyboard's do.
ulong g_keyClock = 1000000;
constexpr ulong kTapMs = 50;         // a press to its release, tapped
constexpr ulong kBetweenMs = 100;    // between taps
constexpr ulong kRepeatDelayMs = 500, kRepeatMs = 40;

// Sends a key event as the X platform delivers it: to the platform's window
// of the top-level window of `window`, which hands it to its focus widget
// (or to a pop-up that shows), application filters seeing it there first.
void SendKey(QWidget* window, QEvent::Type type, const KeyOf& k, bool repeat, ulong stamp) {
  QWindow* handle = window ? window->window()->windowHandle() : nullptr;
  if (!handle) return;
  QKeyEvent e(type, k.code, k.mods, k.text, repeat);
  e.setTimestamp(stamp);
  QApplication::sendEvent(handle, &e);
}

// The events of a held key, sent one at a time. One of them may open a
// modal window, whose loop runs inside its sending; from there,
// SendRestOfHeldKey sends the events left into that window.
struct HeldKeyRun {
  struct Event {
    QEvent::Type type;
    bool repeat;
    ulong stamp;
  };
  KeyOf key;
  std::vector<Event> events;
  std::function<QWidget*()> window;  // where the keys go
  std::size_t next = 0;
  std::size_t pumpedBefore = 0;

  void Send() {
    while (next < events.size()) {
      // The window's loop runs between the keyboard's events (a window it
      // opens may take the rest); the release and press of a repeat come
      // together.
      const std::size_t i = next;
      if (i > 0 && events[i - 1].stamp != events[i].stamp && pumpedBefore != i) {
        pumpedBefore = i;
        PumpPending();
        continue;
      }
      next = i + 1;
      SendKey(window(), events[i].type, key, events[i].repeat, events[i].stamp);
    }
  }
};
std::vector<HeldKeyRun*> g_heldKeys;  // the holds under way, the latest last

// A held key: the first press, the repeats, the last release, each sent
// where `window` says the keys are at that moment.
void HoldKey(const std::function<QWidget*()>& window, DialogDriver::Key key, int repeats,
             DialogDriver::Repeats as) {
  const bool marked = as == DialogDriver::Repeats::Marked;
  HeldKeyRun run{KeyFor(key), {}, window};
  run.events.push_back({QEvent::KeyPress, false, g_keyClock += kBetweenMs});
  // The keyboard waits before it repeats, then repeats at its rate.
  g_keyClock += kRepeatDelayMs - kRepeatMs;
  for (int i = 0; i < repeats; ++i) {
    g_keyClock += kRepeatMs;
    run.events.push_back({QEvent::KeyRelease, marked, g_keyClock});
    run.events.push_back({QEvent::KeyPress, marked, g_keyClock});
  }
  run.events.push_back({QEvent::KeyRelease, false, g_keyClock += kRepeatMs});
  g_heldKeys.push_back(&run);
  run.Send();
  g_heldKeys.pop_back();
}

QWidget* TopModal() { return Lib_Fw::TopModalWindow(); }

// A key pressed `afterMs` after the keyboard's last event and released.
void TapKey(QWidget* to, const KeyOf& k, ulong afterMs) {
  QPointer<QWidget> window = to;
  if (!window) return;
  SendKey(window, QEvent::KeyPress, k, false, g_keyClock += afterMs);
  // The release goes to the same window, where its focus is then.
  SendKey(window, QEvent::KeyRelease, k, false, g_keyClock += kTapMs);
}

void Tap(QWidget* to, DialogDriver::Key key, ulong afterMs) { TapKey(to, KeyFor(key), afterMs); }

// The key that types `ch`: Qt's codes of digits, Latin letters, "." and " "
// are their characters (a letter's the capital's).
KeyOf KeyTyping(QChar ch) {
  const char16_t c = ch.toUpper().unicode();
  const bool ownKey = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'.' || c == u' ';
  return {ownKey ? static_cast<int>(c) : 0, Qt::NoModifier, QString(ch)};
}

}  // namespace

void DialogDriver::Press(Key key) { Press(key, static_cast<int>(kBetweenMs)); }

void DialogDriver::Press(Key key, int afterMs) { Tap(Lib_Fw::WidgetOf(&m_dialog), key, static_cast<ulong>(afterMs)); }

void DialogDriver::Type(const CString& text) {
  for (QChar ch : Lib_Fw::ToQ(text)) TapKey(Lib_Fw::WidgetOf(&m_dialog), KeyTyping(ch), kBetweenMs);
}

void DialogDriver::Hold(Key key, int repeats, Repeats as) {
  HoldKey([this] { return Lib_Fw::WidgetOf(&m_dialog); }, key, repeats, as);
}

void HoldKeyInTopModal(DialogDriver::Key key, int repeats, DialogDriver::Repeats as) {
  HoldKey(TopModal, key, repeats, as);
}

CString PressKeyInTopModal(DialogDriver::Key key) {
  QWidget* window = TopModal();
  if (!window) return CString();
  QString clicked;
  std::vector<QMetaObject::Connection> watches;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    watches.push_back(QObject::connect(b, &QAbstractButton::clicked, [&clicked, b] { clicked = b->text(); }));
  Tap(window, key, kBetweenMs);
  for (const QMetaObject::Connection& c : watches) QObject::disconnect(c);
  return Lib_Fw::FromQ(clicked);
}

bool CloseTopModal() {
  QPointer<QWidget> window = TopModal();
  QWindow* handle = window ? window->windowHandle() : nullptr;
  if (!handle) return false;
  // The platform's window hands the window system's close on to the widget.
  QCloseEvent e;
  QApplication::sendEvent(handle, &e);
  return e.isAccepted() && !(window && window->isVisible());
}

void SendRestOfHeldKey() {
  if (g_heldKeys.empty()) return;
  HeldKeyRun& run = *g_heldKeys.back();
  run.window = TopModal;
  run.Send();
}

void DialogDriver::PressEscape() { Press(Key::Escape); }

void DialogDriver::PressEnter() { Press(Key::Enter); }

void DialogDriver::CloseBox() {
  QWidget* top = Lib_Fw::WidgetOf(&m_dialog);
  if (!top) return;
  QCloseEvent e;
  e.setAccepted(true);
  QApplication::sendEvent(top, &e);
}

void DialogDriver::EndDialog(int result) { m_dialog.EndDialog(result); }

// --- ModalScripts ------------------------------------------------------------

ModalScripts::ModalScripts() : m_impl(std::make_unique<Impl>()) {
  m_impl->previous = g_scripts;
  g_scripts = this;
}

ModalScripts::~ModalScripts() {
  if (g_scripts == this) g_scripts = m_impl->previous;
}

void ModalScripts::On(UINT templateId, DialogScript script) { m_impl->queued[templateId].push_back(std::move(script)); }
void ModalScripts::Always(UINT templateId, DialogScript script) { m_impl->always[templateId] = std::move(script); }
const std::vector<UINT>& ModalScripts::Opened() const { return m_impl->opened; }

int ModalScripts::OpenCount(UINT templateId) const {
  int n = 0;
  for (UINT id : m_impl->opened) n += id == templateId;
  return n;
}

int ModalScripts::Unscripted() const { return m_impl->unscripted; }

// --- FileChooserScript -------------------------------------------------------

FileChooserScript::FileChooserScript() : m_impl(std::make_unique<Impl>()) {
  m_impl->previous = g_files;
  g_files = this;
}

FileChooserScript::~FileChooserScript() {
  if (g_files == this) g_files = m_impl->previous;
}

void FileChooserScript::Answer(const CString& path) { m_impl->answers.emplace_back(Impl::Chosen, path); }
void FileChooserScript::Cancel() { m_impl->answers.emplace_back(Impl::Cancelled, CString()); }
void FileChooserScript::Show() { m_impl->answers.emplace_back(Impl::Shown, CString()); }
const std::vector<Lib_Fw::FileChooserRequest>& FileChooserScript::Requests() const { return m_impl->requests; }

// --- AttentionLog ------------------------------------------------------------

AttentionLog::AttentionLog() : m_previous(g_attention) { g_attention = this; }

AttentionLog::~AttentionLog() {
  if (g_attention == this) g_attention = m_previous;
}

// --- PrimarySelection --------------------------------------------------------

PrimarySelection::PrimarySelection(const CString& text) : m_text(text), m_previous(g_selection) {
  g_selection = this;
}

PrimarySelection::~PrimarySelection() {
  if (g_selection == this) g_selection = m_previous;
}

// --- Pumping -----------------------------------------------------------------

bool PumpUntil(const std::function<bool()>& condition, int timeLimitMs) {
  QElapsedTimer clock;
  clock.start();
  QTimer wake;  // wakes the wait below at least this often
  wake.start(2);
  while (!condition()) {
    if (clock.elapsed() > timeLimitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void PumpPending() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void FlushDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ComeBackToTheProgram() {
  if (!Lib_Fw::ProgramInBackground()) return;
  QWidget window;
  window.show();
  window.activateWindow();
  PumpUntil([&] { return QApplication::activeWindow() == &window; });
}

TestOutcome InstallTestOutcome(TestOutcome outcome) { return std::exchange(g_outcome, std::move(outcome)); }

void InstallTestDefaults() {
  g_defaults = true;
  static QString file = QDir::temp().filePath(QStringLiteral("hmizeb-test-profile-%1.ini").arg(QCoreApplication::applicationPid()));
  CAppProfile::UseFile(file.toStdString());
}

}  // namespace Lib_Test

namespace Lib_Fw {

using namespace Lib_Test;

bool SeamMessageBoxActive() { return g_sink || g_defaults; }

std::size_t SeamRecordMessageBox(const MessageBoxRecord& rec) {
  if (!g_sink) return 0;
  auto& records = g_sink->Internals().records;
  records.push_back(rec);
  return records.size() - 1;
}

void SeamMessageBoxTextChanged(std::size_t index, const CString& text) {
  if (!g_sink) return;
  auto& records = g_sink->Internals().records;
  if (index < records.size()) records[index].changedTo = text;
}

int SeamAnswerMessageBox(const MessageBoxRecord& rec, int defaultAnswer) {
  MessageBoxSink* sink = g_sink;
  if (!sink) return defaultAnswer;
  auto& impl = sink->Internals();
  if (!impl.answers.empty()) {
    int a = impl.answers.front();
    impl.answers.pop_front();
    return a;
  }
  if (impl.handler) return impl.handler(rec);
  return defaultAnswer;
}

void SeamModalOpened(CDialog& dlg) {
  ModalScripts* scripts = g_scripts;
  if (!scripts && !g_defaults) return;  // a user drives it
  QWidget* w = WidgetOf(&dlg);
  if (!w) return;
  UINT id = dlg.GetTemplateId();
  DialogScript script;
  if (scripts) {
    auto& impl = scripts->Internals();
    impl.opened.push_back(id);
    auto q = impl.queued.find(id);
    if (q != impl.queued.end() && !q->second.empty()) {
      script = std::move(q->second.front());
      q->second.pop_front();
    } else if (auto a = impl.always.find(id); a != impl.always.end()) {
      script = a->second;
    } else {
      ++impl.unscripted;
    }
  }
  // A test that has failed fatally goes on only to its end.
  if (FailedFatally()) script = nullptr;
  CDialog* target = &dlg;
  HWND h = dlg.GetSafeHwnd();
  QTimer::singleShot(0, w, [target, h, w, id, script = std::move(script)] {
    if (!IsWindow(h)) return;
    if (!script) {
      target->EndDialog(IDCANCEL);
      return;
    }
    // The dialog is the active window, as a user's dialog is: focus moves
    // inside it send their focus events (EN_KILLFOCUS).
    w->activateWindow();
    QCoreApplication::processEvents();
    if (!IsWindow(h)) return;
    const int failuresBefore = Failures();
    DialogDriver driver(*target);
    script(driver);
    if (!IsWindow(h) || !target->IsWindowVisible()) return;
    if (Failures() > failuresBefore) {
      target->EndDialog(IDCANCEL);  // the script failed: its test ends instead of waiting here
      return;
    }
    // Left open for what comes next (an answer, a timer), but not forever.
    const int limit = g_outcome.leftOpenLimitMs;
    QTimer::singleShot(limit, w, [target, h, id, limit] {
      if (!IsWindow(h) || !target->IsWindowVisible()) return;
      if (g_outcome.fail)
        g_outcome.fail("the modal dialog " + std::to_string(id) + " was still open " + std::to_string(limit) +
                       " ms after its script ended");
      target->EndDialog(IDCANCEL);
    });
  });
}

bool SeamAttentionAsked(const CString& caption) {
  if (!g_attention) return false;
  g_attention->Note(caption);
  return true;
}

bool SeamPrimarySelection(CString& text) {
  if (!g_selection) return false;
  text = g_selection->Text();
  return true;
}

bool SeamFileChooser(const FileChooserRequest& request, CString& chosen, bool& answered) {
  answered = false;
  FileChooserScript* files = g_files;
  if (!files && !g_defaults) return false;
  answered = true;
  if (!files) return false;
  auto& impl = files->Internals();
  impl.requests.push_back(request);
  if (impl.answers.empty()) return false;
  auto [kind, path] = impl.answers.front();
  impl.answers.pop_front();
  answered = kind != FileChooserScript::Impl::Shown;
  if (kind == FileChooserScript::Impl::Chosen) chosen = path;
  return kind == FileChooserScript::Impl::Chosen;
}

}  // namespace Lib_Fw
