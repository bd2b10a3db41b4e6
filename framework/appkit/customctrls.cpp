#include "customctrls.h"

#include "appkit_private.h"
#include "clipboard.h"
#include "stdids.h"
#include "winapp.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

using Lib_Fw::FromQ;
using Lib_Fw::ToQ;
using Lib_Resource::ControlKind;

namespace Lib_App {
namespace {

// ------------------------------------------------------------ IP address widget

class OctetEdit : public QLineEdit {
 public:
  OctetEdit* next = nullptr;
  OctetEdit* prev = nullptr;
  explicit OctetEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new QIntValidator(0, 255, this));
    setMaxLength(3);
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
      if (t.size() == 3 && next) {
        next->setFocus();
        next->selectAll();
      }
    });
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Period || e->key() == Qt::Key_Space) && next) {
      if (!text().isEmpty()) {
        next->setFocus();
        next->selectAll();
      }
      return;
    }
    if (e->key() == Qt::Key_Backspace && cursorPosition() == 0 && prev) {
      prev->setFocus();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
};

class IpAddressWidget : public QFrame {
 public:
  explicit IpAddressWidget(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 0, 2, 0);
    lay->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
      fields[i] = new OctetEdit(this);
      lay->addWidget(fields[i], 1);
      if (i < 3) lay->addWidget(new QLabel(QStringLiteral("."), this));
    }
    for (int i = 0; i < 4; ++i) {
      fields[i]->next = i < 3 ? fields[i + 1] : nullptr;
      fields[i]->prev = i > 0 ? fields[i - 1] : nullptr;
    }
    setFocusProxy(fields[0]);
  }
  int Get(DWORD& value) const {
    value = 0;
    int filled = 0;
    for (int i = 0; i < 4; ++i) {
      const QString t = fields[i]->text();
      const int v = t.isEmpty() ? 0 : std::clamp(t.toInt(), 0, 255);
      if (!t.isEmpty()) ++filled;
      value = (value << 8) | static_cast<DWORD>(v);
    }
    return filled;
  }
  void Set(DWORD value) {
    for (int i = 0; i < 4; ++i) fields[i]->setText(QString::number((value >> (24 - 8 * i)) & 0xFF));
  }
  void Clear() {
    for (auto* f : fields) f->clear();
  }
  OctetEdit* fields[4] = {};
};

IpAddressWidget* IpWidget(const CWnd* w) { return dynamic_cast<IpAddressWidget*>(Lib_Fw::WidgetOf(w)); }

// ------------------------------------------------------------ date picker widget

// The picker's minimum stands for "no date" and shows as a blank.
const QDateTime kNoDate(QDate(1752, 9, 14), QTime(0, 0));

class DatePickerWidget : public QDateTimeEdit {
 public:
  explicit DatePickerWidget(QWidget* parent) : QDateTimeEdit(parent) {
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
    setMinimumDateTime(kNoDate);
    setSpecialValueText(QStringLiteral(" "));
    setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
  }
  bool HasDate() const { return dateTime() != kNoDate; }
};

DatePickerWidget* DateWidget(const CWnd* w) { return dynamic_cast<DatePickerWidget*>(Lib_Fw::WidgetOf(w)); }

// ------------------------------------------------------------ painted statics

class PaintFilter : public QObject {
 public:
  explicit PaintFilter(QObject* parent) : QObject(parent) {}
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    auto* w = qobject_cast<QWidget*>(obj);
    auto* st = dynamic_cast<CPaintStatic*>(Lib_Fw::LookupWindow(Lib_Fw::HandleOfWidget(w)));
    if (!st) return false;
    st->OnPaint();
    return true;
  }
};

}  // namespace

void InstallControls() {
  static bool done = false;
  if (done) return;
  done = true;
  // Bitmaps come from the active resource set (PNG, BMP, ... bytes).
  CBitmap::SetBitmapLookup([](UINT id) {
    auto bmp = Lib_Resource::FindBitmap(id);
    if (!bmp || bmp->data.empty()) return QImage();
    return QImage::fromData(bmp->data.data(), static_cast<int>(bmp->data.size()));
  });
  Lib_Fw::SetControlFactory(
      ControlKind::IpAddress,
      [](const Lib_Resource::ControlTemplate&, QWidget* parent) -> QWidget* { return new IpAddressWidget(parent); },
      [] { return std::unique_ptr<CWnd>(new CIPAddressCtrl()); });
  Lib_Fw::SetControlFactory(
      ControlKind::DateTime,
      [](const Lib_Resource::ControlTemplate&, QWidget* parent) -> QWidget* { return new DatePickerWidget(parent); },
      [] { return std::unique_ptr<CWnd>(new CDateTimeCtrl()); });
}

