// Controls: Qt widgets for template controls, their notifications, and the
// methods of the control classes.
#include "private/qtwnd.h"

#include "controls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

namespace Lib_Fw {
namespace {

using Lib_Resource::ControlKind;
namespace Style = Lib_Resource::Style;

// Push button whose text may wrap over several lines. The focus shows as a
// dotted frame inside it, as in a Windows dialog, once the keyboard has moved
// the focus in its window: the style's own mark looks the same as the
// default button's, so the default button would never show it. While it has
// the focus it is drawn as the default button, since Enter presses it.
class FwPushButton : public QPushButton {
 public:
  FwPushButton(bool multiline, QWidget* parent) : QPushButton(parent), m_multiline(multiline) {}

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QPushButton::focusInEvent(e);
    if (e->reason() != Qt::PopupFocusReason) ShowEnterTarget(window());
  }
  void focusOutEvent(QFocusEvent* e) override {
    QPushButton::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason) ShowEnterTarget(window());
  }
  void paintEvent(QPaintEvent* e) override {
    if (!m_multiline) {
      QPushButton::paintEvent(e);
    } else {
      QStylePainter p(this);
      QStyleOptionButton opt;
      initStyleOption(&opt);
      opt.text.clear();
      p.drawControl(QStyle::CE_PushButton, opt);
      p.drawText(rect().adjusted(3, 1, -3, -1), Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, text());
    }
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
      QPainter p(this);
      p.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
      p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
  }

 private:
  bool m_multiline;
};

// Radio button of an automatic group: a click always checks it; the host
// unchecks the rest of its group.
class FwRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void nextCheckState() override { setChecked(true); }
};

// Static that shows a long text (a path) with its middle left out, "…" in its
// place, and the whole text as its tool tip; the text itself stays whole.
// The tip follows what was last painted: a static is seen before it is hovered.
class FwPathLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip) setToolTip(tip);
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
  }
};

// Check box smaller than the style's indicator (the cross-connection matrix
// places them 10 pixels square): drawn whole at that size, so that unchecked,
// checked and disabled read apart, and hit anywhere inside.
class FwCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  bool Compact() const {
    if (!text().isEmpty()) return false;
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    return width() < indicator.width() || height() < indicator.height();
  }
  void paintEvent(QPaintEvent* e) override {
    if (!Compact()) {
      QCheckBox::paintEvent(e);
      return;
    }
    QPainter p(this);
    const QRect box = rect().adjusted(0, 0, -1, -1);
    const bool on = isEnabled();
    p.fillRect(box, on ? QColor(255, 255, 255) : QColor(200, 200, 200));
    p.setPen(on ? (hasFocus() ? palette().color(QPalette::Highlight) : QColor(64, 64, 64)) : QColor(150, 150, 150));
    p.drawRect(box);
    if (checkState() != Qt::Unchecked) {
      QPen pen(on ? QColor(0, 0, 0) : QColor(110, 110, 110), std::max(1.5, width() / 6.0));
      pen.setCapStyle(Qt::SquareCap);
      p.setPen(pen);
      p.setRenderHint(QPainter::Antialiasing);
      const qreal w = width(), h = height();
      const QPointF tick[] = {{w * 0.22, h * 0.50}, {w * 0.42, h * 0.72}, {w * 0.78, h * 0.26}};
      if (checkState() == Qt::Checked)
        p.drawPolyline(tick, 3);
      else
        p.drawLine(QPointF(w * 0.25, h * 0.5), QPointF(w * 0.75, h * 0.5));
    }
  }
  bool hitButton(const QPoint& pos) const override { return Compact() ? rect().contains(pos) : QCheckBox::hitButton(pos); }
};

// Input rule of single-line edits: length limit and digits only. It applies
// to what the user types, not to text set by the program (as the limit of a
// Windows edit control does).
class FwEditValidator : public QValidator {
 public:
  FwEditValidator(bool digitsOnly, bool upper, QObject* parent)
      : QValidator(parent), m_digitsOnly(digitsOnly), m_upper(upper) {}
  int limit = 0;

  State validate(QString& input, int&) const override {
    if (limit > 0 && input.size() > limit) return Invalid;
    if (m_upper) input = input.toUpper();
    if (m_digitsOnly) {
      for (QChar c : input) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
      }
    }
    return Acceptable;
  }

 private:
  bool m_digitsOnly;
  bool m_upper;
};

FwEditValidator* RuleOf(const QLineEdit* e) {
  return e ? dynamic_cast<FwEditValidator*>(const_cast<QValidator*>(e->validator())) : nullptr;
}

// The start of `text` that fits in `room` characters (a character outside
// the basic plane is not cut in two).
QString Fitting(const QString& text, qsizetype room) {
  if (room <= 0) return QString();
  if (text.size() <= room) return text;
  if (text.at(room - 1).isHighSurrogate()) --room;
  return text.left(room);
}

