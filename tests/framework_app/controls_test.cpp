// Special controls: IPv4 address, date picker, run-time controls, a static
// painted by its class, and the read-only rich-text control.
#include "app_support.h"
#include "clipboard.h"
#include "customctrls.h"

#include "private/qtwnd.h"
#include "testing/seams.h"

#include <QImage>
#include <QWidget>

namespace {

class Schematic : public CPaintStatic {
 public:
  int paints = 0;
  void OnPaint() override {
    CPaintDC dc(this);
    ++paints;
    CPen pen(PS_SOLID, 0, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(0, 0);
    dc.LineTo(20, 20);
    dc.SelectObject(old);
  }
};

class AddressDialog : public CDialog {
 public:
  AddressDialog() : CDialog(9130) { MapCommandRange(9200, 9223, &AddressDialog::OnBox); }
  DWORD m_address = 0xC0A80BCD;  // 192.168.11.205
  DWORD m_other = 0;
  COleDateTime m_date;
  CButton m_firstBox;
  Schematic m_schematic;
  std::vector<UINT> clicked;

  void DoDataExchange(CDataExchange* pDX) override {
    DDX_IPAddress(pDX, 9131, m_address);
    DDX_IPAddress(pDX, 9132, m_other);
    DDX_DateTimeCtrl(pDX, 9133, m_date);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_schematic.SubclassDlgItem(9134, this);
    // 24 boxes over the static, in pixels, like the cross-connection matrix.
    for (UINT i = 0; i < 24; ++i) {
      const CRect r(200 + 15 * static_cast<int>(i % 8), 20 + 15 * static_cast<int>(i / 8), 0, 0);
      Lib_App::CreateCheckBox(this, 9200 + i, CRect(r.left, r.top, r.left + 10, r.top + 10), CString(),
                              i == 0 ? &m_firstBox : nullptr);
    }
    return TRUE;
  }
  void OnBox(UINT id) { clicked.push_back(id); }
};

class SpecialControls : public testing::Test {
 protected:
  void SetUp() override {
    UseTestResources();
    Lib_App::InstallControls();
  }
  void TearDown() override { Lib_Resource::SetActive(nullptr); }
  Lib_Test::ModalScripts m_scripts;
  Lib_Test::MessageBoxSink m_boxes;
};

TEST_F(SpecialControls, IpAddressRoundTripsThroughDataExchange) {
  AddressDialog dlg;
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    auto* ip = dynamic_cast<CIPAddressCtrl*>(dlg.GetDlgItem(9131));
    ASSERT_NE(ip, nullptr);
    BYTE a, b, c, e;
    EXPECT_EQ(ip->GetAddress(a, b, c, e), 4);
    EXPECT_EQ((std::vector<int>{a, b, c, e}), (std::vector<int>{192, 168, 11, 205}));
    auto* other = dynamic_cast<CIPAddressCtrl*>(dlg.GetDlgItem(9132));
    other->ClearAddress();
    EXPECT_TRUE(other->IsBlank());
    ip->SetAddress(10, 0, 0, 1);
    other->EnableWindow(FALSE);
    EXPECT_FALSE(other->IsWindowEnabled());
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_address, 0x0A000001u);
  EXPECT_EQ(dlg.m_other, 0u);  // blank reads as 0
}

TEST_F(SpecialControls, DatePickerKeepsADateAndTheNoDateState) {
  AddressDialog dlg;
  dlg.m_date = COleDateTime(2024, 5, 17, 0, 0, 0);
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    auto* dt = dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(9133));
    ASSERT_NE(dt, nullptr);
    SYSTEMTIME st;
    EXPECT_EQ(dt->GetTime(&st), GDT_VALID);
    EXPECT_EQ(st.wDay, 17);
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(dlg.m_date.IsValid());
  EXPECT_EQ(dlg.m_date.GetYear(), 2024);
  EXPECT_EQ(dlg.m_date.GetDay(), 17);

  dlg.m_date.SetStatus(COleDateTime::invalid);
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    auto* dt = dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(9133));
    SYSTEMTIME st;
    EXPECT_EQ(dt->GetTime(&st), GDT_NONE);
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(dlg.m_date.IsValid());
  EXPECT_EQ(dlg.m_date.GetStatus(), COleDateTime::null);
}

