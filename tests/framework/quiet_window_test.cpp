// A box or a dialog that comes up on an answer while the user works in
// another program leaves the keys there, and is modal all the same: the
// program's windows beneath it take no input of any kind and none of them
// closes, while what is opened from it or over it (a file chooser, a
// drop-down list, a menu) takes clicks and keys as anywhere else. The user's
// return, by a click or by a window of the program becoming active, makes it
// the active window. All input comes as the window system delivers it:
// through the platform's window.
#include "test_support.h"

#include "file_dialog_user.h"
#include "window_system.h"

#include "private/qtwnd.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Lib_Test::DialogDriver;
using Lib_Test::PumpUntil;

constexpr UINT kBeneath = 9032, kAnswerDialog = 9033;
constexpr int kEdit = 1501, kList = 1502, kSetUp = 1503;
constexpr UINT kAnswer = WM_APP + 1001;

QWidget* Control(CDialog& dlg, int id) { return Lib_Fw::WidgetOf(dlg.GetDlgItem(id)); }
QComboBox* List(CDialog& dlg) { return qobject_cast<QComboBox*>(Control(dlg, kList)); }

// Three entries in the drop-down list, the middle one chosen; a text in the edit.
BOOL FillIn(ProbeDialog& dlg) {
  auto* list = static_cast<CComboBox*>(dlg.GetDlgItem(kList));
  for (const char* entry : {"Первый", "Второй", "Третий"}) list->AddString(CString(entry));
  list->SetCurSel(1);
  dlg.GetDlgItem(kEdit)->SetWindowText(CString("абв"));
  return TRUE;
}

// Runs `act` on each menu that opens (inside the menu's own loop), once it shows.
class OnEveryMenu : public QObject {
 public:
  explicit OnEveryMenu(std::function<void(QMenu&)> act) : m_act(std::move(act)) { qApp->installEventFilter(this); }
  int opened = 0;

  bool eventFilter(QObject* o, QEvent* e) override {
    auto* menu = e->type() == QEvent::Show ? qobject_cast<QMenu*>(o) : nullptr;
    if (!menu) return false;
    ++opened;
    QPointer<QMenu> shown = menu;
    QMetaObject::invokeMethod(
        this,
        [this, shown] {
          if (shown && shown->isVisible()) m_act(*shown);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  std::function<void(QMenu&)> m_act;
};

enum class Answer { Box, Dialog };
const char* NameOf(Answer a) { return a == Answer::Box ? "box" : "dialog"; }

// The window an answer showed while the user was away, and the dialog beneath.
struct Scene {
  ProbeDialog& beneath;
  QWidget* quiet;
  CDialog* quietDialog;  // null for a box
};

class QuietWindow : public WindowTest {
 protected:
  // Opens the dialog beneath; once it is active, the user goes to another
  // program and an answer opens a box or a dialog, which must come up
  // without taking the keys; `act` runs while it shows (inside its loop),
  // the user still away; then it closes, and the dialog beneath ends.
  void WhileAnAnswerShows(Answer answer, ProbeDialog& beneath, const std::function<void(Scene&)>& act) {
    bool shown = false;
    beneath.OnMsg(kAnswer, [answer](WPARAM, LPARAM) -> LRESULT {
      if (answer == Answer::Box) {
        AfxMessageBox(CString("Таймаут"), MB_ICONERROR);
      } else {
        ProbeDialog dlg(kAnswerDialog);
        dlg.onInit = FillIn;
        dlg.DoModal();
      }
      return 0;
    });
    WindowSystem::OtherProgram other;
    const auto run = [&](QWidget* quiet, CDialog* quietDialog) {
      shown = true;
      ASSERT_TRUE(quiet->testAttribute(Qt::WA_ShowWithoutActivating) && !quiet->isModal())
          << "the answer took the keys from the other program";
      // This platform activates every window it shows: once it has, the user
      // is still away.
      ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == quiet; }));
      ASSERT_TRUE(other.TakeTheKeys());
      Scene scene{beneath, quiet, quietDialog};
      act(scene);
    };
    m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
      run(Lib_Fw::TopModalWindow(), nullptr);
      return IDOK;
    });
    m_scripts.On(kAnswerDialog, [&](DialogDriver& d) {
      run(Lib_Fw::WidgetOf(&d.Dialog()), &d.Dialog());
      d.EndDialog(IDOK);
    });
    m_scripts.On(kBeneath, [&](DialogDriver& d) {
      ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == Lib_Fw::WidgetOf(&d.Dialog()); }));
      ASSERT_TRUE(other.TakeTheKeys());  // the user goes to another program
      d.Dialog().PostMessage(kAnswer);
      EXPECT_TRUE(PumpUntil([&] { return shown; }));
      d.EndDialog(IDOK);
    });
    if (!beneath.onInit) beneath.onInit = FillIn;
    EXPECT_EQ(beneath.DoModal(), IDOK);
    EXPECT_TRUE(shown);
  }
};

