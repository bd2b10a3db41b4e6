// Control classes: combo and list boxes, edits, progress bars, notifications.
#include "test_support.h"

#include "window_system.h"

#include "private/qtwnd.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using Lib_Test::DialogDriver;

// Gives each test a freshly created dialog 9001, shown without a modal loop, whose controls are
// reached by id through Item(). Tests that need a modal run, with a script acting inside it, make
// a second dialog of their own.
class ControlsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // If the window cannot be created, this fatal failure in SetUp() makes the test framework skip
    // the test body, which would have no controls to work on.
    ASSERT_TRUE(m_dlg.Create());
  }
  void TearDown() override {
    // The reverse order of SetUp(): the dialog goes before the base class takes down what it set
    // up.
    m_dlg.DestroyWindow();
    WindowTest::TearDown();
  }
  template <class T>
  T& Item(int id) {
    // The cast checks the class as well as the id: a control that exists but is of another class
    // also gives null and is reported.
    auto* p = dynamic_cast<T*>(m_dlg.GetDlgItem(id));
    EXPECT_NE(p, nullptr);
    return *p;
  }
  ProbeDialog m_dlg{9001};
};

TEST_F(ControlsTest, ComboBoxListSelectionTextAndItemData) {
  auto& cb = Item<CComboBox>(1107);  // drop-down list
  EXPECT_EQ(cb.GetCurSel(), CB_ERR);
  for (const char* s : {"COM03", "COM10", "com03"}) cb.AddString(CString(s));
  EXPECT_EQ(cb.GetCount(), 3);
  EXPECT_EQ(cb.GetCurSel(), CB_ERR);  // adding selects nothing

  // The search begins after the given index, wraps round at the end and ignores case. From 0 it
  // reaches "com03" at 2 before "COM03"; from 2 it wraps to 0. "COM0" is only the start of an
  // item, so an exact search does not find it, and an empty text finds nothing either.
  struct Find {
    int after;
    const char* text;
    int exact;
  } finds[] = {{-1, "COM03", 0}, {-1, "com10", 1}, {0, "COM03", 2}, {2, "COM03", 0}, {-1, "COM0", -1}, {-1, "", -1}};
  for (const Find& f : finds) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(cb.FindStringExact(f.after, CString(f.text)), f.exact);
  }
  // Unlike the exact search, FindString accepts the start of an item, so "com1" finds "COM10".
  EXPECT_EQ(cb.FindString(-1, L"com1"), 1);

  EXPECT_EQ(cb.SetItemData(1, 10), 0);
  EXPECT_EQ(cb.GetItemData(1), 10u);
  EXPECT_EQ(cb.GetItemData(0), 0u);
  EXPECT_EQ(cb.SetItemData(7, 1), CB_ERR);
  // The error value comes back through the unsigned type of the item data, hence the cast.
  EXPECT_EQ(cb.GetItemData(7), static_cast<DWORD_PTR>(CB_ERR));

  EXPECT_EQ(cb.SetCurSel(1), 1);
  EXPECT_EQ(cb.GetWindowText(), CString("COM10"));
  CString text;
  // The result is the length of the text, not an index; for index 3, one past the last item, it is
  // CB_ERR.
  EXPECT_EQ(cb.GetLBText(2, text), 5);
  EXPECT_EQ(text, CString("com03"));
  EXPECT_EQ(cb.GetLBText(3, text), CB_ERR);
  // Clearing the selection returns CB_ERR even though it works, so the next line checks the
  // effect.
  EXPECT_EQ(cb.SetCurSel(-1), CB_ERR);
  EXPECT_EQ(cb.GetCurSel(), CB_ERR);
  // The result is the number of items left.
  EXPECT_EQ(cb.DeleteString(0), 2);
  cb.ResetContent();
  EXPECT_EQ(cb.GetCount(), 0);
}

