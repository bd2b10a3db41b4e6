// The standard file dialog as the choosers set it up. Qt side only.
#pragma once
#include <QFileDialog>

#include <functional>

class QString;
class QWidget;

namespace Lib_Fw {

struct FileChooserRequest;

// The standard dialog the choosers show. A name that leads to a pipe, a
// device or a socket is refused in a box, and the dialog stays open for
// another name: opening, since no such name is a file to read; saving, since
// no save replaces it, so it is never offered to be replaced. Saving, a new
// name whose folder is missing or takes no new files is refused the same way.
class ChooserDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  void accept() override;
};

// Gives `dialog` the mode of `request` (open an existing file, save, choose a
// folder), the extension a saved name gets, and the file list's dates.
void SetUpFileDialog(QFileDialog& dialog, const FileChooserRequest& request);

// The file lists inside `window` (a file dialog's list and its name
// completion, a folder tree, the print dialog's file name completion) take
// each entry's icon and type from its name and kind alone, never from what
// the file holds: listing a folder opens no file in it, so a file whose
// reading blocks (/proc/kmsg, a pipe, a file on a stalled network share)
// cannot hang the window. The dialogs Qt itself opens from such a window
// (the print dialog's file chooser, the print preview's print dialog) are
// kept the same way as they show.
void ListFilesByName(QWidget& window);

// Called with the suffix ("pdf", "" for none) each time those lists look up
// the icon and type name of a suffix, which they do once per suffix: a list
// asks for both of every file it reads, on the window's thread. For tests;
// empty by default.
void SetFileTypeLookupHook(std::function<void(const QString& suffix)> hook);

}  // namespace Lib_Fw
