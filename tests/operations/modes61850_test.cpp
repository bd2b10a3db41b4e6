// The IEC 61850 modes dialog: the boxes follow the status the device reports
// (when it opens and after a set); a status that fails part-way leaves the
// document's pages as they were; what each answer shows; a refused request.
#include "modes61850.h"

#include "ops_test_support.h"

#include <cstring>
#include <vector>

namespace {

// Control ids of the two mode boxes and of the button that sends the chosen pair to the device.
constexpr int kTest = 2287, kSimulation = 2288, kSetMode = 2289;

class Modes61850 : public OpsTest::DeviceDialogTest {
 protected:
  CModes61850 m_dlg;
};

// Bit 5 (0x20) belongs to the test box and bit 6 (0x40) to the simulation box. 0x60 ticks both,
// 0x20 ticks test alone, and 0x9F has every bit except these two, so it proves that the other bits
// of the byte tick nothing.
TEST_F(Modes61850, TheBoxesShowBits5And6OfStatusByte85) {
  UseStubLink(true);
  struct Case {
    BYTE modes;
    int test, simulation;
  } cases[] = {{0x60, 1, 1}, {0x20, 1, 0}, {0x9F, 0, 0}};
  for (const Case& c : cases) {
    // The byte must be in place before Run, because the boxes are compared as the dialog opens; a
    // new dialog for each case keeps ticks from carrying over.
    m_doc->m_statusPage0[85] = c.modes;
    CModes61850 dlg;
    Run(dlg, [&](Lib_Test::DialogDriver& d) {
      EXPECT_EQ(d.GetCheck(kTest), c.test) << int(c.modes);
      EXPECT_EQ(d.GetCheck(kSimulation), c.simulation) << int(c.modes);
    });
  }
}

TEST_F(Modes61850, TheDeviceTakesTheChosenPairAndTheBoxesShowItsNewStatus) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  // With both bits clear the boxes start empty, so the single click below leaves test on and
  // simulation off.
  m_doc->m_statusPage0[85] = 0;
  const INT_PTR ended = Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kTest));
    ASSERT_TRUE(d.Click(kSetMode));
    // The button stays off while the request is under way; only after Settle has let the exchange
    // finish may it be on again.
    EXPECT_FALSE(d.IsEnabled(kSetMode));
    Settle();
    EXPECT_TRUE(d.IsEnabled(kSetMode));
    EXPECT_EQ(d.GetCheck(kTest), 1);
    EXPECT_EQ(d.GetCheck(kSimulation), 0);
    // Nothing waits: Esc ends the dialog.
    d.PressEscape();
    EXPECT_FALSE(m_dlg.IsWindowVisible());
  });
  EXPECT_EQ(ended, IDCANCEL);
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString("Режим успешно установлен")});
  EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONINFORMATION));
  // The mask keeps bits 5 and 6 only. 0x20 on the device, and then in the document's page, shows
  // that the set reached the one and the status read after it reached the other.
  EXPECT_EQ(device.state->StatusByte(0, 85) & 0x60, 0x20);
  EXPECT_EQ(m_doc->m_statusPage0[85] & 0x60, 0x20);
  EXPECT_EQ(std::vector<BYTE>(m_doc->m_modes61850Request, m_doc->m_modes61850Request + 4),
            (std::vector<BYTE>{1, 0, 0, 0}));
}

