#include "closing_keeper.h"

#include <algorithm>
#include <numeric>

ClosingKeeper::Entry* ClosingKeeper::Find(const LinkNotes* notes) {
  for (Entry& entry : m_entries)
    if (entry.notes.get() == notes) return &entry;
  return nullptr;
}

const ClosingKeeper::Entry* ClosingKeeper::Find(const LinkNotes* notes) const {
  for (const Entry& entry : m_entries)
    if (entry.notes.get() == notes) return &entry;
  return nullptr;
}

bool ClosingKeeper::HoldsNothing(const Entry& entry) {
  return entry.running.empty() && entry.fate == Fate::Stays && entry.kept.empty() && entry.unseen.empty() &&
         !entry.unread;
}

void ClosingKeeper::Prune(const LinkNotes* notes) {
  m_entries.remove_if([notes](const Entry& e) { return e.notes.get() == notes && HoldsNothing(e); });
}

bool ClosingKeeper::Done(const Entry& entry) {
  return entry.running.empty() && (entry.fate == Fate::Gone || entry.fate == Fate::WaitsToClose);
}

bool ClosingKeeper::SetUnreadAside(Entry& entry) {
  if (!entry.unread) return false;
  entry.unseen.push_back(std::move(*entry.unread));
  entry.unread.reset();
  return true;
}

std::vector<CString> ClosingKeeper::TakeUnseen(Entry& entry) {
  entry.unseenDue = false;
  return std::exchange(entry.unseen, {});
}

void ClosingKeeper::KeepUnseen(Entry& entry) {
  std::vector<CString> unseen = TakeUnseen(entry);
  entry.kept.insert(entry.kept.begin(), unseen.begin(), unseen.end());
}

std::vector<CString> ClosingKeeper::TakeKept(Entry& entry) {
  std::vector<CString> kept = std::exchange(entry.kept, {});
  entry.fate = Fate::Stays;
  Prune(entry.notes.get());  // `entry` may be gone from here on
  return kept;
}

ClosingKeeper::Change ClosingKeeper::Runs(const std::shared_ptr<LinkNotes>& notes) {
  Entry* entry = Find(notes.get());
  if (!entry) {
    m_entries.emplace_back();
    entry = &m_entries.back();
    entry->notes = notes;
  }
  entry->running.push_back(++m_lastChange);
  return m_lastChange;
}

bool ClosingKeeper::Ended(Change change, const CString& outcome, Pane pane, const CString& document) {
  auto owner = std::find_if(m_entries.begin(), m_entries.end(), [change](const Entry& e) {
    return std::find(e.running.begin(), e.running.end(), change) != e.running.end();
  });
  if (owner == m_entries.end()) return false;
  Entry& entry = *owner;
  std::erase(entry.running, change);
  const bool promised = std::erase(m_promised, change) > 0;
  if (!outcome.IsEmpty()) {
    // What the pane showed the user and they may not have read yet gives
    // way to this outcome, in the pane or in the notes its document shows
    // when made active: it comes in a box, with the outcome after it.
    const bool replaced = SetUnreadAside(entry);
    // The user was asked about the document's close: its own box; waited
    // for at the end of the program: a box as it ends, as the question said
    // (whether the program still waits to end or not); else, asked about
    // that end: the end's boxes; else its pane, in front of the user or not
    // yet: a box once the document is the active one and nothing is open
    // (at once, for a pane under a question or where it replaced one not
    // yet read).
    if (entry.fate != Fate::Stays) {
      entry.kept.push_back(outcome);
    } else if (m_quit != Quit::No && !promised) {
      m_quitTold.push_back({entry.notes, document, outcome});
    } else if (pane == Pane::Shown && !replaced && !promised) {
      entry.unread = outcome;
      m_standsSince.reset();
    } else {
      entry.unseen.push_back(outcome);
      entry.unseenDue = entry.unseenDue || pane != Pane::Hidden || promised;
    }
  }
  Prune(entry.notes.get());
  return true;
}

int ClosingKeeper::Running() const {
  return std::accumulate(m_entries.begin(), m_entries.end(), 0,
                         [](int n, const Entry& e) { return n + static_cast<int>(e.running.size()); });
}

