// What the closing keeper decides, in orders of events no window shows
// side by side: each outcome goes to one place and is told once, and what
// waits for nothing to be open comes one act at a time, in order.
#include "closing_keeper.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Act = ClosingKeeper::Act;
using Reply = ClosingKeeper::Reply;
using Pane = ClosingKeeper::Pane;

class ClosingKeeperTest : public testing::Test {
 protected:
  // Two documents, open until Gone.
  std::shared_ptr<LinkNotes> m_one = std::make_shared<LinkNotes>();
  std::shared_ptr<LinkNotes> m_two = std::make_shared<LinkNotes>();
  std::shared_ptr<LinkNotes> m_three = std::make_shared<LinkNotes>();
  std::map<const LinkNotes*, CString> m_open{{m_one.get(), CString("HMIZEB1")}, {m_two.get(), CString("HMIZEB2")}};
  ClosingKeeper::NameOf m_nameOf = [this](const LinkNotes* notes) -> std::optional<CString> {
    auto it = m_open.find(notes);
    if (it == m_open.end()) return std::nullopt;
    return it->second;
  };
  ClosingKeeper m_keeper;

  void Gone(const std::shared_ptr<LinkNotes>& notes) {
    m_keeper.Gone(notes.get(), m_open.at(notes.get()));
    m_open.erase(notes.get());
  }
  // Every act due now, in order, as "tell <document>: <outcomes>", "close
  // <document>" and "quit".
  std::vector<std::string> Acts() {
    std::vector<std::string> acts;
    for (Act act = m_keeper.NextDue(m_nameOf); act.kind != Act::Kind::None; act = m_keeper.NextDue(m_nameOf)) {
      if (act.kind == Act::Kind::Quit) acts.push_back("quit");
      if (act.kind == Act::Kind::Close) acts.push_back(std::string("close ") += m_open.at(act.notes.get()).ToUtf8());
      for (const ClosingKeeper::Box& box : act.boxes) acts.push_back(Told(box));
    }
    EXPECT_FALSE(m_keeper.AnyDue());
    return acts;
  }
  static std::string Told(const ClosingKeeper::Box& box) {
    std::string text = "tell ";
    text += box.document.ToUtf8();
    text += ":";
    for (const CString& outcome : box.outcomes) {
      text += " ";
      text += outcome.ToUtf8();
    }
    return text;
  }
  static std::vector<std::string> Told(const ClosingKeeper::Boxes& boxes) {
    std::vector<std::string> told;
    for (const ClosingKeeper::Box& box : boxes) told.push_back(Told(box));
    return told;
  }
};

TEST_F(ClosingKeeperTest, AChangeEndsOnceAndIsToldInOnePlace) {
  const auto write = m_keeper.Runs(m_one);
  EXPECT_EQ(m_keeper.Running(), 1);
  EXPECT_TRUE(m_keeper.Ended(write, CString("a"), Pane::Hidden, CString("HMIZEB1")));
  // A second end of the same change is passed over, and so is one never run.
  EXPECT_FALSE(m_keeper.Ended(write, CString("a"), Pane::Hidden, CString("HMIZEB1")));
  EXPECT_FALSE(m_keeper.Ended(write + 7, CString("b"), Pane::Hidden, CString("HMIZEB1")));
  EXPECT_EQ(m_keeper.Running(), 0);
  // Unseen: told once, as the program ends, before its questions.
  EXPECT_EQ(Told(m_keeper.OwedAtQuit(m_nameOf)), std::vector<std::string>{"tell HMIZEB1: a"});
  EXPECT_TRUE(Told(m_keeper.OwedAtQuit(m_nameOf)).empty());
  EXPECT_TRUE(Acts().empty());
}

TEST_F(ClosingKeeperTest, AChangeEndsOnceByItsNumber) {
  const auto first = m_keeper.Runs(m_one);
  const auto second = m_keeper.Runs(m_one);
  EXPECT_TRUE(m_keeper.Ended(first, CString("a"), Pane::Shown, CString("HMIZEB1")));
  // The first ends again: the second, on the same link, still runs.
  EXPECT_FALSE(m_keeper.Ended(first, CString("a"), Pane::Shown, CString("HMIZEB1")));
  EXPECT_EQ(m_keeper.Running(), 1);
  EXPECT_TRUE(m_keeper.Runs(m_one.get()));
  EXPECT_TRUE(m_keeper.Ended(second, CString("b"), Pane::Shown, CString("HMIZEB1")));
  EXPECT_FALSE(m_keeper.Runs(m_one.get()));
}

