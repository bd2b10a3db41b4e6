// File-open, file-save and folder choosers (the file dialog classes of the
// layer build on this). Tests answer them through Lib_Test::FileChooserScript.
#pragma once
#include "cstring.h"

class CWnd;

namespace Lib_Fw {

struct FileChooserRequest {
  enum Kind { Open, Save, Folder } kind = Open;
  CString title;
  CString initialPath;  // folder, or a file name to preset
  CString filter;       // "HMIZEB (*.zeb)|*.zeb|All files (*.*)|*.*||"
  CString defaultExt;   // "zeb": a saved name typed without an extension gets it
                        // before the dialog asks whether to replace that file
};

// TRUE with the chosen path; FALSE when the user cancelled.
bool RunFileChooser(const FileChooserRequest& request, CWnd* owner, CString& chosen);

// From now on the type column of every file list names the files with
// `extension` (".zeb", any case) `typeName` ("HMIZEB Document"), as the shell
// names the files of a registered document type.
void NameFileType(const CString& extension, const CString& typeName);

}  // namespace Lib_Fw
