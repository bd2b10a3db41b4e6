// Posted messages, timers, command handlers and message boxes.
#include "test_support.h"

#include "platform.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <atomic>
#include <map>
#include <optional>
#include <ostream>
#include <thread>

// GoogleTest prints a rectangle as its place and size.
static void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace {

using Lib_Test::DialogDriver;
using Lib_Test::PumpUntil;

constexpr UINT WM_TEST_NOTIFY = WM_APP + 1000;

class MessagesTest : public WindowTest {};

TEST_F(MessagesTest, MessagePostedFromAnotherThreadIsHandledOnTheUiThread) {
  ProbeDialog dlg(9004);
  std::vector<std::pair<WPARAM, LPARAM>> got;
  std::thread::id handlerThread;
  dlg.OnMsg(WM_TEST_NOTIFY, [&](WPARAM w, LPARAM l) {
    got.emplace_back(w, l);
    handlerThread = std::this_thread::get_id();
    return LRESULT(0);
  });
  ASSERT_TRUE(dlg.Create());
  HWND h = dlg.GetSafeHwnd();
  std::thread worker([h] {
    for (WPARAM i = 1; i <= 3; ++i) ::PostMessage(h, WM_TEST_NOTIFY, i, static_cast<LPARAM>(i * 10));
  });
  worker.join();
  EXPECT_TRUE(got.empty());  // nothing runs on the worker
  ASSERT_TRUE(PumpUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
  EXPECT_EQ(got, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 10}, {2, 20}, {3, 30}}));
  dlg.DestroyWindow();
}

TEST_F(MessagesTest, MessagePostedToADestroyedDialogIsDropped) {
  int handled = 0;
  HWND h = nullptr;
  {
    ProbeDialog dlg(9004);
    dlg.OnMsg(WM_TEST_NOTIFY, [&](WPARAM, LPARAM) { return LRESULT(++handled); });
    ASSERT_TRUE(dlg.Create());
    h = dlg.GetSafeHwnd();
    EXPECT_TRUE(dlg.PostMessage(WM_TEST_NOTIFY));  // queued while it exists...
    dlg.DestroyWindow();                           // ...then the window goes
    EXPECT_FALSE(dlg.PostMessage(WM_TEST_NOTIFY));
  }
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(::PostMessage(h, WM_TEST_NOTIFY, 0, 0));
  std::thread late([h] { ::PostMessage(h, WM_TEST_NOTIFY, 0, 0); });
  late.join();
  Lib_Test::PumpPending();
  EXPECT_EQ(handled, 0);
}

TEST_F(MessagesTest, DestroyHandlerMayWaitForAWorkerWhoseLateAnswerIsDropped) {
  // The worker answers only after the dialog has started to go; the destroy
  // handler waits for it, as a device dialog waits for its connection.
  std::atomic<bool> release{false};
  std::atomic<bool> answered{false};
  int handled = 0;
  bool controlsDuringDestroy = false;
  std::thread worker;
  ProbeDialog dlg(9004);
  dlg.OnMsg(WM_TEST_NOTIFY, [&](WPARAM, LPARAM) { return LRESULT(++handled); });
  dlg.onInit = [&](ProbeDialog& d) {
    HWND h = d.GetSafeHwnd();
    worker = std::thread([&, h] {
      while (!release) Lib_Platform::Sleep(1);
      ::PostMessage(h, WM_TEST_NOTIFY, 0, 0);
      answered = true;
    });
    return TRUE;
  };
  dlg.onDestroy = [&](ProbeDialog& d) {
    controlsDuringDestroy = d.GetDlgItem(IDOK) != nullptr;
    release = true;
    while (!answered) Lib_Platform::Sleep(1);  // the UI thread blocks; posting must not
  };
  m_scripts.On(9004, [](DialogDriver& d) { d.Click(IDOK); });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  worker.join();
  Lib_Test::PumpPending();
  EXPECT_TRUE(controlsDuringDestroy);
  EXPECT_EQ(dlg.destroyed, 1);
  EXPECT_EQ(handled, 0);
}

TEST_F(MessagesTest, TimerKeepsFiringWhileAMessageBoxIsOpen) {
  ProbeDialog dlg(9004);
  int ticks = 0;
  int ticksWhenBoxOpened = -1;
  int ticksWhenBoxAnswered = -1;
  dlg.onInit = [](ProbeDialog& d) {
    EXPECT_EQ(d.SetTimer(12739, 5), 12739u);
    return TRUE;
  };
  dlg.onTimer = [&](ProbeDialog&, UINT_PTR id) {
    if (id == 12739) ++ticks;
  };
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
    ticksWhenBoxOpened = ticks;
    PumpUntil([&] { return ticks >= ticksWhenBoxOpened + 3; });
    ticksWhenBoxAnswered = ticks;
    return IDOK;
  });
  m_scripts.On(9004, [](DialogDriver& d) {
    EXPECT_EQ(d.Dialog().MessageBox(L"Подождите"), IDOK);
    EXPECT_TRUE(d.Dialog().KillTimer(12739));
    EXPECT_FALSE(d.Dialog().KillTimer(12739));
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_GE(ticksWhenBoxAnswered, ticksWhenBoxOpened + 3);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().owner, &dlg);
}