bool ClosingKeeper::Runs(const LinkNotes* notes) const {
  const Entry* entry = Find(notes);
  return entry && !entry->running.empty();
}

void ClosingKeeper::MadeActive(const LinkNotes* notes) {
  // Another document made active before the user could read what the pane
  // showed (the user's own click or key has read it): it is told once its
  // document is the active one again.
  for (Entry& entry : m_entries)
    if (entry.notes.get() != notes) SetUnreadAside(entry);
  if (Entry* entry = Find(notes)) entry->unseenDue = !entry->unseen.empty();
}

bool ClosingKeeper::AnyUnread() const {
  return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.unread.has_value(); });
}

void ClosingKeeper::Read() {
  m_standsSince.reset();
  for (Entry& entry : m_entries) entry.unread.reset();
  m_entries.remove_if(HoldsNothing);
}

void ClosingKeeper::Looked(bool inSight, std::int64_t nowMs, std::int64_t readAfterMs) {
  if (!inSight || !AnyUnread()) {
    m_standsSince.reset();
    return;
  }
  if (!m_standsSince) m_standsSince = nowMs;
  if (nowMs - *m_standsSince >= readAfterMs) Read();
}

bool ClosingKeeper::AsksAtClose(const LinkNotes* notes, bool& underWay) {
  const Entry* entry = Find(notes);
  underWay = entry && !entry->running.empty() && (entry->fate == Fate::Asked || entry->fate == Fate::Closing);
  return entry && !entry->running.empty() && !underWay;
}

void ClosingKeeper::CloseAsked(const LinkNotes* notes) {
  Entry* entry = Find(notes);
  if (!entry) return;
  // Asked again while it waits to close: this answer decides.
  entry->fate = Fate::Asked;
  entry->unread.reset();  // in front of the user as they asked
  // What its pane told out of sight comes in the same box.
  KeepUnseen(*entry);
}

bool ClosingKeeper::CloseAnswered(const LinkNotes* notes, Reply reply, std::vector<CString>& tell) {
  tell.clear();
  Entry* entry = Find(notes);
  if (entry && !entry->running.empty() && reply != Reply::Keep) {
    // "Да": closes once they have ended; "Нет": closes now, and what comes
    // is kept for a box until the document has gone or stayed.
    entry->fate = reply == Reply::Wait ? Fate::WaitsToClose : Fate::Closing;
    return reply == Reply::Now;
  }
  // Kept, or every change has ended meanwhile: what has ended is told now,
  // before the document closes; what comes later goes to its pane.
  if (entry) tell = TakeKept(*entry);
  return reply != Reply::Keep;
}

std::vector<CString> ClosingKeeper::CloseEnded(const LinkNotes* notes) {
  Entry* entry = Find(notes);
  if (!entry || entry->fate != Fate::Closing) return {};
  return TakeKept(*entry);
}

void ClosingKeeper::Gone(const LinkNotes* notes, const CString& document) {
  std::erase_if(m_closeDue, [notes](const std::shared_ptr<LinkNotes>& n) { return n.get() == notes; });
  Entry* entry = Find(notes);
  if (!entry) return;
  entry->fate = Fate::Gone;
  entry->document = document;
  entry->unread.reset();  // in front of the user as it went
  KeepUnseen(*entry);
  if (entry->running.empty() && entry->kept.empty())
    m_entries.remove_if([notes](const Entry& e) { return e.notes.get() == notes; });
}

bool ClosingKeeper::AsksAtQuit() {
  if (Running() == 0) {
    m_quit = Quit::No;
    return false;
  }
  // Asked again while it waits: this answer decides.
  m_quit = Quit::Asked;
  return true;
}

bool ClosingKeeper::QuitAnswered(Reply reply, Boxes& tell) {
  tell.clear();
  if (reply == Reply::Wait && Running() > 0) {
    m_quit = Quit::Waits;  // the last change's end ends the program
    for (const Entry& entry : m_entries)
      for (Change change : entry.running)
        if (std::find(m_promised.begin(), m_promised.end(), change) == m_promised.end()) m_promised.push_back(change);
    return false;
  }
  // What has ended is told now: before the program ends, or as it stays.
  m_quit = reply == Reply::Keep ? Quit::No : Quit::Leaving;
  tell = TakeQuitTold();
  return reply != Reply::Keep;
}

