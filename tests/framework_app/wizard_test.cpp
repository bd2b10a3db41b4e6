// The property sheet in wizard mode.
#include "app_support.h"
#include "propsheet.h"
#include "resource.h"

#include "testing/seams.h"

namespace {

// Runs property sheets in wizard mode by pressing their buttons and keys, and checks which page
// becomes active, what the sheet returns and which page callbacks ran. The page class answers
// those callbacks from public fields that a test may change even while the sheet is open, and logs
// its activations and deactivations to a list owned by the fixture. Each test registers a script
// for the sheet's template id before calling DoModal, which runs it while the sheet is open. Pages
// post their Back/Next/Finish states, so a script pumps pending messages before relying on them.
class Page : public CPropertyPage {
 public:
  Page(UINT id, std::vector<std::string>& trace, UINT caption = 0) : CPropertyPage(id, caption), m_trace(trace) {}

  int inits = 0, sets = 0, kills = 0;
  bool refuseToLeave = false;
  bool hideCancel = true;
  bool allowFinish = true;
  // Zero lets the sheet move to the neighbouring page; a template id such as 9104 makes it jump to
  // that page instead.
  LRESULT next = 0, back = 0;
  DWORD buttons = PSWIZB_BACK | PSWIZB_NEXT;

  BOOL OnInitDialog() override {
    ++inits;
    return CPropertyPage::OnInitDialog();
  }
  BOOL OnSetActive() override {
    ++sets;
    m_trace.push_back("set " + std::to_string(GetTemplateId()));
    // Posted rather than sent, so the new states take effect only once the queue runs, after this
    // activation has returned.
    GetParent()->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(buttons));
    if (hideCancel) {
      CWnd* cancel = GetParent()->GetDlgItem(IDCANCEL);
      // Both steps count: hiding takes the button from sight, while disabling is by itself enough
      // to make Esc and the title-bar close do nothing.
      cancel->EnableWindow(FALSE);
      cancel->ShowWindow(SW_HIDE);
    }
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    ++kills;
    // Logged before the answer is given, so a refused attempt to leave also leaves a "kill" entry
    // and raises the count.
    m_trace.push_back("kill " + std::to_string(GetTemplateId()));
    return refuseToLeave ? FALSE : CPropertyPage::OnKillActive();
  }
  LRESULT OnWizardNext() override { return next; }
  LRESULT OnWizardBack() override { return back; }
  BOOL OnWizardFinish() override { return allowFinish; }

 private:
  // A reference to the fixture's list, shared by the pages of a test so that their entries
  // interleave in call order; the list must outlive the pages.
  std::vector<std::string>& m_trace;
};

class Wizard : public testing::Test {
 protected:
  void SetUp() override { UseTestResources(); }
  // The active resource set outlives a single test, so it is reset here and the next test does not
  // start with this one's choice.
  void TearDown() override { Lib_Resource::SetActive(nullptr); }
  Lib_Test::ModalScripts m_scripts;
  Lib_Test::MessageBoxSink m_boxes;
  std::vector<std::string> m_trace;
};

