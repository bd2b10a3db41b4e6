// The words that tell the user how a change ended after they stopped waiting
// for it. A change the link did not send, because a request before it had
// closed the link, says why in one line of the message pane: the cause its
// own document's link recorded, whichever document is the active one as it
// ends, or, where nothing recorded one, what the port found on the line. A
// document closed while its change runs, beside another open file of its
// name, is named by its whole path in the question at its close (also as
// that question says in place that the change has ended) and in the box
// that tells the outcome once the document has gone or stayed.
#include "clock_dlg.h"
#include "main_frame.h"
#include "main_ops.h"
#include "ops_test_support.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using OpsTest::Str;

constexpr int kWrite = 1018, kReadStatus = 1015, kSave = 1020, kSetClock = 1010;
constexpr UINT kStopWaiting = 60150, kStopWaitingAnswered = 60156;
constexpr UINT kCloseQuestion = 60002, kDocumentOutcome = 60003, kCloseEnded = 60004;
constexpr const char* kWritten = "Конфигурация ЗЕБ записана";
constexpr const char* kRefused6 = "Ошибка загрузки 6 блока конфигурации! Конфигурация ЗЕБ не загружена!";
constexpr const char* kTaken5 = "Записаны блоки 1–5 из 11: в устройстве часть новой конфигурации.";

// The pane's words for a change not sent, with its cause.
CString NotSentBecause(const char* cause) {
  return CString("Запрос не отправлен: соединение с устройством уже было закрыто. Причина: ") + CString(cause);
}

// The text `id` about the document named `name`.
CString About(UINT id, const CString& name, const CString& more = CString()) {
  CString text;
  text.FormatMessage(id, name, more);
  return text;
}

// The document logged in to this test's device; boxes answered "Да" where
// they ask whether to stop waiting, unless a test answers them otherwise.
class ChangeWords : public OpsTest::DeviceDialogTest {
 protected:
  void SetUp() override {
    DeviceDialogTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_device.listening);
    ASSERT_TRUE(Login());
    Answer({});
  }
  // Each box is answered by `answer`; where it gives 0, as SetUp says.
  void Answer(std::function<int(const Lib_Test::MessageBoxRecord&)> answer) {
    m_boxes.SetHandler([answer = std::move(answer)](const Lib_Test::MessageBoxRecord& r) {
      if (const int given = answer ? answer(r) : 0) return given;
      return r.buttons == MB_YESNO ? IDYES : IDOK;
    });
  }
  // The change `button` sends from `dlg`, left before it ends (Esc, and the
  // question whether to stop waiting answered).
  void LeaveAChange(CDialog& dlg, int button) {
    Run(dlg, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(button));
      d.PressEscape();
      EXPECT_FALSE(dlg.IsWindowVisible());
    });
  }
  // A configuration write of the active document, whose device holds its
  // reply to block 3 until `gate` opens, left.
  void LeaveAWrite(OpsTest::LoopbackDevice& device, const OpsTest::ReplyGate& gate) {
    device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 3), gate.Fault());
    CMainOps ops;
    LeaveAChange(ops, kWrite);
  }
  // Until every change has ended and nothing waits to be told or done.
  bool Settled() const {
    return Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0 && !m_app->AnythingWaits(); }, 10000);
  }

  OpsTest::LoopbackDevice m_device;
  std::unique_ptr<OpsTest::LoopbackDevice> m_secondDevice;
};