TEST_F(SpecialControls, RunTimeCheckBoxesAreAddressedById) {
  AddressDialog dlg;
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    for (UINT id = 9200; id < 9224; ++id) ASSERT_TRUE(d.Exists(static_cast<int>(id))) << id;
    EXPECT_TRUE(d.Click(9205));
    EXPECT_TRUE(d.Click(9200));
    EXPECT_EQ(dlg.IsDlgButtonChecked(9205), 1u);
    EXPECT_EQ(dlg.m_firstBox.GetCheck(), BST_CHECKED);  // the bound member is the box
    EXPECT_EQ(dlg.GetDlgItem(9200), &dlg.m_firstBox);
    dlg.CheckDlgButton(9223, BST_CHECKED);
    EXPECT_EQ(d.GetCheck(9223), 1);
    dlg.GetDlgItem(9210)->EnableWindow(FALSE);
    EXPECT_FALSE(d.Click(9210));
    CRect r;
    dlg.GetDlgItem(9209)->GetWindowRect(&r);
    dlg.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(215, 35, 225, 45));
    d.Click(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_EQ(dlg.clicked, (std::vector<UINT>{9205, 9200}));
}

TEST_F(SpecialControls, SubclassedStaticPaintsItself) {
  AddressDialog dlg;
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    QWidget* w = Lib_Fw::WidgetOf(&dlg.m_schematic);
    ASSERT_NE(w, nullptr);
    const int before = dlg.m_schematic.paints;
    const QImage img = w->grab().toImage();
    EXPECT_GT(dlg.m_schematic.paints, before);
    EXPECT_EQ(img.pixelColor(10, 10).black(), 255);  // on the drawn diagonal
    LOGFONT lf = dlg.m_schematic.GetControlLogFont();
    EXPECT_NE(lf.lfHeight, 0);
    d.Click(IDCANCEL);
  });
  dlg.DoModal();
}

TEST_F(SpecialControls, RichTextSelectsCopiesAndMeasuresPages) {
  QWidget host;
  CWnd hostWnd;
  Lib_Fw::AttachWindow(hostWnd, &host, false);
  CRichEditCtrl edit;
  ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_MULTILINE | ES_AUTOHSCROLL,
                          CRect(0, 0, 300, 200), &hostWnd, 1));
  CString text;
  for (int i = 0; i < 120; ++i) text += L"строка\tотчёта\r\n";
  edit.SetWindowText(text);
  EXPECT_EQ(edit.GetTextLength(), 120 * 14);
  edit.SetSel(0, 6);
  EXPECT_EQ(edit.GetSelText(), CString(L"строка"));
  edit.SetSel(0, -1);
  long s = 0, e = 0;
  edit.GetSel(s, e);
  EXPECT_EQ(e, edit.GetTextLength());
  edit.Copy();
  EXPECT_EQ(Lib_Clipboard::GetText(), text);

  CHARFORMAT cf;
  cf.dwMask = CFM_SIZE | CFM_FACE;
  cf.yHeight = 200;
  wcscpy(cf.szFaceName, L"Courier New");
  edit.SetDefaultCharFormat(cf);
  // Pages of 10 lines: measure page after page without drawing.
  FORMATRANGE fr;
  const long lineH = static_cast<long>(edit.Model().LineHeightTwips());
  fr.rc = CRect(0, 0, 10000, lineH * 10 + lineH / 2);
  fr.rcPage = fr.rc;
  int pages = 0;
  long first = 0;
  while (first < edit.GetTextLength() && pages < 100) {
    fr.chrg.cpMin = first;
    fr.chrg.cpMax = -1;
    first = edit.FormatRange(&fr, FALSE);
    ++pages;
  }
  edit.FormatRange(nullptr, FALSE);
  EXPECT_EQ(pages, 12);
  EXPECT_FALSE(edit.DisplayBand(&fr.rc));  // nothing measured is pending after the release
  Lib_Fw::DestroyWindowOf(hostWnd);
}

}  // namespace
