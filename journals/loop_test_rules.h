// What the loop-test dialogs show for the results the device reports, and how
// long they go on asking for results that are not in yet. Plain functions of
// the results page and the configuration, and a display that says what comes
// next (a pause and a poll, or the end) and leaves the waiting to the dialog,
// so the rules test without windows or a device.
#pragma once
#include "counters_report.h"  // LoopTestResults
#include "cstring.h"
#include "wintypes.h"

#include <array>
#include <cstdint>

namespace Lib_LoopTest {

using Mode = Lib_Report::LoopTestResults::Mode;
using Page = std::array<BYTE, COUNTER_PAGE3_SIZE>;

inline constexpr int RESULT_COUNT = 48;   // TPE1 commands 1-24, then TPE2 commands 1-24
inline constexpr int COMMAND_GROUPS = 6;  // TPE1 1-8, 9-16, 17-24, TPE2 1-8, 9-16, 17-24
inline constexpr int GROUP_SIZE = 8;

// The dialog's result texts, by result index.
using ResultTexts = std::array<CString, RESULT_COUNT>;

// A display group (1-9) names the results one start covers: 1-6 one command
// group, 7 all of TPE1, 8 all of TPE2, 9 both. The command groups it covers
// as bits (bit g: command group g); 0 outside 1-9.
unsigned CommandGroupsOf(BYTE displayGroup);

// How each mode's display goes about it.
struct DisplayRules {
  unsigned pauseMs;  // before each poll
  int maxPasses;     // passes at most, each but a final one followed by a poll
};
DisplayRules RulesOf(Mode mode);

// A result value as the display reads it, tested in this order: 1 the command
// is disabled; 0 or above 7500 no answer; below -31000 the test failed; any
// other value the loop time in 1/8 ms.
enum class ResultKind { Disabled, NoAnswer, Failed, Time };
ResultKind KindOf(std::int16_t value);
// No answer and a failed test are not final: the display polls again for them.
bool IsFinal(ResultKind kind);
// The text of a value. A loop time is "%2.3f " and " мс" in the normal
// dialog, "%2.3f   " without a unit in the 1+1 dialog.
CString ResultText(Mode mode, std::int16_t value);

// Which command groups the configuration gives time slots (working slots for
// the normal test, reserve slots for 1+1); on an Ethernet line a group needs none.
struct GroupSlots {
  bool ethernet = false;
  std::array<bool, COMMAND_GROUPS> hasSlots{};
};
GroupSlots GroupSlotsOf(const BYTE* channelBlock, Mode mode);

// One pass over a page: the texts of the display group's results, "Не
// используется" for a command group the test did not cover or that has no
// time slots. True when every result of the group is final.
bool EvaluatePass(Mode mode, const Page& page, const GroupSlots& groupSlots, BYTE displayGroup, ResultTexts& texts);

// The results display, one step at a time, so that the window lives between
// steps: a pass over the page as the start's answer left it; while a result
// is not final, a pause, a poll and, once the poll has run, a pass over the
// page it filled, up to the mode's passes. The last poll is waited for but
// not shown.
class Display {
 public:
  enum class Next {
    Done,           // the texts stand; nothing more to do
    PauseThenPoll,  // pause RulesOf(mode).pauseMs, queue one poll, call AfterPoll once it has run
  };

  Display(Mode mode, BYTE displayGroup, const GroupSlots& groupSlots);
  // False for a display group outside 1-9: nothing is shown or polled.
  bool Valid() const { return CommandGroupsOf(m_displayGroup) != 0; }
  unsigned PauseMs() const { return m_rules.pauseMs; }
  int Polls() const { return m_polls; }

  // The first pass.
  Next Begin(const Page& page, ResultTexts& texts);
  // The poll queued after a pause has run: a pass over the page it filled,
  // unless it was the last one.
  Next AfterPoll(const Page& page, ResultTexts& texts);

 private:
  Next Pass(const Page& page, ResultTexts& texts);

  Mode m_mode;
  BYTE m_displayGroup;
  GroupSlots m_groupSlots;
  DisplayRules m_rules;
  int m_polls = 0;
};

}  // namespace Lib_LoopTest