// Input of every kind to the dialog beneath, and its close box: none of it
// reaches the dialog, which stays in sight.
struct InputCase {
  const char* name;
  Answer answer;
  std::function<void(Scene&)> send;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class BeneathAQuietWindow : public QuietWindow, public testing::WithParamInterface<InputCase> {};

TEST_P(BeneathAQuietWindow, NothingReachesTheWindowBeneath) {
  const InputCase& c = GetParam();
  ProbeDialog beneath(kBeneath);
  int clicks = 0, cancels = 0, shortcuts = 0;
  beneath.On(kSetUp, [&] { ++clicks; });
  beneath.On(IDCANCEL, [&] { ++cancels; });  // the dialog's own close handling
  beneath.onInit = [&](ProbeDialog& d) {
    QWidget* window = Lib_Fw::WidgetOf(&d);
    auto* own = new QShortcut(QKeySequence(Qt::Key_F7), window);
    auto* everywhere = new QShortcut(QKeySequence(Qt::Key_F8), window);
    everywhere->setContext(Qt::ApplicationShortcut);
    for (QShortcut* s : {own, everywhere}) QObject::connect(s, &QShortcut::activated, [&] { ++shortcuts; });
    return FillIn(d);
  };
  OnEveryMenu menus([](QMenu& menu) { menu.close(); });
  WhileAnAnswerShows(c.answer, beneath, [&](Scene& s) {
    c.send(s);
    EXPECT_TRUE(Lib_Fw::WidgetOf(&s.beneath)->isVisible()) << "the dialog beneath went out of sight";
    EXPECT_EQ(clicks, 0) << "its button was pressed";
    EXPECT_EQ(cancels, 0) << "it was closed";
    EXPECT_EQ(shortcuts, 0) << "its shortcut ran";
    EXPECT_EQ(List(s.beneath)->currentIndex(), 1) << "its list moved";
    EXPECT_EQ(s.beneath.GetDlgItem(kEdit)->GetWindowText(), CString("абв")) << "its edit changed";
    EXPECT_EQ(menus.opened, 0) << "its menu opened";
  });
}

// The user comes back to the dialog beneath, as Alt+Tab or a click on its
// title bar makes it the active window.
void ActivateBeneath(Scene& s) { QApplication::setActiveWindow(Lib_Fw::WidgetOf(&s.beneath)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BeneathAQuietWindow,
    testing::Values(
        InputCase{"a_click_on_a_button", Answer::Box, [](Scene& s) { WindowSystem::Click(Control(s.beneath, kSetUp)); }},
        InputCase{"space_on_its_focused_button_once_it_is_active", Answer::Dialog,
                  [](Scene& s) {
                    Control(s.beneath, kSetUp)->setFocus();
                    ActivateBeneath(s);
                    WindowSystem::Key(Control(s.beneath, kSetUp), Qt::Key_Space);
                  }},
        InputCase{"its_shortcut_once_it_is_active", Answer::Box,
                  [](Scene& s) {
                    ActivateBeneath(s);
                    WindowSystem::Key(Lib_Fw::WidgetOf(&s.beneath), Qt::Key_F7);
                  }},
        InputCase{"its_program_wide_shortcut_pressed_in_the_answer", Answer::Dialog,
                  [](Scene& s) {
                    QApplication::setActiveWindow(s.quiet);
                    WindowSystem::Key(s.quiet, Qt::Key_F8);
                  }},
        InputCase{"the_wheel_over_its_list", Answer::Box, [](Scene& s) { WindowSystem::Wheel(List(s.beneath), 1); }},
        InputCase{"a_right_click_on_its_edit", Answer::Box,
                  [](Scene& s) { WindowSystem::Click(Control(s.beneath, kEdit), Qt::RightButton); }},
        InputCase{"a_text_dropped_on_its_edit", Answer::Dialog,
                  [](Scene& s) { WindowSystem::DropText(Control(s.beneath, kEdit), QStringLiteral("где")); }},
        InputCase{"its_close_box_under_a_box", Answer::Box,
                  [](Scene& s) { EXPECT_FALSE(WindowSystem::CloseBox(Lib_Fw::WidgetOf(&s.beneath))); }},
        InputCase{"its_close_box_under_a_dialog", Answer::Dialog,
                  [](Scene& s) { EXPECT_FALSE(WindowSystem::CloseBox(Lib_Fw::WidgetOf(&s.beneath))); }}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// The user comes back: the window the answer opened becomes the active one.
struct ReturnCase {
  const char* name;
  Answer answer;
  std::function<void(Scene&)> comeBack;
};
void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class ReturnToAQuietWindow : public QuietWindow, public testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnToAQuietWindow, MakesItTheActiveWindow) {
  const ReturnCase& c = GetParam();
  ProbeDialog beneath(kBeneath);
  WhileAnAnswerShows(c.answer, beneath, [&](Scene& s) {
    c.comeBack(s);
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == s.quiet; }))
        << "the " << NameOf(c.answer) << " the answer opened is not the active window";
  });
}

