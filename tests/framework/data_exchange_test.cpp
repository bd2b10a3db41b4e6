// Dialog data exchange: members to controls and back, and failed checks.
#include "test_support.h"

#include <ostream>

namespace {

using Lib_Test::DialogDriver;

// Ties dialog members to the controls of template 9003 and checks the exchange both ways,
// including refused input. The modal tests register a script that runs inside DoModal(): it works
// the controls like a user, and the members are compared there or after the dialog closes. The
// table tests open the dialog with Create(), write one control and call UpdateData(TRUE)
// themselves. Message boxes end up in m_boxes, so its count tells a refusal from a clean exchange.
// In DoDataExchange the order matters: a range check belongs to the control exchanged just before
// it, and a failed check ends the exchange there.
class ExchangeDialog : public CDialog {
 public:
  ExchangeDialog() : CDialog(9003) {}
  CString name = L"Иван";
  BYTE level = 5;
  short offset = -3;
  int count = 10;
  UINT port = 48666;
  int flag = 1;
  int choice = 1;
  CProgressCtrl progress;

  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 1201, name);
    DDV_MaxChars(pDX, name, 8);
    DDX_Text(pDX, 1202, level);
    DDV_MinMaxByte(pDX, level, 1, 10);
    DDX_Text(pDX, 1203, offset);
    DDX_Text(pDX, 1204, count);
    DDV_MinMaxInt(pDX, count, 0, 100);
    DDX_Text(pDX, 1205, port);
    DDX_Check(pDX, 1206, flag);
    DDX_Radio(pDX, 1207, choice);
    DDX_Control(pDX, 1209, progress);
  }
};

class DataExchangeTest : public WindowTest {};

