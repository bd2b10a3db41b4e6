#include "comtrade_save.h"

#include "cfile.h"
#include "comtrade_strings.h"
#include "cp1251.h"
#include "dalvc_doc.h"
#include "device_request.h"
#include "folder_chooser.h"
#include "msgbox.h"
#include "oledatetime.h"

#include <cstdlib>
#include <sys/stat.h>

using namespace Lib_Comtrade;

namespace {

constexpr int IDC_NAME = 1812;
constexpr int IDC_DESCRIPTION = 1813;
constexpr int IDC_STATION = 1814;
constexpr int IDC_CHOOSE_FOLDER = 1815;
constexpr int IDC_CHANGE_NAME = 1816;
constexpr int IDC_PATH = 1817;
constexpr int IDC_SET_NAME = 1818;
constexpr int IDC_ALL = 1819;
constexpr int IDC_SYSTEM = 1820;
constexpr int IDC_COMMAND = 1821;
constexpr int IDC_FILL = 1858;
constexpr int IDC_INTERVAL = 1859;
constexpr int IDC_INTERVAL_GROUP = 1885;
constexpr int IDC_START_DAY = 1871;  // the start row's first field

// The controls that are enabled and disabled with the interval box:
// the fields 1871..1884, their labels 1860..1870, the fill button and the group.
bool IsIntervalControl(int id) {
  return (id >= 1860 && id <= 1884) || id == IDC_FILL || id == IDC_INTERVAL_GROUP;
}

// A stand-in of a set's file, written through a duplicate of the descriptor
// it was made with. The file layer refuses nothing here; only the export's
// steps tell the user. The stand-in's name is one the user never sees: the
// reasons leave it out.
class CFileOutput : public OutputFile {
 public:
  BOOL Open(int fd, const CString& target, CFileException& error) { return m_file.OpenDuplicate(fd, target, &error); }
  ~CFileOutput() override { Close(); }
  bool Write(const char* data, std::size_t size) override {
    return Try([&] { m_file.Write(data, static_cast<UINT>(size)); });
  }
  bool Flush() override {
    return Try([&] { m_file.Flush(); });
  }
  void Close() override {
    if (m_file.IsOpen()) m_file.Abort();
  }
  CString FailureReason() const override { return m_failure; }

 private:
  template <class Call>
  bool Try(Call call) {
    try {
      call();
      return true;
    } catch (const CFileException& e) {
      m_failure = e.GetReasonText();
      return false;
    }
  }

  CFile m_file;
  CString m_failure;
};

// The reason of a system error about `file`, for a line that names `path`.
CString SystemReason(int err, const std::string& file, const CString& path) {
  return CFileException(CFileException::OsErrorToCause(err), err, CString(file)).GetErrorTextAbout(path);
}

// A save-dialog field the files carry as Windows-1251 text: refused (with
// the field's label) when a character has no byte there.
void DDV_Cp1251(CDataExchange* pDX, const CString& value, UINT labelId) {
  if (!pDX->m_bSaveAndValidate || Lib_Text::CanEncodeCp1251(value)) return;
  CString text;
  text.FormatMessage(IDS_TEXT_NOT_1251, CString::Loaded(labelId));
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  pDX->Fail();
}

// One row of the interval filled from a record's time stamp; a field that
// fails its range keeps its value and shows its box (with the row number).
void FillRow(const DeviceTime& t, int row, BYTE& day, BYTE& month, int& year, BYTE& hour, BYTE& minute,
             BYTE& second, int& ms) {
  auto bad = [row](UINT id, int value) {
    CString text;
    text.FormatMessage(id, row, value);
    AfxMessageBox(text, MB_ICONERROR);
  };
  if (t.day >= 1 && t.day <= 31) day = t.day;
  else bad(IDS_FILL_DAY, t.day);
  if (t.month >= 1 && t.month <= 12) month = t.month;
  else bad(IDS_FILL_MONTH, t.month);
  if (t.year <= 99) {
    if (t.year == 0) AfxMessageBox(IDS_FILL_YEAR_ZERO, MB_ICONINFORMATION);
    year = 2000 + t.year;
  } else {
    bad(IDS_FILL_YEAR, t.year);
  }
  if (t.hour <= 23) hour = t.hour;
  else bad(IDS_FILL_HOUR, t.hour);
  if (t.minute <= 59) minute = t.minute;
  else bad(IDS_FILL_MINUTE, t.minute);
  const int seconds = static_cast<int>(t.Seconds());
  if (seconds <= 59) second = static_cast<BYTE>(seconds);
  else bad(IDS_FILL_SECOND, seconds);
  ms = static_cast<int>(t.Millis());
}

CString HomeFolder() {
  const char* home = std::getenv("HOME");
  std::string folder = home && *home ? home : "/";
  if (folder.back() != '/') folder += '/';
  return CString(folder);
}

}  // namespace