namespace {
// Dialog code that uses these controls links this file: the factories are in
// place before the first template is built.
const bool g_installed = [] {
  InstallControls();
  return true;
}();
}  // namespace

CWnd* CreateDlgControl(CWnd* parent, ControlKind kind, UINT id, const CString& text, std::uint32_t style,
                       const CRect& rect, CWnd* bind) {
  QWidget* host = ClientWidgetOf(parent);
  if (!parent || !host || !parent->GetSafeHwnd()) return nullptr;
  InstallControls();
  Lib_Resource::DialogTemplate one;
  Lib_Resource::ControlTemplate c;
  c.kind = kind;
  c.id = static_cast<int>(id);
  c.text = text;
  c.style = style;
  one.controls.push_back(c);
  auto& recs = Lib_Fw::Access::State(*parent).controls;
  const size_t before = recs.size();
  Lib_Fw::BuildControls(*parent, host, one);
  if (recs.size() != before + 1) return nullptr;
  QWidget* w = recs.back()->widget;
  w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  if (!(style & Lib_Resource::Style::Hidden)) w->show();
  if (bind) {
    if (!bind->SubclassDlgItem(id, parent)) return nullptr;
    return bind;
  }
  return parent->GetDlgItem(static_cast<int>(id));
}

CButton* CreateCheckBox(CWnd* parent, UINT id, const CRect& rect, const CString& text, CButton* bind) {
  return static_cast<CButton*>(CreateDlgControl(parent, ControlKind::CheckBox, id, text,
                                                Lib_Resource::Style::TabStop, rect, bind));
}

CButton* CreatePushButton(CWnd* parent, UINT id, const CRect& rect, const CString& text, CButton* bind) {
  return static_cast<CButton*>(CreateDlgControl(parent, ControlKind::PushButton, id, text,
                                                Lib_Resource::Style::TabStop, rect, bind));
}

}  // namespace Lib_App

// ================================================================ CIPAddressCtrl

int CIPAddressCtrl::GetAddress(DWORD& address) const {
  address = 0;
  auto* w = Lib_App::IpWidget(this);
  return w ? w->Get(address) : 0;
}

int CIPAddressCtrl::GetAddress(BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) const {
  DWORD v = 0;
  const int n = GetAddress(v);
  f0 = static_cast<BYTE>(v >> 24);
  f1 = static_cast<BYTE>(v >> 16);
  f2 = static_cast<BYTE>(v >> 8);
  f3 = static_cast<BYTE>(v);
  return n;
}

void CIPAddressCtrl::SetAddress(DWORD address) {
  if (auto* w = Lib_App::IpWidget(this)) w->Set(address);
}

void CIPAddressCtrl::SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) {
  SetAddress((DWORD(f0) << 24) | (DWORD(f1) << 16) | (DWORD(f2) << 8) | DWORD(f3));
}

void CIPAddressCtrl::ClearAddress() {
  if (auto* w = Lib_App::IpWidget(this)) w->Clear();
}

BOOL CIPAddressCtrl::IsBlank() const {
  DWORD v = 0;
  return GetAddress(v) == 0 ? TRUE : FALSE;
}

void CIPAddressCtrl::SetFieldFocus(WORD field) {
  if (auto* w = Lib_App::IpWidget(this); w && field < 4) w->fields[field]->setFocus();
}

void DDX_IPAddress(CDataExchange* pDX, int id, DWORD& value) {
  auto* c = dynamic_cast<CIPAddressCtrl*>(pDX->PrepareCtrl(id));
  if (!c) return;
  if (pDX->m_bSaveAndValidate) c->GetAddress(value);
  else c->SetAddress(value);
}

// ================================================================= CDateTimeCtrl

BOOL CDateTimeCtrl::GetTime(COleDateTime& value) const {
  auto* w = Lib_App::DateWidget(this);
  if (!w || !w->HasDate()) {
    value.m_dt = 0;
    value.SetStatus(COleDateTime::null);
    return FALSE;
  }
  const QDateTime dt = w->dateTime();
  value = COleDateTime(dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
                       dt.time().second());
  return value.IsValid();
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* value) const {
  if (!value) return GDT_ERROR;
  COleDateTime t;
  if (!GetTime(t)) return t.GetStatus() == COleDateTime::null ? GDT_NONE : GDT_ERROR;
  return t.GetAsSystemTime(*value) ? GDT_VALID : GDT_ERROR;
}

