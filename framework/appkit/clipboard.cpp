/*
 * Passes plain text between CString and Qt's clipboard through std::wstring; with no clipboard,
 * reading gives an empty string.
 */
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Lib_Clipboard {

BOOL SetText(const CString& text) {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return FALSE;
  cb->setText(QString::fromStdWString(text.Str()));
  return TRUE;
}

CString GetText() {
  QClipboard* cb = QGuiApplication::clipboard();
  return cb ? CString(cb->text().toStdWString()) : CString();
}

}  // namespace Lib_Clipboard