// ================================================================= file layer

CString CComtradeFolder::Target(const CString& path, CString& target) {
  target = path;
  // What the name is comes first: a folder there is a folder, whoever may
  // write it.
  CFileException refusal;
  if (!CFile::CheckKind(path, &refusal)) return refusal.GetReasonText();
  std::string resolved;
  if (const int err = DocFile::ResolveSaveTarget(path.ToUtf8(), &resolved)) return SystemReason(err, resolved, path);
  target = CString(resolved);
  // In a folder that keeps every name made in it, a stand-in could neither
  // take its place nor go again: none is made there.
  if (!CFile::CheckFolderLetsNamesGo(target, &refusal)) return refusal.GetErrorTextAbout(path);
  return CString();
}

std::unique_ptr<OutputFile> CComtradeFolder::CreateBeside(const CString& path, const CString& target, CString& temp,
                                                         CString& reason) {
  DocFile::StandIn standIn;
  if (const int err = standIn.Create(target.ToUtf8(), DocFile::TempAccess::asNewFile)) {
    // The new file goes into the target's folder, which may be to blame.
    reason = CFileException::OfNewFileFor(target, err).GetErrorTextAbout(path);
    return nullptr;
  }
  auto file = std::make_unique<CFileOutput>();
  CFileException error;
  if (!file->Open(standIn.Descriptor(), target, error)) {
    reason = error.GetReasonText();
    return nullptr;
  }
  const std::string name = standIn.Path();
  temp = CString(name);
  m_standIns.emplace(name, std::move(standIn));
  return file;
}

CString CComtradeFolder::KeepAside(const CString& path, const CString& target, const CString& temp, CString& kept,
                                   bool& lost) {
  const auto standIn = m_standIns.find(temp.ToUtf8());
  if (standIn != m_standIns.end()) standIn->second.TakeOver(target.ToUtf8());
  std::string name;
  const int err = DocFile::KeepAside(target.ToUtf8(), &name);
  kept = CString(name);
  lost = err == DocFile::kNoSecondName;
  return err == 0 || lost ? CString() : SystemReason(err, target.ToUtf8(), path);
}

CString CComtradeFolder::Replace(const CString& path, const CString& target, const CString& temp) {
  const auto standIn = m_standIns.find(temp.ToUtf8());
  const int err = standIn == m_standIns.end() ? EBADF : standIn->second.Replace(target.ToUtf8());
  if (err == 0) return CString();
  // What is no file and took the name meanwhile is said as what it is.
  CFileException refusal;
  if (!CFile::CheckKind(target, &refusal)) return refusal.GetErrorTextAbout(path);
  return CFileException::OfPlacing(target, err).GetErrorTextAbout(path);
}

void CComtradeFolder::Withdraw(const CString&, const CString& temp) {
  const auto standIn = m_standIns.find(temp.ToUtf8());
  if (standIn != m_standIns.end()) standIn->second.Withdraw();
}

CString CComtradeFolder::PutBack(const CString& target, const CString& kept) {
  const int err = DocFile::PutBack(kept.ToUtf8(), target.ToUtf8());
  return err == 0 ? CString() : CFileException(CFileException::OsErrorToCause(err), err, CString()).GetReasonText();
}

void CComtradeFolder::Discard(const CString& temp) { m_standIns.erase(temp.ToUtf8()); }

void CComtradeFolder::RemoveAside(const CString& kept) { DocFile::DiscardTempFile(kept.ToUtf8()); }

CString CComtradeFolder::Restore(const CString& target, const CString& kept) {
  struct stat there {};
  struct stat old {};
  const bool still = ::lstat(target.ToUtf8().c_str(), &there) == 0 && ::lstat(kept.ToUtf8().c_str(), &old) == 0 &&
                     there.st_dev == old.st_dev && there.st_ino == old.st_ino;
  if (still) {
    RemoveAside(kept);
    return CString();
  }
  return PutBack(target, kept);
}

bool CComtradeFolder::HoldsFile(const CString& path) {
  return Lib_Files::KindOf(path.ToUtf8()) == Lib_Files::Kind::regular;
}

bool CComtradeFolder::Exists(const CString& path) {
  CFileFind finder;
  return finder.FindFile(path) != FALSE;
}

void ShowComtradeBox(const CString& text, BoxIcon icon) {
  const UINT type = icon == BoxIcon::Error         ? MB_ICONERROR
                    : icon == BoxIcon::Warning     ? MB_ICONWARNING
                                                   : MB_ICONINFORMATION;
  Lib_Fw::ShowMessageBox(nullptr, text, kAppCaption, MB_OK | type);
}