ClosingKeeper::Boxes ClosingKeeper::OwedAtQuit(const NameOf& nameOf) {
  Boxes owed;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    Entry& entry = *it;
    const std::optional<CString> open = nameOf(entry.notes.get());
    if (Done(entry)) {
      if (!entry.kept.empty()) owed.push_back({open ? *open : entry.document, std::move(entry.kept)});
      if (entry.fate == Fate::WaitsToClose && open) m_closeDue.push_back(entry.notes);
      it = m_entries.erase(it);
      continue;
    }
    if (!entry.unseen.empty() && open) owed.push_back({*open, TakeUnseen(entry)});
    it = HoldsNothing(entry) ? m_entries.erase(it) : std::next(it);
  }
  return owed;
}

ClosingKeeper::Boxes ClosingKeeper::QuitDecided(bool leaving, const NameOf& nameOf) {
  m_quit = Quit::No;
  Boxes told = TakeQuitTold();
  if (!leaving) return told;
  for (Entry& entry : m_entries) {
    if (entry.kept.empty()) continue;
    const std::optional<CString> open = nameOf(entry.notes.get());
    told.push_back({open ? *open : entry.document, std::exchange(entry.kept, {})});
  }
  return told;
}

ClosingKeeper::Boxes ClosingKeeper::QuitKept() {
  if (!QuitWaits()) return {};
  m_quit = Quit::No;
  m_quitDue = false;
  return TakeQuitTold();
}

ClosingKeeper::Boxes ClosingKeeper::TakeQuitTold() {
  Boxes boxes;
  // One box a document (two documents may have one name), in the order
  // their first outcomes came.
  std::vector<const LinkNotes*> owners;
  for (QuitTold& told : std::exchange(m_quitTold, {})) {
    const auto owner = std::find(owners.begin(), owners.end(), told.notes.get());
    const std::size_t at = static_cast<std::size_t>(owner - owners.begin());
    if (owner == owners.end()) {
      owners.push_back(told.notes.get());
      boxes.push_back({std::move(told.document), {}});
    }
    boxes[at].outcomes.push_back(std::move(told.outcome));
  }
  return boxes;
}

bool ClosingKeeper::UnseenDue(const Entry& entry) { return entry.unseenDue && !entry.unseen.empty(); }

bool ClosingKeeper::AnyDue() const {
  return m_quitDue || !m_closeDue.empty() || (m_quit == Quit::Waits && Running() == 0) ||
         std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& e) { return Done(e) || UnseenDue(e); });
}

ClosingKeeper::Act ClosingKeeper::NextDue(const NameOf& nameOf) {
  Act act;
  // A document gone, or waiting to close, whose changes have all ended: its
  // box; one that waited closes next.
  if (auto done = std::find_if(m_entries.begin(), m_entries.end(), Done); done != m_entries.end()) {
    const std::optional<CString> open = nameOf(done->notes.get());
    act.kind = Act::Kind::Tell;
    if (!done->kept.empty()) act.boxes.push_back({open ? *open : done->document, std::move(done->kept)});
    if (done->fate == Fate::WaitsToClose && open) m_closeDue.push_back(done->notes);
    m_entries.erase(done);
    return act;
  }
  // What an open document's pane told out of sight, now that the document
  // is the active one (or was, as it told it).
  if (auto due = std::find_if(m_entries.begin(), m_entries.end(), UnseenDue); due != m_entries.end()) {
    const std::optional<CString> open = nameOf(due->notes.get());
    act.kind = Act::Kind::Tell;
    act.boxes.push_back({open ? *open : due->document, TakeUnseen(*due)});
    Prune(due->notes.get());
    return act;
  }
  if (!m_closeDue.empty()) {
    act.kind = Act::Kind::Close;
    act.notes = m_closeDue.front();
    m_closeDue.erase(m_closeDue.begin());
    return act;
  }
  if (m_quit == Quit::Waits && Running() == 0) {
    m_quit = Quit::No;
    m_quitDue = true;
    act.kind = Act::Kind::Tell;
    act.boxes = TakeQuitTold();
    return act;
  }
  if (m_quitDue) {
    m_quitDue = false;
    act.kind = Act::Kind::Quit;
  }
  return act;
}