// Single-line edit whose paste takes what fits, as a Windows edit does: text
// pasted (with the keys, the context menu or the middle button) or dropped
// that would pass the length limit is cut to the room left, rather than
// refused whole by the limit rule.
class FwLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->matches(QKeySequence::Paste) && !isReadOnly()) {
      InsertFitting(QGuiApplication::clipboard()->text());
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (QAction* a = PasteActionOf(*menu)) {
      a->disconnect();
      connect(a, &QAction::triggered, this, [this] { InsertFitting(QGuiApplication::clipboard()->text()); });
    }
    menu->exec(e->globalPos());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QString selection;
    if (e->button() == Qt::MiddleButton && !isReadOnly() && PrimarySelectionText(selection)) {
      deselect();
      InsertFitting(selection);
      return;
    }
    QLineEdit::mouseReleaseEvent(e);
  }
  void dropEvent(QDropEvent* e) override {
    if (!isReadOnly() && e->source() != this && e->mimeData()->hasText()) {
      setCursorPosition(cursorPositionAt(e->position().toPoint()));
      InsertFitting(e->mimeData()->text());
      e->acceptProposedAction();
      return;
    }
    QLineEdit::dropEvent(e);
  }

 private:
  void InsertFitting(const QString& text) {
    const FwEditValidator* rule = RuleOf(this);
    if (!rule || rule->limit <= 0) {
      insert(text);
      return;
    }
    const qsizetype room = rule->limit - (this->text().size() - selectedText().size());
    if (room <= 0 && !text.isEmpty()) {
      QApplication::beep();
      return;
    }
    insert(Fitting(text, room));
  }
};

// Multi-line edit that keeps to its length limit: typed text past it is
// refused, pasted or dropped text is cut to the room left.
class FwTextEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const bool typing = !e->text().isEmpty() && e->text().front().isPrint() &&
                        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typing && !isReadOnly() && Room() < e->text().size()) {
      QApplication::beep();
      return;
    }
    QPlainTextEdit::keyPressEvent(e);
  }
  void insertFromMimeData(const QMimeData* source) override {
    const UINT limit = property("hmizebLimit").toUInt();
    if (!limit || !source->hasText()) {
      QPlainTextEdit::insertFromMimeData(source);
      return;
    }
    textCursor().insertText(Fitting(source->text(), Room()));
    ensureCursorVisible();
  }

 private:
  // Characters the limit leaves, typing over the selection; large without a limit.
  qsizetype Room() const {
    const UINT limit = property("hmizebLimit").toUInt();
    if (!limit) return std::numeric_limits<int>::max();
    return static_cast<qsizetype>(limit) - (toPlainText().size() - textCursor().selectedText().size());
  }
};

struct Factory {
  WidgetFactory widget;
  WrapperFactory wrapper;
};

std::map<ControlKind, Factory>& Factories() {
  static std::map<ControlKind, Factory> f;
  return f;
}

QRect PixelRect(const Lib_Resource::DluRect& r) {
  int x = DluToPixelsX(r.x), y = DluToPixelsY(r.y);
  return QRect(x, y, DluToPixelsX(r.x + r.cx) - x, DluToPixelsY(r.y + r.cy) - y);
}

QWidget* CreateWidget(const Lib_Resource::ControlTemplate& c, QWidget* parent) {
  const std::uint32_t s = c.style;
  QString text = ToQ(c.text);
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::PushButton: {
      auto* b = new FwPushButton((s & Style::Multiline) != 0, parent);
      b->setProperty("hmizebMultiline", (s & Style::Multiline) != 0);
      b->setText(text);
      b->setAutoDefault(false);
      b->setDefault((s & Style::Default) != 0);
      w = b;
      break;
    }
    case ControlKind::CheckBox: {
      auto* b = new FwCheckBox(text, parent);
      b->setTristate((s & Style::ThreeState) != 0);
      w = b;
      break;
    }
    case ControlKind::RadioButton: {
      auto* b = new FwRadioButton(text, parent);
      b->setAutoExclusive(false);
      w = b;
      break;
    }
    case ControlKind::GroupBox: {
      auto* g = new QGroupBox(text, parent);
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      g->setFocusPolicy(Qt::NoFocus);
      w = g;
      break;
    }
    case ControlKind::Static: {
      auto* l = (s & Style::PathEllipsis) ? new FwPathLabel(parent) : new QLabel(parent);
      l->setTextFormat(Qt::PlainText);
      l->setProperty("hmizebText", text);
      l->setProperty("hmizebNoPrefix", (s & Style::NoPrefix) != 0);
      l->setText(StaticDisplayText(c.text, (s & Style::NoPrefix) != 0));
      l->setWordWrap(true);
      Qt::Alignment h = (s & Style::Center) ? Qt::AlignHCenter : (s & Style::Right) ? Qt::AlignRight : Qt::AlignLeft;
      l->setAlignment(h | ((s & Style::VCenter) ? Qt::AlignVCenter : Qt::AlignTop));
      if (s & Style::BlackFrame) l->setFrameStyle(QFrame::Box | QFrame::Plain);
      else if (s & Style::EtchedFrame) l->setFrameStyle(QFrame::Box | QFrame::Sunken);
      else if (s & (Style::Sunken | Style::Border)) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      w = l;
      break;
    }
    case ControlKind::Edit: {
      if (s & Style::Multiline) {
        auto* e = new FwTextEdit(parent);
        e->setPlainText(text);
        e->setReadOnly((s & Style::ReadOnly) != 0);
        e->setTabChangesFocus(true);
        e->setLineWrapMode((s & Style::HScroll) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        w = e;
      } else {
        auto* e = new FwLineEdit(text, parent);
        e->setReadOnly((s & Style::ReadOnly) != 0);
        if (s & Style::Password) e->setEchoMode(QLineEdit::Password);
        e->setValidator(new FwEditValidator((s & Style::Number) != 0, (s & Style::Uppercase) != 0, e));
        w = e;
      }
      break;
    }
    case ControlKind::ComboBox: {
      auto* cb = new QComboBox(parent);
      bool editable = (s & Style::DropDown) != 0;
      cb->setEditable(editable);
      if (editable) {
        cb->setLineEdit(new FwLineEdit(cb));
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->lineEdit()->setValidator(new FwEditValidator(false, false, cb->lineEdit()));
      }
      w = cb;
      break;
    }
    case ControlKind::ListBox: {
      auto* lb = new QListWidget(parent);
      lb->setSelectionMode(QAbstractItemView::SingleSelection);
      lb->setSortingEnabled(false);
      w = lb;
      break;
    }
    case ControlKind::Progress: {
      auto* p = new QProgressBar(parent);
      p->setRange(0, 100);
      p->setValue(0);
      p->setTextVisible(false);
      w = p;
      break;
    }
    case ControlKind::IpAddress:
    case ControlKind::DateTime:
    case ControlKind::Custom: {
      auto it = Factories().find(c.kind);
      if (it != Factories().end() && it->second.widget) w = it->second.widget(c, parent);
      if (!w) w = new QWidget(parent);
      break;
    }
  }
  return w;
}

