// The application profile: settings of the program itself, kept per user
// (organisation "Tavrix", application "HMIZEB"). Sections use "\" between
// levels, e.g. "Options\Communications\Com". User-interface thread.
// The file is read once, at the first use; every value is read from what
// was read then and the writes made since. A write reaches the file at once
// (or with its batch); a write of the value the file already holds leaves
// the file as it is.
#pragma once
#include "cstring.h"
#include "wintypes.h"

#include <string>
#include <vector>

class CAppProfile {
 public:
  UINT GetProfileInt(const CString& section, const CString& entry, int defaultValue) const;
  BOOL WriteProfileInt(const CString& section, const CString& entry, int value);
  CString GetProfileString(const CString& section, const CString& entry, const CString& defaultValue = CString()) const;
  BOOL WriteProfileString(const CString& section, const CString& entry, const CString& value);
  // FALSE (and `data` empty) when the entry is absent.
  BOOL GetProfileBinary(const CString& section, const CString& entry, std::vector<BYTE>& data) const;
  // Allocates *data with new[]; the caller deletes it with delete[].
  BOOL GetProfileBinary(const CString& section, const CString& entry, BYTE** data, UINT* bytes) const;
  BOOL WriteProfileBinary(const CString& section, const CString& entry, const BYTE* data, UINT bytes);

  // Keeps the profile in `iniFile` instead of the user's settings (tests);
  // an empty path restores the user's settings. The file is read anew at
  // the next use, also when the path is the same.
  static void UseFile(const std::string& iniFile);
  static std::string FileInUse();  // empty: the user's settings
};

// Profile writes made while one lives reach the file together, in one
// rewrite when the outermost one ends, instead of one synchronous rewrite of
// the whole file per value; reads meanwhile see them. Saving the settings at
// the end of the program uses one.
class CProfileWriteBatch {
 public:
  CProfileWriteBatch();
  ~CProfileWriteBatch();
  CProfileWriteBatch(const CProfileWriteBatch&) = delete;
  CProfileWriteBatch& operator=(const CProfileWriteBatch&) = delete;
};

// The program's profile (an application object may also derive from CAppProfile).
CAppProfile& AfxGetProfile();
