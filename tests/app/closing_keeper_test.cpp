// What the closing keeper decides, in orders of events no window shows
// side by side: each outcome goes to one place and is told once, and what
// waits for nothing to be open comes one act at a time, in order.
#include "closing_keeper.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Act = ClosingKeeper::Act;
using Reply = ClosingKeeper::Reply;

class ClosingKeeperTest : public testing::Test {
 protected:
  // Two documents, open until Gone.
  std::shared_ptr<LinkNotes> m_one = std::make_shared<LinkNotes>();
  std::shared_ptr<LinkNotes> m_two = std::make_shared<LinkNotes>();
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
  EXPECT_TRUE(m_keeper.Ended(write, CString("a"), false, CString("HMIZEB1")));
  // A second end of the same change is passed over, and so is one never run.
  EXPECT_FALSE(m_keeper.Ended(write, CString("a"), false, CString("HMIZEB1")));
  EXPECT_FALSE(m_keeper.Ended(write + 7, CString("b"), false, CString("HMIZEB1")));
  EXPECT_EQ(m_keeper.Running(), 0);
  // Unseen: told once, as the program ends, before its questions.
  EXPECT_EQ(Told(m_keeper.OwedAtQuit(m_nameOf)), std::vector<std::string>{"tell HMIZEB1: a"});
  EXPECT_TRUE(Told(m_keeper.OwedAtQuit(m_nameOf)).empty());
  EXPECT_TRUE(Acts().empty());
}

TEST_F(ClosingKeeperTest, AnOutcomeSeenInItsPaneIsNeverToldAgain) {
  struct Row {
    const char* name;
    bool shown;       // the pane showed it as it ended
    bool madeActive;  // the document was made active later
    bool told;        // a box tells it as the document goes
  };
  for (const Row& row : {Row{"shown", true, false, false}, Row{"made_active", false, true, false},
                         Row{"never_seen", false, false, true}}) {
    SCOPED_TRACE(row.name);
    ClosingKeeper keeper;
    const auto change = keeper.Runs(m_two);
    keeper.Ended(change, CString("refused"), row.shown, CString("HMIZEB2"));
    if (row.madeActive) keeper.Seen(m_two.get());
    keeper.Gone(m_two.get(), CString("HMIZEB2"));
    const Act act = keeper.NextDue(m_nameOf);
    EXPECT_EQ(act.boxes.size(), row.told ? 1u : 0u);
    if (row.told) {
      EXPECT_EQ(Told(act.boxes.front()), "tell HMIZEB2: refused");
    }
    EXPECT_FALSE(keeper.AnyDue());
  }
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

  m_keeper.Ended(second, CString("written"), true, CString("HMIZEB2"));
  EXPECT_EQ(Acts(), (std::vector<std::string>{"tell HMIZEB2: written", "close HMIZEB2"}));
  m_keeper.Ended(first, CString("saved"), false, CString("HMIZEB1"));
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
    m_keeper.Ended(first, CString("first"), true, CString("HMIZEB1"));
    std::vector<CString> tell;
    EXPECT_EQ(m_keeper.CloseAnswered(m_one.get(), row.reply, tell), row.reply == Reply::Now);
    EXPECT_EQ(Told(ClosingKeeper::Boxes{{CString("HMIZEB1"), tell}}).front(),
              row.atTheAnswer.empty() ? std::string("tell HMIZEB1:") : row.atTheAnswer.front());
    if (row.goes) Gone(m_one);
    m_keeper.Ended(second, CString("second"), true, CString("HMIZEB1"));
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
  m_keeper.Ended(kept, CString("x"), false, CString());
  EXPECT_TRUE(Acts().empty()) << "its box waits for its other change";

  const auto b = m_keeper.Runs(m_two);
  const auto c = m_keeper.Runs(m_two);
  const auto d = m_keeper.Runs(m_two);
  ASSERT_TRUE(m_keeper.AsksAtQuit());
  m_keeper.Ended(b, CString("b"), false, CString("HMIZEB2"));
  m_keeper.Ended(c, CString("c"), true, CString("HMIZEB2"));
  ClosingKeeper::Boxes told;
  EXPECT_TRUE(m_keeper.QuitAnswered(Reply::Now, told));
  EXPECT_EQ(Told(told), std::vector<std::string>{"tell HMIZEB2: b c"});
  EXPECT_TRUE(m_keeper.OwedAtQuit(m_nameOf).empty());
  m_keeper.Ended(d, CString("d"), false,
                 CString("HMIZEB2"));  // at a save question
  EXPECT_EQ(Told(m_keeper.QuitDecided(true, m_nameOf)),
            (std::vector<std::string>{"tell HMIZEB2: d", "tell HMIZEB1: x"}));
  EXPECT_EQ(m_keeper.Running(), 1) << "the program ends under it, as the user chose";
}

}  // namespace
