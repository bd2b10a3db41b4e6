// Seams for tests, all in one place: message boxes, modal dialogs, file
// choosers and the pump that lets posted messages and timers run. The time
// seams (sleep, window-timer periods, clock) are Lib_Platform's
// (framework/base/platform.h); the profile file is CAppProfile::UseFile
// (framework/profile.h).
//
// Scripts run on the user-interface thread inside the modal loop of the box
// or dialog they answer, so timers and posted messages keep being handled.
#pragma once
#include "../dialog.h"
#include "../filechooser.h"
#include "cstring.h"
#include "fwtypes.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// GoogleTest prints a CString as its text.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace Lib_Test {

struct MessageBoxRecord {
  CString text;
  CString caption;
  UINT type = 0;     // all flags as passed
  UINT icon = 0;     // type & MB_ICONMASK
  UINT buttons = 0;  // type & MB_TYPEMASK
  CWnd* owner = nullptr;      // null: no owner given
  HWND ownerHwnd = nullptr;
  // The text it showed last, once it changed in place while the box showed
  // (Lib_Fw::ShowQuestionWhile); empty while it has not.
  CString changedTo;
};

// Records every message box and answers it. The newest sink in scope is the
// one in force; a box is really opened (its modal loop runs) and answered
// from inside that loop.
class MessageBoxSink {
 public:
  MessageBoxSink();
  ~MessageBoxSink();
  MessageBoxSink(const MessageBoxSink&) = delete;
  MessageBoxSink& operator=(const MessageBoxSink&) = delete;

  // Answers in this order; once used up, boxes get their default button.
  void QueueAnswer(int answer);
  // Decides each answer (runs inside the open box's loop; may pump). A box
  // the handler ended itself (a key it pressed there, a close) keeps the
  // answer that gave.
  void SetHandler(std::function<int(const MessageBoxRecord&)> handler);

  const std::vector<MessageBoxRecord>& Records() const;
  // The texts of the boxes recorded from the one at `first` on, in order.
  std::vector<CString> TextsFrom(size_t first) const;
  size_t Count() const { return Records().size(); }
  const MessageBoxRecord& Last() const { return Records().back(); }
  void Clear();

  struct Impl;
  Impl& Internals() const { return *m_impl; }

 private:
  std::unique_ptr<Impl> m_impl;
};

// Drives an open modal dialog the way a user would.
class DialogDriver {
 public:
  explicit DialogDriver(CDialog& dialog) : m_dialog(dialog) {}
  CDialog& Dialog() const { return m_dialog; }
  UINT TemplateId() const { return m_dialog.GetTemplateId(); }

  // Clicks an enabled, visible button, check box or radio button; false
  // (nothing happens) otherwise.
  bool Click(int id);
  int GetCheck(int id) const;
  CString GetText(int id) const;
  // Replaces an edit's (or editable combo's) text as typing would.
  bool SetText(int id, const CString& text);
  // Puts `text` on the clipboard and presses Ctrl+V in an edit (or editable
  // combo), where its cursor and selection stand; in a control of several
  // fields, in the field with the focus (false when none of them has it).
  bool Paste(int id, const CString& text);
  // The same with the item "Paste" of the field's context menu (a right
  // click, then the item); in a control of several fields, the field with
  // the focus.
  bool PasteFromMenu(int id, const CString& text);
  // Selects item `index` of a combo or list box as the user would.
  bool Select(int id, int index);
  bool Exists(int id) const;
  bool IsEnabled(int id) const;
  bool IsVisible(int id) const;
  int FocusId() const;  // 0 when no control of the dialog has the focus
  // Whether the dialog's window is the active one, the keys the user types
  // going there (not while a box over it shows, nor until it is active again
  // once the box closed).
  bool IsActive() const;
  // Keys go as the X platform delivers them: to the platform's window of the
  // dialog's top-level window, which hands them to its focus widget (or to a
  // pop-up that shows), with the time stamps of a keyboard, growing over the
  // whole run.
  enum class Key { Up, Down, Left, Right, Tab, ShiftTab, Space, Enter, Escape, A };
  // Presses and releases a key (a tap of 50 ms), the press 100 ms after the
  // keyboard's last event, or `afterMs` after it.
  void Press(Key key);
  void Press(Key key, int afterMs);
  // Holds a key down for `repeats` repeats of the keyboard, then lets it go,
  // every event going where the focus of the dialog's window is then, and
  // what is posted meanwhile (an answer) handled between them. The repeats
  // come as Qt marks them, or as the release-and-press pairs of one time
  // stamp that an X server sends and Qt may take for new presses.
  enum class Repeats { Marked, Unmarked };
  void Hold(Key key, int repeats, Repeats as = Repeats::Marked);
  // Types `text` where the focus of the dialog's window is, each character a
  // tap of its own key (digits, Latin letters, ".", " "; others as a text
  // of no key), as Press sends them.
  void Type(const CString& text);
  void PressEscape();  // Press(Key::Escape)
  void PressEnter();   // Press(Key::Enter)
  void CloseBox();  // the title-bar close (also Alt+F4)
  void EndDialog(int result);

 private:
  CDialog& m_dialog;
};

using DialogScript = std::function<void(DialogDriver&)>;