// A message box is never narrower than its caption needs in a title bar:
// the caption's text, in bold as title bars draw it, beside the window's
// icon and three buttons, each as wide as the bar is high; also when its
// text is short ("Таймаут") or there is none.
struct CaptionRow {
  const char* name;
  const char* text;
  const char* caption;  // null: the program's own
  UINT type;
};
void PrintTo(const CaptionRow& r, std::ostream* os) { *os << r.name; }

class BoxCaption : public WindowTest, public testing::WithParamInterface<CaptionRow> {};

TEST_P(BoxCaption, TheBoxIsAtLeastAsWideAsItsCaptionNeeds) {
  const CaptionRow& row = GetParam();
  const QString caption = row.caption ? QString::fromUtf8(row.caption) : QStringLiteral("HMIZEB");
  int width = 0, needed = 0;
  QString title;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return IDOK;
    title = box->windowTitle();
    width = box->width();
    QFont bold = box->font();
    bold.setBold(true);
    const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    needed = QFontMetrics(bold).horizontalAdvance(caption) + 4 * bar;
    return IDOK;
  });
  Lib_Fw::ShowMessageBox(nullptr, CString(row.text), row.caption ? CString(row.caption) : CString(), row.type);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(title, caption);
  EXPECT_GE(width, needed);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxCaption,
    testing::Values(CaptionRow{"short_text", "Таймаут", nullptr, MB_ICONERROR},
                    CaptionRow{"no_text_no_icon", "", nullptr, MB_OK},
                    CaptionRow{"question", "Да?", nullptr, MB_YESNO | MB_ICONQUESTION},
                    CaptionRow{"a_long_caption", "Таймаут", "Сохранение конфигурации в файл", MB_ICONINFORMATION}),
    [](const testing::TestParamInfo<CaptionRow>& info) { return std::string(info.param.name); });

// A question whose text changes in place once what it asks about has ended
// (the program's own questions, and one whose new text is longer) keeps its
// place and size, and its buttons where they were, so that a click aimed at
// a button as the text changes still lands on it; a text that needs more
// room may grow the box, never shrink it or move a button up.
struct ChangeRow {
  const char* name;
  UINT asked, ended;  // string ids; 0: `askedText`, `endedText`
  UINT type;
  const char* askedText = nullptr;
  const char* endedText = nullptr;
};
void PrintTo(const ChangeRow& r, std::ostream* os) { *os << r.name; }

// Where a box and its buttons stand on the screen.
struct BoxPlaces {
  QRect box;
  std::map<QString, QRect> buttons;  // by text
};
BoxPlaces PlacesOf(const QMessageBox& box) {
  BoxPlaces places{box.geometry(), {}};
  for (const QPushButton* b : box.findChildren<QPushButton*>())
    places.buttons[b->text()] = QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
  return places;
}

class QuestionChanged : public WindowTest, public testing::WithParamInterface<ChangeRow> {};