TEST_F(Wizard, JumpsOverAPageRefusesToLeaveAndFinishes) {
  Page p1(9101, m_trace), p2(9102, m_trace), p3(9103, m_trace), p4(9104, m_trace);
  p1.buttons = PSWIZB_NEXT;
  p2.next = 9104;  // straight to page 4
  // A jump back has to be named as well: without it, Back from page 4 would go to page 3, the
  // neighbour in sheet order.
  p4.back = 9102;  // straight back to page 2
  p4.buttons = PSWIZB_BACK | PSWIZB_FINISH;
  CPropertySheet sheet(L"Конфигурация ЗЕБ");
  for (Page* p : {&p1, &p2, &p3, &p4}) sheet.AddPage(p);
  sheet.SetWizardMode();

  bool ran = false;
  // The script must be registered before DoModal, which does not return until something in the
  // script ends the sheet.
  m_scripts.On(IDD_FW_PROPSHEET, [&](Lib_Test::DialogDriver& d) {
    ran = true;
    Lib_Test::PumpPending();  // the button states the page posted
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    // The title comes from the active page, not from the text given to the sheet's constructor.
    EXPECT_EQ(sheet.GetWindowText(), CString(L"Мастер, страница 1"));
    EXPECT_FALSE(d.IsEnabled(ID_WIZBACK));
    EXPECT_TRUE(d.IsEnabled(ID_WIZNEXT));
    EXPECT_FALSE(d.IsVisible(ID_WIZFINISH));
    EXPECT_FALSE(d.IsVisible(IDCANCEL));

    // Cancel hidden and disabled: Esc and the title-bar close do nothing.
    d.PressEscape();
    d.CloseBox();
    Lib_Test::PumpPending();
    EXPECT_EQ(sheet.GetActiveIndex(), 0);

    EXPECT_TRUE(d.Click(ID_WIZNEXT));
    Lib_Test::PumpPending();
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_TRUE(d.IsEnabled(ID_WIZBACK));

    p2.refuseToLeave = true;
    d.Click(ID_WIZNEXT);
    // The refusal keeps page 2 active even though its jump target is set: leaving is asked for
    // first, and the jump happens only if that succeeds.
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    p2.refuseToLeave = false;
    d.Click(ID_WIZNEXT);
    Lib_Test::PumpPending();
    EXPECT_EQ(sheet.GetActiveIndex(), 3);
    EXPECT_EQ(sheet.GetWindowText(), CString(L"Мастер, страница 4"));
    EXPECT_TRUE(d.IsVisible(ID_WIZFINISH));
    EXPECT_FALSE(d.IsVisible(ID_WIZNEXT));

    // An explicit title replaces the one taken from the active page.
    sheet.SetTitle(L"Конфигурация Модуля ЗЕБ, страница 3");
    EXPECT_EQ(sheet.GetWindowText(), CString(L"Конфигурация Модуля ЗЕБ, страница 3"));

    d.Click(ID_WIZBACK);
    Lib_Test::PumpPending();
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    d.Click(ID_WIZNEXT);
    Lib_Test::PumpPending();

    p4.allowFinish = false;
    d.Click(ID_WIZFINISH);
    EXPECT_EQ(sheet.GetActiveIndex(), 3);  // still open
    p4.allowFinish = true;
    d.Click(ID_WIZFINISH);
  });
  EXPECT_EQ(sheet.DoModal(), static_cast<INT_PTR>(ID_WIZFINISH));
  EXPECT_TRUE(ran);
  EXPECT_EQ(ID_WIZFINISH, 12325u);
  EXPECT_EQ(p3.inits, 0);  // never shown, never created
  EXPECT_EQ(p3.sets, 0);
  EXPECT_EQ(p2.inits, 1);  // created once, activated each time
  EXPECT_EQ(p2.sets, 2);
  EXPECT_EQ(p4.sets, 2);
  // "kill 9102" stands twice in a row because the first attempt was refused. The list ends with
  // "set 9104": neither the refused nor the accepted Finish deactivates the page.
  EXPECT_EQ(m_trace, (std::vector<std::string>{"set 9101", "kill 9101", "set 9102", "kill 9102", "kill 9102", "set 9104",
                                               "kill 9104", "set 9102", "kill 9102", "set 9104"}));
}

