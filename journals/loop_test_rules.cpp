/*
 * Turns raw loop-test results into texts and decides whether to poll again. Display drives it:
 * Begin makes a pass over the page, and AfterPoll makes another after each poll until the results
 * are final or the mode's limit is reached. Each pass goes through EvaluatePass, which picks the
 * command groups by mask and classifies each value with KindOf.
 */
#include "loop_test_rules.h"

#include "config_blocks.h"

namespace Lib_LoopTest {

namespace {

constexpr UINT IDS_NOT_USED = 532;      // "Не используется"
constexpr UINT IDS_NO_ANSWER = 533;     // "Нет ответа"
constexpr UINT IDS_TEST_FAILED = 534;   // "Тест не пройден"
constexpr UINT IDS_DISABLED = 600;      // "Отключен"
constexpr UINT IDS_MILLISECONDS = 1030;  // " мс"

constexpr std::int16_t kLongestTime = 7500;     // 937.5 ms
constexpr std::int16_t kMostNegative = -31000;  // below: the test failed

}  // namespace

unsigned CommandGroupsOf(BYTE displayGroup) {
  switch (displayGroup) {
    // Display group 5 gives 1 << 4 = 0x10, command group 4, which is TPE2 9-16.
    case 1: case 2: case 3: case 4: case 5: case 6: return 1u << (displayGroup - 1);
    case 7: return 0x07;
    case 8: return 0x38;
    case 9: return 0x3F;
    default: return 0;
  }
}

DisplayRules RulesOf(Mode mode) {
  // Begin's pass is not counted as a poll, so results that never become final take 11 pauses of
  // 600 ms (6.6 s) or 16 of 400 ms (6.4 s), plus the polls themselves.
  return mode == Mode::Normal ? DisplayRules{600, 11} : DisplayRules{400, 16};
}

ResultKind KindOf(std::int16_t value) {
  // Must come first, or 1 would pass as a time of 0.125 ms. The limits themselves, 7500 and
  // -31000, still count as times.
  if (value == 1) return ResultKind::Disabled;
  if (value == 0 || value > kLongestTime) return ResultKind::NoAnswer;
  if (value < kMostNegative) return ResultKind::Failed;
  return ResultKind::Time;
}

bool IsFinal(ResultKind kind) { return kind == ResultKind::Disabled || kind == ResultKind::Time; }

CString ResultText(Mode mode, std::int16_t value) {
  switch (KindOf(value)) {
    case ResultKind::Disabled: return CString::Loaded(IDS_DISABLED);
    case ResultKind::NoAnswer: return CString::Loaded(IDS_NO_ANSWER);
    case ResultKind::Failed: return CString::Loaded(IDS_TEST_FAILED);
    case ResultKind::Time: break;
  }
  CString text;
  const double ms = value * 0.125;
  if (mode == Mode::Normal) {
    text.Format("%2.3f ", ms);
    text += CString::Loaded(IDS_MILLISECONDS);
  } else {
    text.Format("%2.3f   ", ms);
  }
  return text;
}

GroupSlots GroupSlotsOf(const BYTE* channelBlock, Mode mode) {
  GroupSlots groupSlots;
  // Without a configuration no group has slots and the line is not Ethernet, so each covered group
  // reads as not used.
  if (!channelBlock) return groupSlots;
  const ChannelConfig<const BYTE> channel(channelBlock);
  groupSlots.ethernet = (channel.LineMode() & LINE_MODE_ETHERNET) != 0;
  for (int g = 0; g < COMMAND_GROUPS; ++g)
    groupSlots.hasSlots[g] = (mode == Mode::Normal ? channel.WorkingSlots(g) : channel.ReserveSlots(g)) != 0;
  return groupSlots;
}

bool EvaluatePass(Mode mode, const Page& page, const GroupSlots& groupSlots, BYTE displayGroup, ResultTexts& texts) {
  const Lib_Report::LoopTestResults results(page);
  const unsigned groups = CommandGroupsOf(displayGroup);
  bool allFinal = true;
  for (int g = 0; g < COMMAND_GROUPS; ++g) {
    // Texts of groups outside the mask keep what an earlier display left in them.
    if (!(groups >> g & 1)) continue;
    const bool used = results.GroupInUse(mode, g) && (groupSlots.hasSlots[g] || groupSlots.ethernet);
    for (int r = g * GROUP_SIZE; r < (g + 1) * GROUP_SIZE; ++r) {
      if (!used) {
        texts[r] = CString::Loaded(IDS_NOT_USED);
        // An unused group leaves allFinal alone, since polling again would not give it a result.
        continue;
      }
      const std::int16_t value = results.Result(mode, r);
      texts[r] = ResultText(mode, value);
      // The loop goes on after a non-final result so that the remaining texts are refreshed in the
      // same pass.
      if (!IsFinal(KindOf(value))) allFinal = false;
    }
  }
  return allFinal;
}

Display::Display(Mode mode, BYTE displayGroup, const GroupSlots& groupSlots)
    : m_mode(mode), m_displayGroup(displayGroup), m_groupSlots(groupSlots), m_rules(RulesOf(mode)) {}

Display::Next Display::Pass(const Page& page, ResultTexts& texts) {
  if (!Valid() || EvaluatePass(m_mode, page, m_groupSlots, m_displayGroup, texts)) return Next::Done;
  return Next::PauseThenPoll;
}

Display::Next Display::Begin(const Page& page, ResultTexts& texts) { return Pass(page, texts); }

Display::Next Display::AfterPoll(const Page& page, ResultTexts& texts) {
  // Counts before comparing: in normal mode poll 10 still leads to pass 11, while poll 11 ends the
  // display without reading the page.
  if (++m_polls >= m_rules.maxPasses) return Next::Done;
  return Pass(page, texts);
}

}  // namespace Lib_LoopTest