// An outcome its pane told in front of the user, who could read it there
// (a key or a click, as the next document is made active), is told nowhere
// else; one told out of sight, or in front of the user but taken out of
// sight before they could read it, comes in a box naming its document once
// the document is the active one and nothing is open, or as the document
// goes, once.
TEST_F(ClosingKeeperTest, AnOutcomeToldOutOfSightComesInABoxOnce) {
  struct Row {
    const char* name;
    Pane pane;                       // where the pane stood as the change ended
    bool read;                       // the user pressed a key or clicked then
    bool madeActive;                 // the document was made active later
    std::vector<std::string> soon;   // the acts due then (before the document goes)
    std::vector<std::string> atGone;  // the acts due once it has gone
  };
  const std::vector<std::string> none, told{"tell HMIZEB2: refused"};
  for (const Row& row : {Row{"shown", Pane::Shown, true, false, none, none},
                         Row{"shown_then_hidden_unread", Pane::Shown, false, false, none, told},
                         Row{"shown_then_hidden_unread_made_active", Pane::Shown, false, true, told, none},
                         Row{"made_active", Pane::Hidden, true, true, told, none},
                         Row{"covered", Pane::Covered, true, false, told, none},
                         Row{"never_made_active", Pane::Hidden, true, false, none, told}}) {
    SCOPED_TRACE(row.name);
    m_keeper = ClosingKeeper();
    m_open = {{m_one.get(), CString("HMIZEB1")}, {m_two.get(), CString("HMIZEB2")}};
    const auto change = m_keeper.Runs(m_two);
    m_keeper.Ended(change, CString("refused"), row.pane, CString("HMIZEB2"));
    EXPECT_EQ(m_keeper.AnyUnread(), row.pane == Pane::Shown);
    if (row.read) m_keeper.Read();
    m_keeper.MadeActive(m_one.get());  // another document: nothing of this one
    if (row.madeActive) m_keeper.MadeActive(m_two.get());
    EXPECT_EQ(Acts(), row.soon);
    if (!row.soon.empty()) {
      m_keeper.MadeActive(m_two.get());  // again: told once
      EXPECT_TRUE(Acts().empty());
    }
    Gone(m_two);
    EXPECT_EQ(Acts(), row.atGone);
    EXPECT_TRUE(m_keeper.OwedAtQuit(m_nameOf).empty());
  }
}

// Two outcomes of one document told out of sight: both come, in one box
// naming it, also while another document's change runs (its entry first).
TEST_F(ClosingKeeperTest, TwoOutcomesOutOfSightAreBothTold) {
  m_keeper.Runs(m_one);
  const auto write = m_keeper.Runs(m_two);
  const auto clock = m_keeper.Runs(m_two);
  m_keeper.Ended(write, CString("written"), Pane::Hidden, CString("HMIZEB2"));
  m_keeper.Ended(clock, CString("set"), Pane::Hidden, CString("HMIZEB2"));
  EXPECT_TRUE(Acts().empty());
  m_keeper.MadeActive(m_two.get());
  EXPECT_EQ(Acts(), std::vector<std::string>{"tell HMIZEB2: written set"});
}