void Notify(HWND host, int id, WORD code, HWND control) {
  Deliver(host, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control));
}

// EN_KILLFOCUS of an edit, sent when it loses the focus (to another control,
// another window or a message box), as Windows does; not while its window is
// being hidden or destroyed.
class KillFocusNotifier : public QObject {
 public:
  KillFocusNotifier(HWND host, HWND self, int id, QWidget* edit)
      : QObject(edit), m_edit(edit), m_host(host), m_self(self), m_id(id) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusOut && m_edit->isVisible()) Notify(m_host, m_id, EN_KILLFOCUS, m_self);
    return false;
  }

 private:
  QWidget* m_edit;
  HWND m_host;
  HWND m_self;
  int m_id;
};

// --- Keys of a dialog's buttons ---------------------------------------------
//
// A group runs from a control with the group style to the next one (template
// order). Within it the arrow keys move the focus among the controls that can
// take it, round from the last to the first and back, and a radio button the
// focus reaches this way is clicked. The radio buttons of a group are one stop
// of the Tab key: Tab lands on the checked one and leaves the group at once.

// One radio button of a group, as the Tab key sees it.
struct RadioStop {
  bool usable = false;       // enabled and not hidden
  bool checked = false;
  bool focused = false;      // its window's focus is on it
  bool templateStop = false; // the template gives it a tab stop
};

// The radio button that is the group's stop for Tab: the one with the focus,
// else the checked one, else the template's stop or, when that one cannot be
// used, the first usable one. -1: Tab passes the group (none usable, or none
// checked and none with a tab stop in the template).
int TabStopOfRadios(const std::vector<RadioStop>& radios) {
  const int n = static_cast<int>(radios.size());
  for (int i = 0; i < n; ++i)
    if (radios[i].usable && radios[i].focused) return i;
  for (int i = 0; i < n; ++i)
    if (radios[i].usable && radios[i].checked) return i;
  bool anyStop = false;
  for (int i = 0; i < n; ++i) {
    if (radios[i].templateStop) {
      anyStop = true;
      if (radios[i].usable) return i;
    }
  }
  if (!anyStop) return -1;
  for (int i = 0; i < n; ++i)
    if (radios[i].usable) return i;
  return -1;
}

// The next control after (or before) `from` in a group of controls, round
// from the end to the start; -1 when no other one can take the focus.
int NextInGroup(const std::vector<bool>& canFocus, int from, bool forward) {
  const int n = static_cast<int>(canFocus.size());
  for (int step = 1; step < n; ++step) {
    const int i = ((forward ? from + step : from - step) % n + n) % n;
    if (canFocus[static_cast<size_t>(i)]) return i;
  }
  return -1;
}

bool Usable(const QWidget* w) { return w && w->isEnabled() && !w->isHidden(); }

std::vector<ControlRec*> WholeGroup(const CWnd& hostWnd, int group) {
  std::vector<ControlRec*> out;
  for (auto& r : Access::State(hostWnd).controls) {
    if (r->group == group && r->widget) out.push_back(r.get());
  }
  return out;
}

