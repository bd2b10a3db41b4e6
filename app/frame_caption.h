// The caption of a document's child frame: a prefix that tells whether the
// document works with a link to the converter, then the document's own part.
#pragma once
#include "cstring.h"

namespace Lib_FrameCaption {

struct State {
  CString caption;    // the frame's caption now
  CString prefix;     // the document's caption prefix
  // How the document's file is named: its name, or its whole path where
  // another open document shows that name too; empty while it has none.
  CString filePart;
  bool russian = true;  // the interface shows the Russian prefixes
  bool hasConnection = false;
  bool connected = false;
};

struct Result {
  CString prefix;   // the document's caption prefix from now on
  CString caption;  // the frame's new caption
};

// A caption that already carries a prefix gives back its document part. A
// document without a link, or whose link went down, gets `offlinePrefix`. The
// document part is `filePart` when the document has a file, else the
// document's title ("HMIZEB1"), so that documents are told apart.
Result Compose(const State& state, const CString& offlinePrefix);

// The last part of `path` ("/home/a/b.zeb" gives "b.zeb").
CString FileNameOf(const CString& path);

}  // namespace Lib_FrameCaption