TEST_F(ControlsTest, SortedEditableComboKeepsOrderAndResetClearsItsText) {
  auto& cb = Item<CComboBox>(1108);  // drop-down with edit, sorted
  // Added out of order on purpose: the capital letter comes last and must end up at index 0.
  for (const char* s : {"б", "в", "А"}) cb.AddString(CString(s));
  EXPECT_EQ(cb.GetLBText(0), CString("А"));
  EXPECT_EQ(cb.GetLBText(2), CString("в"));
  cb.SetWindowText(L"свободный текст");
  EXPECT_EQ(cb.GetWindowText(), CString("свободный текст"));
  // Text typed over the list belongs to no item, so there is no selection.
  EXPECT_EQ(cb.GetCurSel(), CB_ERR);
  cb.ResetContent();
  EXPECT_EQ(cb.GetCount(), 0);
  EXPECT_TRUE(cb.GetWindowText().IsEmpty());
}

TEST_F(ControlsTest, ListBoxKeepsItemsAndData) {
  auto& lb = Item<CListBox>(1109);
  lb.AddString(L"первый");
  lb.AddString(L"второй");
  // Inserting at 0 moves the others down: "первый" goes to index 1 and "второй" to 2, which the
  // checks below rely on.
  EXPECT_EQ(lb.InsertString(0, L"нулевой"), 0);
  EXPECT_EQ(lb.GetCount(), 3);
  EXPECT_EQ(lb.GetText(1), CString("первый"));
  EXPECT_EQ(lb.GetCurSel(), LB_ERR);
  EXPECT_EQ(lb.SetCurSel(2), 2);
  EXPECT_EQ(lb.GetCurSel(), 2);
  EXPECT_EQ(lb.SetItemData(2, 42), 0);
  EXPECT_EQ(lb.GetItemData(2), 42u);
  // The search ignores case for Cyrillic letters too.
  EXPECT_EQ(lb.FindStringExact(-1, L"ВТОРОЙ"), 2);
  EXPECT_EQ(lb.DeleteString(0), 2);
  lb.ResetContent();
  EXPECT_EQ(lb.GetCount(), 0);
}

TEST_F(ControlsTest, ProgressBarRangeAndPosition) {
  auto& p = Item<CProgressCtrl>(1110);
  int lo, hi;
  p.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  p.SetRange(0, 100);
  // SetPos returns the position before the call: 0 here, then 28 on the next line, although 150
  // itself is cut to 100.
  EXPECT_EQ(p.SetPos(28), 0);
  EXPECT_EQ(p.SetPos(150), 28);
  EXPECT_EQ(p.GetPos(), 100);
  p.SetRange32(10, 20);
  // 0 lies below the new range 10..20, so the position becomes 10.
  p.SetPos(0);
  EXPECT_EQ(p.GetPos(), 10);
}

TEST_F(ControlsTest, EditTextLimitAndSelection) {
  auto& e = Item<CEdit>(1103);
  e.SetLimitText(4);
  EXPECT_EQ(e.GetLimitText(), 4u);
  e.SetWindowText(L"длинный текст");  // the program may set more than the limit
  EXPECT_EQ(e.GetWindowText(), CString("длинный текст"));
  DialogDriver d(m_dlg);
  d.SetText(1103, L"123456");  // the user may not
  EXPECT_EQ(e.GetWindowText(), CString("1234"));
  // -1 as the end selects up to the end of the text, which is 4 after the cut to "1234".
  e.SetSel(0, -1);
  int a, b;
  e.GetSel(a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 4);

  auto& multi = Item<CEdit>(1106);
  multi.SetWindowText(L"строка 1\r\nстрока 2");
  EXPECT_EQ(multi.GetWindowText(), CString("строка 1\r\nстрока 2"));
  EXPECT_EQ(multi.GetLineCount(), 2);
}