// A second document, on a device of its own, leaves a configuration write
// that the device refuses at block 6, which closes the link, and a clock set
// behind it, which the link then does not send. Both end while the first
// document is the active one. Made active again, the second document's
// pane, and the one box that tells both, give the refusal as the cause: its
// own link's, not the active document's.
TEST_F(ChangeWords, ANotSentChangeGivesItsOwnLinksCauseThoughAnotherDocumentIsActive) {
  m_secondDevice = std::make_unique<OpsTest::LoopbackDevice>(1);
  ASSERT_TRUE(m_secondDevice->listening);
  CDALVCDoc* second = NewNetDoc();
  ASSERT_TRUE(second && LoginDirect(second, OpsTest::TestAddress(1), "Admin", "FlintFlint47?"));
  ASSERT_EQ(GetActiveDoc(), second);
  m_secondDevice->state->FailWriteAtBlock(6);
  OpsTest::ReplyGate gate;
  LeaveAWrite(*m_secondDevice, gate);
  CTimeOptions clock;
  LeaveAChange(clock, kSetClock);
  ASSERT_EQ(m_app->ChangesRunning(), 2);
  Activate(m_doc);
  gate.Open();
  ASSERT_TRUE(Settled());
  const std::size_t before = m_boxes.Count();
  Activate(second);
  const CString notSent = NotSentBecause(kRefused6);
  EXPECT_EQ(Pane(PANE_MESSAGE), notSent);
  ASSERT_TRUE(Settled());
  const CString refused = CString(kRefused6) + CString(" ") + CString(kTaken5);
  EXPECT_EQ(m_boxes.TextsFrom(before),
            std::vector<CString>{About(kDocumentOutcome, second->GetTitle(), refused + CString("\n") + notSent)});
  EXPECT_FALSE(gate.TimedOut());
}

// After a write, the save the main operations dialog offers is clicked while
// a status read still waits for the device; then Esc. While the question
// whether to stop waiting shows, the device closes the connection in place
// of the read's reply, and the link does not send the save behind it. "Да":
// the read's failure reaches no dialog, and the pane tells the save's
// outcome with a cause on one line: the port's words, where the link's
// notes hold none; or, where they hold one of two lines (a journal dialog
// records its pane's words and its box's, one under the other), that.
struct UnseenRow {
  const char* name;
  const char* recorded;  // recorded meanwhile as why the link closed; null: nothing
  const char* cause;     // in the pane
};
void PrintTo(const UnseenRow& r, std::ostream* os) { *os << r.name; }

class ClosedUnseen : public ChangeWords, public testing::WithParamInterface<UnseenRow> {};

TEST_P(ClosedUnseen, TheSaveNotSentSaysWhyOnOneLine) {
  const UnseenRow& row = GetParam();
  OpsTest::ReplyGate gate;
  auto link = m_doc->m_context.connection;
  bool readFailedWhileAsked = false;
  Answer([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text != Str(kStopWaiting)) return 0;
    const std::size_t asked = m_boxes.Count() - 1;
    gate.Open();
    EXPECT_TRUE(Lib_Test::PumpUntil(
        [&] { return m_boxes.Records().at(asked).changedTo == Str(kStopWaitingAnswered); }, 10000))
        << "the save never answered";
    readFailedWhileAsked = link->IsConnected() == 0;
    if (row.recorded) m_doc->m_linkNotes->NoteClosedBecause(CString(row.recorded));
    return 0;
  });
  CMainOps ops;
  Run(ops, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kWrite));
    Settle();
    ASSERT_TRUE(d.IsEnabled(kSave));
    // The device holds the status read's reply, then closes the connection in its place.
    for (const FakeConv::Fault& fault :
         {gate.Fault(), FakeConv::Fault::Short(1000), FakeConv::Fault::Of(FakeConv::FaultKind::CloseLink)})
      m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_STATUS), fault);
    ASSERT_TRUE(d.Click(kReadStatus));
    ASSERT_TRUE(d.Click(kSave));
    d.PressEscape();
    EXPECT_FALSE(ops.IsWindowVisible());
  });
  EXPECT_TRUE(readFailedWhileAsked);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Pane(PANE_MESSAGE), NotSentBecause(row.cause));
  EXPECT_EQ(m_device.device.Journals().SaveCount(), 0);
  EXPECT_FALSE(gate.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ClosedUnseen,
    testing::Values(UnseenRow{"port_words", nullptr, "Устройство закрыло соединение."},
                    UnseenRow{"two_lines_recorded",
                              "Ошибка чтения технологических событий. События не прочитаны!\nОшибка 0302: В доступе "
                              "отказано!",
                              "Ошибка чтения технологических событий. События не прочитаны! Ошибка 0302: В доступе "
                              "отказано!"}),
    [](const testing::TestParamInfo<UnseenRow>& info) { return std::string(info.param.name); });