// Holds a key down in the modal window on top (a message box, from a
// MessageBoxSink handler), as DialogDriver::Hold does in a dialog.
void HoldKeyInTopModal(DialogDriver::Key key, int repeats, DialogDriver::Repeats as = DialogDriver::Repeats::Marked);
// Presses and releases a key in the modal window on top (a message box, from
// a MessageBoxSink handler), as DialogDriver::Press does in a dialog: a press
// of the user's own, such as the second press of a double one. Returns the
// text of the button it clicked there ("Да", "Нет"), empty when none.
CString PressKeyInTopModal(DialogDriver::Key key);
// Closes the modal window on top (a message box, from a MessageBoxSink
// handler) as the window manager does at its close box or Alt+F4: a close
// from the window system. False when the window refused it and stays.
bool CloseTopModal();
// An event of a held key that opens a modal window (a dialog, a message box)
// runs the window's loop inside its sending. From there (the window's script
// or box handler) this sends the rest of that key's events, the repeats and
// the release, into the modal window on top, as the keyboard goes on sending
// them while it shows; none are left for the windows beneath.
void SendRestOfHeldKey();

// Runs a script when a modal dialog of a given template opens. A modal
// dialog that opens with no script for it ends at once with IDCANCEL.
class ModalScripts {
 public:
  ModalScripts();
  ~ModalScripts();
  ModalScripts(const ModalScripts&) = delete;
  ModalScripts& operator=(const ModalScripts&) = delete;

  // For the next opening of `templateId` (several queue up in order).
  void On(UINT templateId, DialogScript script);
  // For every opening of `templateId` once its queue is used up.
  void Always(UINT templateId, DialogScript script);
  const std::vector<UINT>& Opened() const;  // template ids, in opening order
  int OpenCount(UINT templateId) const;
  int Unscripted() const;

  struct Impl;
  Impl& Internals() const { return *m_impl; }

 private:
  std::unique_ptr<Impl> m_impl;
};

// Answers file and folder choosers in order; unanswered ones are cancelled.
class FileChooserScript {
 public:
  FileChooserScript();
  ~FileChooserScript();
  FileChooserScript(const FileChooserScript&) = delete;
  FileChooserScript& operator=(const FileChooserScript&) = delete;

  void Answer(const CString& path);
  void Cancel();
  // The next chooser shows the program's own dialog, for the test to drive
  // (from a timer of its own) and to end within a bound.
  void Show();
  const std::vector<Lib_Fw::FileChooserRequest>& Requests() const;

  struct Impl;
  Impl& Internals() const { return *m_impl; }

 private:
  std::unique_ptr<Impl> m_impl;
};

// Records the windows the layer asks the user's attention for, by caption,
// in place of the window system (which marks them; the offscreen platform
// shows nothing). The newest log in scope is the one in force.
class AttentionLog {
 public:
  AttentionLog();
  ~AttentionLog();
  AttentionLog(const AttentionLog&) = delete;
  AttentionLog& operator=(const AttentionLog&) = delete;

  const std::vector<CString>& Captions() const { return m_captions; }
  void Note(const CString& caption) { m_captions.push_back(caption); }

 private:
  std::vector<CString> m_captions;
  AttentionLog* m_previous = nullptr;
};

// Stands in for the window system's primary selection while it lives: the
// text a middle click pastes (on X, the text selected last in any program),
// which the offscreen platform has none of. The newest in scope is the one
// in force.
class PrimarySelection {
 public:
  explicit PrimarySelection(const CString& text);
  ~PrimarySelection();
  PrimarySelection(const PrimarySelection&) = delete;
  PrimarySelection& operator=(const PrimarySelection&) = delete;

  const CString& Text() const { return m_text; }

 private:
  CString m_text;
  PrimarySelection* m_previous = nullptr;
};

// Handles posted messages and timers until `condition` holds (true) or
// `timeLimitMs` of real time pass (false).
bool PumpUntil(const std::function<bool()>& condition, int timeLimitMs = 5000);
// Handles what is already posted, without waiting.
void PumpPending();
// Deletes the objects whose deletion was deferred (windows closed outside a
// running loop); a test that starts the application again needs this first.
void FlushDeferredDeletes();

// The user comes back to the program from another one, if a test left them
// there: a window of the program becomes the active one (and goes), so that
// the next test starts with the user at the program. Called by
// hmizeb_qt_test_main after each test.
void ComeBackToTheProgram();

// Installs the fall-backs every Qt test runs with: message boxes and modal
// dialogs that no test script answers end at once (default button / IDCANCEL),
// and the profile lives in a temporary file. Called by hmizeb_qt_test_main.
void InstallTestDefaults();

// How the running test stands, as the test framework tells it: the number of
// failures it has recorded, whether one of them was fatal, and how to record
// one. With it, a modal dialog never keeps a failing test waiting: a dialog
// still open when its script has failed ends at once with IDCANCEL; once the
// test has failed fatally, dialogs that open later end at once with IDCANCEL
// without running their scripts; and a dialog still open `leftOpenLimitMs`
// after its script ended is a failure of its own and ends. Installed by
// hmizeb_qt_test_main; returns the one in force before.
struct TestOutcome {
  std::function<int()> failures;
  std::function<bool()> failedFatally;
  std::function<void(const std::string&)> fail;
  int leftOpenLimitMs = 60000;
};
TestOutcome InstallTestOutcome(TestOutcome outcome);

}  // namespace Lib_Test