// By Enter alone: each page's first control that is not a push button takes
// the focus as the page shows, else the default button ("Далее >", then
// "Готово" once the last page has offered it); Enter goes forward from there,
// and "< Назад" never takes the focus by itself, also on the way back.
TEST_F(Wizard, EnterGoesForwardFromWhereThePageOrTheDefaultButtonHasTheFocus) {
  Page p1(9101, m_trace), p2(9102, m_trace), p3(9103, m_trace), p4(9104, m_trace);
  p4.buttons = PSWIZB_BACK | PSWIZB_FINISH;
  CPropertySheet sheet(L"Мастер");
  for (Page* p : {&p1, &p2, &p3, &p4}) sheet.AddPage(p);
  sheet.SetWizardMode();
  // The page control with the focus, else the sheet's button with it (negative).
  auto focus = [&](Lib_Test::DialogDriver& d) {
    // The sheet and its page each report focus for their own controls, so the page is asked only
    // when the sheet reports 0. The negative sign keeps the two apart in the expected values.
    Lib_Test::DialogDriver page(*sheet.GetActivePage());
    return d.FocusId() ? -d.FocusId() : page.FocusId();
  };
  std::vector<int> arrivals;
  int afterBack = 0;
  m_scripts.On(IDD_FW_PROPSHEET, [&](Lib_Test::DialogDriver& d) {
    // Bounded by the page count, so that an Enter that fails to advance cannot loop forever.
    for (int guard = 0; guard < sheet.GetPageCount() && sheet.IsWindowVisible(); ++guard) {
      Lib_Test::PumpPending();  // the button states the page posted
      arrivals.push_back(focus(d));
      // Taken once, on the first arrival at page 2: back to page 1, then Enter forward again. A
      // nonzero afterBack prevents a repeat, and the Enter at the end of the loop then leads to
      // page 3.
      if (sheet.GetActiveIndex() == 1 && !afterBack) {
        EXPECT_TRUE(d.Click(ID_WIZBACK));
        Lib_Test::PumpPending();
        afterBack = focus(d);
        d.PressEnter();
        Lib_Test::PumpPending();
        EXPECT_EQ(focus(d), 9121);
      }
      d.PressEnter();
    }
    // Ends a sheet that never finished, so DoModal returns IDABORT and the test fails instead of
    // hanging.
    if (sheet.IsWindowVisible()) d.EndDialog(IDABORT);
  });
  EXPECT_EQ(sheet.DoModal(), static_cast<INT_PTR>(ID_WIZFINISH));
  EXPECT_EQ(arrivals, (std::vector<int>{9111, 9121, -static_cast<int>(ID_WIZNEXT), -static_cast<int>(ID_WIZFINISH)}));
  EXPECT_EQ(afterBack, 9111);
}

TEST_F(Wizard, CancelEndsTheSheetWhileItIsAvailable) {
  Page p1(9101, m_trace, 9150), p2(9102, m_trace);
  p1.hideCancel = false;
  CPropertySheet sheet(L"Мастер");
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  sheet.SetWizardMode();
  m_scripts.On(IDD_FW_PROPSHEET, [&](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(sheet.GetWindowText(), CString(L"Заголовок из строки"));  // the page's caption string
    EXPECT_TRUE(d.IsVisible(IDCANCEL));
    d.PressEscape();
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  // Cancelling does not ask the active page for leave to deactivate.
  EXPECT_EQ(p1.kills, 0);

  // The sheet runs again with fresh page windows.
  m_scripts.On(IDD_FW_PROPSHEET, [&](Lib_Test::DialogDriver& d) { d.Click(IDCANCEL); });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  // The page object is reused and its counter carries on, so the second run's new window brings it
  // to 2.
  EXPECT_EQ(p1.inits, 2);
}

TEST_F(Wizard, PageButtonFromThePageReachesTheSheetButtons) {
  struct HidingPage : Page {
    using Page::Page;
    HidingPage(UINT id, std::vector<std::string>& t) : Page(id, t) {
      // Runs in the page but acts on the sheet's button, which it reaches through the parent
      // window. Cancel is disabled here and stays visible.
      MapCommand(9112, [this] { GetParent()->GetDlgItem(IDCANCEL)->EnableWindow(FALSE); });
    }
  };
  HidingPage p1(9101, m_trace);
  p1.hideCancel = false;
  CPropertySheet sheet(L"Мастер");
  sheet.AddPage(&p1);
  sheet.SetWizardMode();
  m_scripts.On(IDD_FW_PROPSHEET, [&](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.IsEnabled(IDCANCEL));
    // Click the page's own button through its window.
    p1.SendMessage(WM_COMMAND, MAKEWPARAM(9112, BN_CLICKED), 0);
    EXPECT_FALSE(d.IsEnabled(IDCANCEL));
    d.CloseBox();
    d.PressEscape();
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    // With Cancel disabled neither Esc nor the close box ends the sheet, so the script must end it
    // directly.
    d.EndDialog(IDABORT);
  });
  EXPECT_EQ(sheet.DoModal(), IDABORT);
}

}  // namespace