// Two open files "a.zeb" from two folders; the one whose configuration
// write the user stopped waiting for is closed. The question at its close
// names it by its whole path, and so does its text once the write has ended
// while it shows; so does the box that tells the outcome after "Нет", once
// the document has gone, and once it stayed at the question about its
// unsaved changes ("Отмена"), the write having ended under that question.
enum class Closing { EndsWhileAsked, GoneFirst, KeptAtTheSaveQuestion };
struct OneNameRow {
  const char* name;
  Closing closing;
};
void PrintTo(const OneNameRow& r, std::ostream* os) { *os << r.name; }

class OneNameClosed : public ChangeWords, public testing::WithParamInterface<OneNameRow> {};

TEST_P(OneNameClosed, TheQuestionAndTheBoxNameTheWholePath) {
  const OneNameRow& row = GetParam();
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const CString path((folder / "x" / "a.zeb").string().c_str());
  CDALVCDoc* other = NewDoc();
  ASSERT_TRUE(other);
  other->SetPathName(CString((folder / "y" / "a.zeb").string().c_str()), FALSE);
  m_doc->SetPathName(path, FALSE);
  ASSERT_EQ(m_doc->GetDisplayName(), other->GetDisplayName());
  Activate(m_doc);
  if (row.closing == Closing::KeptAtTheSaveQuestion) m_doc->SetModifiedFlag(TRUE);
  OpsTest::ReplyGate gate;
  LeaveAWrite(m_device, gate);
  const CString question = About(kCloseQuestion, path), ended = About(kCloseEnded, path);
  CString save;
  save.FormatMessage(L"Сохранить изменения в \"%1\"?", path);
  CString changedTo;
  Answer([&](const Lib_Test::MessageBoxRecord& r) {
    const std::size_t shown = m_boxes.Count() - 1;
    if (r.text == question && row.closing == Closing::EndsWhileAsked) {
      gate.Open();
      EXPECT_TRUE(Lib_Test::PumpUntil([&] { return !m_boxes.Records().at(shown).changedTo.IsEmpty(); }, 10000));
      changedTo = m_boxes.Records().at(shown).changedTo;
      return IDCANCEL;
    }
    if (r.text == question) return IDNO;
    if (r.text != save) return 0;
    gate.Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
    return IDCANCEL;
  });
  const std::size_t before = m_boxes.Count();
  GetMainFrame()->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  gate.Open();
  ASSERT_TRUE(Settled());
  const CString told = About(kDocumentOutcome, path, CString(kWritten));
  std::vector<CString> wanted{question};
  if (row.closing == Closing::KeptAtTheSaveQuestion) wanted.push_back(save);
  wanted.push_back(told);
  EXPECT_EQ(m_boxes.TextsFrom(before), wanted);
  if (row.closing == Closing::EndsWhileAsked) {
    EXPECT_EQ(changedTo, ended);
  }
  EXPECT_EQ(m_app->DocTemplates().front()->Documents().size(), row.closing == Closing::GoneFirst ? 1u : 2u)
      << "gone, or kept";
  EXPECT_FALSE(gate.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(Ways, OneNameClosed,
                         testing::Values(OneNameRow{"ends_while_asked", Closing::EndsWhileAsked},
                                         OneNameRow{"gone_first", Closing::GoneFirst},
                                         OneNameRow{"kept_at_the_save_question", Closing::KeptAtTheSaveQuestion}),
                         [](const testing::TestParamInfo<OneNameRow>& info) { return std::string(info.param.name); });

}  // namespace