BOOL CDateTimeCtrl::SetTime(const COleDateTime& value) {
  auto* w = Lib_App::DateWidget(this);
  if (!w) return FALSE;
  SYSTEMTIME st;
  if (!value.IsValid() || !value.GetAsSystemTime(st)) {
    w->setDateTime(Lib_App::kNoDate);
    return TRUE;
  }
  return SetTime(&st);
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* value) {
  auto* w = Lib_App::DateWidget(this);
  if (!w) return FALSE;
  if (!value) {
    w->setDateTime(Lib_App::kNoDate);
    return TRUE;
  }
  const QDateTime dt(QDate(value->wYear, value->wMonth, value->wDay),
                     QTime(value->wHour, value->wMinute, value->wSecond));
  if (!dt.isValid() || dt <= Lib_App::kNoDate) return FALSE;
  w->setDateTime(dt);
  return TRUE;
}

BOOL CDateTimeCtrl::SetFormat(const CString& format) {
  auto* w = Lib_App::DateWidget(this);
  if (!w) return FALSE;
  w->setDisplayFormat(ToQ(format));
  return TRUE;
}

BOOL CDateTimeCtrl::SetRange(const COleDateTime* minimum, const COleDateTime* maximum) {
  auto* w = Lib_App::DateWidget(this);
  if (!w) return FALSE;
  // The lowest value stays the "no date" marker.
  if (maximum && maximum->IsValid()) {
    w->setMaximumDate(QDate(maximum->GetYear(), maximum->GetMonth(), maximum->GetDay()));
  }
  (void)minimum;
  return TRUE;
}

void DDX_DateTimeCtrl(CDataExchange* pDX, int id, COleDateTime& value) {
  auto* c = dynamic_cast<CDateTimeCtrl*>(pDX->PrepareCtrl(id));
  if (!c) return;
  if (pDX->m_bSaveAndValidate) c->GetTime(value);
  else c->SetTime(value);
}

// ====================================================================== CPaintDC

CPaintDC::CPaintDC(CWnd* wnd) {
  QWidget* w = Lib_App::ClientWidgetOf(wnd);
  if (!w) return;
  m_own = std::make_unique<QPainter>(w);
  Attach(m_own.get(), w);
}

CPaintDC::~CPaintDC() {
  if (m_own && m_own->isActive()) m_own->end();
}

// ================================================================== CPaintStatic

BOOL CPaintStatic::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!CWnd::SubclassDlgItem(id, parent)) return FALSE;
  if (QWidget* w = Lib_Fw::WidgetOf(this)) {
    w->installEventFilter(new Lib_App::PaintFilter(w));
    w->setAttribute(Qt::WA_OpaquePaintEvent, false);
  }
  return TRUE;
}

LOGFONT CPaintStatic::GetControlLogFont() const {
  QWidget* w = Lib_Fw::WidgetOf(this);
  return CFont::FromQFont(w ? w->font() : QFont());
}

// ================================================================= CRichEditCtrl

namespace Lib_App {
namespace {

class RichTextWidget : public QTextEdit {
 public:
  explicit RichTextWidget(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
  }

 protected:
  // No context menu (a right click does the default selection handling only).
  void contextMenuEvent(QContextMenuEvent*) override {}
};

RichTextWidget* RichWidget(const CWnd* w) { return dynamic_cast<RichTextWidget*>(Lib_Fw::WidgetOf(w)); }

}  // namespace
}  // namespace Lib_App

CRichEditCtrl::CRichEditCtrl() : m_doc(std::make_unique<Lib_RichText::Document>()) {}

CRichEditCtrl::~CRichEditCtrl() {
  if (GetSafeHwnd()) Lib_Fw::DestroyWindowOf(*this);
}

BOOL CRichEditCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
  QWidget* host = Lib_App::ClientWidgetOf(parent);
  if (!host || GetSafeHwnd()) return FALSE;
  auto* w = new Lib_App::RichTextWidget(host);
  w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  w->setReadOnly((style & ES_READONLY) != 0);
  w->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  w->setLineWrapMode((style & ES_AUTOHSCROLL) || (style & WS_HSCROLL) ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
  w->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  w->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  Lib_Fw::AttachWindow(*this, w, false);
  Lib_Fw::Access::State(*this).ctrlId = static_cast<int>(id);
  ApplyFormats();
  w->setVisible((style & WS_VISIBLE) != 0);
  return TRUE;
}

void CRichEditCtrl::ApplyFormats() {
  auto* w = Lib_App::RichWidget(this);
  if (!w) return;
  const QFont f = m_doc->FontScreen();
  w->document()->setDefaultFont(f);
  w->setFont(f);
  QTextOption opt = w->document()->defaultTextOption();
  const PARAFORMAT& pf = m_doc->GetParaFormat();
  const double dpi = w->logicalDpiX();
  QList<QTextOption::Tab> tabs;
  for (int i = 0; i < pf.cTabCount; ++i) tabs.append(QTextOption::Tab(pf.rgxTabs[i] * dpi / 1440.0, QTextOption::LeftTab));
  opt.setTabs(tabs);
  opt.setTabStopDistance(720 * dpi / 1440.0);
  w->document()->setDefaultTextOption(opt);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Text, Lib_Gdi::ToQColor(m_doc->GetCharFormat().crTextColor));
  w->setPalette(pal);
}