namespace {

class ClosedSheet : public CPropertySheet {
 public:
  using CPropertySheet::CPropertySheet;
  BOOL OnInitDialog() override {
    BOOL r = CPropertySheet::OnInitDialog();
    // Done after the base class has set up the sheet. Deleting the close item blocks the title-bar
    // close only; Esc still works through the Cancel button, which this test leaves available.
    GetSystemMenu(FALSE)->DeleteMenu(SC_CLOSE, MF_BYCOMMAND);
    return r;
  }
};

TEST_F(Wizard, RemovedCloseItemBlocksTheTitleBarCloseButNotCancel) {
  Page p1(9101, m_trace);
  p1.hideCancel = false;
  ClosedSheet sheet(L"Мастер");
  sheet.AddPage(&p1);
  sheet.SetWizardMode();
  m_scripts.On(IDD_FW_PROPSHEET, [&](Lib_Test::DialogDriver& d) {
    d.CloseBox();
    Lib_Test::PumpPending();
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    d.PressEscape();
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

}  // namespace

namespace {

// A sheet whose pages hide Cancel but which lets Esc and the title-bar close
// end it when it agrees; it notes what IsModified said at each request.
class AgreeingSheet : public CPropertySheet {
 public:
  using CPropertySheet::CPropertySheet;
  std::vector<BOOL> answers;  // in order; TRUE once they are used up
  std::vector<BOOL> modified;

 protected:
  BOOL OnQueryCancel() override {
    modified.push_back(IsModified());
    // The index of the current request, counted from 0. With answers = {FALSE}, request 0 is
    // refused and request 1 lies past the end, so it is agreed to.
    const size_t n = modified.size() - 1;
    return n < answers.size() ? answers[n] : TRUE;
  }
};

TEST_F(Wizard, EscAndTheCloseEndASheetThatAgreesWhichTellsWhetherAPageChanged) {
  struct Row {
    const char* name;
    std::function<void(Page& p1, Lib_Test::DialogDriver& sheet, Lib_Test::DialogDriver& page1)> user;
    bool modified;
  };
  const Row rows[] = {
      {"nothing done", [](Page&, Lib_Test::DialogDriver&, Lib_Test::DialogDriver&) {}, false},
      {"looked at the next page and came back",
       [](Page&, Lib_Test::DialogDriver& d, Lib_Test::DialogDriver&) {
         d.Click(ID_WIZNEXT);
         d.Click(ID_WIZBACK);
       },
       false},
      {"typed and taken back",
       [](Page&, Lib_Test::DialogDriver&, Lib_Test::DialogDriver& page1) {
         page1.SetText(9111, CString("5"));
         // Restoring the empty text must clear the state again, so what counts is the content
         // compared with the start, not that typing took place.
         page1.SetText(9111, CString());
       },
       false},
      {"typed", [](Page&, Lib_Test::DialogDriver&, Lib_Test::DialogDriver& page1) { page1.SetText(9111, CString("5")); },
       true},
      {"typed, then left for the next page",
       [](Page&, Lib_Test::DialogDriver& d, Lib_Test::DialogDriver& page1) {
         page1.SetText(9111, CString("5"));
         d.Click(ID_WIZNEXT);
       },
       true},
      {"marked by the page", [](Page& p1, Lib_Test::DialogDriver&, Lib_Test::DialogDriver&) { p1.SetModified(); },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Page p1(9101, m_trace), p2(9102, m_trace);
    p1.buttons = PSWIZB_NEXT;
    AgreeingSheet sheet(L"Мастер");
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    sheet.SetWizardMode();
    // Refuses the first request, Esc, and agrees to the second, the close box, so one run covers
    // both outcomes.
    sheet.answers = {FALSE};
    bool openAfterRefusal = false;
    m_scripts.On(IDD_FW_PROPSHEET, [&](Lib_Test::DialogDriver& d) {
      Lib_Test::PumpPending();
      Lib_Test::DialogDriver page1(p1);
      row.user(p1, d, page1);
      EXPECT_FALSE(d.IsVisible(IDCANCEL));
      d.PressEscape();
      openAfterRefusal = sheet.IsWindowVisible();
      d.CloseBox();
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfterRefusal);
    // Two equal entries, one per request: being refused does not alter whether the sheet counts as
    // modified.
    EXPECT_EQ(sheet.modified, (std::vector<BOOL>{row.modified, row.modified}));
  }
}

}  // namespace
