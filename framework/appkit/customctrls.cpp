#include "customctrls.h"

#include "appkit_private.h"
#include "clipboard.h"
#include "msgbox.h"
#include "private/uilocale.h"
#include "stdids.h"
#include "winapp.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDropEvent>
#include <QEvent>
#include <QGroupBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

using Lib_Fw::FromQ;
using Lib_Fw::ToQ;
using Lib_Resource::ControlKind;

namespace Lib_App {
namespace {

// ------------------------------------------------------------ IP address widget

constexpr UINT IDS_IP_FIELD_RANGE = 61704;  // "%1!d! ... from 0 to 255"
constexpr UINT IDS_IP_PASTE_REFUSED = 61708;  // "... «%1!s!» ... a whole address or one number"
constexpr UINT IDS_IP_PASTE_PAST_255 = 61723;  // "... «%1!s!» ... the number would be %2!s! ..."

// What a paste does to the address control. A whole address (four numbers
// of 0 to 255 with dots between them, blanks around it allowed) fills all
// four numbers; one number goes into the number it is pasted into, as typed
// digits do, where the cursor or the selection is, when that number can
// take it whole (three digits, 255 at most). Anything else (a port, a number
// over 255, letters, blanks inside, more or fewer numbers than four) is
// refused; one number of 0 to 255 is refused for the number it would make
// where it lands, above 255, so that the user can be told so.
struct AddressPaste {
  enum Kind { Nothing, Address, Number, NoAddress, Past255 };
  Kind kind = Nothing;
  QString text;         // the paste without the blanks around it
  QStringList numbers;  // of an address
  int made = 0;         // the number a paste past 255 would make
  bool Taken() const { return kind == Nothing || kind == Address || kind == Number; }
};

// The paste `clip` into a number that holds `field`, replacing `replaced`
// characters from `from` (the selection, or none at the cursor). Digits
// pasted replace a lone "0", wherever the cursor stands.
AddressPaste JudgeAddressPaste(const QString& clip, const QString& field, int from, int replaced) {
  AddressPaste paste;
  paste.text = clip.trimmed();
  if (paste.text.isEmpty()) return paste;
  static const QRegularExpression octet(QStringLiteral("^[0-9]{1,3}$"));
  auto isOctet = [](const QString& p) { return octet.match(p).hasMatch() && p.toInt() <= 255; };
  const QStringList parts = paste.text.split(QLatin1Char('.'));
  if (parts.size() == 4 && std::all_of(parts.begin(), parts.end(), isOctet)) {
    paste.kind = AddressPaste::Address;
    paste.numbers = parts;
    return paste;
  }
  paste.kind = AddressPaste::NoAddress;
  if (parts.size() != 1 || !octet.match(paste.text).hasMatch()) return paste;
  if (field == QLatin1String("0") && replaced == 0) {
    from = 0;
    replaced = 1;
  }
  const QString made = QString(field).replace(from, replaced, paste.text);
  if (isOctet(made)) {
    paste.kind = AddressPaste::Number;
  } else if (isOctet(paste.text) && made.toInt() > 255) {
    paste.kind = AddressPaste::Past255;
    paste.made = made.toInt();
  }
  return paste;
}

class IpAddressWidget;

// One field of the address: up to three digits. The rules that make typing an
// address work as users of such boxes expect live in the owning widget.
class OctetEdit : public QLineEdit {
 public:
  OctetEdit(IpAddressWidget* owner, int index);
  // Set when the field was entered by the automatic move after three digits:
  // a "." typed right then belongs to that move and is ignored.
  bool enteredByMove = false;
  // Typed or pasted digits replace a lone "0": it is never written before
  // or after them, wherever the cursor stands.
  void ReplaceLoneZero() {
    if (text() == QLatin1String("0") && !hasSelectedText()) selectAll();
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void PasteText();
  IpAddressWidget* m_owner;
  int m_index;
  bool m_hadFocus = false;
};

// The address is one control of its dialog: the frame is its stop of Tab
// and Shift+Tab (as its template says) and hands the focus it gets on to the
// first field; the fields take the focus from a click, the program and the
// moves between them, and are no stops of their own.
class IpAddressWidget : public QFrame {
 public:
  explicit IpAddressWidget(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 0, 2, 0);
    lay->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
      fields[i] = new OctetEdit(this, i);
      fields[i]->setFocusPolicy(Qt::ClickFocus);
      lay->addWidget(fields[i], 1);
      if (i < 3) lay->addWidget(new QLabel(QStringLiteral("."), this));
    }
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
  // The first field left blank; the first one when none is.
  WORD FirstBlank() const {
    for (WORD i = 0; i < 4; ++i) {
      if (fields[i]->text().isEmpty()) return i;
    }
    return 0;
  }