// An outcome in front of the user that the next one replaces before they
// could read it (no key, no click, and it did not stand three seconds in
// their sight without a break) comes in one box with the next, once; one
// read first is told in the pane alone. Another document's change runs
// throughout (its entry comes first).
TEST_F(ClosingKeeperTest, AnOutcomeReplacedBeforeItCouldBeReadComesInABoxWithTheNext) {
  constexpr std::int64_t kRead = ClosingKeeper::kReadAfterMs;
  struct Look {
    bool inSight;
    std::int64_t atMs;
  };
  struct Row {
    const char* name;
    std::function<void(ClosingKeeper&)> between;  // after the first end
    Pane second;                                  // where the pane stood as the second ended
    std::vector<std::string> told;
  };
  const std::vector<std::string> both{"tell HMIZEB2: refused not sent"}, none;
  auto looks = [](std::vector<Look> seen) {
    return [seen](ClosingKeeper& keeper) {
      for (const Look& look : seen) keeper.Looked(look.inSight, look.atMs, kRead);
    };
  };
  const Row rows[] = {
      {"at_once", [](ClosingKeeper&) {}, Pane::Shown, both},
      {"a_key_between", [](ClosingKeeper& k) { k.Read(); }, Pane::Shown, none},
      {"stood_long_enough", looks({{true, 1000}, {true, 1000 + kRead}}), Pane::Shown, none},
      {"stood_not_long_enough", looks({{true, 1000}, {true, 999 + kRead}}), Pane::Shown, both},
      {"out_of_sight_meanwhile", looks({{true, 0}, {false, kRead / 2}, {true, kRead}, {true, kRead * 3 / 2}}),
       Pane::Shown, both},
      {"out_of_sight_throughout", looks({{false, 0}, {false, kRead}, {false, kRead * 2}}), Pane::Shown, both},
      {"back_in_sight_long_enough", looks({{false, 0}, {true, 1000}, {true, 1000 + kRead}}), Pane::Shown, none},
      {"the_next_under_a_dialog", [](ClosingKeeper&) {}, Pane::Covered, both},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_keeper = ClosingKeeper();
    m_keeper.Runs(m_one);
    const auto write = m_keeper.Runs(m_two);
    const auto restart = m_keeper.Runs(m_two);
    m_keeper.Ended(write, CString("refused"), Pane::Shown, CString("HMIZEB2"));
    EXPECT_TRUE(Acts().empty());
    row.between(m_keeper);
    m_keeper.Ended(restart, CString("not sent"), row.second, CString("HMIZEB2"));
    EXPECT_EQ(Acts(), row.told);
    // Read now, or not: nothing more is told, at its close or at the end.
    EXPECT_TRUE(Told(m_keeper.OwedAtQuit(m_nameOf)).empty());
    Gone(m_two);
    EXPECT_TRUE(Acts().empty());
    m_open[m_two.get()] = CString("HMIZEB2");
  }
}

// The changes the user waited for at the end of the program are told in a
// box as they end, also once the end has been called off (the user kept a
// document at its save question); a change sent after that end was called
// off goes to the pane alone.
TEST_F(ClosingKeeperTest, WhatTheEndWaitedForIsToldInABoxAlsoOnceTheEndIsCalledOff) {
  const auto waited = m_keeper.Runs(m_two);
  ASSERT_TRUE(m_keeper.AsksAtQuit());
  ClosingKeeper::Boxes told;
  EXPECT_FALSE(m_keeper.QuitAnswered(Reply::Wait, told));
  EXPECT_TRUE(m_keeper.QuitKept().empty());
  const auto later = m_keeper.Runs(m_one);
  m_keeper.Ended(waited, CString("written"), Pane::Hidden, CString("HMIZEB2"));
  EXPECT_EQ(Acts(), std::vector<std::string>{"tell HMIZEB2: written"});
  m_keeper.Ended(later, CString("set"), Pane::Shown, CString("HMIZEB1"));
  m_keeper.Read();
  EXPECT_TRUE(Acts().empty());
}

