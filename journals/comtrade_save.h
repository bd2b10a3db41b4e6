// The COMTRADE save dialog (template 185): folder and set name, substation
// name and description, the kinds of events to export and an optional time
// interval, which "Экспорт из файла" fills from the operational journal. The
// set-name dialog (template 184) edits the name of the all-events set.
//
// The dialogs write no file; the export (comtrade_command.h) presets the save
// dialog, runs it and writes the sets after OK.
#pragma once
#include "comtrade_export.h"
#include "dialog_base.h"
#include "file_replace.h"

#include <map>
#include <string>

// The file layer of the export: the safe replacement of the document's save
// for the places of a set's files (a new file gets the permissions of any new
// file of the user, a replaced one keeps its own and its owner and group),
// stand-ins written through the descriptors they were made with, old files
// kept aside by hard links, the reasons of CFileException, CFileFind for the
// names already taken.
class CComtradeFolder : public Lib_Comtrade::SetFileSystem {
 public:
  CString Target(const CString& path, CString& target) override;
  std::unique_ptr<Lib_Comtrade::OutputFile> CreateBeside(const CString& path, const CString& target, CString& temp,
                                                         CString& reason) override;
  CString KeepAside(const CString& path, const CString& target, const CString& temp, CString& kept,
                    bool& lost) override;
  CString Replace(const CString& path, const CString& target, const CString& temp) override;
  void Withdraw(const CString& target, const CString& temp) override;
  CString PutBack(const CString& target, const CString& kept) override;
  void Discard(const CString& temp) override;
  void RemoveAside(const CString& kept) override;
  CString Restore(const CString& target, const CString& kept) override;
  bool HoldsFile(const CString& path) override;
  bool Exists(const CString& path) override;

 private:
  std::map<std::string, DocFile::StandIn> m_standIns;  // by name, until discarded
};

// The export's boxes: caption "HMIZEB", OK, no owner window.
void ShowComtradeBox(const CString& text, Lib_Comtrade::BoxIcon icon);
// The export's questions: "Да" and "Нет", "Нет" the default.
bool AskComtradeQuestion(const CString& question);
// The PC's local date now (every field -1 when the clock gives no date).
Lib_Comtrade::Date ComtradeToday();
// The next free set name of a kind in `folder`, with the file layer and the
// boxes of the program.
CString MakeComtradeName(const CString& folder, int kind);

class CComtradeFileNames : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 184 };
  explicit CComtradeFileNames(CWnd* parent = nullptr);
  ~CComtradeFileNames() override;

  CString m_name;

 protected:
  // The name becomes file names in the chosen folder: OK refuses an empty
  // name and one holding "/" or a NUL, and keeps what was typed.
  void DoDataExchange(CDataExchange* pDX) override;
};

class CComtradeSave : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 185 };
  explicit CComtradeSave(CWnd* parent = nullptr);
  ~CComtradeSave() override;

  CString m_setName;
  CString m_pathText;
  CString m_stationName;
  CString m_description;
  CString m_folder;  // always ends with "/"; the user's home folder at first
  int m_exportAll = 0;
  int m_exportSystem = 0;
  int m_exportCommand = 0;
  int m_useInterval = 0;
  BYTE m_startMinute = 1;
  BYTE m_endMinute = 1;
  BYTE m_startDay = 1;
  BYTE m_endDay = 1;
  BYTE m_startMonth = 1;
  BYTE m_endMonth = 1;
  int m_startYear = 2010;
  int m_endYear = 2010;
  BYTE m_startSecond = 0;
  BYTE m_endSecond = 1;
  BYTE m_startHour = 1;
  BYTE m_endHour = 1;
  int m_startMs = 0;
  int m_endMs = 0;

  // The program's own name for the all-events set in m_folder: the next
  // free one (string 829 warns when the first set will be written over).
  void ProposeName();

  BOOL OnInitDialog() override;
  // An all-events set whose files are in the folder asks first (a typed
  // name, or the proposal where its header or data file is there); "Нет"
  // keeps the dialog open as it is.
  void OnOK() override;
  void OnBnClickedChooseFolder();
  void OnBnClickedChangeName();
  void OnBnClickedTimeInterval();
  void OnBnClickedFillFromJournal();

  // What the export takes from the dialog after OK.
  Lib_Comtrade::ExportOptions Options() const;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void EnableInterval(BOOL enable);

  CString m_proposedName;  // the name ProposeName gave
};
