// A box or a dialog that comes up on an answer while the user works in
// another program leaves the keys there and is modal all the same: the main
// window beneath takes no input and does not close, a modified document
// asking nothing; the print dialog and the folder browser opened over such a
// dialog take clicks and keys. The main window itself, shown at the start
// while the user works in another program, asks for attention. Input comes as
// the window system delivers it.
#include "app_support.h"
#include "filedialog.h"
#include "msgbox.h"
#include "window_system.h"

#include "private/qtwnd.h"
#include "testing/seams.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace {

using Lib_Test::PumpUntil;

constexpr UINT kAnswerDialog = 9140;

// The program starts while the user works in another program: its main
// frame comes up as the program's start shows it (LoadFrame, then
// ActivateFrame) with no window of the program active.
class StartedWhileAway : public AppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_other.TakeTheKeys());
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    m_attention.emplace();
    AppTest::SetUp();
  }

  WindowSystem::OtherProgram m_other;
  std::optional<Lib_Test::AttentionLog> m_attention;
};

// The window manager may leave the keys with the other program: the main
// window asks for the user's attention, once.
TEST_F(StartedWhileAway, TheMainWindowAsksForAttention) {
  CMDIFrameWnd& frame = *m_app->frame;
  ASSERT_TRUE(frame.FrameWidget()->isVisible());
  const CString caption = frame.GetWindowText();
  ASSERT_FALSE(caption.IsEmpty());
  EXPECT_EQ(m_attention->Captions(), std::vector<CString>{caption});
}

// The main window is the active one, then the user goes to another program.
class QuietWindowOverTheProgram : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    m_main = m_app->frame->FrameWidget();
    m_main->show();
    m_main->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == m_main; }));
    ASSERT_TRUE(m_other.TakeTheKeys());
  }

  // Once `quiet`, shown on an answer, has come up (this platform activates
  // every window it shows), the user is in the other program again.
  void UserStillAway(QWidget* quiet) {
    ASSERT_TRUE(quiet->testAttribute(Qt::WA_ShowWithoutActivating) && !quiet->isModal())
        << "the answer took the keys from the other program";
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == quiet; }));
    ASSERT_TRUE(m_other.TakeTheKeys());
  }

  QWidget* m_main = nullptr;
  WindowSystem::OtherProgram m_other;
};

// The main window's close box and its accelerator (Ctrl+M: "Основные
// операции") while a box shows: the window stays, its modified document
// asks nothing, the command does not run.
TEST_F(QuietWindowOverTheProgram, TheMainWindowBeneathNeitherClosesNorTakesItsShortcut) {
  std::vector<std::string> trace;
  TestDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  doc->trace = &trace;
  doc->operationsEnabled = true;
  doc->data = "x";
  doc->SetModifiedFlag();
  const CString answer("Таймаут");
  bool shown = false;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& box) {
    if (box.text != answer) return IDCANCEL;  // "Сохранить изменения?"
    shown = true;
    UserStillAway(Lib_Fw::TopModalWindow());
    EXPECT_FALSE(WindowSystem::CloseBox(m_main));
    EXPECT_TRUE(m_main->isVisible()) << "the main window went out of sight";
    QApplication::setActiveWindow(m_main);  // the user comes back to it (Alt+Tab)
    WindowSystem::Key(m_main, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(trace, std::vector<std::string>{}) << "its accelerator ran";
    return IDOK;
  });
  AfxMessageBox(answer, MB_ICONERROR);
  EXPECT_TRUE(shown);
  ASSERT_EQ(m_boxes.Count(), 1u) << "asked: " << m_boxes.Last().text.ToUtf8();
  EXPECT_EQ(ActiveDoc(), doc);
  EXPECT_TRUE(doc->IsModified());
  doc->SetModifiedFlag(FALSE);
}

// Acts once on the modal dialog that comes up over the one on top (a Qt
// dialog run with exec()); one still open after a bound is cancelled and the
// test fails.
class NextModalUser {
 public:
  NextModalUser(QWidget* beneath, std::function<void(QDialog&)> act) : m_act(std::move(act)) {
    m_since.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this, beneath] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || dialog == beneath || m_acted) return;
      if (m_since.elapsed() > 30000) {
        ADD_FAILURE() << "no dialog to act on";
        return dialog->reject();
      }
      m_acted = true;
      m_act(*dialog);
      if (!dialog->isVisible()) return;
      ADD_FAILURE() << "the dialog took no input";
      dialog->reject();
    });
    m_timer.start(20);
  }
  bool Acted() const { return m_acted; }

 private:
  std::function<void(QDialog&)> m_act;
  QElapsedTimer m_since;
  QTimer m_timer;
  bool m_acted = false;
};

struct OverCase {
  const char* name;
  bool byKeys;  // Esc, else a click on its Cancel button
  // Runs the dialog over the quiet one; true when it ended cancelled.
  std::function<bool(CWnd& quiet)> run;
};
void PrintTo(const OverCase& c, std::ostream* os) { *os << c.name; }

class OpenedOverAQuietDialog : public QuietWindowOverTheProgram, public testing::WithParamInterface<OverCase> {};

TEST_P(OpenedOverAQuietDialog, TakesClicksAndKeys) {
  const OverCase& c = GetParam();
  Lib_Test::ModalScripts scripts;
  bool cancelled = false, acted = false;
  scripts.On(kAnswerDialog, [&](Lib_Test::DialogDriver& d) {
    QWidget* quiet = Lib_Fw::WidgetOf(&d.Dialog());
    UserStillAway(quiet);
    quiet->windowHandle()->requestActivate();  // the user comes back
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == quiet; }));
    NextModalUser user(quiet, [&](QDialog& over) {
      if (c.byKeys) return WindowSystem::Key(&over, Qt::Key_Escape);
      auto* buttons = over.findChild<QDialogButtonBox*>();
      ASSERT_NE(buttons, nullptr);
      WindowSystem::Click(buttons->button(QDialogButtonBox::Cancel));
    });
    cancelled = c.run(d.Dialog());
    acted = user.Acted();
    d.EndDialog(IDOK);
  });
  CDialog answer(kAnswerDialog, m_app->frame.get());
  EXPECT_EQ(answer.DoModal(), IDOK);
  EXPECT_TRUE(acted);
  EXPECT_TRUE(cancelled);
}

bool PrintDialog(CWnd&) {
  QPrinter printer;
  PrintDialogs dialogs(printer);
  return dialogs.Exec(false) == QDialog::Rejected;
}

bool FolderBrowser(CWnd& quiet) {
  Lib_Test::FileChooserScript files;
  files.Show();
  CString chosen;
  return !Lib_App::FolderBrowser::Browse(&quiet, L"Папка для файлов", {}, chosen);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenedOverAQuietDialog,
                         testing::Values(OverCase{"the_print_dialog_by_esc", true, PrintDialog},
                                         OverCase{"the_print_dialog_by_its_cancel_button", false, PrintDialog},
                                         OverCase{"the_folder_browser_by_esc", true, FolderBrowser},
                                         OverCase{"the_folder_browser_by_its_cancel_button", false, FolderBrowser}),
                         [](const testing::TestParamInfo<OverCase>& info) { return std::string(info.param.name); });

}  // namespace
