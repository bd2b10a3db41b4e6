// What becomes of the changes the user stopped waiting for (a configuration
// write, an account change... that a device still runs), of the documents
// that sent them and of the program, as documents close and the program
// ends. It decides where each change's outcome is told beyond its
// document's message pane: in a box naming the document, once the user has
// been asked about that document's close or the program's end, once the
// document has gone, when the pane told it out of the user's sight (its
// document was not the active one, or a question, dialog or menu was open),
// or when the next outcome took its place in the pane before the user could
// read it: then the box comes as soon as the document is the active one and
// nothing is open, or before the document goes, whichever is first. The
// outcomes of the changes the user waited for at the end of the program
// come in a box each as they end, while the program waits to end and once
// that end has been called off.
//
// It owns what is put off until the user has nothing open (no question,
// dialog or box): the box of a document that has gone or waits to close,
// or whose pane told an outcome out of sight, the close of a document that
// waited, the end of the program that waited.
// Those acts are queued here and judged when the window asks for the next
// one (NextDue), which it does only while nothing is open, so none of them
// ever runs inside a question the user is answering, whatever came first.
//
// No window of its own; the window thread alone uses it.
#pragma once
#include "cstring.h"
#include "link_notes.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ClosingKeeper {
 public:
  // One change, from Runs to Ended.
  using Change = std::uint64_t;

  // A box that tells how changes ended: `document` names their document
  // ("": none is named), `outcomes` in the order they came.
  struct Box {
    CString document;
    std::vector<CString> outcomes;
  };
  using Boxes = std::vector<Box>;

  // The name of the open document whose link notes are `notes`; none once
  // it has gone (or for no notes).
  using NameOf = std::function<std::optional<CString>(const LinkNotes* notes)>;

  // The user's answer to the question at a document's close or at the end
  // of the program, while changes run: wait for them, go on at once, or
  // neither close nor end.
  enum class Reply { Wait, Now, Keep };

  // Where the message pane that tells a change's outcome stands as it ends.
  enum class Pane {
    Shown,    // its document is the active one and nothing is open over the window
    Covered,  // its document is the active one, under a question, a box, a dialog or a menu
    Hidden,   // another document is the active one
  };

  // An outcome the pane shows in front of the user counts as read once it
  // has stood there this long in the user's sight (or the user has pressed a
  // key or clicked in the window since: Read).
  static constexpr unsigned kReadAfterMs = 3000;

  // ---- changes
  // A change runs on over the link whose notes are `notes`.
  Change Runs(const std::shared_ptr<LinkNotes>& notes);
  // `change` has ended; `outcome` says how ("": nothing to tell), `pane`
  // where the message pane that tells it stands, `document` names the
  // document while it is open. False, and nothing kept, when the change is
  // not running: an end is told once.
  bool Ended(Change change, const CString& outcome, Pane pane, const CString& document);
  // The changes running, on every link or on the one of `notes`.
  int Running() const;
  bool Runs(const LinkNotes* notes) const;
  // The document of `notes` is made the active one: what its pane told out
  // of sight comes in a box naming it, once nothing is open.
  void MadeActive(const LinkNotes* notes);

  // ---- an outcome in front of the user
  // The pane shows an outcome that the user may not have read yet: should
  // another outcome of its document end before they could, both come in a
  // box naming it.
  bool AnyUnread() const;
  // The user has pressed a key or clicked in the window: what the pane
  // shows is read.
  void Read();
  // The window looks at the pane, at `nowMs` (a monotonic clock), in the
  // user's sight or not (`inSight`: the window is the active one, not
  // minimized, and nothing is open over it): an outcome that has stood there
  // `readAfterMs` (kReadAfterMs, as the window's timer seam gives it) in the
  // user's sight without a break is read; out of sight, the time starts
  // again.
  void Looked(bool inSight, std::int64_t nowMs, std::int64_t readAfterMs);

  // ---- a document's close
  // Whether its close asks first: a change of its own runs and no question
  // about it is under way (`underWay`: one is; the close does not go on).
  bool AsksAtClose(const LinkNotes* notes, bool& underWay);
  // The question shows: what ends meanwhile is kept for the document's box.
  void CloseAsked(const LinkNotes* notes);
  // The user answered it: whether the close goes on now. `tell`: the
  // outcomes to tell in the document's box now (the document stays, or
  // every change had ended by the answer).
  bool CloseAnswered(const LinkNotes* notes, Reply reply, std::vector<CString>& tell);
  // That close has ended with the document still open (its unsaved changes
  // kept): what came meanwhile, to tell now.
  std::vector<CString> CloseEnded(const LinkNotes* notes);
  // The document of `notes`, named `document`, goes (every way, also as the
  // program ends): what it had not shown, and what its changes tell later,
  // comes in a box naming it.
  void Gone(const LinkNotes* notes, const CString& document);

  // ---- the end of the program
  // Whether leaving asks first (changes run); the question then shows.
  bool AsksAtQuit();
  // The user answered it: whether the program ends now. `tell`: what ended
  // meanwhile, to tell now (unless the program waits). Waited for, the
  // changes running are told in a box naming their document as each ends,
  // as the question says: while the program waits, and should the end be
  // called off.
  bool QuitAnswered(Reply reply, Boxes& tell);
  // The program goes on to the questions about unsaved documents: what the
  // user has not been told yet (documents gone or waiting to close whose
  // changes have ended, outcomes a document's pane showed while it was not
  // the active one), to tell first.
  Boxes OwedAtQuit(const NameOf& nameOf);
  // Those questions were answered: the program ends when `leaving`, else
  // stays. What ended while they were asked, to tell now; as the program
  // ends, also what documents that went kept of changes still running.
  Boxes QuitDecided(bool leaving, const NameOf& nameOf);
  // While the program waits to end, the user kept a document at the
  // question about its unsaved changes: the program stays (it would ask
  // about that document again). What ended while it waited, to tell now.
  Boxes QuitKept();

  // ---- what waits until nothing is open
  struct Act {
    enum class Kind { None, Tell, Close, Quit };
    Kind kind = Kind::None;
    Boxes boxes;                       // Tell
    std::shared_ptr<LinkNotes> notes;  // Close: the document of these notes
  };
  // Whether anything waits.
  bool AnyDue() const;
  // The next act, taken off the queue; the window does it at once (a Close
  // only if the document is still open; a Quit as the user's own leaving).
  Act NextDue(const NameOf& nameOf);

 private:
  // What becomes of a document whose changes run, and so where their
  // outcomes go: its pane alone while it stays; kept for a box from the
  // moment the user is asked about its close.
  enum class Fate {
    Stays,
    Asked,         // the question about its close shows
    Closing,       // closes at once ("Нет"): the question about unsaved changes may keep it
    WaitsToClose,  // "Да": closes once they have ended, after the box
    Gone,          // closed; the box names it
  };
  struct Entry {
    std::shared_ptr<LinkNotes> notes;
    std::vector<Change> running;
    Fate fate = Fate::Stays;
    CString document;             // its name once gone
    std::vector<CString> kept;    // for its box
    std::vector<CString> unseen;  // its pane told them out of the user's sight
    bool unseenDue = false;       // ... and the document has been the active one since: their box is due
    std::optional<CString> unread;  // its pane shows it in front of the user, who may not have read it yet
  };
  // An outcome to tell as the end of the program is decided.
  struct QuitTold {
    std::shared_ptr<LinkNotes> notes;  // its document's
    CString document;
    CString outcome;
  };
  enum class Quit { No, Asked, Waits, Leaving };

  Entry* Find(const LinkNotes* notes);
  const Entry* Find(const LinkNotes* notes) const;
  // Nothing runs, nothing is kept, and its document stays.
  static bool HoldsNothing(const Entry& entry);
  // The entry of `notes` goes if it holds nothing more.
  void Prune(const LinkNotes* notes);
  // What `entry` kept, taken: it stays (Stays) while changes run, else goes.
  std::vector<CString> TakeKept(Entry& entry);
  // Its unread outcome, if any, joins what its pane told out of sight: true
  // when it had one.
  static bool SetUnreadAside(Entry& entry);
  // What its pane told out of sight, taken.
  static std::vector<CString> TakeUnseen(Entry& entry);
  // ... put before what it keeps for its box.
  static void KeepUnseen(Entry& entry);
  // Every change of the entry has ended and its document has gone or waits to close.
  static bool Done(const Entry& entry);
  // What its pane told out of sight is due in a box.
  static bool UnseenDue(const Entry& entry);
  Boxes TakeQuitTold();
  // The program waits to end (its end is due once nothing runs, or once
  // nothing is open).
  bool QuitWaits() const { return m_quit == Quit::Waits || m_quitDue; }

  std::list<Entry> m_entries;
  Change m_lastChange = 0;
  // Changes the user waited for at the end of the program: a box tells each.
  std::vector<Change> m_promised;
  // Since when an unread outcome has stood in the user's sight.
  std::optional<std::int64_t> m_standsSince;
  Quit m_quit = Quit::No;
  bool m_quitDue = false;  // the program ends once nothing is open
  // Told once the end of the program is decided: one box a document.
  std::vector<QuitTold> m_quitTold;
  // Documents that waited and whose box has been told: they close next.
  std::vector<std::shared_ptr<LinkNotes>> m_closeDue;
};