// Gives the Tab key's stop of a radio group to one of its radio buttons.
void UpdateRadioTabStop(const CWnd& hostWnd, int group) {
  std::vector<QWidget*> widgets;
  std::vector<RadioStop> stops;
  for (ControlRec* r : WholeGroup(hostWnd, group)) {
    if (r->kind != ControlKind::RadioButton) continue;
    QWidget* w = r->widget;
    auto* b = qobject_cast<QAbstractButton*>(w);
    RadioStop s;
    s.usable = Usable(w);
    s.checked = b && b->isChecked();
    s.focused = w->window()->focusWidget() == w;
    s.templateStop = (r->style & Style::TabStop) != 0;
    widgets.push_back(w);
    stops.push_back(s);
  }
  const int stop = TabStopOfRadios(stops);
  for (int i = 0; i < static_cast<int>(widgets.size()); ++i)
    widgets[static_cast<size_t>(i)]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// Moves the focus from `from` to the next control of its group; a radio
// button reached that is not checked is clicked, as a mouse click would.
void MoveInGroup(HWND host, QWidget* from, bool forward) {
  CWnd* h = LookupWindow(host);
  ControlRec* rec = h ? FindControlByWidget(*h, from) : nullptr;
  if (!rec) return;
  const std::vector<ControlRec*> group = WholeGroup(*h, rec->group);
  std::vector<bool> canFocus;
  int at = 0;
  for (ControlRec* r : group) {
    if (r == rec) at = static_cast<int>(canFocus.size());
    canFocus.push_back(Usable(r->widget) && r->widget->focusPolicy() != Qt::NoFocus);
  }
  const int next = NextInGroup(canFocus, at, forward);
  if (next < 0) return;
  ControlRec* target = group[static_cast<size_t>(next)];
  QPointer<QWidget> w = target->widget;
  const int groupIndex = target->group;
  const bool radio = target->kind == ControlKind::RadioButton;
  w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  if (!radio || !w) return;
  if (CWnd* still = LookupWindow(host)) UpdateRadioTabStop(*still, groupIndex);
  auto* b = qobject_cast<QAbstractButton*>(w.data());
  if (b && !b->isChecked()) b->click();
}

// Arrow keys of push buttons, check boxes and radio buttons (the controls
// that do not use them themselves); for radio buttons also what moves the
// group's tab stop: the focus coming and going, enabling, showing, hiding.
class ButtonKeys : public QObject {
 public:
  ButtonKeys(HWND host, QWidget* button, bool radio, int group)
      : QObject(button), m_host(host), m_button(button), m_radio(radio), m_group(group) {}

  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
          UpdateStop();  // Tab leaves the group from the button it is on
          return false;
        }
        if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        switch (k->key()) {
          case Qt::Key_Up:
          case Qt::Key_Left:
            MoveInGroup(m_host, m_button, false);
            return true;
          case Qt::Key_Down:
          case Qt::Key_Right:
            MoveInGroup(m_host, m_button, true);
            return true;
          default:
            return false;
        }
      }
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::EnabledChange:
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
        UpdateStop();
        return false;
      default:
        return false;
    }
  }

  void UpdateStop() const {
    if (!m_radio) return;
    if (CWnd* h = LookupWindow(m_host)) UpdateRadioTabStop(*h, m_group);
  }

 private:
  HWND m_host;
  QWidget* m_button;
  bool m_radio;
  int m_group;
};

}  // namespace

QAction* PasteActionOf(const QMenu& menu) {
  // Qt names the action from 6.5 on; before, only its text tells it.
  const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");
  for (QAction* a : menu.actions()) {
    if (a->objectName() == QLatin1String("edit-paste") || a->text().section(QLatin1Char('\t'), 0, 0) == paste) return a;
  }
  return nullptr;
}

bool PrimarySelectionText(QString& text) {
  CString standIn;
  if (SeamPrimarySelection(standIn)) {
    text = ToQ(standIn);
    return true;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard || !clipboard->supportsSelection()) return false;
  text = clipboard->text(QClipboard::Selection);
  return true;
}

QString StaticDisplayText(const CString& text, bool noPrefix) {
  QString s = ToQ(text);
  if (noPrefix) return s;
  QString out;
  out.reserve(s.size());
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('&')) {
      if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;  // a single "&" marks the mnemonic
    }
    out += s[i];
  }
  return out;
}

void SetControlFactory(ControlKind kind, WidgetFactory widget, WrapperFactory wrapper) {
  Factories()[kind] = Factory{std::move(widget), std::move(wrapper)};
}

std::unique_ptr<CWnd> MakeWrapper(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
      return std::make_unique<CButton>();
    case ControlKind::Static:
      return std::make_unique<CStatic>();
    case ControlKind::Edit:
      return std::make_unique<CEdit>();
    case ControlKind::ComboBox:
      return std::make_unique<CComboBox>();
    case ControlKind::ListBox:
      return std::make_unique<CListBox>();
    case ControlKind::Progress:
      return std::make_unique<CProgressCtrl>();
    default: {
      auto it = Factories().find(kind);
      if (it != Factories().end() && it->second.wrapper) return it->second.wrapper();
      return std::make_unique<CWnd>();
    }
  }
}

ControlRec* FindControl(const CWnd& hostWnd, int id) {
  for (auto& rec : Access::State(hostWnd).controls) {
    if (rec->id == id && rec->widget) return rec.get();
  }
  return nullptr;
}