  // Leaving a field drops its leading zeros ("011" becomes "11", "000" becomes "0").
  static void Normalize(OctetEdit* f) {
    const QString t = f->text();
    if (t.size() > 1 && t.startsWith(QLatin1Char('0'))) f->setText(QString::number(t.toInt()));
  }
  // Enters field `to` from field `from`: forward moves select the text so typing
  // replaces it; going back puts the cursor at the end of the text.
  void Move(int from, int to, bool byAutoMove) {
    if (to < 0 || to > 3) return;
    Normalize(fields[from]);
    OctetEdit* f = fields[to];
    f->setFocus(Qt::OtherFocusReason);
    if (to > from) {
      f->selectAll();
    } else {
      f->deselect();
      f->end(false);
    }
    f->enteredByMove = byAutoMove;
  }
  // After each edit of field `i`: a value above 255 is refused with a message
  // and the field holds 255; three digits move on to the next field.
  void Edited(int i) {
    OctetEdit* f = fields[i];
    const QString t = f->text();
    if (t.toInt() > 255) {
      CString text;
      text.FormatMessage(IDS_IP_FIELD_RANGE, t.toInt());
      f->setText(QStringLiteral("255"));
      AfxMessageBox(text, MB_ICONEXCLAMATION);
      f->setFocus(Qt::OtherFocusReason);
      f->selectAll();
      return;
    }
    if (t.size() == 3 && i < 3) Move(i, i + 1, true);
  }
  // A paste into field `i` (by the keys, the menu, a middle click or a
  // drop), by the rule of JudgeAddressPaste, wherever the focus is in the
  // control. One refused is said in a box, and the control keeps what it
  // held: no paste leaves part of one address beside part of another.
  void Paste(int i, const QString& clip) {
    const AddressPaste paste = Judge(i, clip);
    if (!Take(i, paste)) RefusePaste(paste);
  }
  // What a paste of `clip` into field `i` does, where its cursor or its
  // selection is.
  AddressPaste Judge(int i, const QString& clip) const {
    const OctetEdit* f = fields[i];
    const bool selected = f->hasSelectedText();
    return JudgeAddressPaste(clip, f->text(), selected ? f->selectionStart() : f->cursorPosition(),
                             selected ? static_cast<int>(f->selectedText().size()) : 0);
  }
  // Does what `paste`, judged for field `i`, does; false when it is refused,
  // changing nothing.
  bool Take(int i, const AddressPaste& paste) {
    if (paste.kind == AddressPaste::Address) {
      for (int k = 0; k < 4; ++k) fields[k]->setText(QString::number(paste.numbers[k].toInt()));
      fields[3]->setFocus(Qt::OtherFocusReason);
      fields[3]->end(false);
    } else if (paste.kind == AddressPaste::Number) {
      fields[i]->ReplaceLoneZero();
      fields[i]->insert(paste.text);
    }
    return paste.Taken();
  }
  // The paste is refused, in words: a number that would pass 255 where it
  // landed says so and how to replace the number; anything else asks for a
  // whole address or one number. The quote is one line that reads as it
  // stands: a run of blanks and line breaks shows as one blank, each
  // control or format character (a direction mark, or an override that would
  // turn the rest of the line round) as the mark "�", so that the user sees
  // something was there, and a long text is shortened. The box answers the
  // user's own act, so it takes the keys, also from another program that
  // has them (a drop dragged from there).
  static void RefusePaste(const AddressPaste& paste) {
    QString text = paste.text;
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    text.replace(blanks, QStringLiteral(" "));
    QList<uint> chars = text.toUcs4();
    for (uint& c : chars) {
      const QChar::Category kind = QChar::category(static_cast<char32_t>(c));
      if (kind == QChar::Other_Control || kind == QChar::Other_Format) c = QChar::ReplacementCharacter;
    }
    text = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
    constexpr int kShown = 40;
    if (text.size() > kShown) text = text.left(kShown) + QChar(0x2026);
    CString message;
    if (paste.kind == AddressPaste::Past255)
      message.FormatMessage(IDS_IP_PASTE_PAST_255, FromQ(text), FromQ(QString::number(paste.made)));
    else
      message.FormatMessage(IDS_IP_PASTE_REFUSED, FromQ(text));
    AfxMessageBox(message, MB_ICONEXCLAMATION | MB_SETFOREGROUND);
  }