bool AskComtradeQuestion(const CString& question) {
  return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

Date ComtradeToday() {
  const COleDateTime now = COleDateTime::GetCurrentTime();
  if (!now.IsValid()) return Date{};
  return Date{now.GetYear(), now.GetMonth(), now.GetDay()};
}

CString MakeComtradeName(const CString& folder, int kind) {
  CComtradeFolder files;
  return Lib_Comtrade::MakeComtradeName(kind, folder, ComtradeToday(), files, ShowComtradeBox);
}

// ================================================================= set name

CComtradeFileNames::CComtradeFileNames(CWnd* parent) : C_DLG(IDD, parent) {}
CComtradeFileNames::~CComtradeFileNames() = default;

void CComtradeFileNames::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_NAME, m_name);
  if (!pDX->m_bSaveAndValidate) return;
  UINT refusal = 0;
  if (m_name.IsEmpty()) refusal = IDS_SET_NAME_EMPTY;
  else if (m_name.Find(L'/') >= 0 || m_name.Find(L'\0') >= 0) refusal = IDS_SET_NAME_UNSAFE;
  if (refusal) {
    AfxMessageBox(refusal, MB_ICONEXCLAMATION);
    pDX->Fail();
  }
}

// ================================================================= save dialog

CComtradeSave::CComtradeSave(CWnd* parent) : C_DLG(IDD, parent), m_folder(HomeFolder()) {
  MapCommand(IDC_CHOOSE_FOLDER, &CComtradeSave::OnBnClickedChooseFolder);
  MapCommand(IDC_CHANGE_NAME, &CComtradeSave::OnBnClickedChangeName);
  MapCommand(IDC_INTERVAL, &CComtradeSave::OnBnClickedTimeInterval);
  MapCommand(IDC_FILL, &CComtradeSave::OnBnClickedFillFromJournal);
}

CComtradeSave::~CComtradeSave() = default;

void CComtradeSave::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_SET_NAME, m_setName);
  DDX_Text(pDX, IDC_PATH, m_pathText);
  DDX_Text(pDX, IDC_STATION, m_stationName);
  DDV_Cp1251(pDX, m_stationName, IDS_STATION_LABEL);
  DDX_Text(pDX, IDC_DESCRIPTION, m_description);
  DDV_Cp1251(pDX, m_description, IDS_DESCRIPTION_LABEL);
  DDX_Check(pDX, IDC_ALL, m_exportAll);
  DDX_Check(pDX, IDC_SYSTEM, m_exportSystem);
  DDX_Check(pDX, IDC_COMMAND, m_exportCommand);
  DDX_Check(pDX, IDC_INTERVAL, m_useInterval);
  DDX_Text(pDX, 1875, m_startMinute);
  DDV_MinMaxByte(pDX, m_startMinute, 0, 59);
  DDX_Text(pDX, 1882, m_endMinute);
  DDV_MinMaxByte(pDX, m_endMinute, 0, 59);
  DDX_Text(pDX, 1871, m_startDay);
  DDV_MinMaxByte(pDX, m_startDay, 1, 31);
  DDX_Text(pDX, 1878, m_endDay);
  DDV_MinMaxByte(pDX, m_endDay, 1, 31);
  DDX_Text(pDX, 1872, m_startMonth);
  DDV_MinMaxByte(pDX, m_startMonth, 1, 12);
  DDX_Text(pDX, 1879, m_endMonth);
  DDV_MinMaxByte(pDX, m_endMonth, 1, 12);
  DDX_Text(pDX, 1873, m_startYear);
  DDV_MinMaxInt(pDX, m_startYear, 1990, 2099);
  DDX_Text(pDX, 1880, m_endYear);
  DDV_MinMaxInt(pDX, m_endYear, 1990, 2099);
  DDX_Text(pDX, 1876, m_startSecond);
  DDV_MinMaxByte(pDX, m_startSecond, 0, 59);
  DDX_Text(pDX, 1883, m_endSecond);
  DDV_MinMaxByte(pDX, m_endSecond, 0, 59);
  DDX_Text(pDX, 1874, m_startHour);
  DDV_MinMaxByte(pDX, m_startHour, 0, 23);
  DDX_Text(pDX, 1881, m_endHour);
  DDV_MinMaxByte(pDX, m_endHour, 0, 23);
  DDX_Text(pDX, 1877, m_startMs);
  DDV_MinMaxInt(pDX, m_startMs, 0, 999);
  DDX_Text(pDX, 1884, m_endMs);
  DDV_MinMaxInt(pDX, m_endMs, 0, 999);
}

void CComtradeSave::ProposeName() {
  m_proposedName = ::MakeComtradeName(m_folder, COMTRADE_KIND_ALL);
  m_setName = m_proposedName;
}

