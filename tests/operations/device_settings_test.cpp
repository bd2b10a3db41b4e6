// The Ethernet access and commissioning date dialogs: what they start from
// (the last status read), the bytes they send, what each answer shows.
#include "device_settings.h"

#include "customctrls.h"
#include "ops_test_support.h"

namespace {

// Drives two device settings dialogs, one for network access and one for the commissioning date,
// and checks both ends of the exchange. The tests on a loopback device log in, put chosen bytes
// into the document's status page or a date into the control, press the set button and compare the
// frames in the device's log with the expected data. The answer tests use a stub link instead and
// hand a result code straight to the open dialog, then look at the box, the panes and the buttons.
// Settle must follow a click before its effects are checked, because the answer arrives
// asynchronously.
constexpr int kAllowed = 2120, kForbidden = 2121, kSetAccess = 2122;
constexpr int kDate = 2119, kSetDate = 2118;

class DeviceSettings : public OpsTest::DeviceDialogTest {
 protected:
  // Data of every frame of `command` the device received.
  static std::vector<std::vector<BYTE>> Sent(const OpsTest::LoopbackDevice& device, BYTE command) {
    std::vector<std::vector<BYTE>> data;
    // Filtering by command keeps the login's frames out of the comparison, while the order of the
    // matching ones is kept, so repeated requests can be counted.
    for (const auto& f : device.device.Log())
      if (f.frame.command == command) data.push_back(f.frame.data);
    return data;
  }
};

// ---------------------------------------------------------------- Ethernet access

struct AccessRow {
  const char* name;
  // Goes into byte 133 of status page 0: 1 checks the forbidden button, 0 the allowed one, 2
  // neither.
  BYTE statusByte;
  int allowed, forbidden;  // the buttons' checks on opening
  std::vector<BYTE> sent;  // "Установить" pressed without changing anything
};
// GoogleTest finds this overload by the argument's type and prints the row's name in failures
// instead of its raw bytes.
void PrintTo(const AccessRow& r, std::ostream* os) { *os << r.name; }

class EthernetAccess : public DeviceSettings, public testing::WithParamInterface<AccessRow> {};

TEST_P(EthernetAccess, OpensOnTheReportedStateAndSendsTheChoice) {
  const AccessRow& row = GetParam();
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  m_doc->m_statusPage0[133] = row.statusByte;
  CSettingsEtAccess dlg;
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(d.GetCheck(kAllowed), row.allowed);
    EXPECT_EQ(d.GetCheck(kForbidden), row.forbidden);
    ASSERT_TRUE(d.Click(kSetAccess));
    Settle();
    // The button has to be usable again after the answer, or the second press below could not send
    // its request.
    EXPECT_TRUE(d.IsEnabled(kSetAccess));
    // Once more: each press sends one request.
    ASSERT_TRUE(d.Click(kSetAccess));
    Settle();
  });
  EXPECT_EQ(Sent(device, CMD_SET_ETH_ACCESS), (std::vector<std::vector<BYTE>>{row.sent, row.sent}));
  EXPECT_EQ(BoxTexts(), (std::vector<CString>(2, CString("Режим доступа по сети УСПЕШНО установлен!"))));
  // The document keeps the old byte until the next status read.
  EXPECT_EQ(m_doc->m_statusPage0[133], row.statusByte);
}