  OctetEdit* fields[4] = {};

 protected:
  // Entered from outside (Tab, Shift+Tab, the dialog's first focus, the
  // program, also while a box still holds the keys, a click beside the
  // fields), the address starts at its first field, its text selected but
  // for a click, so that an address typed fills the fields from the first on.
  // A window that becomes active again gives the focus straight back to the
  // field it was in, not through here.
  void focusInEvent(QFocusEvent* e) override {
    QFrame::focusInEvent(e);
    OctetEdit* first = fields[0];
    first->setFocus(e->reason());
    const Qt::FocusReason reason = e->reason();
    if (first->hasFocus() && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) first->selectAll();
  }
  // Tab and Shift+Tab in a field (Qt asks the field's parents) leave the
  // address for the control after or before it, from whichever field has the
  // focus: Qt's walk from that field would otherwise stop at the frame, which
  // comes before the fields, and Shift+Tab would come back in.
  bool focusNextPrevChild(bool next) override {
    const Qt::FocusPolicy own = focusPolicy();
    setFocusPolicy(Qt::ClickFocus);
    QPointer<IpAddressWidget> self = this;
    const bool moved = QFrame::focusNextPrevChild(next);
    if (self) setFocusPolicy(own);
    return moved;
  }
};

OctetEdit::OctetEdit(IpAddressWidget* owner, int index) : QLineEdit(owner), m_owner(owner), m_index(index) {
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
  setMaxLength(3);
  setAlignment(Qt::AlignCenter);
  setFrame(false);
  connect(this, &QLineEdit::textEdited, this, [this](const QString&) { m_owner->Edited(m_index); });
}

void OctetEdit::keyPressEvent(QKeyEvent* e) {
  const bool dot = e->key() == Qt::Key_Period || e->key() == Qt::Key_Space || e->text() == QLatin1String(".") ||
                   e->text() == QLatin1String(" ");
  const bool digit = e->text().size() == 1 && e->text().front() >= u'0' && e->text().front() <= u'9' &&
                     !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  const bool justMoved = enteredByMove;
  enteredByMove = false;
  if (dot) {
    if (!justMoved && !text().isEmpty()) m_owner->Move(m_index, m_index + 1, false);
    return;
  }
  if (digit) {
    ReplaceLoneZero();
    if (!hasSelectedText() && text().size() >= maxLength()) {
      // A full field: a digit after its end starts the next field, as the
      // move after the third digit would have; anywhere else it is refused.
      if (cursorPosition() == text().size() && m_index < 3) {
        m_owner->Move(m_index, m_index + 1, false);
        QApplication::sendEvent(m_owner->fields[m_index + 1], e);
      } else {
        QApplication::beep();
      }
      return;
    }
  }
  if (e->matches(QKeySequence::Paste)) {
    PasteText();
    return;
  }
  if (e->key() == Qt::Key_Backspace && m_index > 0 && !hasSelectedText() &&
      (text().isEmpty() || cursorPosition() == 0)) {
    m_owner->Move(m_index, m_index - 1, false);
    return;
  }
  QLineEdit::keyPressEvent(e);
}

// Entering a field by the keyboard or from the program selects its text, so
// typing replaces it; so does the first focus of a dialog that opens with the
// field focused. Going back to a window keeps the cursor where it was.
void OctetEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  const Qt::FocusReason reason = e->reason();
  const bool firstFocus = !m_hadFocus;
  m_hadFocus = true;
  if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason) return;
  if (reason == Qt::ActiveWindowFocusReason && !firstFocus) return;
  if (!hasSelectedText()) selectAll();
}