void CRichEditCtrl::SetWindowText(const CString& text) {
  m_doc->SetText(text);
  if (auto* w = Lib_App::RichWidget(this)) {
    w->setPlainText(QString::fromStdWString(m_doc->Plain()));
    ApplyFormats();
  }
}

CString CRichEditCtrl::GetWindowText() const { return m_doc->GetText(); }

long CRichEditCtrl::GetTextLength() const { return m_doc->GetTextLength(); }

BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT& cf) {
  m_doc->SetCharFormat(cf);
  ApplyFormats();
  return TRUE;
}

BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf) {
  // One format for the whole text: the selection's format is the text's.
  return SetDefaultCharFormat(cf);
}

DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT& cf) const {
  cf = m_doc->GetCharFormat();
  return cf.dwMask;
}

BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT& pf) {
  m_doc->SetParaFormat(pf);
  ApplyFormats();
  return TRUE;
}

DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT& pf) const {
  pf = m_doc->GetParaFormat();
  return pf.dwMask;
}

void CRichEditCtrl::SetSel(long start, long end) {
  auto* w = Lib_App::RichWidget(this);
  if (!w) return;
  QTextCursor c = w->textCursor();
  const long n = GetTextLength();
  if (start < 0) {
    c.clearSelection();
  } else {
    if (end < 0 || end > n) end = n;
    start = std::min(start, n);
    c.setPosition(static_cast<int>(start));
    c.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
  }
  w->setTextCursor(c);
}

void CRichEditCtrl::GetSel(long& start, long& end) const {
  start = end = 0;
  if (auto* w = Lib_App::RichWidget(this)) {
    const QTextCursor c = w->textCursor();
    start = c.selectionStart();
    end = c.selectionEnd();
  }
}

CString CRichEditCtrl::GetSelText() const {
  long s = 0, e = 0;
  GetSel(s, e);
  return m_doc->GetTextRange(s, e);
}

void CRichEditCtrl::Copy() {
  const CString text = GetSelText();
  if (!text.IsEmpty()) Lib_Clipboard::SetText(text);
}

BOOL CRichEditCtrl::SetReadOnly(BOOL readOnly) {
  auto* w = Lib_App::RichWidget(this);
  if (!w) return FALSE;
  w->setReadOnly(readOnly != FALSE);
  return TRUE;
}

void CRichEditCtrl::HideSelection(BOOL, BOOL) {}

void CRichEditCtrl::LineScroll(int lines, int chars) {
  auto* w = Lib_App::RichWidget(this);
  if (!w) return;
  const int lh = QFontMetrics(w->font()).lineSpacing();
  w->verticalScrollBar()->setValue(w->verticalScrollBar()->value() + lines * lh);
  w->horizontalScrollBar()->setValue(w->horizontalScrollBar()->value() + chars * QFontMetrics(w->font()).averageCharWidth());
}

int CRichEditCtrl::GetFirstVisibleLine() const {
  auto* w = Lib_App::RichWidget(this);
  if (!w) return 0;
  const QTextCursor c = w->cursorForPosition(QPoint(0, 0));
  return c.blockNumber();
}

long CRichEditCtrl::FormatRange(FORMATRANGE* fr, BOOL display) {
  if (!fr) {
    m_doc->ReleaseCache();
    m_pendingEnd = -1;
    return 0;
  }
  const long first = std::max(0L, static_cast<long>(fr->chrg.cpMin));
  const long last = fr->chrg.cpMax < 0 ? m_doc->GetTextLength() : static_cast<long>(fr->chrg.cpMax);
  const long end = m_doc->FitPage(first, last, fr->rc.right - fr->rc.left, fr->rc.bottom - fr->rc.top);
  if (display && fr->hdc) {
    m_doc->Render(*fr->hdc, first, end, fr->rc);
    m_pendingEnd = -1;
  } else {
    m_pending = *fr;
    m_pendingEnd = end;
  }
  return end;
}

BOOL CRichEditCtrl::DisplayBand(RECT* rect) {
  if (m_pendingEnd < 0 || !m_pending.hdc) return FALSE;
  const RECT rc = rect ? *rect : m_pending.rc;
  m_doc->Render(*m_pending.hdc, std::max(0L, static_cast<long>(m_pending.chrg.cpMin)), m_pendingEnd, rc);
  m_pendingEnd = -1;
  return TRUE;
}