ControlRec* FindControlByWidget(const CWnd& hostWnd, const QWidget* w) {
  for (auto& rec : Access::State(hostWnd).controls) {
    if (rec->widget == w) return rec.get();
  }
  return nullptr;
}

std::vector<ControlRec*> GroupOf(const CWnd& hostWnd, const ControlRec& rec) {
  std::vector<ControlRec*> out;
  for (auto& r : Access::State(hostWnd).controls) {
    if (r->group == rec.group && r->kind == ControlKind::RadioButton) out.push_back(r.get());
  }
  return out;
}

ControlRec& AddControl(CWnd& hostWnd, QWidget* w, int id, ControlKind kind, std::uint32_t style) {
  WndState& st = Access::State(hostWnd);
  auto rec = std::make_unique<ControlRec>();
  rec->id = id;
  rec->kind = kind;
  rec->style = style;
  rec->widget = w;
  rec->hwnd = NewHandle();
  // A group runs from a control with the group style to the next one.
  int index = static_cast<int>(st.controls.size());
  rec->group = (index == 0 || (style & Style::Group)) ? index : st.controls.back()->group;
  TagWidget(w, rec->hwnd);
  w->setProperty("hmizebId", id);

  if (style & Style::Disabled) w->setEnabled(false);
  if (style & Style::Hidden) w->setVisible(false);
  if (kind != ControlKind::GroupBox && kind != ControlKind::Static && kind != ControlKind::Progress) {
    w->setFocusPolicy((style & Style::TabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  } else {
    w->setFocusPolicy(Qt::NoFocus);
  }

  const HWND host = hostWnd.GetSafeHwnd();
  const HWND self = rec->hwnd;
  ControlRec* raw = rec.get();
  st.controls.push_back(std::move(rec));

  if (qobject_cast<QAbstractButton*>(w) &&
      (kind == ControlKind::PushButton || kind == ControlKind::CheckBox || kind == ControlKind::RadioButton)) {
    auto* keys = new ButtonKeys(host, w, kind == ControlKind::RadioButton, raw->group);
    w->installEventFilter(keys);
    if (kind == ControlKind::RadioButton) {
      QObject::connect(qobject_cast<QAbstractButton*>(w), &QAbstractButton::toggled, keys,
                       [keys] { keys->UpdateStop(); });
      keys->UpdateStop();
    }
  }

  if (auto* radio = dynamic_cast<FwRadioButton*>(w)) {
    QObject::connect(radio, &QAbstractButton::clicked, [host, self, id, raw] {
      if (CWnd* h = LookupWindow(host)) {
        for (ControlRec* r : GroupOf(*h, *raw)) {
          if (r != raw) {
            if (auto* b = qobject_cast<QAbstractButton*>(r->widget.data())) b->setChecked(false);
          }
        }
      }
      Notify(host, id, BN_CLICKED, self);
    });
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    QObject::connect(b, &QAbstractButton::clicked, [host, self, id] { Notify(host, id, BN_CLICKED, self); });
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    QObject::connect(e, &QLineEdit::textChanged, [host, self, id] { Notify(host, id, EN_CHANGE, self); });
    e->installEventFilter(new KillFocusNotifier(host, self, id, e));
  } else if (auto* e2 = qobject_cast<QPlainTextEdit*>(w)) {
    QObject::connect(e2, &QPlainTextEdit::textChanged, [host, self, id, e2] {
      // Keep to the length limit (single-line edits do this themselves).
      UINT limit = e2->property("hmizebLimit").toUInt();
      QString t = e2->toPlainText();
      if (limit && static_cast<UINT>(t.size()) > limit) {
        QSignalBlocker block(e2);
        e2->setPlainText(t.left(static_cast<int>(limit)));
        e2->moveCursor(QTextCursor::End);
      }
      Notify(host, id, EN_CHANGE, self);
    });
  } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
    QObject::connect(cb, &QComboBox::activated, [host, self, id] { Notify(host, id, CBN_SELCHANGE, self); });
    if (cb->isEditable()) {
      QObject::connect(cb->lineEdit(), &QLineEdit::textEdited,
                       [host, self, id] { Notify(host, id, CBN_EDITCHANGE, self); });
    }
  } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
    QObject::connect(lb, &QListWidget::currentRowChanged, [host, self, id] { Notify(host, id, LBN_SELCHANGE, self); });
    QObject::connect(lb, &QListWidget::itemDoubleClicked, [host, self, id] { Notify(host, id, LBN_DBLCLK, self); });
  }
  return *raw;
}

void BuildControls(CWnd& hostWnd, QWidget* host, const Lib_Resource::DialogTemplate& tpl) {
  std::vector<QWidget*> frames;
  for (const auto& c : tpl.controls) {
    QWidget* w = CreateWidget(c, host);
    QRect r = PixelRect(c.rect);
    if (c.kind == ControlKind::ComboBox) {
      // The template height is that of the open list; the closed box is one line.
      r.setHeight(std::min(r.height(), std::max(w->sizeHint().height(), DluToPixelsY(12))));
    }
    w->setGeometry(r);
    AddControl(hostWnd, w, c.id, c.kind, c.style);
    if (c.kind == ControlKind::GroupBox) frames.push_back(w);
  }
  // Frames lie under the controls they surround, whatever the template order.
  for (QWidget* f : frames) f->lower();
}

}  // namespace Lib_Fw