void OctetEdit::focusOutEvent(QFocusEvent* e) {
  enteredByMove = false;
  IpAddressWidget::Normalize(this);
  QLineEdit::focusOutEvent(e);
}

// A click into a field selects its value, so the digits typed next replace it
// (a drag still selects a part, a double click the whole). A middle click
// pastes the primary selection (where the window system has one) by the rule
// of the paste key, at the place clicked: its press put the cursor there.
void OctetEdit::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::MiddleButton) {
    QString selection;
    if (Lib_Fw::PrimarySelectionText(selection)) {
      deselect();
      m_owner->Paste(m_index, selection);
    }
    return;
  }
  QLineEdit::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && !hasSelectedText()) selectAll();
}

// Text dragged over a field is taken as a copy, never moved: the place it was
// dragged from keeps it. A drag that offers no copy is refused.
void OfferCopy(QDropEvent* e) {
  if (!e->isAccepted()) return;
  if (e->possibleActions() & Qt::CopyAction)
    e->setDropAction(Qt::CopyAction);
  else
    e->ignore();
}

void OctetEdit::dragEnterEvent(QDragEnterEvent* e) {
  QLineEdit::dragEnterEvent(e);
  OfferCopy(e);
}

void OctetEdit::dragMoveEvent(QDragMoveEvent* e) {
  QLineEdit::dragMoveEvent(e);
  OfferCopy(e);
}

// A drop is a paste at the place dropped, by the rule of the paste key. One
// refused is said once the drop has ended, so that the program it was
// dragged from is not kept waiting for the drop's answer while the box shows.
void OctetEdit::dropEvent(QDropEvent* e) {
  QDragLeaveEvent over;
  QLineEdit::dragLeaveEvent(&over);  // the cursor the drag showed goes
  if (!e->mimeData()->hasText() || !(e->possibleActions() & Qt::CopyAction)) {
    e->ignore();
    return;
  }
  deselect();
  setCursorPosition(cursorPositionAt(e->position().toPoint()));
  const AddressPaste paste = m_owner->Judge(m_index, e->mimeData()->text());
  if (!m_owner->Take(m_index, paste)) {
    e->ignore();
    QMetaObject::invokeMethod(m_owner, [paste] { IpAddressWidget::RefusePaste(paste); }, Qt::QueuedConnection);
    return;
  }
  e->setDropAction(Qt::CopyAction);
  e->accept();
}

// A whole address fills the fields, one number goes into this one; anything
// else is refused in words.
void OctetEdit::PasteText() { m_owner->Paste(m_index, QGuiApplication::clipboard()->text()); }

void OctetEdit::contextMenuEvent(QContextMenuEvent* e) {
  // The menu's paste takes a dotted address like the paste key.
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  if (QAction* a = Lib_Fw::PasteActionOf(*menu)) {
    a->disconnect();
    connect(a, &QAction::triggered, this, [this] { PasteText(); });
  }
  menu->exec(e->globalPos());
}

IpAddressWidget* IpWidget(const CWnd* w) { return dynamic_cast<IpAddressWidget*>(Lib_Fw::WidgetOf(w)); }

constexpr UINT IDS_IP_PART_BLANK = 61709;  // "... «%1!s!» ... not every number"
constexpr UINT IDS_IP_BLANK = 61722;       // "... «%1!s!» ... no address"