// While the program waits to end, each change the user waited for is told
// in a box naming its document as it ends, whichever document's ends first;
// one sent after the answer is told in the end's box; the program ends
// after the last.
TEST_F(ClosingKeeperTest, WhileTheProgramWaitsEachChangeWaitedForIsToldAsItEnds) {
  for (const bool secondFirst : {false, true}) {
    SCOPED_TRACE(secondFirst ? "the second document's first" : "the first document's first");
    m_keeper = ClosingKeeper();
    const auto one = m_keeper.Runs(m_one);
    const auto two = m_keeper.Runs(m_two);
    ASSERT_TRUE(m_keeper.AsksAtQuit());
    ClosingKeeper::Boxes told;
    EXPECT_FALSE(m_keeper.QuitAnswered(Reply::Wait, told));
    EXPECT_TRUE(told.empty());
    const auto later = m_keeper.Runs(m_one);
    m_keeper.Ended(later, CString("set"), Pane::Shown, CString("HMIZEB1"));
    EXPECT_TRUE(Acts().empty());
    if (secondFirst) {
      m_keeper.Ended(two, CString("refused"), Pane::Shown, CString("HMIZEB2"));
      EXPECT_EQ(Acts(), std::vector<std::string>{"tell HMIZEB2: refused"});
      m_keeper.Ended(one, CString("written"), Pane::Hidden, CString("HMIZEB1"));
      EXPECT_EQ(Acts(), (std::vector<std::string>{"tell HMIZEB1: written", "tell HMIZEB1: set", "quit"}));
    } else {
      m_keeper.Ended(one, CString("written"), Pane::Hidden, CString("HMIZEB1"));
      EXPECT_EQ(Acts(), std::vector<std::string>{"tell HMIZEB1: written"});
      m_keeper.Ended(two, CString("refused"), Pane::Shown, CString("HMIZEB2"));
      EXPECT_EQ(Acts(), (std::vector<std::string>{"tell HMIZEB2: refused", "tell HMIZEB1: set", "quit"}));
    }
    EXPECT_TRUE(m_keeper.OwedAtQuit(m_nameOf).empty()) << "each told once";
  }
}

// What a pane told out of sight goes into the box of the question at its
// document's close, whatever the answer; a close that waited and whose box
// came as the program began to end still closes when a save question then
// keeps the program.
TEST_F(ClosingKeeperTest, OutOfSightOutcomesJoinTheBoxOfTheClose) {
  const auto first = m_keeper.Runs(m_two);
  const auto second = m_keeper.Runs(m_two);
  m_keeper.Ended(first, CString("first"), Pane::Hidden, CString("HMIZEB2"));
  bool underWay = false;
  ASSERT_TRUE(m_keeper.AsksAtClose(m_two.get(), underWay));
  m_keeper.CloseAsked(m_two.get());
  std::vector<CString> tell;
  EXPECT_FALSE(m_keeper.CloseAnswered(m_two.get(), Reply::Wait, tell));
  m_keeper.Ended(second, CString("second"), Pane::Hidden, CString("HMIZEB2"));
  // The program is left before the timer has done what waits.
  EXPECT_FALSE(m_keeper.AsksAtQuit());
  EXPECT_EQ(Told(m_keeper.OwedAtQuit(m_nameOf)), std::vector<std::string>{"tell HMIZEB2: first second"});
  EXPECT_TRUE(m_keeper.QuitDecided(false, m_nameOf).empty());
  EXPECT_EQ(Acts(), std::vector<std::string>{"close HMIZEB2"});
}

// The program waits for a change of one document, another waits to close:
// as the changes end, the waiting document's box comes, then its close, then
// the program's box, then the end; nothing while any change still runs.
TEST_F(ClosingKeeperTest, WhatWaitedComesOneActAtATimeInOrder) {
  const auto first = m_keeper.Runs(m_one);
  const auto second = m_keeper.Runs(m_two);
  bool underWay = true;
  ASSERT_TRUE(m_keeper.AsksAtClose(m_two.get(), underWay));
  EXPECT_FALSE(underWay);
  m_keeper.CloseAsked(m_two.get());
  std::vector<CString> tell;
  EXPECT_FALSE(m_keeper.CloseAnswered(m_two.get(), Reply::Wait, tell));
  EXPECT_TRUE(tell.empty());
  ASSERT_TRUE(m_keeper.AsksAtQuit());
  ClosingKeeper::Boxes told;
  EXPECT_FALSE(m_keeper.QuitAnswered(Reply::Wait, told));
  EXPECT_TRUE(told.empty());

  m_keeper.Ended(second, CString("written"), Pane::Shown, CString("HMIZEB2"));
  EXPECT_EQ(Acts(), (std::vector<std::string>{"tell HMIZEB2: written", "close HMIZEB2"}));
  m_keeper.Ended(first, CString("saved"), Pane::Hidden, CString("HMIZEB1"));
  EXPECT_EQ(Acts(), (std::vector<std::string>{"tell HMIZEB1: saved", "quit"}));
}

