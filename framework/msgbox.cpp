// Message boxes on QMessageBox, with Russian button texts.
#include "private/qtwnd.h"

#include "msgbox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace Lib_Fw {
namespace {

struct ButtonSpec {
  int id;
  const char* text;
  QMessageBox::ButtonRole role;
  bool escape = false;  // what Esc, the close box and Alt+F4 answer
};

// Each kind of box has one escape button: Cancel where there is one, "Нет"
// in a question of "Да" and "Нет", "Прервать" beside "Повтор" and
// "Пропустить", OK alone. A box the user only closed never takes "Да".
std::vector<ButtonSpec> ButtonsFor(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, "ОК", QMessageBox::AcceptRole}, {IDCANCEL, "Отмена", QMessageBox::RejectRole, true}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "Прервать", QMessageBox::RejectRole, true},
              {IDRETRY, "Повтор", QMessageBox::AcceptRole},
              {IDIGNORE, "Пропустить", QMessageBox::AcceptRole}};
    case MB_YESNOCANCEL:
      return {{IDYES, "Да", QMessageBox::YesRole}, {IDNO, "Нет", QMessageBox::NoRole},
              {IDCANCEL, "Отмена", QMessageBox::RejectRole, true}};
    case MB_YESNO:
      return {{IDYES, "Да", QMessageBox::YesRole}, {IDNO, "Нет", QMessageBox::NoRole, true}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, "Повтор", QMessageBox::AcceptRole}, {IDCANCEL, "Отмена", QMessageBox::RejectRole, true}};
    default:
      return {{IDOK, "ОК", QMessageBox::AcceptRole, true}};
  }
}

QMessageBox::Icon IconFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// How often a question about something that may end looks whether it has.
constexpr int kEndedCheckMs = 50;

// The width a title bar needs to show `caption` whole: its text in bold, as
// window managers commonly draw it, beside the window's icon and three
// buttons and the room between them, each taken as wide as the bar is high;
// at most the screen's width.
int CaptionWidth(const QWidget& window, const QString& caption) {
  QFont bold = window.font();
  bold.setBold(true);
  const int bar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  const int width = QFontMetrics(bold).horizontalAdvance(caption) + 5 * bar;
  const QScreen* screen = window.screen();
  return screen ? std::min(width, screen->availableGeometry().width()) : width;
}

// A box is never narrower than its caption: QMessageBox fits itself to its
// text and buttons, and keeps room for little more than the caption's text.
// The button row spans the box, and its least width outlives the box laying
// itself out again.
void KeepCaptionWhole(QMessageBox& box) {
  auto* buttons = box.findChild<QDialogButtonBox*>();
  if (!buttons) return;
  const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
  buttons->setMinimumWidth(std::max(0, CaptionWidth(box, box.windowTitle()) - margins.left() - margins.right()));
}

}  // namespace

int ShowQuestionWhile(CWnd* owner, const CString& text, const CString& caption, UINT type,
                      const std::function<bool()>& ended, const CString& endedText) {
  // Ended before it shows: it asks in the words of the end at once.
  bool saysEnded = ended && ended();
  Lib_Test::MessageBoxRecord rec;
  rec.text = saysEnded ? endedText : text;
  rec.caption = caption.IsEmpty() ? CString(kAppCaption) : caption;
  rec.type = type;
  rec.icon = type & MB_ICONMASK;
  rec.buttons = type & MB_TYPEMASK;
  rec.owner = owner;
  rec.ownerHwnd = owner ? owner->GetSafeHwnd() : nullptr;

  const auto specs = ButtonsFor(type);
  size_t defIndex = ((type & MB_DEFMASK) >> 8) < specs.size() ? ((type & MB_DEFMASK) >> 8) : 0;
  const int defaultAnswer = specs[defIndex].id;
  // Esc clicks the escape button; a close (the close box, Alt+F4) clicks
  // none and answers the same.
  int escapeAnswer = 0;
  for (auto& s : specs) {
    if (s.escape) escapeAnswer = s.id;
  }

  QWidget* parent = WidgetOf(owner);
  if (!parent) parent = TopModalWindow();
  if (!parent) parent = QApplication::activeWindow();

  QMessageBox box(parent);
  box.setWindowTitle(ToQ(rec.caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(ToQ(rec.text));
  box.setIcon(IconFor(type));
  box.setWindowModality(Qt::ApplicationModal);
  int answer = 0;
  for (size_t i = 0; i < specs.size(); ++i) {
    QPushButton* b = box.addButton(QString::fromUtf8(specs[i].text), specs[i].role);
    int id = specs[i].id;
    QObject::connect(b, &QPushButton::clicked, [&answer, id] { answer = id; });
    if (i == defIndex) box.setDefaultButton(b);
    if (specs[i].escape) box.setEscapeButton(b);
  }
  KeepCaptionWhole(box);

  // Once what it asks about has ended, the box says so where it stands; it
  // stays until the user answers.
  std::size_t record = 0;
  QTimer endedCheck;
  if (ended && !saysEnded) {
    QObject::connect(&endedCheck, &QTimer::timeout, &box, [&] {
      if (saysEnded || !ended()) return;
      saysEnded = true;
      endedCheck.stop();
      // QMessageBox fits itself to a new text at once, its top fixed: a
      // shorter text would pull the buttons up from under a click aimed at
      // them. The box keeps at least the size it had, its buttons at its foot.
      const QSize was = box.size();
      box.setText(ToQ(endedText));
      box.setFixedSize(box.size().expandedTo(was));
      SeamMessageBoxTextChanged(record, endedText);
    });
    endedCheck.start(kEndedCheckMs);
  }

  // Ended: by a button, a key or a close.
  bool finished = false;
  QObject::connect(&box, &QDialog::finished, [&finished] { finished = true; });

  if (SeamMessageBoxActive()) {
    record = SeamRecordMessageBox(rec);
    // The answer comes from inside the box's own loop, as a user's would. A
    // box the handler ended there (a key it pressed, a close) keeps the
    // answer that gave.
    QTimer::singleShot(0, &box, [&box, &answer, &finished, rec, defaultAnswer, specs] {
      int a = SeamAnswerMessageBox(rec, defaultAnswer);
      if (finished) return;
      bool valid = false;
      for (auto& s : specs) valid = valid || s.id == a;
      answer = valid ? a : defaultAnswer;
      box.done(0);
    });
  }
  // Its own loop rather than exec(), which would show the box as Qt shows
  // a modal window: asking for the keys also while the user works in
  // another program. A box that answers the user's own act asks for them
  // all the same.
  ShowTopLevel(&box, (type & MB_SETFOREGROUND) ? ShownFor::UsersAct : ShownFor::ProgramEvent);
  QEventLoop loop;
  QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
  if (box.isVisible()) loop.exec(QEventLoop::DialogExec);
  endedCheck.stop();
  if (answer == 0) answer = escapeAnswer;
  return answer;
}

int ShowMessageBox(CWnd* owner, const CString& text, const CString& caption, UINT type) {
  return ShowQuestionWhile(owner, text, caption, type, nullptr, CString());
}

}  // namespace Lib_Fw

int AfxMessageBox(const CString& text, UINT type, UINT) { return Lib_Fw::ShowMessageBox(nullptr, text, CString(), type); }

int AfxMessageBox(UINT textId, UINT type, UINT) {
  Lib_Resource::Install();
  CString text;
  text.LoadString(textId);
  return Lib_Fw::ShowMessageBox(nullptr, text, CString(), type);
}