// The words that name a control of a dialog to the user: the label that
// comes right before it in the template ("Шлюз"), and where another control
// has a label of those words, the frame it stands in before them, with the
// frame's headings ("Адрес порта А: Шлюз").
QString ControlName(const CWnd& control) {
  using Lib_Fw::ControlRec;
  const CWnd* host = Lib_Fw::LookupWindow(Lib_Fw::Access::State(control).host);
  if (!host) return {};
  const auto& recs = Lib_Fw::Access::State(*host).controls;
  auto textOf = [](const ControlRec& rec) {
    const auto* label = qobject_cast<const QLabel*>(rec.widget.data());
    return label ? label->text().simplified() : QString();
  };
  auto isStatic = [&](std::size_t i) { return recs[i]->kind == ControlKind::Static && recs[i]->widget; };
  // The label of the control at `i`: the static right before it, unless
  // that is a heading (a static before another static).
  auto labelOf = [&](std::size_t i) {
    if (i == 0 || !isStatic(i - 1) || recs[i]->kind == ControlKind::Static) return QString();
    QString text = textOf(*recs[i - 1]);
    while (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text.trimmed();
  };
  const auto own = std::find_if(recs.begin(), recs.end(),
                                [&](const auto& rec) { return rec->widget == Lib_Fw::WidgetOf(&control); });
  if (own == recs.end()) return {};
  const std::size_t at = static_cast<std::size_t>(own - recs.begin());
  const QString label = labelOf(at);
  bool shared = label.isEmpty();
  for (std::size_t i = 0; i < recs.size(); ++i) shared = shared || (i != at && labelOf(i) == label);
  if (!shared) return label;
  // The innermost frame round the control, with the headings inside it.
  const QRect place = recs[at]->widget->geometry();
  const ControlRec* frame = nullptr;
  for (const auto& rec : recs) {
    if (rec->kind != ControlKind::GroupBox || !rec->widget || !rec->widget->geometry().contains(place)) continue;
    if (!frame || frame->widget->geometry().contains(rec->widget->geometry())) frame = rec.get();
  }
  if (!frame) return label;
  const auto* box = qobject_cast<const QGroupBox*>(frame->widget.data());
  QStringList words{box ? box->title().simplified() : QString()};
  for (std::size_t i = 0; i + 1 < recs.size(); ++i) {
    if (isStatic(i) && isStatic(i + 1) && frame->widget->geometry().contains(recs[i]->widget->geometry()))
      words << textOf(*recs[i]);
  }
  words.removeAll(QString());
  const QString where = words.join(QLatin1Char(' '));
  return label.isEmpty() ? where : where + QStringLiteral(": ") + label;
}

// ------------------------------------------------------------ date picker widget

// The picker's minimum stands for "no date" and shows as a blank.
// Made on first use: a date-time in local time looks the time zone up, which
// a start of the program has no need to wait for.
const QDateTime& NoDate() {
  static const QDateTime noDate(QDate(1752, 9, 14), QTime(0, 0));
  return noDate;
}

// Typing follows the rules of any date field: a typed digit replaces the whole
// part (day, month or year) under the cursor, wherever a click or the arrow
// keys left the cursor in it; a part is complete after its last digit, or
// after one digit that cannot start a longer value, and the next part is
// then selected. A year typed with one or two digits is a year of 2000-2099
// ("24" is 2024) once the field is left or its date is read. In an empty
// picker the first digit starts from today's date with the day selected.
// Month and weekday names of the calendar are Russian whatever the machine's
// locale.
class DatePickerWidget : public QDateTimeEdit {
 public:
  explicit DatePickerWidget(QWidget* parent) : QDateTimeEdit(parent) {
    setLocale(Lib_Fw::InterfaceLocale());
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
    // The calendar took its first weekday from the machine's locale when it was made.
    calendarWidget()->setLocale(Lib_Fw::InterfaceLocale());
    calendarWidget()->setFirstDayOfWeek(Lib_Fw::InterfaceLocale().firstDayOfWeek());
    setMinimumDateTime(NoDate());
    setSpecialValueText(QStringLiteral(" "));
    setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    calendarWidget()->installEventFilter(this);
  }
  bool HasDate() const { return dateTime() != NoDate(); }

  // Takes in a half-typed date before its value is read.
  void CommitTyped() {
    if (!HasDate()) return;
    CompleteShortYear();
    interpretText();
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const QString typed = e->text();
    const bool digit = typed.size() == 1 && typed.front() >= u'0' && typed.front() <= u'9' &&
                       !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (digit) {
      if (!HasDate()) {
        setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        setSelectedSection(sectionAt(0));
      } else if (!lineEdit()->hasSelectedText()) {
        // A part already holding all its digits is replaced, not appended to.
        const Section part = currentSection();
        if (sectionText(part).size() >= (part == YearSection ? 4 : 2)) setSelectedSection(part);
      }
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      CommitTyped();
    }
    QDateTimeEdit::keyPressEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    if (HasDate()) CompleteShortYear();
    QDateTimeEdit::focusOutEvent(e);
  }
  // The calendar of an empty picker opens at today's month, not at the
  // value that stands for "no date".
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && watched == calendarWidget() && !HasDate())
      calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    return QDateTimeEdit::eventFilter(watched, e);
  }

 private:
  // "14.03.24" becomes "14.03.2024": the field on its own would drop a year
  // that is not typed in full and keep the previous one.
  void CompleteShortYear() {
    const QString year = sectionText(YearSection);
    if (year.isEmpty() || year.size() > 2) return;
    bool digits = false;
    const int value = year.toInt(&digits);
    const QString text = lineEdit()->text();
    if (!digits || !text.endsWith(year)) return;
    lineEdit()->setText(text.left(text.size() - year.size()) + QString::number(2000 + value));
  }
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
  if (auto* w = Lib_App::IpWidget(this); w && field < 4) {
    w->fields[field]->setFocus(Qt::OtherFocusReason);
    w->fields[field]->selectAll();
  }
}