// As the window system activates a window (Alt+Tab, a click on a title bar).
void PlatformActivatesBeneath(Scene& s) { Lib_Fw::WidgetOf(&s.beneath)->windowHandle()->requestActivate(); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnToAQuietWindow,
    testing::Values(ReturnCase{"a_click_in_the_dialog_beneath", Answer::Box,
                               [](Scene& s) { WindowSystem::Click(Control(s.beneath, kEdit)); }},
                    ReturnCase{"the_dialog_beneath_made_active_under_a_box", Answer::Box, PlatformActivatesBeneath},
                    ReturnCase{"the_dialog_beneath_made_active_under_a_dialog", Answer::Dialog,
                               PlatformActivatesBeneath}),
    [](const testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

// What the user opens from the dialog the answer opened, once back, takes
// clicks and keys: a file chooser, its drop-down list, an edit's menu.
struct OpenedCase {
  const char* name;
  std::function<void(CDialog& quiet)> use;
};
void PrintTo(const OpenedCase& c, std::ostream* os) { *os << c.name; }

class OpenedOverAQuietWindow : public QuietWindow, public testing::WithParamInterface<OpenedCase> {};

TEST_P(OpenedOverAQuietWindow, TakesClicksAndKeys) {
  const OpenedCase& c = GetParam();
  ProbeDialog beneath(kBeneath);
  WhileAnAnswerShows(Answer::Dialog, beneath, [&](Scene& s) {
    QApplication::setActiveWindow(s.quiet);  // the user is back
    c.use(*s.quietDialog);
  });
}

// A file chooser of the program's documents on `folder`.
Lib_Fw::FileChooserRequest ChooserOn(const QString& folder, Lib_Fw::FileChooserRequest::Kind kind) {
  Lib_Fw::FileChooserRequest request;
  request.kind = kind;
  request.initialPath = CString(folder.toStdWString());
  request.filter = L"HMIZEB (*.zeb)|*.zeb||";
  request.defaultExt = L"zeb";
  return request;
}

// A name typed into the file chooser, after a click into its field, and Enter.
void SaveByKeys(CDialog& quiet) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Lib_Test::FileChooserScript files;
  files.Show();
  const auto request = ChooserOn(folder.path(), Lib_Fw::FileChooserRequest::Save);
  bool used = false;
  FileDialogUser user(30000, [&](QFileDialog& dialog) {
    if (std::exchange(used, true)) return;
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    WindowSystem::Click(name);
    for (Qt::Key key : {Qt::Key_R, Qt::Key_E, Qt::Key_P, Qt::Key_O, Qt::Key_R, Qt::Key_T}) WindowSystem::Key(name, key);
    EXPECT_EQ(name->text(), QStringLiteral("report")) << "the file chooser took no keys";
    WindowSystem::Key(name, Qt::Key_Return);
    if (!dialog.isVisible()) return;
    ADD_FAILURE() << "the file chooser did not take the name";
    dialog.reject();
  });
  CString chosen;
  EXPECT_TRUE(Lib_Fw::RunFileChooser(request, &quiet, chosen));
  const QFileInfo file(Lib_Fw::ToQ(chosen));
  EXPECT_EQ(file.absolutePath(), folder.path());
  EXPECT_EQ(file.completeBaseName(), QStringLiteral("report"));
}

// The file chooser's own shortcut, Ctrl+Up, to the folder above, and Esc.
void FolderAboveByItsShortcut(CDialog& quiet) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid() && QDir(folder.path()).mkdir(QStringLiteral("sub")));
  Lib_Test::FileChooserScript files;
  files.Show();
  const auto request = ChooserOn(folder.filePath(QStringLiteral("sub")), Lib_Fw::FileChooserRequest::Open);
  bool used = false;
  FileDialogUser user(30000, [&](QFileDialog& dialog) {
    // Its shortcuts work in the active window.
    if (!dialog.isActiveWindow() || std::exchange(used, true)) return;
    WindowSystem::Key(&dialog, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(folder.path()).canonicalPath())
        << "the file chooser's shortcut did nothing";
    WindowSystem::Key(&dialog, Qt::Key_Escape);
    if (!dialog.isVisible()) return;
    ADD_FAILURE() << "the file chooser took no Esc";
    dialog.reject();
  });
  CString chosen;
  EXPECT_FALSE(Lib_Fw::RunFileChooser(request, &quiet, chosen));
  EXPECT_TRUE(used);
}