// The choice travels as a doubled byte followed by two zeros, 0x55 for allowed and 0xAA for
// forbidden. With status byte 2 neither button is checked, and the request is the same as for
// forbidden.
INSTANTIATE_TEST_SUITE_P(
    States, EthernetAccess,
    testing::Values(AccessRow{"forbidden", 1, 0, 1, {0xAA, 0xAA, 0, 0}},
                    AccessRow{"allowed", 0, 1, 0, {0x55, 0x55, 0, 0}},
                    AccessRow{"unknown_chooses_neither_and_sends_forbidden", 2, 0, 0, {0xAA, 0xAA, 0, 0}}),
    [](const testing::TestParamInfo<AccessRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- commissioning date

struct PresetRow {
  const char* name;
  bool statusRead;
  BYTE day, month, year;
  bool warned;
  int shownYear, shownMonth, shownDay;  // 0: no date
  // Day, month, year within the century and a zero: 31.12.2099 is {31, 12, 99, 0}. When the
  // control holds no date, the first three are 0xFF.
  std::vector<BYTE> sent;
};
void PrintTo(const PresetRow& r, std::ostream* os) { *os << r.name; }

class CommissioningDate : public DeviceSettings, public testing::WithParamInterface<PresetRow> {};

// Each part of the reported date is checked by itself and only a bad one is replaced, from
// 22.09.2019: 15.13.24 opens as 15.09.2024, and day 0, month 5, year 0 as 22.05.2019. Without a
// status read the bytes are ignored and 22.09.2019 is shown with no warning. For 31.02.24 every
// part is in range, so nothing is replaced or warned about, but the control cannot show such a
// date and stays empty.
TEST_P(CommissioningDate, StartsFromTheReportedDateMendedPartByPartAndSendsWhatIsShown) {
  const PresetRow& row = GetParam();
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  m_doc->m_statusRead = row.statusRead;
  m_doc->m_statusPage0[59] = row.day;
  m_doc->m_statusPage0[60] = row.month;
  m_doc->m_statusPage0[61] = row.year;
  CSettingsSetDelpoyDate dlg;
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    COleDateTime shown;
    const BOOL hasDate = static_cast<CDateTimeCtrl*>(dlg.GetDlgItem(kDate))->GetTime(shown);
    if (row.shownYear) {
      ASSERT_TRUE(hasDate);
      EXPECT_EQ(shown.GetYear(), row.shownYear);
      EXPECT_EQ(shown.GetMonth(), row.shownMonth);
      EXPECT_EQ(shown.GetDay(), row.shownDay);
    } else {
      EXPECT_FALSE(hasDate);
    }
    ASSERT_TRUE(d.Click(kSetDate));
    Settle();
  });
  std::vector<CString> boxes;
  if (row.warned)
    boxes.push_back(CString("Внимание! Введена некорректная дата. Дата АВТОМАТИЧЕСКИ будет изменена на 22.09.2019!"));
  boxes.push_back(CString("Дата ввода в эксплуатацию УСПЕШНО установлена."));
  EXPECT_EQ(BoxTexts(), boxes);
  if (row.warned) {
    // The warning belongs to the opening of the dialog, so it is recorded ahead of the answer to
    // the set request.
    EXPECT_EQ(m_boxes.Records().at(0).icon, UINT(MB_ICONWARNING));
  }
  EXPECT_EQ(Sent(device, CMD_SET_DEPLOY_DATE), std::vector<std::vector<BYTE>>{row.sent});
}

INSTANTIATE_TEST_SUITE_P(
    Presets, CommissioningDate,
    testing::Values(PresetRow{"no_status_read", false, 15, 5, 24, false, 2019, 9, 22, {22, 9, 19, 0}},
                    PresetRow{"month_13", true, 15, 13, 24, true, 2024, 9, 15, {15, 9, 24, 0}},
                    PresetRow{"day_and_year_zero", true, 0, 5, 0, true, 2019, 5, 22, {22, 5, 19, 0}},
                    PresetRow{"last_day_of_2099", true, 31, 12, 99, false, 2099, 12, 31, {31, 12, 99, 0}},
                    PresetRow{"no_such_day_sends_no_date", true, 31, 2, 24, false, 0, 0, 0, {0xFF, 0xFF, 0xFF, 0}}),
    [](const testing::TestParamInfo<PresetRow>& info) { return std::string(info.param.name); });

