// Message boxes of the program: caption "HMIZEB" unless one is given.
#pragma once
#include "cstring.h"
#include "fwtypes.h"

#include <functional>

class CWnd;

inline constexpr const wchar_t* kAppCaption = L"HMIZEB";

// Owner: the active window (recorded as no owner). Returns IDOK, IDYES, ...
int AfxMessageBox(const CString& text, UINT type = MB_OK, UINT helpId = 0);
// The text is string `textId` of the active resource set.
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = (UINT)-1);

namespace Lib_Fw {
// `owner` may be null.
int ShowMessageBox(CWnd* owner, const CString& text, const CString& caption, UINT type);
// The one implementation: the same box, which also goes away by itself,
// answering `endAnswer`, as soon as `ended` holds (looked at every 50 ms
// while it shows; not shown at all when it holds already): a question about
// something that may end while it is asked. Without `ended`, a plain box.
int ShowMessageBoxUntil(CWnd* owner, const CString& text, const CString& caption, UINT type,
                        const std::function<bool()>& ended, int endAnswer);
}  // namespace Lib_Fw