TEST_P(QuestionChanged, TheBoxKeepsItsPlaceAndItsButtonsWhereTheyWere) {
  const ChangeRow& row = GetParam();
  auto textOf = [](UINT id, const char* text) {
    CString s(text);
    if (id) s.FormatMessage(id, CString("Конфигурация 1"));  // the document's name, where it names one
    return s;
  };
  const CString asked = textOf(row.asked, row.askedText), ended = textOf(row.ended, row.endedText);
  bool hasEnded = false;
  std::optional<BoxPlaces> before, after;
  CString shown;
  bool wholeText = false;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return 0;
    before = PlacesOf(*box);
    hasEnded = true;
    if (!PumpUntil([&] { return !m_boxes.Last().changedTo.IsEmpty(); })) return 0;
    Lib_Test::PumpPending();
    after = PlacesOf(*box);
    shown = box->text().toStdWString();
    // The new text shows whole: its label has the height its lines take at
    // its width, and lies inside the box.
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) return 0;
    wholeText = label->height() >= label->heightForWidth(label->width()) &&
                box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size()));
    return 0;
  });
  Lib_Fw::ShowQuestionWhile(nullptr, asked, CString(), row.type, [&] { return hasEnded; }, ended);
  ASSERT_TRUE(before && after) << "the text did not change";
  EXPECT_EQ(shown, ended);
  EXPECT_TRUE(wholeText) << "the new text is cut";
  EXPECT_EQ(after->box.topLeft(), before->box.topLeft());
  EXPECT_GE(after->box.width(), before->box.width());
  EXPECT_GE(after->box.height(), before->box.height());
  ASSERT_EQ(after->buttons.size(), before->buttons.size());
  const bool shorter = ended.GetLength() < asked.GetLength();
  for (const auto& [text, was] : before->buttons) {
    SCOPED_TRACE(text.toStdString());
    const QRect now = after->buttons.at(text);
    if (shorter) {
      EXPECT_EQ(now, was);
    } else {
      EXPECT_GE(now.top(), was.top());
    }
  }
  if (shorter) {
    EXPECT_EQ(after->box, before->box);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Questions, QuestionChanged,
    testing::Values(ChangeRow{"quit", 60001, 60005, MB_YESNOCANCEL | MB_ICONQUESTION},
                    ChangeRow{"close", 60002, 60004, MB_YESNOCANCEL | MB_ICONQUESTION},
                    ChangeRow{"stop_waiting", 60150, 60156, MB_YESNO | MB_ICONQUESTION},
                    ChangeRow{"a_longer_text", 0, 0, MB_YESNO | MB_ICONQUESTION, "Прекратить ожидание?",
                              "Устройство ответило на запрос изменения.\n\nЗакрыть окно? «Да» — закрыть, "
                              "«Нет» — остаться в окне и увидеть ответ.\nОтвет устройства будет показан в строке "
                              "состояния."}),
    [](const testing::TestParamInfo<ChangeRow>& info) { return std::string(info.param.name); });

// A question about a change that runs on: its words stay those of the
// question while the change runs, and once it has ended they change in place
// and the question stays for the user, however long they take; the answer
// is the key the user pressed there.
TEST_F(MessagesTest, AQuestionStaysUnansweredBeforeAndLongAfterWhatItAsksAboutHasEnded) {
  const CString asked("Устройство ещё не ответило. Прекратить ожидание?");
  const CString ended("Устройство ответило. Закрыть окно?");
  bool hasEnded = false;
  int boxEnded = 0;
  CString whileRunning, longAfter;
  bool upWhileRunning = false, upLongAfter = false;
  CString pressed;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return 0;
    QObject::connect(box, &QDialog::finished, [&boxEnded] { ++boxEnded; });
    auto up = [&] { return box && box->isVisible() && boxEnded == 0; };
    // A while with the change still running, then a while longer than any
    // the box could take to end itself once it has ended.
    PumpUntil([] { return false; }, 300);
    Lib_Test::PumpPending();
    whileRunning = box ? box->text().toStdWString() : std::wstring();
    upWhileRunning = up();
    hasEnded = true;
    if (!PumpUntil([&] { return !m_boxes.Last().changedTo.IsEmpty(); })) return 0;
    PumpUntil([] { return false; }, 2500);
    Lib_Test::PumpPending();
    longAfter = box ? box->text().toStdWString() : std::wstring();
    upLongAfter = up();
    pressed = Lib_Test::PressKeyInTopModal(DialogDriver::Key::Enter);
    return 0;  // the key's answer stands
  });
  const int answer = Lib_Fw::ShowQuestionWhile(nullptr, asked, CString(), MB_YESNO | MB_ICONQUESTION,
                                               [&] { return hasEnded; }, ended);
  EXPECT_EQ(whileRunning, asked);
  EXPECT_TRUE(upWhileRunning) << "the box ended while the change ran";
  EXPECT_EQ(longAfter, ended);
  EXPECT_TRUE(upLongAfter) << "the box ended by itself after the change";
  EXPECT_EQ(pressed, CString("Да"));
  EXPECT_EQ(answer, IDYES);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().changedTo, ended);
}

// The close box of a box and Alt+F4 (a close from the window manager)
// answer what Esc answers there: Cancel where there is one, "Нет" in a
// question of "Да" and "Нет" whatever its default, "Прервать" beside
// "Повтор" and "Пропустить", OK alone. A question the user only closed
// never takes its "Да".
struct CloseRow {
  const char* name;
  UINT type;
  int answer;  // of Esc and of a close alike
};
void PrintTo(const CloseRow& r, std::ostream* os) { *os << r.name; }

class BoxClosed : public WindowTest, public testing::WithParamInterface<CloseRow> {};

