// Every dialog template of the program, built as the user sees it: each
// caption fits the control that shows it, with the fonts the program uses.
#include "app_support.h"
#include "customctrls.h"
#include "resource/resource.h"

#include "private/qtwnd.h"
#include "testing/seams.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <climits>
#include <string>
#include <vector>

namespace {

// The text as drawn: "&&" is one ampersand, a single "&" marks a mnemonic.
QString Drawn(const QString& text, bool mnemonics) {
  if (!mnemonics) return text;
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The line naming a caption that needs more room than it has.
std::string TooSmall(const QString& text, QSize need, QSize has) {
  const auto size = [](QSize s) { return QString::number(s.width()) + QLatin1Char('x') + QString::number(s.height()); };
  return QStringLiteral("\"%1\" needs %2 px, has %3").arg(text, size(need), size(has)).toStdString();
}

// Where a control's caption does not fit, a line naming it; empty when it fits.
std::string Misfit(QWidget* w) {
  const QFontMetrics fm(w->font());
  const QRect box = w->rect();
  QString text;
  int room = box.width();
  int height = box.height();
  bool wraps = false;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->frameShape() != QFrame::NoFrame) return {};  // frames show values set at run time
    if (label->text().trimmed().isEmpty()) return {};
    // The label's own layout: the lines it wraps into and its longest word.
    const int need = label->wordWrap() ? label->heightForWidth(box.width()) : label->sizeHint().height();
    const int wide = label->wordWrap() ? label->minimumSizeHint().width() : label->sizeHint().width();
    if (need <= box.height() && wide <= box.width()) return {};
    return TooSmall(label->text(), QSize(wide, need), box.size());
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    text = Drawn(group->title(), true);
    room -= 8;  // the frame's corners on both sides of the title
    height = INT_MAX;
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    text = Drawn(button->text(), true);
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      QStyleOptionButton opt;
      opt.initFrom(w);
      opt.rect = box;
      const QStyle::SubElement contents =
          qobject_cast<QCheckBox*>(w) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
      room = w->style()->subElementRect(contents, &opt, w).width();
    } else {
      room -= 6;  // the button's bevel and a pixel of air on each side
      wraps = w->property("hmizebMultiline").toBool();
    }
  } else {
    return {};
  }
  if (text.trimmed().isEmpty()) return {};
  const QRect need = wraps ? fm.boundingRect(QRect(0, 0, room, INT_MAX), Qt::TextWordWrap, text)
                           : QRect(0, 0, fm.horizontalAdvance(text), fm.height());
  if (need.width() <= room && need.height() <= height) return {};
  return TooSmall(text, need.size(), QSize(room, height));
}

// The tallest run of pixel rows, from the first control down to the bottom of
// the dialog, that shows nothing: no control, no group box title or edge.
int TallestEmptyBand(QWidget* dialog) {
  std::vector<bool> used(static_cast<std::size_t>(dialog->height()), false);
  auto mark = [&](int top, int bottom) {
    for (int y = std::max(0, top); y < std::min(dialog->height(), bottom); ++y) used[static_cast<std::size_t>(y)] = true;
  };
  for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isHidden()) continue;
    const QRect r = w->geometry();
    if (qobject_cast<QGroupBox*>(w)) {
      mark(r.top(), r.top() + w->fontMetrics().height());
      mark(r.bottom() - 1, r.bottom() + 1);
    } else {
      mark(r.top(), r.bottom() + 1);
    }
  }
  int tallest = 0, run = 0;
  bool started = false;
  for (bool u : used) {
    started = started || u;
    run = u ? 0 : run + 1;
    if (started) tallest = std::max(tallest, run);
  }
  return tallest;
}

// Controls that sit in a group box and reach down to its bottom edge (or
// over it), where the frame runs through them.
std::vector<std::string> ControlsOnGroupEdges(QWidget* dialog) {
  std::vector<std::string> out;
  const auto children = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* g : children) {
    if (g->isHidden() || !qobject_cast<QGroupBox*>(g)) continue;
    const QRect frame = g->geometry();
    for (QWidget* w : children) {
      if (w == g || w->isHidden() || qobject_cast<QGroupBox*>(w)) continue;
      const QRect r = w->geometry();
      const bool inside = r.left() >= frame.left() && r.right() <= frame.right() && r.top() > frame.top() &&
                          r.top() < frame.bottom();
      if (inside && r.bottom() > frame.bottom() - 3)
        out.push_back("a control at " + std::to_string(r.left()) + "," + std::to_string(r.top()) + " reaches the edge of \"" +
                      qobject_cast<QGroupBox*>(g)->title().toStdString() + "\"");
    }
  }
  return out;
}

class TemplateTexts : public testing::Test {
 protected:
  void SetUp() override { Lib_App::InstallControls(); }
  Lib_Test::ModalScripts m_scripts;
  Lib_Test::MessageBoxSink m_boxes;
};

// Each caption fits its control, and nothing in a group box runs into the
// box's bottom edge.
TEST_F(TemplateTexts, EveryCaptionFitsItsControl) {
  const auto set = Lib_Resource::BuiltIn();
  ASSERT_FALSE(set->dialogs.empty());
  std::vector<std::string> misfits;
  for (const auto& [id, tpl] : set->dialogs) {
    CDialog dlg(id);
    m_scripts.On(id, [&, id = id](Lib_Test::DialogDriver& d) {
      QWidget* top = Lib_Fw::WidgetOf(&dlg);
      for (QWidget* w : top->findChildren<QWidget*>()) {
        if (w->isHidden()) continue;
        const std::string misfit = Misfit(w);
        if (!misfit.empty()) misfits.push_back("dialog " + std::to_string(id) + ": " + misfit);
      }
      for (const std::string& m : ControlsOnGroupEdges(top)) misfits.push_back("dialog " + std::to_string(id) + ": " + m);
      d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
  }
  for (const std::string& m : misfits) ADD_FAILURE() << m;
}

// Dialogs whose content once stood apart from their buttons by an empty
// band of frame: no run of blank rows taller than ten dialog units is left.
TEST_F(TemplateTexts, DialogsHoldNoEmptyBand) {
  for (const UINT id : {189u, 210u, 233u}) {
    CDialog dlg(id);
    m_scripts.On(id, [&](Lib_Test::DialogDriver& d) {
      EXPECT_LE(TallestEmptyBand(Lib_Fw::WidgetOf(&dlg)), DluToPixelsY(10)) << "dialog " << id;
      d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
  }
}

}  // namespace