// A name completed in the file chooser from the files of its folder: the
// list of completions (a popup of no window, opened from the chooser's field)
// takes the keys that choose one, or a click on it.
void CompleteAName(CDialog& quiet, bool byKeys) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile file(folder.filePath(QStringLiteral("report.zeb")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  Lib_Test::FileChooserScript files;
  files.Show();
  const auto request = ChooserOn(folder.path(), Lib_Fw::FileChooserRequest::Open);
  bool used = false;
  FileDialogUser user(30000, [&](QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* listed = dialog.findChild<QFileSystemModel*>();
    // A thread of its own lists the folder: the completions come from that list.
    if (!name || !listed || listed->rowCount(listed->index(folder.path())) == 0 || std::exchange(used, true)) return;
    WindowSystem::Click(name);
    WindowSystem::Key(name, Qt::Key_R);
    WindowSystem::Key(name, Qt::Key_E);
    QAbstractItemView* list = name->completer() ? name->completer()->popup() : nullptr;
    if (!list || !PumpUntil([&] { return list->isVisible(); })) {
      ADD_FAILURE() << "no list of completions showed";
      return dialog.reject();
    }
    if (byKeys) {
      WindowSystem::Key(list, Qt::Key_Down);
      WindowSystem::Key(list, Qt::Key_Return);
    } else {
      WindowSystem::Click(list->viewport(), Qt::LeftButton, list->visualRect(list->model()->index(0, 0)).center());
    }
    EXPECT_EQ(name->text(), QStringLiteral("report.zeb")) << "the list of completions took no input";
    if (dialog.isVisible()) WindowSystem::Key(name, Qt::Key_Return);
    if (!dialog.isVisible()) return;
    ADD_FAILURE() << "the file chooser did not take the name";
    dialog.reject();
  });
  CString chosen;
  EXPECT_TRUE(Lib_Fw::RunFileChooser(request, &quiet, chosen));
  EXPECT_EQ(QFileInfo(Lib_Fw::ToQ(chosen)).fileName(), QStringLiteral("report.zeb"));
}

// A shortcut of `window` (F7), pressed there once.
void PressItsShortcut(QWidget* window) {
  int ran = 0;
  QShortcut shortcut(QKeySequence(Qt::Key_F7), window);
  QObject::connect(&shortcut, &QShortcut::activated, [&ran] { ++ran; });
  WindowSystem::Key(window, Qt::Key_F7);
  EXPECT_EQ(ran, 1) << "the shortcut did not run";
}

// A shortcut of a dialog opened over the one the answer opened.
void AShortcutOfADialogOverIt(CDialog& quiet) {
  Lib_Test::ModalScripts scripts;
  scripts.On(kAnswerDialog, [](DialogDriver& d) {
    QWidget* window = Lib_Fw::WidgetOf(&d.Dialog());
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == window; }));
    PressItsShortcut(window);
    d.EndDialog(IDOK);
  });
  ProbeDialog over(kAnswerDialog, &quiet);
  EXPECT_EQ(over.DoModal(), IDOK);
}