// A paste into a limited field takes what fits, wherever the cursor is, as a
// plain Windows edit does; nothing is silently refused whole.
TEST_F(ControlsTest, PasteIntoALimitedFieldTakesWhatFits) {
  // One paste: the state of the field before it, what the clipboard holds and the text expected
  // after it. A limit of 0 means no limit.
  struct Case {
    const char* what;
    int id;
    UINT limit;
    const char* shown;
    int selStart, selEnd;  // the cursor (both the same) or the selection
    const char* clipboard;
    const char* expected;
  };
  const char* twenty = "ABCDEFGHIJKLMNOPQRST";
  // The room is the limit less the text that stays. "Admin" under 16 leaves 11 characters, A to K,
  // wherever the cursor is. With characters 1 to 3 selected, two go and 13 fit, A to M. The limit
  // counts characters, not bytes: six Cyrillic letters leave room for 10.
  const Case cases[] = {
      {"into an empty field", 1103, 16, "", 0, 0, twenty, "ABCDEFGHIJKLMNOP"},
      {"after the text", 1103, 16, "Admin", 5, 5, twenty, "AdminABCDEFGHIJK"},
      {"before the text", 1103, 16, "Admin", 0, 0, twenty, "ABCDEFGHIJKAdmin"},
      {"inside the text", 1103, 16, "Admin", 2, 2, twenty, "AdABCDEFGHIJKmin"},
      {"over the whole text selected", 1103, 16, "Admin", 0, 5, twenty, "ABCDEFGHIJKLMNOP"},
      {"over a part selected", 1103, 16, "Admin", 1, 3, twenty, "AABCDEFGHIJKLMin"},
      {"a text that fits goes in whole", 1103, 16, "Ad", 2, 2, "min", "Admin"},
      {"into a full field nothing", 1103, 16, "abcdefghijklmnop", 16, 16, twenty, "abcdefghijklmnop"},
      {"a field without a limit takes all", 1103, 0, "", 0, 0, twenty, twenty},
      {"into a field that hides what is typed", 1104, 16, "", 0, 0, twenty, "ABCDEFGHIJKLMNOP"},
      {"digits into a field of digits", 1105, 8, "12", 2, 2, "345678901234", "12345678"},
      {"into a limited multi-line edit", 1106, 16, "строка", 6, 6, twenty, "строкаABCDEFGHIJ"},
  };
  DialogDriver d(m_dlg);
  // Ctrl+V, and the item "Paste" of the field's context menu (single-line
  // fields; a multi-line edit takes both through one path).
  for (const bool fromMenu : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fromMenu ? ", from the menu" : ", Ctrl+V"));
      if (fromMenu && c.id == 1106) continue;
      auto& e = Item<CEdit>(c.id);
      // The same controls serve all cases in both passes, so each case sets the whole state again.
      // The selection comes last, because setting the text would move the cursor.
      e.SetReadOnly(FALSE);
      e.SetLimitText(c.limit);
      e.SetWindowText(CString(c.shown));
      e.SetFocus();
      e.SetSel(c.selStart, c.selEnd);
      ASSERT_TRUE(fromMenu ? d.PasteFromMenu(c.id, CString(c.clipboard)) : d.Paste(c.id, CString(c.clipboard)));
      EXPECT_EQ(e.GetWindowText(), CString(c.expected));
    }

    auto& combo = Item<CComboBox>(1108);  // drop-down with edit
    ASSERT_TRUE(combo.LimitText(16));
    combo.SetWindowText(CString());
    ASSERT_TRUE(fromMenu ? d.PasteFromMenu(1108, CString(twenty)) : d.Paste(1108, CString(twenty)));
    EXPECT_EQ(combo.GetWindowText(), CString("ABCDEFGHIJKLMNOP"));
  }
}

