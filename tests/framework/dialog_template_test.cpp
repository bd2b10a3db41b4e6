// A dialog built from its template: controls, ids, kinds, places, styles.
#include "test_support.h"

#include "private/qtwnd.h"

#include <QLabel>

namespace {

using Lib_Test::DialogDriver;

// Opens dialogs from several templates and checks that the live controls match what the templates
// describe. Places are compared in client pixels: PlaceOf reads a control's rectangle, empty if
// the id is unknown, and Pixels scales the template's units to match. Tests that merely inspect
// use Create() and destroy the window themselves, while those that click, type or look at the
// focus run a script inside DoModal(). The last tests cover radio groups, by clicks and by
// DDX_Radio.
CRect PlaceOf(CDialog& dlg, int id) {
  CRect r;
  CWnd* c = dlg.GetDlgItem(id);
  if (!c) return r;
  c->GetWindowRect(&r);
  dlg.ScreenToClient(&r);
  return r;
}

// Scales the far edges, x + cx and y + cy, instead of adding a scaled size to a scaled corner.
// Rounding the two parts apart could put the edge a pixel off.
CRect Pixels(int x, int y, int cx, int cy) {
  return CRect(DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(x + cx), DluToPixelsY(y + cy));
}

enum class Kind { Button, Static, Edit, Combo, List, Progress };

// Tests the class of the object GetDlgItem handed out. A null pointer is of no kind, since
// dynamic_cast of null gives null.
bool IsKind(CWnd* w, Kind k) {
  switch (k) {
    case Kind::Button: return dynamic_cast<CButton*>(w) != nullptr;
    case Kind::Static: return dynamic_cast<CStatic*>(w) != nullptr;
    case Kind::Edit: return dynamic_cast<CEdit*>(w) != nullptr;
    case Kind::Combo: return dynamic_cast<CComboBox*>(w) != nullptr;
    case Kind::List: return dynamic_cast<CListBox*>(w) != nullptr;
    case Kind::Progress: return dynamic_cast<CProgressCtrl*>(w) != nullptr;
  }
  return false;
}

class DialogTemplateTest : public WindowTest {};

TEST_F(DialogTemplateTest, ControlsGetTheirIdsKindsAndScaledPlaces) {
  ProbeDialog dlg(9001);
  ASSERT_TRUE(dlg.Create());
  CRect client;
  dlg.GetClientRect(&client);
  // The template's size is that of the client area, so the caption and border are not counted.
  EXPECT_EQ(client.Width(), DluToPixelsX(200));
  EXPECT_EQ(client.Height(), DluToPixelsY(160));
  CString caption;
  dlg.GetWindowText(caption);
  EXPECT_EQ(caption, CString("Проверка шаблона"));

  struct Row {
    int id;
    Kind kind;
    int x, y, cx, cy;
  } rows[] = {
      {2003, Kind::Button, 10, 15, 80, 10},  {1100, Kind::Button, 110, 5, 80, 10},
      {1101, Kind::Static, 110, 30, 80, 8},  {1103, Kind::Edit, 110, 50, 80, 12},
      {1106, Kind::Edit, 110, 95, 80, 30},   {1109, Kind::List, 5, 100, 100, 30},
      {1110, Kind::Progress, 5, 135, 100, 8}, {1111, Kind::Button, 110, 128, 40, 21},
      {IDOK, Kind::Button, 150, 128, 45, 14},
  };
  for (const Row& r : rows) {
    // Adds the control's id to a failure message, as the rows share the same checks.
    SCOPED_TRACE(r.id);
    CWnd* c = dlg.GetDlgItem(r.id);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(IsKind(c, r.kind));
    EXPECT_EQ(c->GetDlgCtrlID(), r.id);
    EXPECT_EQ(PlaceOf(dlg, r.id), Pixels(r.x, r.y, r.cx, r.cy));
  }
  // A closed combo box is one line high, at its template place and width.
  CRect combo = PlaceOf(dlg, 1107);
  EXPECT_TRUE(IsKind(dlg.GetDlgItem(1107), Kind::Combo));
  // The template's height of 60 units includes the dropped list, so the closed box is compared by
  // corner and width, and its height just has to stay within 60.
  EXPECT_EQ(combo.TopLeft(), Pixels(5, 70, 100, 60).TopLeft());
  EXPECT_EQ(combo.Width(), Pixels(5, 70, 100, 60).Width());
  EXPECT_LE(combo.Height(), DluToPixelsY(60));
  EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);
  // The same object comes back for the same id.
  EXPECT_EQ(dlg.GetDlgItem(1103), dlg.GetDlgItem(1103));
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST_F(DialogTemplateTest, IdsAreScopedToTheirTemplate) {
  // Both dialogs are open at once and share the id 1103, an edit in one and a button in the other.
  // Writing to the first must leave the second's text alone.
  ProbeDialog a(9001), b(9002);
  ASSERT_TRUE(a.Create());
  ASSERT_TRUE(b.Create());
  EXPECT_NE(dynamic_cast<CEdit*>(a.GetDlgItem(1103)), nullptr);
  EXPECT_NE(dynamic_cast<CButton*>(b.GetDlgItem(1103)), nullptr);
  a.SetDlgItemText(1103, L"текст");
  EXPECT_EQ(b.GetDlgItem(1103)->GetWindowText(), CString("Кнопка"));
  a.DestroyWindow();
  b.DestroyWindow();
}

TEST_F(DialogTemplateTest, TemplateStylesReachTheControls) {
  m_scripts.On(9001, [](DialogDriver& d) {
    EXPECT_EQ(d.FocusId(), 2003);               // first control with a tab stop
    EXPECT_FALSE(d.IsEnabled(1112));            // DISABLED
    EXPECT_FALSE(d.IsVisible(1113));            // HIDDEN
    EXPECT_TRUE(d.IsVisible(1112));
    EXPECT_FALSE(d.Click(1112));                // a disabled button cannot be clicked
    // SetText succeeds even though the letters are dropped; for the read-only edit below it
    // returns false.
    EXPECT_TRUE(d.SetText(1105, L"12ab34"));    // NUMBER: letters are refused key by key
    EXPECT_EQ(d.GetText(1105), CString("1234"));
    EXPECT_FALSE(d.SetText(1106, L"x"));        // READONLY
    EXPECT_TRUE(d.SetText(1104, L"тайна"));     // PASSWORD: text kept, not shown
    EXPECT_EQ(d.GetText(1104), CString("тайна"));
    d.EndDialog(IDOK);
  });
  ProbeDialog dlg(9001);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(m_scripts.OpenCount(9001), 1);
}

TEST_F(DialogTemplateTest, StaticTextShowsMnemonicsAsWindowsDoes) {
  ProbeDialog dlg(9001);
  ASSERT_TRUE(dlg.Create());
  // raw is what GetWindowText must give back, shown is what the label displays. For 1101 a single
  // & is dropped and && becomes one &, while 1102 shows its text unchanged.
  struct Row {
    int id;
    const char* raw;
    const char* shown;
  } rows[] = {{1101, "&Имя && фамилия:", "Имя & фамилия:"}, {1102, "A&&B", "A&&B"}};
  for (const Row& r : rows) {
    CWnd* c = dlg.GetDlgItem(r.id);
    EXPECT_EQ(c->GetWindowText(), CString(r.raw));
    // The window text keeps its & signs, so what is displayed has to be read from the Qt label.
    // The cast gives null if the widget is not a QLabel.
    auto* label = qobject_cast<QLabel*>(Lib_Fw::WidgetOf(c));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(r.shown));
  }
  dlg.SetDlgItemText(1101, L"&Пароль:");
  // The & must also be handled in text set after the dialog was built.
  EXPECT_EQ(qobject_cast<QLabel*>(Lib_Fw::WidgetOf(dlg.GetDlgItem(1101)))->text(), QStringLiteral("Пароль:"));
  dlg.DestroyWindow();
}