// The date is put into the control directly, so the result does not depend on the status bytes.
// The year byte holds only the two last digits: 2099 goes as 99, 2100 as 0.
TEST_F(DeviceSettings, ADateIn2100SendsYearByteZero) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  CSettingsSetDelpoyDate dlg;
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    static_cast<CDateTimeCtrl*>(dlg.GetDlgItem(kDate))->SetTime(COleDateTime(2100, 3, 4, 0, 0, 0));
    ASSERT_TRUE(d.Click(kSetDate));
    Settle();
  });
  EXPECT_EQ(Sent(device, CMD_SET_DEPLOY_DATE), (std::vector<std::vector<BYTE>>{{4, 3, 0, 0}}));
}

// ---------------------------------------------------------------- answers of both

struct AnswerRow {
  const char* name;
  bool date;  // else Ethernet access
  BYTE result;
  const char* box;
  UINT icon;
  // Whether the message pane already held the box's text at the moment the box showed.
  bool toPane;
  // Whether the device pane ends up with string 143 in place of the text the test put there.
  bool blanksPanes;
};
void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.name; }

class DeviceSettingsAnswers : public DeviceSettings, public testing::WithParamInterface<AnswerRow> {};

// Both dialogs are built but only the one the row names is run; the base reference lets the same
// steps serve either.
TEST_P(DeviceSettingsAnswers, EachAnswerShowsItsMessageAndTheDialogStaysUsable) {
  const AnswerRow& row = GetParam();
  UseStubLink(true);
  CSettingsEtAccess access;
  CSettingsSetDelpoyDate date;
  CDialog& dlg = row.date ? static_cast<CDialog&>(date) : static_cast<CDialog&>(access);
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    // A marker text: if it is still there at the end, the answer left the device pane alone.
    m_app->SetPaneText(CString("device"), PANE_DEVICE);
    Answer(dlg, row.date ? ANS_DEPLOY_DATE : ANS_ETH_ACCESS, row.result);
    EXPECT_TRUE(d.IsEnabled(row.date ? kSetDate : kSetAccess));
    EXPECT_TRUE(d.IsEnabled(IDOK));
    EXPECT_TRUE(dlg.IsWindowVisible());
  });
  ExpectOnlyBox(row.box, row.icon);
  // The checks below read the pane text recorded at the first box, and at(0) would throw if none
  // was recorded.
  if (m_paneAtBox.empty()) return;
  if (row.toPane) {
    EXPECT_EQ(m_paneAtBox.at(0), CString(row.box));
  } else {
    EXPECT_NE(m_paneAtBox.at(0), CString(row.box));
  }
  EXPECT_EQ(Pane(PANE_DEVICE), row.blanksPanes ? OpsTest::Str(143) : CString("device"));
}

// Result 1 is the success code of both dialogs and the only one here that leaves the device pane
// alone. Codes 4, 7 and 35 have their own texts with the error icon; 12 and 20 fall to the
// dialog's general failure text with the information icon. For the date dialog that general text
// is not put in the message pane.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceSettingsAnswers,
    testing::Values(
        AnswerRow{"access_ok", false, 1, "Режим доступа по сети УСПЕШНО установлен!", MB_ICONINFORMATION, true, false},
        AnswerRow{"access_refused", false, 12, "Ошибка установки режима доступа по сети!", MB_ICONINFORMATION, true,
                  true},
        AnswerRow{"access_timeout", false, 7, "Таймаут", MB_ICONERROR, true, true},
        AnswerRow{"access_0305", false, 35, "Ошибка 0305: В доступе отказано: недостаточно полномочий!\n",
                  MB_ICONERROR, true, true},
        AnswerRow{"access_other", false, 20, "Ошибка установки режима доступа по сети!", MB_ICONINFORMATION, true,
                  true},
        AnswerRow{"date_ok", true, 1, "Дата ввода в эксплуатацию УСПЕШНО установлена.", MB_ICONINFORMATION, true,
                  false},
        AnswerRow{"date_frame", true, 4, "Ошибка фрейма", MB_ICONERROR, true, true},
        AnswerRow{"date_other", true, 12, "Ошибка установки даты ввода в эксплуатацию!", MB_ICONINFORMATION, false,
                  true}),
    [](const testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.name); });

}  // namespace
