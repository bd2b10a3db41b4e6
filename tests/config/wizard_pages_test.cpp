// The wizard's way through pages 2 and 4: on an Ethernet channel Next on
// page 2 and Back on page 4 pass over the time-slot page, and page 4 is then
// titled as the third page; without an active document page 4 is not shown.
#include "config_test_support.h"

namespace {

using ConfigTest::Copies;
using Lib_Test::DialogDriver;

class WizardPages : public ConfigTest::DocumentFixture {
 protected:
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

TEST_F(WizardPages, EthernetGoesStraightBetweenPages2And4) {
  struct Row {
    const char* name;
    BYTE lineMode;
    const wchar_t* page4Title;
  };
  for (const Row& r : {Row{"ethernet", LINE_MODE_ETHERNET, L"Конфигурация Модуля ЗЕБ, страница 3"},
                       Row{"g703", 0x00, L"Конфигурация Модуля ЗЕБ, страница 4 "}}) {
    SCOPED_TRACE(r.name);
    Copies c = ConfigTest::Defaults();
    c.Config().Channel().SetLineMode(r.lineMode);
    const bool ethernet = r.lineMode != 0;
    int afterNext = -1, afterBack = -1, page2 = -1, page4 = -1;
    CString titleOnPage4, titleBackOnPage2;
    ConfigTest::RunWizard(c, ConfigTest::StartPage::Page2, m_scripts, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver&) {
      page2 = sheet.GetPageIndex(&sheet.m_page2);
      page4 = sheet.GetPageIndex(&sheet.m_page4);
      d.Click(ID_WIZNEXT);
      afterNext = sheet.GetActiveIndex();
      sheet.SetActivePage(&sheet.m_page4);  // past the time-slot page, if it was shown
      Lib_Test::PumpPending();
      titleOnPage4 = sheet.GetWindowText();
      EXPECT_TRUE(d.IsVisible(ID_WIZFINISH));
      EXPECT_FALSE(d.IsVisible(IDCANCEL));
      d.Click(ID_WIZBACK);
      afterBack = sheet.GetActiveIndex();
      sheet.SetActivePage(&sheet.m_page2);
      titleBackOnPage2 = sheet.GetWindowText();
    });
    EXPECT_EQ(afterNext, ethernet ? page4 : page2 + 1);
    EXPECT_EQ(afterBack, ethernet ? page2 : page4 - 1);
    EXPECT_EQ(titleOnPage4, CString(r.page4Title));
    EXPECT_EQ(titleBackOnPage2, CString(L"Конфигурация Модуля ЗЕБ, страница 2"));
    EXPECT_TRUE(m_boxes.Records().empty());
  }
}

TEST(WizardPage4, WithoutAnActiveDocumentIsNotShown) {
  Lib_Test::ModalScripts scripts;
  Lib_Test::MessageBoxSink boxes;
  Copies c = ConfigTest::Defaults();
  bool shown = true;
  ConfigTest::RunWizard(c, ConfigTest::StartPage::Page4, scripts, [&](CConfigZEB0& sheet, DialogDriver&, DialogDriver&) {
    shown = sheet.GetActivePage() == &sheet.m_page4;
  });
  EXPECT_FALSE(shown);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Last().text, CString(L"Ошибка"));
  EXPECT_EQ(boxes.Last().icon, static_cast<UINT>(MB_ICONINFORMATION));
}

}  // namespace
