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
// A question about something that may end while it is asked (a change the
// device still runs): the box stays until the user answers it, and once
// `ended` holds (looked at every 50 ms while it shows, and before it shows)
// its text becomes `endedText` in place, so that it stays true of what it
// asks about; the box keeps its size (a longer text may grow it) and its
// buttons where they were. The answer is the user's, as ShowMessageBox gives it: a box
// never ends by itself, so no key meant for it reaches another window.
int ShowQuestionWhile(CWnd* owner, const CString& text, const CString& caption, UINT type,
                      const std::function<bool()>& ended, const CString& endedText);
}  // namespace Lib_Fw
