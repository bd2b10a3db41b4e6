// Dialog data exchange: controls to members (save) and back (load), with the
// checks that stop a save at the first control that does not pass.
#include "private/qtwnd.h"

#include "dialog.h"
#include "msgbox.h"

#include <QAbstractButton>
#include <QComboBox>

#include <climits>
#include <optional>

using namespace Lib_Fw;

namespace {

// Loads the string resource, or uses the built-in text when the resource has no such string, so a
// failure message is not left blank.
CString Text(UINT id, const wchar_t* fallback) {
  CString s;
  if (!s.LoadString(id)) s = fallback;
  return s;
}

// Callers count on control not coming back: ExchangeSigned and ExchangeUnsigned dereference the
// parsed number right after this call, so Fail must leave by other means than returning. The
// message is shown first, while the exchange is still in progress.
[[noreturn]] void FailWith(CDataExchange* pDX, const CString& message) {
  AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
  pDX->Fail();
}

// The bounds become strings first, so a single %1!s! pattern serves signed and unsigned types of
// every width.
template <class T>
CString RangeMessage(T minVal, T maxVal) {
  CString lo, hi, msg;
  if constexpr (std::is_signed_v<T>) {
    lo.Format(L"%lld", static_cast<long long>(minVal));
    hi.Format(L"%lld", static_cast<long long>(maxVal));
  } else {
    lo.Format(L"%llu", static_cast<unsigned long long>(minVal));
    hi.Format(L"%llu", static_cast<unsigned long long>(maxVal));
  }
  msg.FormatMessage(Text(IDS_FW_RANGE, L"Введите целое число от %1!s! до %2!s!."), lo, hi);
  return msg;
}

// A whole number with an optional sign, blanks around it allowed. However
// many digits it has, it is a number: its magnitude stops at ULLONG_MAX.
struct WholeNumber {
  bool negative = false;
  unsigned long long magnitude = 0;
};

// Returns nullopt for empty text, a lone sign, or any non-digit after the sign, inner blanks
// included. Size is not an error here; the callers compare the magnitude with their own limits.
std::optional<WholeNumber> ParseWhole(const CString& text) {
  CString t = text;
  t.Trim();
  const std::string s = t.ToUtf8();
  size_t i = 0;
  WholeNumber n;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) n.negative = s[i++] == '-';
  if (i >= s.size()) return std::nullopt;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(s[i] - '0');
    // The test runs before the multiplication, so nothing wraps. With magnitude
    // 1844674407370955161, digit 5 gives exactly ULLONG_MAX, while digit 6 lowers the bound to
    // 1844674407370955160 and the result is pinned. Once pinned, it stays there for all further
    // digits.
    n.magnitude = n.magnitude > (ULLONG_MAX - digit) / 10 ? ULLONG_MAX : n.magnitude * 10 + digit;
  }
  // "-0" counts as plain zero, so unsigned fields accept it and the negative branch of
  // ExchangeSigned can rely on a magnitude of at least 1.
  if (n.magnitude == 0) n.negative = false;
  return n;
}

// Edit text to a member of a signed type with the range lo..hi. A number
// outside it is left to the range check of the field (the member keeps its
// value meanwhile).
template <class T>
void ExchangeSigned(CDataExchange* pDX, int id, T& value, long long lo, long long hi) {
  CWnd* c = pDX->PrepareEditCtrl(id);
  if (!c) return;
  if (!pDX->m_bSaveAndValidate) {
    CString s;
    s.Format(L"%lld", static_cast<long long>(value));
    c->SetWindowText(s);
    return;
  }
  const auto n = ParseWhole(c->GetWindowText());
  if (!n) FailWith(pDX, Text(IDS_FW_PARSE_INT, L"Введите целое число."));
  // Adding 1 before negating avoids overflow when lo is the lowest long long. For short: -(-32768
  // + 1) + 1 = 32768, so -32768 passes and +32768 does not.
  const unsigned long long below = static_cast<unsigned long long>(-(lo + 1)) + 1;  // |lo|
  if (n->negative ? n->magnitude > below : n->magnitude > static_cast<unsigned long long>(hi)) {
    // Deferred rather than failed at once, so that a DDV check following this field can report its
    // own, usually narrower, range. Without one, the next PrepareCtrl or Finish shows this
    // message.
    pDX->DeferRangeFailure(RangeMessage<long long>(lo, hi));
    return;
  }
  // Negating magnitude - 1 keeps the lowest value representable: 32768 becomes -32767 - 1 =
  // -32768.
  value = static_cast<T>(n->negative ? -static_cast<long long>(n->magnitude - 1) - 1
                                     : static_cast<long long>(n->magnitude));
}