BOOL CIPAddressCtrl::CheckWhole(BOOL blankPasses) {
  DWORD value = 0;
  const int filled = GetAddress(value);
  if (filled == 4 || (filled == 0 && blankPasses)) return TRUE;
  CString text;
  text.FormatMessage(filled == 0 ? Lib_App::IDS_IP_BLANK : Lib_App::IDS_IP_PART_BLANK,
                     FromQ(Lib_App::ControlName(*this)));
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  // The keys go to the first blank number, so that the number typed next
  // fills it: also where a click on a button opened the box.
  if (auto* w = Lib_App::IpWidget(this)) SetFieldFocus(w->FirstBlank());
  return FALSE;
}

void DDX_IPAddress(CDataExchange* pDX, int id, DWORD& value) {
  auto* c = dynamic_cast<CIPAddressCtrl*>(pDX->PrepareCtrl(id));
  if (!c) return;
  if (!pDX->m_bSaveAndValidate) {
    c->SetAddress(value);
    return;
  }
  // An address with some numbers blank is no address: it is not taken for
  // one with zeros there. A blank control stands for 0.0.0.0.
  if (!c->CheckWhole(TRUE)) {
    // The control has put the focus on its first blank number: the exchange
    // stops without moving it to the control's first one.
    pDX->m_idLastControl = 0;
    pDX->Fail();
  }
  c->GetAddress(value);
}

// ================================================================= CDateTimeCtrl

BOOL CDateTimeCtrl::GetTime(COleDateTime& value) const {
  auto* w = Lib_App::DateWidget(this);
  if (w) w->CommitTyped();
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
    w->setDateTime(Lib_App::NoDate());
    return TRUE;
  }
  return SetTime(&st);
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* value) {
  auto* w = Lib_App::DateWidget(this);
  if (!w) return FALSE;
  if (!value) {
    w->setDateTime(Lib_App::NoDate());
    return TRUE;
  }
  const QDateTime dt(QDate(value->wYear, value->wMonth, value->wDay),
                     QTime(value->wHour, value->wMinute, value->wSecond));
  if (!dt.isValid() || dt <= Lib_App::NoDate()) return FALSE;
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
