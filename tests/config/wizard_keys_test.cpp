// The wizard by Enter alone: on every page it reaches the focus is on the
// page's first control that is not a push button, or on the default button
// ("Далее >", "Готово" on the last page) where the page has none, never on
// "< Назад"; Enter there goes forward, and the last page's Enter finishes.
#include "config_test_support.h"

#include "private/qtwnd.h"

#include <QWidget>

#include <ostream>

namespace {

using ConfigTest::Copies;
using Lib_Test::DialogDriver;

constexpr int kCli = 2190;          // page 1: the first box, "ЦЛИ"
constexpr int kPage2First = 1124;   // page 2: the first edit
constexpr int kFirstSlot = 1206;    // page 3: TPE1 1-8, time slot 1 (slot 0 is never usable)
constexpr int kPage4First = 1179;   // page 4: the first combo box

// Where the focus is on arriving at a page: a control of the page, or a
// button of the sheet.
struct Focus {
  bool onPage;
  int id;
  friend bool operator==(const Focus&, const Focus&) = default;
};
void PrintTo(const Focus& f, std::ostream* os) { *os << (f.onPage ? "page control " : "sheet button ") << f.id; }
Focus Page(int id) { return {true, id}; }
Focus Sheet(int id) { return {false, id}; }

struct WizardKeysRow {
  const char* name;
  Copies (*copies)();
  std::vector<Focus> arrivals;  // pages 1 to 4 in turn
};
void PrintTo(const WizardKeysRow& r, std::ostream* os) { *os << r.name; }

class WizardKeys : public ConfigTest::DocumentFixture, public testing::WithParamInterface<WizardKeysRow> {
 protected:
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

TEST_P(WizardKeys, EnterGoesForwardFromWhereTheFocusIsOnArrival) {
  const WizardKeysRow& row = GetParam();
  Copies copies = row.copies();
  std::vector<Focus> arrivals;
  std::vector<int> pages;
  bool focusShows = true;
  const INT_PTR result = ConfigTest::RunWizard(
      copies, ConfigTest::StartPage::Page1, m_scripts, [&](CConfigZEB0& sheet, DialogDriver& d, DialogDriver&) {
        for (int guard = 0; guard < sheet.GetPageCount() && sheet.IsWindowVisible(); ++guard) {
          Lib_Test::PumpPending();  // the page's own button states
          pages.push_back(sheet.GetActiveIndex());
          DialogDriver page(*sheet.GetActivePage());
          arrivals.push_back(d.FocusId() ? Sheet(d.FocusId()) : Page(page.FocusId()));
          focusShows = focusShows && Lib_Fw::WidgetOf(&sheet)->testAttribute(Qt::WA_KeyboardFocusChange);
          d.PressEnter();
        }
      });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(arrivals, row.arrivals);
  EXPECT_TRUE(focusShows);
  EXPECT_EQ(m_boxes.Count(), 0u);
}

Copies LineOn() { return ConfigTest::LineOn(); }
// No line on: the time-slot page has every box disabled.
Copies NoLine() { return ConfigTest::Defaults(); }

INSTANTIATE_TEST_SUITE_P(
    Rows, WizardKeys,
    testing::Values(
        WizardKeysRow{"a_line_on", LineOn, {Page(kCli), Page(kPage2First), Page(kFirstSlot), Page(kPage4First)}},
        // The time-slot page has no control the focus can go to but its
        // buttons: the focus goes to "Далее >", not to "Очистить все тайм-слоты".
        WizardKeysRow{"no_line_on", NoLine, {Page(kCli), Page(kPage2First), Sheet(ID_WIZNEXT), Page(kPage4First)}}),
    [](const testing::TestParamInfo<WizardKeysRow>& info) { return std::string(info.param.name); });

}  // namespace