// The drop-down list opened by a click, an entry chosen by keys; opened by
// keys, an entry chosen by a click.
void ChooseByKeys(CDialog& quiet) {
  QComboBox* list = List(quiet);
  WindowSystem::Click(list);
  ASSERT_TRUE(list->view()->isVisible()) << "the list did not open";
  WindowSystem::Key(list->view(), Qt::Key_Down);
  WindowSystem::Key(list->view(), Qt::Key_Return);
  EXPECT_FALSE(list->view()->isVisible()) << "the list took no keys";
  list->hidePopup();
  EXPECT_EQ(list->currentIndex(), 2);
}

void ChooseByAClick(CDialog& quiet) {
  QComboBox* list = List(quiet);
  list->setFocus();
  WindowSystem::Key(list, Qt::Key_F4);
  ASSERT_TRUE(list->view()->isVisible()) << "the list did not open";
  QAbstractItemView* view = list->view();
  WindowSystem::Click(view->viewport(), Qt::LeftButton, view->visualRect(view->model()->index(0, 0)).center());
  EXPECT_FALSE(view->isVisible()) << "the list took no click";
  list->hidePopup();
  EXPECT_EQ(list->currentIndex(), 0);
}

// The edit's menu opened by a right click: "Select All" by a click, or a key
// moving through it and Esc closing it.
void EditMenu(CDialog& quiet, bool byKeys) {
  auto* edit = qobject_cast<QLineEdit*>(Control(quiet, kEdit));
  bool moved = false;
  OnEveryMenu menus([&](QMenu& menu) {
    if (byKeys) {
      WindowSystem::Key(&menu, Qt::Key_Down);
      moved = menu.activeAction() != nullptr;
      WindowSystem::Key(&menu, Qt::Key_Escape);
    } else {
      // Its last entry: "Select All".
      WindowSystem::Click(&menu, Qt::LeftButton, menu.actionGeometry(menu.actions().constLast()).center());
    }
    if (!menu.isVisible()) return;
    ADD_FAILURE() << "the menu took no input";
    menu.close();
  });
  edit->deselect();
  WindowSystem::Click(edit, Qt::RightButton);
  EXPECT_EQ(menus.opened, 1);
  if (byKeys)
    EXPECT_TRUE(moved) << "the menu took no keys";
  else
    EXPECT_EQ(edit->selectedText(), QStringLiteral("абв"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenedOverAQuietWindow,
    testing::Values(OpenedCase{"a_file_chooser", SaveByKeys},
                    OpenedCase{"a_file_chooser_by_its_shortcut", FolderAboveByItsShortcut},
                    OpenedCase{"a_file_chooser_completion_by_keys", [](CDialog& q) { CompleteAName(q, true); }},
                    OpenedCase{"a_file_chooser_completion_by_a_click", [](CDialog& q) { CompleteAName(q, false); }},
                    OpenedCase{"its_own_shortcut", [](CDialog& q) { PressItsShortcut(Lib_Fw::WidgetOf(&q)); }},
                    OpenedCase{"a_shortcut_of_a_dialog_over_it", AShortcutOfADialogOverIt},
                    OpenedCase{"a_drop_down_list_by_keys", ChooseByKeys},
                    OpenedCase{"a_drop_down_list_by_a_click", ChooseByAClick},
                    OpenedCase{"an_edits_menu_by_a_click", [](CDialog& q) { EditMenu(q, false); }},
                    OpenedCase{"an_edits_menu_by_keys", [](CDialog& q) { EditMenu(q, true); }}),
    [](const testing::TestParamInfo<OpenedCase>& info) { return std::string(info.param.name); });

// A popup of no window (a list of completions, a menu made without a
// parent) is judged by the window it was opened from: the one of the field
// it completes, else the one that had the keys as it showed. Opened from the
// dialog beneath, it takes no click or key and goes away at the first;
// opened from the window the answer opened, once the user is back, it takes
// them as anywhere else.
enum class Popup { Completions, Menu };
struct PopupCase {
  const char* name;
  Popup popup;
  bool fromBeneath;
  std::vector<Qt::Key> keys = {};  // pressed in it; none: a click on its entry
};
void PrintTo(const PopupCase& c, std::ostream* os) { *os << c.name; }

class PopupOfNoWindow : public QuietWindow, public testing::WithParamInterface<PopupCase> {};

TEST_P(PopupOfNoWindow, IsJudgedByTheWindowItWasOpenedFrom) {
  const PopupCase& c = GetParam();
  ProbeDialog beneath(kBeneath);
  WhileAnAnswerShows(Answer::Dialog, beneath, [&](Scene& s) {
    CDialog& from = c.fromBeneath ? static_cast<CDialog&>(s.beneath) : *s.quietDialog;
    QWidget* window = Lib_Fw::WidgetOf(&from);
    QApplication::setActiveWindow(window);  // the user comes back to it
    auto* edit = qobject_cast<QLineEdit*>(Control(from, kEdit));
    ASSERT_NE(edit, nullptr);
    bool chosen = false;
    QPointer<QWidget> popup;
    QPoint at;
    std::unique_ptr<QMenu> menu;
    if (c.popup == Popup::Completions) {
      auto* completer = new QCompleter(QStringList{QStringLiteral("где")}, edit);
      edit->setCompleter(completer);
      QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), [&chosen] { chosen = true; });
      completer->setCompletionPrefix(QString());
      completer->complete();
      QAbstractItemView* list = completer->popup();
      popup = list;
      at = list->viewport()->mapTo(list, list->visualRect(list->model()->index(0, 0)).center());
    } else {
      menu = std::make_unique<QMenu>();
      QAction* item = menu->addAction(QStringLiteral("Где"));
      QObject::connect(item, &QAction::triggered, [&chosen] { chosen = true; });
      menu->popup(window->mapToGlobal(QPoint(10, 10)));
      popup = menu.get();
      at = menu->actionGeometry(item).center();
    }
    ASSERT_TRUE(popup && popup->isVisible() && !popup->parentWidget());
    if (c.keys.empty()) WindowSystem::Click(popup, Qt::LeftButton, at);
    for (Qt::Key key : c.keys) {
      if (popup && popup->isVisible()) WindowSystem::Key(popup, key);
    }
    EXPECT_EQ(chosen, !c.fromBeneath);
    if (c.fromBeneath) {
      EXPECT_FALSE(popup && popup->isVisible()) << "the popup of the window beneath stays";
      EXPECT_EQ(edit->text(), QStringLiteral("абв")) << "the edit beneath changed";
    }
    if (popup) popup->close();
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PopupOfNoWindow,
    testing::Values(PopupCase{"completions_of_the_dialog_beneath", Popup::Completions, true},
                    PopupCase{"a_menu_of_the_dialog_beneath", Popup::Menu, true},
                    PopupCase{"completions_of_the_dialog_beneath_down", Popup::Completions, true, {Qt::Key_Down}},
                    PopupCase{"completions_of_the_dialog_beneath_return", Popup::Completions, true, {Qt::Key_Return}},
                    PopupCase{"a_menu_of_the_dialog_beneath_down", Popup::Menu, true, {Qt::Key_Down}},
                    PopupCase{"a_menu_of_the_dialog_beneath_return", Popup::Menu, true, {Qt::Key_Return}},
                    PopupCase{"completions_of_the_answers_dialog", Popup::Completions, false},
                    PopupCase{"a_menu_of_the_answers_dialog", Popup::Menu, false},
                    PopupCase{"completions_of_the_answers_dialog_by_keys", Popup::Completions, false,
                              {Qt::Key_Down, Qt::Key_Return}},
                    PopupCase{"a_menu_of_the_answers_dialog_by_keys", Popup::Menu, false, {Qt::Key_Down, Qt::Key_Return}}),
    [](const testing::TestParamInfo<PopupCase>& info) { return std::string(info.param.name); });

}  // namespace