TEST_F(DialogTemplateTest, PixelPlacedGridFitsTheLargeFrame) {
  ProbeDialog dlg(9020);
  ASSERT_TRUE(dlg.Create());
  CRect frame = PlaceOf(dlg, 1204);
  EXPECT_EQ(frame, CRect(0, 0, DluToPixelsX(455), DluToPixelsY(370)));
  // The grid of 3 x 3 blocks of 8 x 8 boxes (pitch 15 and 150 pixels) and the
  // buttons above it lie inside the frame.
  const CRect lastBox(214 + 300 + 105, 175 + 300 + 105, 214 + 300 + 105 + 10, 175 + 300 + 105 + 10);
  const CRect lastButton(213 + 300 + 105, 146, 213 + 300 + 105 + 13, 167);
  // The offsets are two block pitches, 2 * 150 = 300, plus seven box pitches, 7 * 15 = 105. The
  // last box thus ends at x = 214 + 300 + 105 + 10 = 629 and y = 590, and the last button at x =
  // 631.
  for (const CRect& r : {lastBox, lastButton}) {
    EXPECT_LE(r.right, frame.right);
    EXPECT_LE(r.bottom, frame.bottom);
  }
  CRect ok = PlaceOf(dlg, IDOK);
  // OK must start at or below the frame's lower edge, so the two do not overlap.
  EXPECT_GE(ok.top, frame.bottom);
  dlg.DestroyWindow();
}