TEST_F(DataExchangeTest, MembersGoToControlsAndOkBringsThemBack) {
  ExchangeDialog dlg;
  // Registered before DoModal(), which runs the script once the dialog is open. By then the
  // members have been loaded into the controls, so the first block sees their initial values.
  m_scripts.On(9003, [&dlg](DialogDriver& d) {
    EXPECT_EQ(d.GetText(1201), CString("Иван"));
    EXPECT_EQ(d.GetText(1202), CString("5"));
    EXPECT_EQ(d.GetText(1203), CString("-3"));
    EXPECT_EQ(d.GetText(1205), CString("48666"));
    EXPECT_EQ(d.GetCheck(1206), BST_CHECKED);
    // The radio index counts from 0 at the group's first button, 1207, so choice = 1 checks 1208.
    EXPECT_EQ(d.GetCheck(1208), BST_CHECKED);
    // DDX_Control has attached the member to the control's window, so looking the id up gives the
    // dialog's own object and not a temporary one.
    EXPECT_EQ(d.Dialog().GetDlgItem(1209), &dlg.progress);
    dlg.progress.SetRange(0, 100);
    // SetPos returns the position before the call, 0 here, and GetPos then gives the new one.
    EXPECT_EQ(dlg.progress.SetPos(40), 0);
    EXPECT_EQ(dlg.progress.GetPos(), 40);

    d.SetText(1201, L"Пётр");
    // Blanks around a number are accepted: " 9 " is read as 9. A blank inside one is not, as the
    // entry "12 3" below shows.
    d.SetText(1202, L" 9 ");
    // The next values sit on the edges: -32768 is the lowest short, 100 the inclusive upper end of
    // 0..100, and 4294967295 the largest 32-bit UINT.
    d.SetText(1203, L"-32768");
    d.SetText(1204, L"100");
    d.SetText(1205, L"4294967295");
    // flag starts at 1, so one click clears the box and brings back 0. The click on 1207 after it
    // brings choice from 1 to 0.
    d.Click(1206);
    d.Click(1207);
    d.Click(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // OK ran the exchange back into the members before the dialog closed, so they can be read once
  // DoModal() has returned.
  EXPECT_EQ(dlg.name, CString("Пётр"));
  EXPECT_EQ(dlg.level, 9);
  EXPECT_EQ(dlg.offset, -32768);
  EXPECT_EQ(dlg.count, 100);
  EXPECT_EQ(dlg.port, 4294967295u);
  EXPECT_EQ(dlg.flag, 0);
  EXPECT_EQ(dlg.choice, 0);
  EXPECT_EQ(dlg.progress.GetSafeHwnd(), nullptr);  // unbound with its dialog
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(DataExchangeTest, FailedRangeCheckWarnsFocusesStopsAndReturnsFalse) {
  ExchangeDialog dlg;
  m_scripts.On(9003, [this, &dlg](DialogDriver& d) {
    // The three controls are exchanged in the order 1202, 1204, 1205. With the bad value in the
    // middle one, the members show what happens before, at and after the failure.
    d.SetText(1202, L"7");
    d.SetText(1204, L"150");
    d.SetText(1205, L"1");
    d.Click(IDOK);  // the dialog stays open
    // The lines below read the last box, so the script goes on only if exactly one came up.
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, CString("Введите целое число от 0 до 100."));
    EXPECT_EQ(m_boxes.Last().caption, CString("HMIZEB"));
    EXPECT_EQ(m_boxes.Last().icon, MB_ICONEXCLAMATION);
    EXPECT_EQ(d.FocusId(), 1204);
    EXPECT_EQ(dlg.level, 7);     // exchanged before the failing control
    EXPECT_EQ(dlg.count, 150);   // the failing member holds what was read
    EXPECT_EQ(dlg.port, 48666u); // not reached
    // 1204 still holds 150, so a direct call fails as the OK button did. After 99 is entered the
    // exchange runs to its end and port at last takes the 1 typed earlier.
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    d.SetText(1204, L"99");
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.port, 1u);
    // Closes with a result of its own and without another exchange; DoModal() returns that value.
    d.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// One refused entry: the control written to, the text put in it, and the exact text of the box
// expected.
struct BadEntry {
  int id;
  const char* text;
  const char* message;
};

class DataExchangeRejects : public DataExchangeTest, public testing::WithParamInterface<BadEntry> {};

// The other controls keep the valid initial values loaded by Create(), so the exchange can stop at
// e.id alone. That is why one box is expected and the focus must land on that control.
TEST_P(DataExchangeRejects, BadEntryIsRefusedWithItsMessage) {
  const BadEntry& e = GetParam();
  ExchangeDialog dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.SetDlgItemText(e.id, CString(e.text));
  EXPECT_FALSE(dlg.UpdateData(TRUE));
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(e.message));
  EXPECT_EQ(DialogDriver(dlg).FocusId(), e.id);
  dlg.DestroyWindow();
}

// Some values would pass if cut to the member's width: 4294967297 is 2^32 + 1, which wraps to 1
// and lies within 0..100. The 23-digit entry does not fit 64 bits either. 40000 has no range check
// after it, so the box names the limits of short. The 15-character name is set by the program,
// where the typing limit of 8 does not cut it, so the length check has to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Entries, DataExchangeRejects,
    testing::Values(BadEntry{1204, "abc", "Введите целое число."}, BadEntry{1204, "", "Введите целое число."},
                    BadEntry{1204, "12 3", "Введите целое число."},
                    BadEntry{1205, "-1", "Введите целое число от 0 до 4294967295."},
                    BadEntry{1205, "4294967296", "Введите целое число от 0 до 4294967295."},
                    BadEntry{1202, "300", "Введите целое число от 1 до 10."},
                    BadEntry{1202, "-1", "Введите целое число от 1 до 10."},
                    BadEntry{1202, "0", "Введите целое число от 1 до 10."},
                    BadEntry{1204, "4294967297", "Введите целое число от 0 до 100."},
                    BadEntry{1204, "-4294967297", "Введите целое число от 0 до 100."},
                    BadEntry{1204, "12345678901234567890123", "Введите целое число от 0 до 100."},
                    BadEntry{1203, "40000", "Введите целое число от -32768 до 32767."},
                    BadEntry{1203, "-123456789012345678901", "Введите целое число от -32768 до 32767."},
                    BadEntry{1201, "ОченьДлинноеИмя", "Введите не более 8 символов."}));

// One number field (edit 1204) as each member type and range check exchanges it.
enum class Field { Int0To20, Int, Short, Long, Short3, Long5, Byte, Byte1To10, Word, UInt, UInt5To10, ULong, DWord };

// Exchanges the single edit 1204 with the member that the Field given to the constructor selects,
// with or without a range check. Members start at 7, which is outside -3..3 and -5..5; the table
// still expects no extra box from opening, because range checks refuse on saving and not on
// loading.
class NumberDialog : public CDialog {
 public:
  explicit NumberDialog(Field f) : CDialog(9003), field(f) {}
  const Field field;
  BYTE b = 7;
  short s = 7;
  int i = 7;
  UINT u = 7;
  long l = 7;
  unsigned long ul = 7;
  WORD w = 7;

  void DoDataExchange(CDataExchange* pDX) override {
    switch (field) {
      // The check stands right after its DDX_Text so that its range gets into the message. For
      // "-1" in a BYTE limited to 1..10 the box must say 1 to 10, although the value does not fit
      // a BYTE at all.
      case Field::Int0To20: DDX_Text(pDX, 1204, i); DDV_MinMaxInt(pDX, i, 0, 20); break;
      case Field::Int: DDX_Text(pDX, 1204, i); break;
      case Field::Short: DDX_Text(pDX, 1204, s); break;
      case Field::Long: DDX_Text(pDX, 1204, l); break;
      case Field::Short3: DDX_Text(pDX, 1204, s); DDV_MinMaxShort(pDX, s, -3, 3); break;
      case Field::Long5: DDX_Text(pDX, 1204, l); DDV_MinMaxLong(pDX, l, -5, 5); break;
      case Field::Byte: DDX_Text(pDX, 1204, b); break;
      case Field::Byte1To10: DDX_Text(pDX, 1204, b); DDV_MinMaxByte(pDX, b, 1, 10); break;
      case Field::Word: DDX_Text(pDX, 1204, w); break;
      case Field::UInt: DDX_Text(pDX, 1204, u); break;
      case Field::UInt5To10: DDX_Text(pDX, 1204, u); DDV_MinMaxUInt(pDX, u, 5, 10); break;
      case Field::ULong: DDX_Text(pDX, 1204, ul); break;
      // The DWORD check is run on the UINT member u, so Value() must read u for this field too.
      case Field::DWord: DDX_Text(pDX, 1204, u); DDV_MinMaxDWord(pDX, u, 0, 60000); break;
    }
  }
  // Widens the member in use to long long, so one comparison serves the signed and unsigned types.
  // The cases must pair fields with members as DoDataExchange does; default stands for the two int
  // fields.
  long long Value() const {
    switch (field) {
      case Field::Short: case Field::Short3: return s;
      case Field::Long: case Field::Long5: return l;
      case Field::Byte: case Field::Byte1To10: return b;
      case Field::Word: return w;
      case Field::UInt: case Field::UInt5To10: case Field::DWord: return u;
      case Field::ULong: return static_cast<long long>(ul);
      default: return i;
    }
  }
};

struct NumberEntry {
  Field field;
  const char* text;
  const char* message;  // empty: taken, as `value`
  // Entries that leave this out expect 0. As the members start at 7, a 0 proves that "-0" was
  // really stored.
  long long value = 0;
};

// googletest calls this to describe the parameter in its output. The names are indexed by the
// enum's value, so they must keep the order of Field: Field::Byte is 6 and names[6] is "BYTE".
void PrintTo(const NumberEntry& e, std::ostream* os) {
  static const char* const names[] = {"int 0..20", "int",  "short", "long",       "short -3..3",
                                      "long -5..5", "BYTE", "BYTE 1..10", "WORD", "UINT",
                                      "UINT 5..10", "unsigned long", "DWORD 0..60000"};
  *os << names[static_cast<int>(e.field)] << " \"" << e.text << '"';
}

class NumberEntries : public DataExchangeTest, public testing::WithParamInterface<NumberEntry> {};

// A number outside the field's range, negative or too large, is refused with
// that range: the check's, else the member type's. Only text that is no
// number gets the plain request for a number.
TEST_P(NumberEntries, NumberOutsideTheRangeNamesTheRange) {
  const NumberEntry& e = GetParam();
  NumberDialog dlg(e.field);
  ASSERT_TRUE(dlg.Create());
  dlg.SetDlgItemText(1204, CString(e.text));
  const bool taken = dlg.UpdateData(TRUE);
  // An empty message marks an entry that must be taken, with no box shown and the value stored.
  if (*e.message) {
    EXPECT_FALSE(taken);
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, CString(e.message));
    EXPECT_EQ(DialogDriver(dlg).FocusId(), 1204);
  } else {
    EXPECT_TRUE(taken);
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(dlg.Value(), e.value);
  }
  dlg.DestroyWindow();
}

// The entries lie on or just past the borders: -2147483648 is taken as int and -2147483649
// refused. "-0" counts as 0, so it passes 0..20 but fails 1..10. -4294967296 is -2^32 and would
// become 0 if cut to 32 bits, yet it must be refused. Text that is no number gets a request for a
// non-negative number when the member is BYTE or DWORD.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberEntries,
    testing::Values(NumberEntry{Field::Int0To20, "-1", "Введите целое число от 0 до 20."},
                    NumberEntry{Field::Int0To20, "21", "Введите целое число от 0 до 20."},
                    NumberEntry{Field::Int0To20, "-0", ""},
                    NumberEntry{Field::Int0To20, "+20", "", 20},
                    NumberEntry{Field::Int0To20, "-99999999999999999999999", "Введите целое число от 0 до 20."},
                    NumberEntry{Field::Int0To20, "-", "Введите целое число."},
                    NumberEntry{Field::Int0To20, "--1", "Введите целое число."},
                    NumberEntry{Field::Int0To20, "1-", "Введите целое число."},
                    NumberEntry{Field::Int0To20, "абв", "Введите целое число."},
                    NumberEntry{Field::Int, "-2147483649", "Введите целое число от -2147483648 до 2147483647."},
                    NumberEntry{Field::Int, "-2147483648", "", -2147483648LL},
                    NumberEntry{Field::Short, "-32769", "Введите целое число от -32768 до 32767."},
                    NumberEntry{Field::Long, "-9223372036854775809",
                                "Введите целое число от -9223372036854775808 до 9223372036854775807."},
                    NumberEntry{Field::Short3, "-4", "Введите целое число от -3 до 3."},
                    NumberEntry{Field::Long5, "-6", "Введите целое число от -5 до 5."},
                    NumberEntry{Field::Long5, "-5", "", -5},
                    NumberEntry{Field::Byte, "-1", "Введите целое число от 0 до 255."},
                    NumberEntry{Field::Byte, "256", "Введите целое число от 0 до 255."},
                    NumberEntry{Field::Byte, "x", "Введите целое неотрицательное число."},
                    NumberEntry{Field::Byte1To10, "-1", "Введите целое число от 1 до 10."},
                    NumberEntry{Field::Byte1To10, "-0", "Введите целое число от 1 до 10."},
                    NumberEntry{Field::Word, "-1", "Введите целое число от 0 до 65535."},
                    NumberEntry{Field::Word, "-0", ""},
                    NumberEntry{Field::UInt, "-1", "Введите целое число от 0 до 4294967295."},
                    NumberEntry{Field::UInt, "-4294967296", "Введите целое число от 0 до 4294967295."},
                    NumberEntry{Field::UInt5To10, "-1", "Введите целое число от 5 до 10."},
                    NumberEntry{Field::ULong, "-1", "Введите целое число от 0 до 18446744073709551615."},
                    NumberEntry{Field::DWord, "-60001", "Введите целое число от 0 до 60000."},
                    NumberEntry{Field::DWord, "", "Введите целое неотрицательное число."}));

// A number too large for the last member exchanged, with no range check after it.
TEST_F(DataExchangeTest, NumberTooLargeForTheLastMemberIsRefusedWithTheMembersRange) {
  // DDX_Text is the last call here, so no later check or control can report the number that did
  // not fit. The refusal must still come before UpdateData returns, with the limits of int.
  struct LastNumber : CDialog {
    LastNumber() : CDialog(9003) {}
    int count = 7;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 1204, count); }
  } dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.SetDlgItemText(1204, L"99999999999");
  EXPECT_FALSE(dlg.UpdateData(TRUE));
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString("Введите целое число от -2147483648 до 2147483647."));
  EXPECT_EQ(DialogDriver(dlg).FocusId(), 1204);
  EXPECT_EQ(dlg.count, 7);  // what does not fit is not taken
  dlg.DestroyWindow();
}

// DDV_MaxChars, run while the members are loaded, also sets the edit's limit to 8. Of the ten
// characters entered, the first eight stay. Cancel closes the dialog without reading them back.
TEST_F(DataExchangeTest, LengthCheckAlsoLimitsTyping) {
  ExchangeDialog dlg;
  m_scripts.On(9003, [](DialogDriver& d) {
    d.SetText(1201, L"0123456789");
    EXPECT_EQ(d.GetText(1201), CString("01234567"));
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

}  // namespace