// The user answers the question at a document's close with one change
// ended and another still running: each outcome is told once, where the
// answer sends it.
TEST_F(ClosingKeeperTest, TwoChangesOfOneDocumentAreEachToldOnce) {
  struct Row {
    const char* name;
    Reply reply;
    std::vector<std::string> atTheAnswer;  // told as the user answers
    bool goes;                             // the document then goes
    std::vector<std::string> later;        // what waits, once the second has ended
  };
  for (const Row& row : {Row{"keep", Reply::Keep, {"tell HMIZEB1: first"}, false, {}},
                         Row{"wait", Reply::Wait, {}, false, {"tell HMIZEB1: first second", "close HMIZEB1"}},
                         Row{"now", Reply::Now, {}, true, {"tell HMIZEB1: first second"}}}) {
    SCOPED_TRACE(row.name);
    m_keeper = ClosingKeeper();
    m_open = {{m_one.get(), CString("HMIZEB1")}};
    const auto first = m_keeper.Runs(m_one);
    const auto second = m_keeper.Runs(m_one);
    bool underWay = false;
    ASSERT_TRUE(m_keeper.AsksAtClose(m_one.get(), underWay));
    m_keeper.CloseAsked(m_one.get());
    m_keeper.Ended(first, CString("first"), Pane::Shown, CString("HMIZEB1"));
    std::vector<CString> tell;
    EXPECT_EQ(m_keeper.CloseAnswered(m_one.get(), row.reply, tell), row.reply == Reply::Now);
    EXPECT_EQ(Told(ClosingKeeper::Boxes{{CString("HMIZEB1"), tell}}).front(),
              row.atTheAnswer.empty() ? std::string("tell HMIZEB1:") : row.atTheAnswer.front());
    if (row.goes) Gone(m_one);
    m_keeper.Ended(second, CString("second"), Pane::Shown, CString("HMIZEB1"));
    EXPECT_EQ(Acts(), row.later);
    // The document closes later: nothing is told again.
    if (!row.goes) Gone(m_one);
    EXPECT_TRUE(Acts().empty());
  }
}

// What ends while the program's end is asked about is told in one box a
// document; as the program ends, a document that went tells what it kept
// of changes still running.
TEST_F(ClosingKeeperTest, TheEndOfTheProgramNamesEachDocument) {
  const auto kept = m_keeper.Runs(m_one);
  m_keeper.Runs(m_one);
  bool underWay = false;
  ASSERT_TRUE(m_keeper.AsksAtClose(m_one.get(), underWay));
  m_keeper.CloseAsked(m_one.get());
  std::vector<CString> tell;
  ASSERT_TRUE(m_keeper.CloseAnswered(m_one.get(), Reply::Now, tell));
  Gone(m_one);
  m_keeper.Ended(kept, CString("x"), Pane::Hidden, CString());
  EXPECT_TRUE(Acts().empty()) << "its box waits for its other change";

  const auto b = m_keeper.Runs(m_two);
  const auto c = m_keeper.Runs(m_two);
  const auto d = m_keeper.Runs(m_two);
  m_open[m_three.get()] = CString("HMIZEB3");
  const auto e = m_keeper.Runs(m_three);
  ASSERT_TRUE(m_keeper.AsksAtQuit());
  // Two documents' outcomes come in turn: each in its own box.
  m_keeper.Ended(b, CString("b"), Pane::Hidden, CString("HMIZEB2"));
  m_keeper.Ended(e, CString("e"), Pane::Shown, CString("HMIZEB3"));
  m_keeper.Ended(c, CString("c"), Pane::Shown, CString("HMIZEB2"));
  ClosingKeeper::Boxes told;
  EXPECT_TRUE(m_keeper.QuitAnswered(Reply::Now, told));
  EXPECT_EQ(Told(told), (std::vector<std::string>{"tell HMIZEB2: b c", "tell HMIZEB3: e"}));
  EXPECT_TRUE(m_keeper.OwedAtQuit(m_nameOf).empty());
  m_keeper.Ended(d, CString("d"), Pane::Hidden, CString("HMIZEB2"));  // at a save question
  EXPECT_EQ(Told(m_keeper.QuitDecided(true, m_nameOf)),
            (std::vector<std::string>{"tell HMIZEB2: d", "tell HMIZEB1: x"}));
  EXPECT_EQ(m_keeper.Running(), 1) << "the program ends under it, as the user chose";
}

}  // namespace