TEST_F(DialogTemplateTest, MissingTemplateFailsWithoutAWindow) {
  ProbeDialog dlg(4444);
  // A template that cannot be found gives -1, which differs from the button ids a closed dialog
  // returns.
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_FALSE(dlg.Create());
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

// --- Radio groups ---------------------------------------------------------

TEST_F(DialogTemplateTest, AutoRadioButtonsFormGroupsInTemplateOrder) {
  m_scripts.On(9001, [](DialogDriver& d) {
    EXPECT_TRUE(d.Click(2011));
    EXPECT_TRUE(d.Click(3002));  // another group: the first stays as it is
    EXPECT_EQ(d.GetCheck(2011), BST_CHECKED);
    // 1047 belongs to the group of 2011 although its id is far from the others: the group follows
    // the template's order, not the numbers.
    EXPECT_TRUE(d.Click(1047));
    EXPECT_EQ(d.GetCheck(2011), BST_UNCHECKED);
    EXPECT_EQ(d.GetCheck(1047), BST_CHECKED);
    EXPECT_EQ(d.GetCheck(3002), BST_CHECKED);
    EXPECT_TRUE(d.Click(1047));  // clicking the checked one keeps it checked
    EXPECT_EQ(d.GetCheck(1047), BST_CHECKED);
    EXPECT_TRUE(d.Click(1100));  // the check box toggles on its own
    EXPECT_EQ(d.GetCheck(1100), BST_CHECKED);
    EXPECT_EQ(d.GetCheck(1047), BST_CHECKED);
    // -2 is neither an index nor the -1 for no choice, so it shows whether the exchange wrote the
    // variable. The result 3 is 1047's place, counting 2003 as 0.
    int mode = -2;
    CDataExchange dx(&d.Dialog(), TRUE);
    DDX_Radio(&dx, 2003, mode);
    EXPECT_EQ(mode, 3);
    d.EndDialog(IDOK);
  });
  ProbeDialog dlg(9001);
  std::vector<UINT> clicks;
  for (UINT id : {2003u, 2011u, 2012u, 1047u}) dlg.On(id, [&clicks, id] { clicks.push_back(id); });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Clicking 1047 again is still reported, though its state does not change. 3002 and 1100 are not
  // watched, so their clicks are missing here.
  EXPECT_EQ(clicks, (std::vector<UINT>{2011, 1047, 1047}));
}

TEST_F(DialogTemplateTest, RadioExchangeGivesMinusOneWhenNoneIsChecked) {
  ProbeDialog dlg(9001);
  ASSERT_TRUE(dlg.Create());
  // The order matters: -1 comes after 2, so loading it has to clear a button that is checked, and
  // 0 then checks one again.
  for (int value : {2, -1, 0}) {
    CDataExchange load(&dlg, FALSE);
    int in = value;
    DDX_Radio(&load, 2003, in);
    CDataExchange save(&dlg, TRUE);
    // 99 cannot come from this group, so a match proves that the exchange wrote the value.
    int out = 99;
    DDX_Radio(&save, 2003, out);
    EXPECT_EQ(out, value);
  }
  dlg.CheckRadioButton(2003, 2012, 2012);
  EXPECT_EQ(dlg.GetCheckedRadioButton(2003, 2012), 2012);
  // The loop's last value, 0, had checked 2003, so this shows that CheckRadioButton cleared the
  // previous choice.
  EXPECT_EQ(dlg.IsDlgButtonChecked(2003), 0u);
  dlg.DestroyWindow();
}

}  // namespace