void CComtradeSave::OnOK() {
  if (!UpdateData(TRUE)) return;
  // A start after the end names no time: the export would write a set the
  // user did not ask for.
  const ExportInterval interval = Options().interval;
  if (m_useInterval && StartsAfterEnd(interval)) {
    AfxMessageBox(ReversedIntervalText(interval), MB_ICONEXCLAMATION);
    auto* start = static_cast<CEdit*>(GetDlgItem(IDC_START_DAY));
    GotoDlgCtrl(start);
    if (start) start->SetSel(0, -1);
    return;
  }
  CComtradeFolder files;
  if (m_exportAll && SetReplacesFiles(m_folder, m_setName, m_setName == m_proposedName, files) &&
      !AskComtradeQuestion(ReplaceQuestion(m_folder, m_setName)))
    return;
  C_DLG::OnOK();
}

void CComtradeSave::EnableInterval(BOOL enable) {
  for (int id = 1858; id <= IDC_INTERVAL_GROUP; ++id)
    if (IsIntervalControl(id))
      if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable);
}

BOOL CComtradeSave::OnInitDialog() {
  C_DLG::OnInitDialog();
  m_useInterval = 0;
  EnableInterval(FALSE);
  for (int id : {IDC_ALL, IDC_SYSTEM, IDC_COMMAND}) GetDlgItem(id)->EnableWindow(TRUE);
  for (int id : {IDC_SYSTEM, IDC_COMMAND}) GetDlgItem(id)->ShowWindow(SW_SHOW);
  UpdateData(FALSE);
  return TRUE;
}

void CComtradeSave::OnBnClickedTimeInterval() {
  UpdateData(TRUE);
  if (m_useInterval) {
    EnableInterval(TRUE);
    OnBnClickedFillFromJournal();
  } else {
    EnableInterval(FALSE);
  }
  UpdateData(FALSE);
}

// The start row from the oldest record, the end row from the newest.
void CComtradeSave::OnBnClickedFillFromJournal() {
  UpdateData(TRUE);
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  const JournalView journal(doc->m_pOperationalJournal, doc->m_operationalProgress.count.load());
  if (journal.Count() < 1) {
    // Nothing to fill from: the fields keep their values.
    AfxMessageBox(IDS_NO_EVENTS, MB_ICONINFORMATION);
    return;
  }
  FillRow(journal[0].time, 2, m_endDay, m_endMonth, m_endYear, m_endHour, m_endMinute, m_endSecond, m_endMs);
  FillRow(journal[journal.Count() - 1].time, 1, m_startDay, m_startMonth, m_startYear, m_startHour, m_startMinute,
          m_startSecond, m_startMs);
  UpdateData(FALSE);
}

// Only the path line and the set name change: what was typed in the other
// fields since the last exchange stays.
void CComtradeSave::OnBnClickedChooseFolder() {
  if (!Lib_Ops::RequireActiveDoc()) return;
  CFolderDialog chooser(nullptr, 0, nullptr);
  chooser.m_browseInfo.lpszTitle = CString::Loaded(IDS_CHOOSE_FOLDER);
  // A folder no set can be written in is refused, and the one before stays.
  if (chooser.DoModal() == IDOK && CFolderDialog::MaySaveInto(chooser.GetFolderPath())) {
    const CString path = chooser.GetFolderPath();
    m_pathText = CString::Loaded(IDS_PATH_PREFIX) + path;
    m_folder = path;
    if (m_folder.IsEmpty() || m_folder[m_folder.GetLength() - 1] != L'/') m_folder += L'/';
    ProposeName();
  }
  SetDlgItemText(IDC_PATH, m_pathText);
  SetDlgItemText(IDC_SET_NAME, m_setName);
}

void CComtradeSave::OnBnClickedChangeName() {
  CComtradeFileNames names(nullptr);
  names.m_name = m_setName;
  if (names.DoModal() == IDOK) m_setName = names.m_name;
  SetDlgItemText(IDC_SET_NAME, m_setName);
}

ExportOptions CComtradeSave::Options() const {
  ExportOptions o;
  o.folder = m_folder;
  o.setName = m_setName;
  o.stationName = m_stationName;
  o.description = m_description;
  o.exportAll = m_exportAll != 0;
  o.exportSystem = m_exportSystem != 0;
  o.exportCommand = m_exportCommand != 0;
  o.useInterval = m_useInterval != 0;
  o.interval.start = IntervalRow{m_startDay, m_startMonth, m_startYear, m_startHour, m_startMinute, m_startSecond,
                                 m_startMs};
  o.interval.end = IntervalRow{m_endDay, m_endMonth, m_endYear, m_endHour, m_endMinute, m_endSecond, m_endMs};
  return o;
}