using namespace Lib_Fw;

namespace {

template <class W>
W* As(const CWnd* self) {
  return qobject_cast<W*>(WidgetOf(self));
}

bool SortedControl(const CWnd* self) {
  CWnd* host = LookupWindow(Access::State(*self).host);
  if (!host) return false;
  ControlRec* rec = FindControl(*host, self->GetDlgCtrlID());
  return rec && (rec->style & Lib_Resource::Style::Sort);
}

int SortedIndex(const QStringList& items, const QString& text) {
  int i = 0;
  while (i < items.size() && QString::compare(items[i], text, Qt::CaseInsensitive) <= 0) ++i;
  return i;
}

// Case-insensitive search after `startAfter`, wrapping round.
int FindIn(const QStringList& items, int startAfter, const QString& text, bool exact) {
  int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  int start = (startAfter < 0 || startAfter >= n) ? 0 : startAfter + 1;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    bool hit = exact ? QString::compare(items[i], text, Qt::CaseInsensitive) == 0
                     : items[i].startsWith(text, Qt::CaseInsensitive);
    if (hit) return i;
  }
  return -1;
}

QStringList ComboItems(const QComboBox* cb) {
  QStringList l;
  for (int i = 0; i < cb->count(); ++i) l << cb->itemText(i);
  return l;
}

QStringList ListItems(const QListWidget* lb) {
  QStringList l;
  for (int i = 0; i < lb->count(); ++i) l << lb->item(i)->text();
  return l;
}

}  // namespace

// --- CButton ---------------------------------------------------------------

int CButton::GetCheck() const {
  if (auto* cb = As<QCheckBox>(this)) {
    switch (cb->checkState()) {
      case Qt::Checked: return BST_CHECKED;
      case Qt::PartiallyChecked: return BST_INDETERMINATE;
      default: return BST_UNCHECKED;
    }
  }
  if (auto* b = As<QAbstractButton>(this)) return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
  return BST_UNCHECKED;
}

void CButton::SetCheck(int check) {
  if (auto* cb = As<QCheckBox>(this)) {
    if (check == BST_INDETERMINATE && cb->isTristate()) cb->setCheckState(Qt::PartiallyChecked);
    else cb->setCheckState(check ? Qt::Checked : Qt::Unchecked);
  } else if (auto* b = As<QAbstractButton>(this)) {
    if (b->isCheckable()) b->setChecked(check != BST_UNCHECKED);
  }
}

// --- CEdit -----------------------------------------------------------------

void CEdit::SetLimitText(UINT maxChars) {
  if (auto* rule = RuleOf(As<QLineEdit>(this))) rule->limit = static_cast<int>(std::min<UINT>(maxChars, 0x7FFFFFFF));
  if (QWidget* w = WidgetOf(this)) w->setProperty("hmizebLimit", maxChars);
}

UINT CEdit::GetLimitText() const {
  if (auto* rule = RuleOf(As<QLineEdit>(this))) return rule->limit > 0 ? static_cast<UINT>(rule->limit) : 0x7FFFFFFE;
  QWidget* w = WidgetOf(this);
  UINT l = w ? w->property("hmizebLimit").toUInt() : 0;
  return l ? l : 0x7FFFFFFE;
}

void CEdit::SetSel(int start, int end, BOOL) {
  if (auto* e = As<QLineEdit>(this)) {
    if (start == 0 && end == -1) e->selectAll();
    else if (start < 0) e->deselect();
    else e->setSelection(start, (end < 0 ? static_cast<int>(e->text().size()) : end) - start);
  } else if (auto* p = As<QPlainTextEdit>(this)) {
    QTextCursor c = p->textCursor();
    int len = static_cast<int>(p->toPlainText().size());
    c.setPosition(std::clamp(start < 0 ? 0 : start, 0, len));
    c.setPosition(std::clamp(end < 0 ? len : end, 0, len), QTextCursor::KeepAnchor);
    p->setTextCursor(c);
  }
}

void CEdit::GetSel(int& start, int& end) const {
  start = end = 0;
  if (auto* e = As<QLineEdit>(this)) {
    if (e->hasSelectedText()) {
      start = e->selectionStart();
      end = e->selectionEnd();
    } else {
      start = end = e->cursorPosition();
    }
  } else if (auto* p = As<QPlainTextEdit>(this)) {
    start = p->textCursor().selectionStart();
    end = p->textCursor().selectionEnd();
  }
}

void CEdit::ReplaceSel(const CString& text, BOOL) {
  if (auto* e = As<QLineEdit>(this)) e->insert(ToQ(text));
  else if (auto* p = As<QPlainTextEdit>(this)) p->insertPlainText(ToQ(text));
}

BOOL CEdit::SetReadOnly(BOOL readOnly) {
  if (auto* e = As<QLineEdit>(this)) e->setReadOnly(readOnly != FALSE);
  else if (auto* p = As<QPlainTextEdit>(this)) p->setReadOnly(readOnly != FALSE);
  else return FALSE;
  return TRUE;
}