// Edit text to a member of an unsigned type with the range 0..hi; a number
// outside it, negative or too large, is left to the range check as above.
template <class T>
void ExchangeUnsigned(CDataExchange* pDX, int id, T& value, unsigned long long hi) {
  CWnd* c = pDX->PrepareEditCtrl(id);
  if (!c) return;
  if (!pDX->m_bSaveAndValidate) {
    CString s;
    s.Format(L"%llu", static_cast<unsigned long long>(value));
    c->SetWindowText(s);
    return;
  }
  const auto n = ParseWhole(c->GetWindowText());
  if (!n) FailWith(pDX, Text(IDS_FW_PARSE_UINT, L"Введите целое неотрицательное число."));
  if (n->negative || n->magnitude > hi) {
    pDX->DeferRangeFailure(RangeMessage<unsigned long long>(0, hi));
    return;
  }
  value = static_cast<T>(n->magnitude);
}

// A range check: also refuses a number that did not fit the member at all.
template <class T>
void CheckRange(CDataExchange* pDX, T value, T minVal, T maxVal) {
  if (!pDX->m_bSaveAndValidate) return;
  // After a deferral the member still holds its old value, which may well lie within the range, so
  // the pending flag has to be tested as well as the value.
  if (pDX->HasDeferredRangeFailure() || value < minVal || value > maxVal)
    FailWith(pDX, RangeMessage<T>(minVal, maxVal));
}

}  // namespace

// Remembers the control along with the message, because m_idLastControl moves on when the next
// field is prepared.
void CDataExchange::DeferRangeFailure(const CString& message) {
  m_deferredRange = true;
  m_deferredId = m_idLastControl;
  m_deferredMessage = message;
}

// Points the exchange back at the field that was out of range before failing. The edit flag is set
// because deferrals come from the numeric edit exchanges alone.
void CDataExchange::FailDeferred() {
  m_deferredRange = false;
  m_idLastControl = m_deferredId;
  m_bEditLastControl = TRUE;
  FailWith(this, m_deferredMessage);
}

// Reports a deferral left by the last field, which has no later PrepareCtrl to raise it.
void CDataExchange::Finish() {
  if (m_deferredRange) FailDeferred();
}

CWnd* CDataExchange::PrepareCtrl(int id) {
  // Must run before m_idLastControl changes: a deferral still pending here means that no range
  // check took it up for the previous field.
  if (m_deferredRange) FailDeferred();
  m_idLastControl = id;
  m_bEditLastControl = FALSE;
  return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
}

CWnd* CDataExchange::PrepareEditCtrl(int id) {
  CWnd* c = PrepareCtrl(id);
  // Set after PrepareCtrl, which clears the flag.
  m_bEditLastControl = TRUE;
  return c;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  pDX->PrepareCtrl(id);
  // Binds once; on later exchanges, in either direction, the control already has a window and is
  // left alone.
  if (!control.GetSafeHwnd()) control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  CWnd* c = pDX->PrepareEditCtrl(id);
  if (!c) return;
  if (pDX->m_bSaveAndValidate) value = c->GetWindowText();
  else c->SetWindowText(value);
}

