#include "frame_caption.h"

namespace Lib_FrameCaption {

Result Compose(const State& state, const CString& offlinePrefix) {
  const CString offlinePhrase = state.russian ? CString(L"без связи") : CString(L"Off line mode");
  const CString connectedPhrase = state.russian ? CString(L"с подключением") : CString(L"Connected");
  // The phrases are looked for before the file's part only: a folder or a
  // file named with one of them ("/home/u/Connected/a.zeb") is no prefix.
  CString head = state.caption;
  const int fileLength = state.filePart.GetLength();
  if (fileLength > 0 && head.Right(fileLength) == state.filePart) head = head.Left(head.GetLength() - fileLength);
  const bool wasConnected = head.Find(connectedPhrase) >= 0;
  const bool linkDown = !state.connected && wasConnected;
  const bool offline = state.russian ? (!state.hasConnection || linkDown) : linkDown;
  Result r{state.prefix, CString()};
  if (offline) r.prefix = offlinePrefix;
  // A document with a file shows the part it is given; one without keeps
  // its title, the caption's tail after the prefix.
  CString part = state.filePart;
  if (part.IsEmpty()) {
    part = state.caption;
    if (wasConnected || head.Find(offlinePhrase) >= 0) {
      const int dash = part.Find(L'-');
      part = dash >= 0 ? part.Mid(dash + 2) : CString();
    }
  }
  r.caption = r.prefix + part;
  return r;
}

CString FileNameOf(const CString& path) {
  const int slash = path.ReverseFind(L'/');
  return slash >= 0 ? path.Mid(slash + 1) : path;
}

}  // namespace Lib_FrameCaption
