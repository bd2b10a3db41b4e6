// The system clipboard with plain text.
#pragma once
#include "cstring.h"

namespace Lib_Clipboard {

// Replaces the clipboard's contents with `text`; FALSE when there is no clipboard.
BOOL SetText(const CString& text);
// The clipboard's plain text (empty when it holds none).
CString GetText();

}  // namespace Lib_Clipboard
