// The standard file dialog as the choosers set it up. Qt side only.
#pragma once

class QFileDialog;

namespace Lib_Fw {

struct FileChooserRequest;

// Gives `dialog` the mode of `request` (open an existing file, save, choose a
// folder), the extension a saved name gets, and the file list's dates.
void SetUpFileDialog(QFileDialog& dialog, const FileChooserRequest& request);

}  // namespace Lib_Fw