int CEdit::GetLineCount() const {
  if (auto* p = As<QPlainTextEdit>(this)) return p->blockCount();
  return WidgetOf(this) ? 1 : 0;
}

// --- CComboBox -------------------------------------------------------------

void CComboBox::ResetContent() {
  if (auto* cb = As<QComboBox>(this)) {
    cb->clear();
    if (cb->isEditable()) cb->clearEditText();
  }
}

int CComboBox::AddString(const CString& text) {
  auto* cb = As<QComboBox>(this);
  if (!cb) return CB_ERR;
  int index = SortedControl(this) ? SortedIndex(ComboItems(cb), ToQ(text)) : cb->count();
  return InsertString(index, text);
}

int CComboBox::InsertString(int index, const CString& text) {
  auto* cb = As<QComboBox>(this);
  if (!cb) return CB_ERR;
  if (index < 0) index = cb->count();
  if (index > cb->count()) return CB_ERR;
  QString keep = cb->isEditable() ? cb->currentText() : QString();
  int cur = cb->currentIndex();
  {
    QSignalBlocker block(cb);
    cb->insertItem(index, ToQ(text), QVariant::fromValue<qulonglong>(0));
    // Adding items selects nothing new: the selection (or edit text) stays.
    if (cur < 0) {
      cb->setCurrentIndex(-1);
      if (cb->isEditable()) cb->setEditText(keep);
    }
  }
  return index;
}

int CComboBox::DeleteString(UINT index) {
  auto* cb = As<QComboBox>(this);
  if (!cb || static_cast<int>(index) >= cb->count()) return CB_ERR;
  QSignalBlocker block(cb);
  cb->removeItem(static_cast<int>(index));
  return cb->count();
}

int CComboBox::GetCount() const {
  auto* cb = As<QComboBox>(this);
  return cb ? cb->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
  auto* cb = As<QComboBox>(this);
  return cb && cb->currentIndex() >= 0 ? cb->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
  auto* cb = As<QComboBox>(this);
  if (!cb) return CB_ERR;
  QSignalBlocker block(cb);
  if (index < 0 || index >= cb->count()) {
    cb->setCurrentIndex(-1);
    if (cb->isEditable()) cb->clearEditText();
    return CB_ERR;
  }
  cb->setCurrentIndex(index);
  return index;
}

int CComboBox::GetLBText(int index, CString& text) const {
  auto* cb = As<QComboBox>(this);
  if (!cb || index < 0 || index >= cb->count()) {
    text.Empty();
    return CB_ERR;
  }
  text = FromQ(cb->itemText(index));
  return text.GetLength();
}

CString CComboBox::GetLBText(int index) const {
  CString s;
  GetLBText(index, s);
  return s;
}

int CComboBox::GetLBTextLen(int index) const {
  CString s;
  return GetLBText(index, s);
}

int CComboBox::FindString(int startAfter, const CString& prefix) const {
  auto* cb = As<QComboBox>(this);
  return cb ? FindIn(ComboItems(cb), startAfter, ToQ(prefix), false) : CB_ERR;
}

int CComboBox::FindStringExact(int startAfter, const CString& text) const {
  auto* cb = As<QComboBox>(this);
  return cb ? FindIn(ComboItems(cb), startAfter, ToQ(text), true) : CB_ERR;
}

int CComboBox::SelectString(int startAfter, const CString& prefix) {
  int i = FindString(startAfter, prefix);
  return i < 0 ? CB_ERR : SetCurSel(i);
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
  auto* cb = As<QComboBox>(this);
  if (!cb || index < 0 || index >= cb->count()) return CB_ERR;
  cb->setItemData(index, QVariant::fromValue<qulonglong>(data));
  return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const {
  auto* cb = As<QComboBox>(this);
  if (!cb || index < 0 || index >= cb->count()) return static_cast<DWORD_PTR>(CB_ERR);
  return static_cast<DWORD_PTR>(cb->itemData(index).value<qulonglong>());
}

BOOL CComboBox::LimitText(int maxChars) {
  auto* cb = As<QComboBox>(this);
  if (!cb || !cb->isEditable()) return FALSE;
  if (auto* rule = RuleOf(cb->lineEdit())) rule->limit = maxChars > 0 ? maxChars : 0;
  return TRUE;
}

// --- CListBox --------------------------------------------------------------

void CListBox::ResetContent() {
  if (auto* lb = As<QListWidget>(this)) {
    QSignalBlocker block(lb);
    lb->clear();
  }
}

int CListBox::AddString(const CString& text) {
  auto* lb = As<QListWidget>(this);
  if (!lb) return LB_ERR;
  int index = SortedControl(this) ? SortedIndex(ListItems(lb), ToQ(text)) : lb->count();
  return InsertString(index, text);
}

int CListBox::InsertString(int index, const CString& text) {
  auto* lb = As<QListWidget>(this);
  if (!lb) return LB_ERR;
  if (index < 0) index = lb->count();
  if (index > lb->count()) return LB_ERR;
  QSignalBlocker block(lb);
  auto* item = new QListWidgetItem(ToQ(text));
  item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(0));
  lb->insertItem(index, item);
  return index;
}