// A middle click pastes the primary selection (on X, the text selected last
// in any program), not the clipboard, at the place clicked; into a limited
// field, what fits.
TEST_F(ControlsTest, AMiddleClickPastesThePrimarySelection) {
  struct Case {
    const char* what;
    UINT limit;
    const char* shown;
    const char* selection;
    const char* expected;
  };
  const Case cases[] = {
      {"into an empty field", 0, "", "выделено", "выделено"},
      {"right of the text, what fits", 8, "Ad", "ministrator", "Administ"},
  };
  ProbeDialog dlg(9001);
  // The script must be registered before DoModal(), which does not return until the script ends
  // the dialog.
  m_scripts.On(9001, [&](DialogDriver& d) {
    auto& edit = static_cast<CEdit&>(*d.Dialog().GetDlgItem(1103));
    QWidget* field = Lib_Fw::WidgetOf(&edit);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      edit.SetLimitText(c.limit);
      edit.SetWindowText(CString(c.shown));
      // The clipboard gets a different text, so a paste from the wrong source shows up in the
      // result.
      QGuiApplication::clipboard()->setText(QStringLiteral("буфер обмена"));
      Lib_Test::PrimarySelection selection{CString(c.selection)};
      // The click lands near the right edge, beyond the short text, so the paste goes after it.
      // With "Ad" and a limit of 8, six more characters fit, which gives "Administ".
      WindowSystem::Click(field, Qt::MiddleButton, QPoint(field->width() - 2, field->height() / 2));
      EXPECT_EQ(edit.GetWindowText(), CString(c.expected));
    }
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(ControlsTest, NotificationsReachTheDialogAsCommands) {
  using Seen = std::pair<UINT, WORD>;
  std::vector<Seen> seen;
  // WM_COMMAND carries the control's id in the low word and the notification code in the high
  // word.
  m_dlg.OnMsg(WM_COMMAND, [&](WPARAM w, LPARAM) {
    seen.push_back({LOWORD(w), HIWORD(w)});
    return LRESULT(0);
  });
  auto& cb = Item<CComboBox>(1107);
  cb.AddString(L"a");
  cb.AddString(L"b");
  cb.SetCurSel(0);                 // by the program: no notification
  DialogDriver d(m_dlg);
  d.Select(1107, 1);               // by the user
  m_dlg.SetDlgItemText(1103, L"x");  // an edit reports every change
  d.Click(1100);
  // The whole list is compared, in order, so an extra notification from AddString() or the
  // program's SetCurSel() would fail the test as well.
  EXPECT_EQ(seen, (std::vector<Seen>{{1107, CBN_SELCHANGE}, {1103, EN_CHANGE}, {1100, BN_CLICKED}}));
}

TEST_F(ControlsTest, AnEditReportsLosingTheFocus) {
  ProbeDialog dlg(9001);
  std::vector<UINT> lost;
  dlg.OnMsg(WM_COMMAND, [&](WPARAM w, LPARAM) {
    // Other notifications, such as text changes and clicks, come the same way and are left out
    // here.
    if (HIWORD(w) == EN_KILLFOCUS) lost.push_back(LOWORD(w));
    return LRESULT(0);
  });
  m_scripts.On(9001, [](DialogDriver& d) {
    d.SetText(1103, L"a");  // the focus into an edit,
    d.SetText(1105, L"1");  // on to another edit,
    d.Click(1100);          // on to a check box
    d.Click(1100);          // and no edit loses it again
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Each edit is listed once, in the order the focus left them; the second click finds the focus
  // already outside the edits.
  EXPECT_EQ(lost, (std::vector<UINT>{1103, 1105}));
}

TEST_F(ControlsTest, ShowAndEnableAnyControl) {
  CWnd* stop = m_dlg.GetDlgItem(1112);
  EXPECT_FALSE(stop->IsWindowEnabled());
  // EnableWindow reports the state before the call, true for disabled. ShowWindow below likewise
  // returns whether the window was visible before.
  EXPECT_TRUE(stop->EnableWindow(TRUE));  // was disabled
  EXPECT_TRUE(stop->IsWindowEnabled());
  CWnd* hidden = m_dlg.GetDlgItem(1113);
  EXPECT_FALSE(hidden->IsWindowVisible());
  EXPECT_FALSE(hidden->ShowWindow(SW_SHOWNORMAL));  // was hidden
  EXPECT_TRUE(hidden->IsWindowVisible());
  hidden->ShowWindow(SW_HIDE);
  EXPECT_FALSE(hidden->IsWindowVisible());
  m_dlg.CheckDlgButton(1100, BST_CHECKED);
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(1100), 1u);
  m_dlg.SetDlgItemInt(1105, 12345);
  // Starts as FALSE, so the TRUE checked below can only come from the call.
  BOOL ok = FALSE;
  EXPECT_EQ(m_dlg.GetDlgItemInt(1105, &ok), 12345u);
  EXPECT_TRUE(ok);
}

}  // namespace