void DDX_Text(CDataExchange* pDX, int id, BYTE& value) { ExchangeUnsigned(pDX, id, value, 255); }
void DDX_Text(CDataExchange* pDX, int id, short& value) { ExchangeSigned(pDX, id, value, SHRT_MIN, SHRT_MAX); }
void DDX_Text(CDataExchange* pDX, int id, int& value) { ExchangeSigned(pDX, id, value, INT_MIN, INT_MAX); }
void DDX_Text(CDataExchange* pDX, int id, UINT& value) { ExchangeUnsigned(pDX, id, value, UINT_MAX); }
void DDX_Text(CDataExchange* pDX, int id, long& value) { ExchangeSigned(pDX, id, value, LONG_MIN, LONG_MAX); }
void DDX_Text(CDataExchange* pDX, int id, unsigned long& value) { ExchangeUnsigned(pDX, id, value, ULONG_MAX); }
void DDX_Text(CDataExchange* pDX, int id, WORD& value) { ExchangeUnsigned(pDX, id, value, 0xFFFF); }

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  auto* b = static_cast<CButton*>(pDX->PrepareCtrl(id));
  if (!b) return;
  // On load, a value outside 0..2 shows as unchecked.
  if (pDX->m_bSaveAndValidate) value = b->GetCheck();
  else b->SetCheck(value >= 0 && value <= 2 ? value : 0);
}

// The member holds the position of the checked button within the group that id belongs to, or -1
// when none is checked.
void DDX_Radio(CDataExchange* pDX, int id, int& value) {
  pDX->PrepareCtrl(id);
  ControlRec* first = pDX->m_pDlgWnd ? FindControl(*pDX->m_pDlgWnd, id) : nullptr;
  if (!first) return;
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (ControlRec* r : GroupOf(*pDX->m_pDlgWnd, *first)) {
    auto* b = qobject_cast<QAbstractButton*>(r->widget.data());
    // Other controls in the group are skipped without taking an index: for radio, label, radio,
    // the second radio is 1.
    if (!b) continue;
    if (pDX->m_bSaveAndValidate) {
      if (b->isChecked() && value == -1) value = index;
    } else {
      b->setChecked(index == value);
    }
    ++index;
  }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
  auto* cb = static_cast<CComboBox*>(pDX->PrepareCtrl(id));
  if (!cb) return;
  if (pDX->m_bSaveAndValidate) index = cb->GetCurSel();
  else cb->SetCurSel(index);
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value) {
  auto* cb = static_cast<CComboBox*>(pDX->PrepareEditCtrl(id));
  if (!cb) return;
  if (pDX->m_bSaveAndValidate) {
    value = cb->GetWindowText();
    return;
  }
  auto* q = qobject_cast<QComboBox*>(WidgetOf(cb));
  if (q && q->isEditable()) {
    // SelectString matches a prefix and ignores case, so "Nor" may select "North". The selected
    // text is therefore compared with the value, and the edit field gets the exact value when they
    // differ or nothing matched.
    if (cb->SelectString(-1, value) == CB_ERR || cb->GetLBText(cb->GetCurSel()) != value) cb->SetWindowText(value);
  } else {
    cb->SelectString(-1, value);
  }
}

void DDX_LBIndex(CDataExchange* pDX, int id, int& index) {
  auto* lb = static_cast<CListBox*>(pDX->PrepareCtrl(id));
  if (!lb) return;
  if (pDX->m_bSaveAndValidate) index = lb->GetCurSel();
  else lb->SetCurSel(index);
}

void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) { CheckRange(pDX, value, minVal, maxVal); }
void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal) { CheckRange(pDX, value, minVal, maxVal); }
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) { CheckRange(pDX, value, minVal, maxVal); }
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) { CheckRange(pDX, value, minVal, maxVal); }
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) { CheckRange(pDX, value, minVal, maxVal); }
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) { CheckRange(pDX, value, minVal, maxVal); }

// Call it right after the DDX call of the same field: on load it finds the control through
// m_idLastControl and limits typing there; on save it checks the length, and exactly count
// characters pass.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int count) {
  if (!pDX->m_bSaveAndValidate) {
    CWnd* c = pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl) : nullptr;
    if (auto* e = dynamic_cast<CEdit*>(c)) e->SetLimitText(static_cast<UINT>(count));
    else if (auto* cb = dynamic_cast<CComboBox*>(c)) cb->LimitText(count);
    return;
  }
  if (value.GetLength() > count) {
    CString msg;
    msg.FormatMessage(Text(IDS_FW_MAX_CHARS, L"Введите не более %1!d! символов."), count);
    FailWith(pDX, msg);
  }
}