TEST_F(Modes61850, AStatusThatFailsPartWayLeavesBothPagesOfTheDocumentAsTheyWere) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  // The mode is set, page 0 comes, page 1 names another page.
  FakeConv::Fault wrongPage = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, -1);
  // Only the reply for page 1 is altered, so page 0 arrives intact first and would be visible in
  // the document if pages were stored one by one.
  wrongPage.edit = [](FakeConv::Reply& r) {
    if (r.subCode == 1) r.subCode = 7;
  };
  device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_STATUS), wrongPage);
  // The two pages get different fills, and after the login, so a page overwritten by either reply
  // shows up in the comparison with the copies taken below.
  std::memset(m_doc->m_statusPage0, 0x11, STATUS_PAGE_SIZE);  // neither mode on
  std::memset(m_doc->m_statusPage1, 0x44, STATUS_PAGE_SIZE);
  const std::vector<BYTE> page0(m_doc->m_statusPage0, m_doc->m_statusPage0 + STATUS_PAGE_SIZE);
  const std::vector<BYTE> page1(m_doc->m_statusPage1, m_doc->m_statusPage1 + STATUS_PAGE_SIZE);
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kSimulation));
    ASSERT_TRUE(d.Click(kSetMode));
    Settle();
    EXPECT_TRUE(d.IsEnabled(kSetMode));
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString("Нарушена очерёдность передачи данных")});
  EXPECT_EQ(std::vector<BYTE>(m_doc->m_statusPage0, m_doc->m_statusPage0 + STATUS_PAGE_SIZE), page0);
  EXPECT_EQ(std::vector<BYTE>(m_doc->m_statusPage1, m_doc->m_statusPage1 + STATUS_PAGE_SIZE), page1);
  // The device has the mode; the link is up and the panes say so.
  EXPECT_EQ(device.state->StatusByte(0, 85) & 0x60, 0x40);
  EXPECT_TRUE(m_doc->m_context.connection->IsConnected());
  EXPECT_EQ(Pane(PANE_CONNECTION), OpsTest::Str(207));
}

struct AnswerRow {
  const char* name;
  int code;
  BYTE result;
  const char* box;  // null: none
  UINT icon;
};
// GoogleTest finds this by argument lookup and prints the row's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.name; }

class Modes61850Answers : public Modes61850, public testing::WithParamInterface<AnswerRow> {};

TEST_P(Modes61850Answers, EachAnswerShowsItsMessageAndGivesTheButtonsBack) {
  const AnswerRow& row = GetParam();
  UseStubLink(true);
  m_doc->m_statusPage0[85] = 0;
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kTest));
    // Moves the tick from the control into the dialog's members, so that a later refresh of the
    // boxes from the members keeps it.
    m_dlg.UpdateData(TRUE);
    // What the device reported with the answer, not what was ticked.
    m_doc->m_statusPage0[85] = 0x40;
    Answer(m_dlg, row.code, row.result);
    EXPECT_TRUE(d.IsEnabled(kSetMode));
    EXPECT_TRUE(d.IsEnabled(IDOK));
    // Both the code and the result must match, which holds for the "ok" row alone. There 0x40
    // replaces the ticked test with simulation; in the other rows the user's tick stays.
    const bool ok = row.code == ANS_61850_MODE && row.result == 1;
    EXPECT_EQ(d.GetCheck(kTest), ok ? 0 : 1);
    EXPECT_EQ(d.GetCheck(kSimulation), ok ? 1 : 0);
  });
  ExpectOnlyBox(row.box, row.icon);
}

// Result 7 appears under both codes: as a mode answer it shows no box, as a link error it shows
// the general error text. The row names become test name suffixes, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Rows, Modes61850Answers,
    testing::Values(AnswerRow{"ok", ANS_61850_MODE, 1, "Режим успешно установлен", MB_ICONINFORMATION},
                    AnswerRow{"not_set", ANS_61850_MODE, 12, "Режим не установлен!", MB_ICONINFORMATION},
                    AnswerRow{"sequence", ANS_61850_MODE, 36, "Нарушена очерёдность передачи данных", MB_ICONERROR},
                    AnswerRow{"other", ANS_61850_MODE, 7, nullptr, 0},
                    AnswerRow{"link_no_answer", ANS_LINK_ERROR, 6,
                              "Соединение: устройство не отвечает.\n\nСоединение с устройством закрыто. Чтобы "
                              "продолжить работу, подключитесь и войдите снова.",
                              MB_ICONERROR},
                    AnswerRow{"link_other", ANS_LINK_ERROR, 7,
                              "Ошибка\n\nСоединение с устройством закрыто. Чтобы продолжить работу, подключитесь и "
                              "войдите снова.",
                              MB_ICONERROR}),
    [](const testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.name); });

TEST_F(Modes61850, ARefusedRequestSaysSoAndLeavesTheDialogUsable) {
  auto link = UseStubLink(true);
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kSetMode));
    // Checked straight after the click, without Settle: a refusal has to give the buttons back
    // within the click itself.
    EXPECT_TRUE(d.IsEnabled(kSetMode));
    EXPECT_TRUE(d.IsEnabled(IDOK));
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString("Режим не установлен!")});
  EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONINFORMATION));
  // The request was tried once and not repeated after the refusal.
  EXPECT_EQ(link->exchanges, 1);
}

}  // namespace