int CListBox::DeleteString(UINT index) {
  auto* lb = As<QListWidget>(this);
  if (!lb || static_cast<int>(index) >= lb->count()) return LB_ERR;
  QSignalBlocker block(lb);
  delete lb->takeItem(static_cast<int>(index));
  return lb->count();
}

int CListBox::GetCount() const {
  auto* lb = As<QListWidget>(this);
  return lb ? lb->count() : LB_ERR;
}

int CListBox::GetCurSel() const {
  auto* lb = As<QListWidget>(this);
  if (!lb) return LB_ERR;
  int row = lb->currentRow();
  return row >= 0 && lb->item(row)->isSelected() ? row : LB_ERR;
}

int CListBox::SetCurSel(int index) {
  auto* lb = As<QListWidget>(this);
  if (!lb) return LB_ERR;
  QSignalBlocker block(lb);
  if (index < 0 || index >= lb->count()) {
    lb->setCurrentRow(-1);
    lb->clearSelection();
    return index == -1 ? 0 : LB_ERR;
  }
  lb->setCurrentRow(index);
  return index;
}

int CListBox::GetText(int index, CString& text) const {
  auto* lb = As<QListWidget>(this);
  if (!lb || index < 0 || index >= lb->count()) {
    text.Empty();
    return LB_ERR;
  }
  text = FromQ(lb->item(index)->text());
  return text.GetLength();
}

CString CListBox::GetText(int index) const {
  CString s;
  GetText(index, s);
  return s;
}

int CListBox::GetTextLen(int index) const {
  CString s;
  return GetText(index, s);
}

int CListBox::FindString(int startAfter, const CString& prefix) const {
  auto* lb = As<QListWidget>(this);
  return lb ? FindIn(ListItems(lb), startAfter, ToQ(prefix), false) : LB_ERR;
}

int CListBox::FindStringExact(int startAfter, const CString& text) const {
  auto* lb = As<QListWidget>(this);
  return lb ? FindIn(ListItems(lb), startAfter, ToQ(text), true) : LB_ERR;
}

int CListBox::SelectString(int startAfter, const CString& prefix) {
  int i = FindString(startAfter, prefix);
  return i < 0 ? LB_ERR : SetCurSel(i);
}

int CListBox::SetItemData(int index, DWORD_PTR data) {
  auto* lb = As<QListWidget>(this);
  if (!lb || index < 0 || index >= lb->count()) return LB_ERR;
  lb->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
  return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const {
  auto* lb = As<QListWidget>(this);
  if (!lb || index < 0 || index >= lb->count()) return static_cast<DWORD_PTR>(LB_ERR);
  return static_cast<DWORD_PTR>(lb->item(index)->data(Qt::UserRole).value<qulonglong>());
}

int CListBox::GetTopIndex() const {
  auto* lb = As<QListWidget>(this);
  if (!lb || lb->count() == 0) return 0;
  QModelIndex i = lb->indexAt(QPoint(1, 1));
  return i.isValid() ? i.row() : 0;
}

int CListBox::SetTopIndex(int index) {
  auto* lb = As<QListWidget>(this);
  if (!lb || index < 0 || index >= lb->count()) return LB_ERR;
  lb->scrollToItem(lb->item(index), QAbstractItemView::PositionAtTop);
  return 0;
}

// --- CProgressCtrl ---------------------------------------------------------

void CProgressCtrl::SetRange(short lower, short upper) { SetRange32(lower, upper); }

void CProgressCtrl::SetRange32(int lower, int upper) {
  if (auto* p = As<QProgressBar>(this)) p->setRange(lower, std::max(lower, upper));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  lower = upper = 0;
  if (auto* p = As<QProgressBar>(this)) {
    lower = p->minimum();
    upper = p->maximum();
  }
}

int CProgressCtrl::SetPos(int pos) {
  auto* p = As<QProgressBar>(this);
  if (!p) return 0;
  int previous = GetPos();
  p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
  return previous;
}

int CProgressCtrl::GetPos() const {
  auto* p = As<QProgressBar>(this);
  if (!p) return 0;
  return p->value() < p->minimum() ? p->minimum() : p->value();
}

int CProgressCtrl::OffsetPos(int delta) { return SetPos(GetPos() + delta); }

int CProgressCtrl::SetStep(int step) {
  WndState& st = Access::State(*this);
  QWidget* w = st.widget;
  if (!w) return 0;
  int previous = w->property("hmizebStep").isValid() ? w->property("hmizebStep").toInt() : 10;
  w->setProperty("hmizebStep", step);
  return previous;
}

int CProgressCtrl::StepIt() {
  auto* p = As<QProgressBar>(this);
  if (!p) return 0;
  int step = p->property("hmizebStep").isValid() ? p->property("hmizebStep").toInt() : 10;
  int next = GetPos() + step;
  if (next > p->maximum()) next = p->minimum() + (next - p->maximum());
  if (next < p->minimum()) next = p->maximum() - (p->minimum() - next);
  return SetPos(next);
}
