#include "frame_caption.h"

namespace Lib_FrameCaption {

Result Compose(const State& state, const CString& offlinePrefix) {
  const CString offlinePhrase = state.russian ? CString(L"без связи") : CString(L"Off line mode");
  const CString connectedPhrase = state.russian ? CString(L"с подключением") : CString(L"Connected");
  CString part = state.caption;
  if (part.Find(offlinePhrase) >= 0 || part.Find(connectedPhrase) >= 0) {
    const int dash = part.Find(L'-');
    part = dash >= 0 ? part.Mid(dash + 2) : CString();
  }
  const bool wasConnected = state.caption.Find(connectedPhrase) >= 0;
  const bool linkDown = !state.connected && wasConnected;
  const bool offline = state.russian ? (!state.hasConnection || linkDown) : linkDown;
  Result r{state.prefix, CString()};
  if (offline) r.prefix = offlinePrefix;
  // The file's name when the document has a file; else its title stays.
  if (!state.fileName.IsEmpty() && (offline || part.IsEmpty())) part = state.fileName;
  r.caption = r.prefix + part;
  return r;
}

CString FileNameOf(const CString& path) {
  const int slash = path.ReverseFind(L'/');
  return slash >= 0 ? path.Mid(slash + 1) : path;
}

}  // namespace Lib_FrameCaption