TEST_P(BoxClosed, TheCloseBoxAnswersWhatEscAnswers) {
  const CloseRow& row = GetParam();
  for (const bool byEsc : {true, false}) {
    SCOPED_TRACE(byEsc ? "Esc" : "the close box");
    bool ended = false;
    m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
      ended = byEsc ? !Lib_Test::PressKeyInTopModal(DialogDriver::Key::Escape).IsEmpty() : Lib_Test::CloseTopModal();
      return 0;  // no answer of its own: the box's stands
    });
    EXPECT_EQ(Lib_Fw::ShowMessageBox(nullptr, CString("Прекратить ожидание?"), CString(), row.type), row.answer);
    EXPECT_TRUE(ended) << "the box stayed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BoxClosed,
    testing::Values(CloseRow{"ok", MB_OK | MB_ICONERROR, IDOK},
                    CloseRow{"ok_cancel", MB_OKCANCEL, IDCANCEL},
                    CloseRow{"yes_no_on_yes", MB_YESNO | MB_ICONQUESTION, IDNO},
                    CloseRow{"yes_no_on_no", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
                    CloseRow{"yes_no_cancel", MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
                    CloseRow{"retry_cancel", MB_RETRYCANCEL, IDCANCEL},
                    CloseRow{"abort_retry_ignore_on_retry", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT}),
    [](const testing::TestParamInfo<CloseRow>& info) { return std::string(info.param.name); });

class CommandDialog : public ProbeDialog {
 public:
  CommandDialog() : ProbeDialog(9004) {
    MapCommandRange(1180, 1203, &CommandDialog::OnToggle);
    MapCommand(1300, &CommandDialog::OnFirst);
    MapCommand(1300, &CommandDialog::OnSecond);  // registered later: wins
  }
  std::vector<UINT> toggled;
  int first = 0, second = 0;

 private:
  void OnToggle(UINT id) { toggled.push_back(id); }
  void OnFirst() { ++first; }
  void OnSecond() { ++second; }
};

TEST_F(MessagesTest, CommandsReachHandlersByIdAndByRange) {
  CommandDialog dlg;
  m_scripts.On(9004, [&dlg](DialogDriver& d) {
    d.Click(1182);
    d.Click(1180);
    d.Click(1300);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1181, BN_CLICKED), 0);
    dlg.PostMessage(WM_COMMAND, MAKEWPARAM(1203, BN_CLICKED), 0);  // no control, still routed
    PumpUntil([&] { return dlg.toggled.size() == 4; });
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.toggled, (std::vector<UINT>{1182, 1180, 1181, 1203}));
  EXPECT_EQ(dlg.first, 0);
  EXPECT_EQ(dlg.second, 1);
}

TEST_F(MessagesTest, MessageBoxesCarryCaptionIconButtonsAndOwner) {
  m_boxes.QueueAnswer(IDNO);
  m_boxes.QueueAnswer(IDYES);
  EXPECT_EQ(AfxMessageBox(L"Продолжить?", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(AfxMessageBox(422, MB_YESNO | MB_ICONWARNING), IDYES);
  EXPECT_EQ(AfxMessageBox(L"Готово", MB_ICONINFORMATION), IDOK);  // default button
  m_boxes.QueueAnswer(IDYES);  // not a button of an OK box: the default answers
  EXPECT_EQ(AfxMessageBox(L"Ошибка связи", MB_ICONERROR), IDOK);
  ASSERT_EQ(m_boxes.Count(), 4u);
  const auto& r = m_boxes.Records();
  EXPECT_EQ(r[0].text, CString("Продолжить?"));
  EXPECT_EQ(r[0].icon, MB_ICONQUESTION);
  EXPECT_EQ(r[0].buttons, MB_YESNO);
  EXPECT_EQ(r[1].text, CString("Ошибка"));
  EXPECT_EQ(r[1].icon, MB_ICONWARNING);
  EXPECT_EQ(r[2].icon, MB_ICONINFORMATION);
  EXPECT_EQ(r[3].icon, MB_ICONERROR);
  for (const auto& rec : r) {
    EXPECT_EQ(rec.caption, CString("HMIZEB"));
    EXPECT_EQ(rec.owner, nullptr);
  }
  ProbeDialog dlg(9004);
  ASSERT_TRUE(dlg.Create());
  dlg.MessageBox(L"Текст", L"Свой заголовок", MB_OKCANCEL | MB_DEFBUTTON2);
  EXPECT_EQ(m_boxes.Last().caption, CString("Свой заголовок"));
  EXPECT_EQ(m_boxes.Last().owner, &dlg);
  EXPECT_EQ(m_boxes.Last().ownerHwnd, dlg.GetSafeHwnd());
  dlg.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(MessagesTest, NullCaptionMeansTheProgramName) {
  ProbeDialog dlg(9004);
  ASSERT_TRUE(dlg.Create());
  dlg.MessageBox(L"Текст", NULL, MB_ICONERROR);
  dlg.MessageBox(L"Текст", nullptr);
  ASSERT_EQ(m_boxes.Count(), 2u);
  EXPECT_EQ(m_boxes.Records()[0].caption, CString("HMIZEB"));
  EXPECT_EQ(m_boxes.Records()[1].caption, CString("HMIZEB"));
  dlg.DestroyWindow();
}

}  // namespace
