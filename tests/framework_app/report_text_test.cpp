// The report text control as it shows on screen: where the columns after its
// tabs are drawn, what clicking and dragging selects, what taking a text
// again shows, and how much of a long text it lays out.
#include "richtext.h"
#include "stdids.h"

#include "private/qtwnd.h"
#include "testing/seams.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include <cmath>

namespace {

class ShownReportText : public testing::Test {
 protected:
  void SetUp() override {
    m_host.resize(600, 300);
    Lib_Fw::AttachWindow(m_hostWnd, &m_host, false);
    ASSERT_TRUE(m_edit.Create(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_MULTILINE | ES_AUTOHSCROLL,
                              CRect(0, 0, 600, 300), &m_hostWnd, 1));
    CHARFORMAT cf;
    cf.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR;
    cf.yHeight = 200;
    cf.crTextColor = RGB(0, 0, 0);
    wcscpy(cf.szFaceName, L"Courier New");
    m_edit.SetDefaultCharFormat(cf);
    m_host.show();
    m_widget = qobject_cast<QTextEdit*>(Lib_Fw::WidgetOf(&m_edit));
    ASSERT_NE(m_widget, nullptr);
  }
  void TearDown() override { Lib_Fw::DestroyWindowOf(m_hostWnd); }

  // What the document view does to the control when it shows a report.
  void ShowAsTheViewDoes(const CString& text, PARAFORMAT& tabs) {
    m_edit.SetSel(0, -1);
    m_edit.SetParaFormat(tabs);
    m_edit.SetSel(0, 0);
    m_edit.SetWindowText(text);
    Lib_Test::PumpPending();
  }
  static PARAFORMAT Stops(std::initializer_list<LONG> stops) {
    PARAFORMAT pf;
    pf.dwMask = PFM_TABSTOPS;
    for (LONG stop : stops) pf.rgxTabs[pf.cTabCount++] = stop;
    return pf;
  }
  // The painted text area, as the user sees it.
  QImage Painted() {
    Lib_Test::PumpPending();
    return m_widget->viewport()->grab().toImage();
  }
  // The line `n` on screen: its top and height in the text area.
  QRect LineOnScreen(int n) const {
    return m_widget->cursorRect(QTextCursor(m_widget->document()->findBlockByNumber(n)));
  }
  // Where the last stretch of ink of a line begins: the x of the column after
  // its last tab (the lines drawn here end in one letter without gaps).
  static int LastInkStart(const QImage& image, const QRect& line) {
    auto inked = [&](int x) {
      for (int y = std::max(0, line.top()); y <= std::min(image.height() - 1, line.bottom()); ++y)
        if (qGray(image.pixel(x, y)) < 128) return true;
      return false;
    };
    int x = image.width() - 1;
    while (x >= 0 && !inked(x)) --x;
    while (x > 0 && inked(x - 1)) --x;
    return x;
  }
  int LaidOutLines() const {
    int count = 0;
    for (QTextBlock b = m_widget->document()->begin(); b.isValid(); b = b.next())
      if (b.layout() && b.layout()->lineCount() > 0) ++count;
    return count;
  }
  int LinesInSight() const {
    return static_cast<int>(m_widget->viewport()->height() / LineOnScreen(0).height()) + 1;
  }

  QWidget m_host;
  CWnd m_hostWnd;
  CRichEditCtrl m_edit;
  QTextEdit* m_widget = nullptr;
};

TEST_F(ShownReportText, ColumnsAfterTabsAreDrawnAtTheirStopsOnEveryLineInSight) {
  const QString label = QStringLiteral("Номер шкафа:");
  const QFontMetricsF twips(m_edit.Model().FontTwips());
  // The first stop lies where the label ends in the text's own measure, so
  // that the line holding the whole label moves on to the next stop.
  const LONG labelEnd = std::lround(twips.horizontalAdvance(label));
  const QString kinds[] = {label.left(label.size() - 1) + QStringLiteral("\tH"), label + QStringLiteral("\tH"),
                           QStringLiteral("\tH"), QStringLiteral("\t\tH"), label + QStringLiteral("1\tH")};
  // Line n holds kind (n + shift) % 5; every stop set and text is checked on
  // the lines at the top and on lines far down, laid out only when scrolled to.
  auto text = [&](int shift) {
    CString out;
    for (int n = 0; n < 400; ++n) out += CString(kinds[(n + shift) % 5].toStdWString()) + L"\r\n";
    return out;
  };
  auto expectColumnsAtStops = [&](const PARAFORMAT& pf, int shift, const char* what) {
    for (int top : {0, 300}) {
      m_widget->verticalScrollBar()->setValue(LineOnScreen(top).top() + m_widget->verticalScrollBar()->value() - 4);
      const QImage image = Painted();
      const double pixelsPerTwip = m_widget->logicalDpiX() / 1440.0;
      const double margin = m_widget->document()->documentMargin();
      for (int n = top; n < top + 8; ++n) {
        const QString line = kinds[(n + shift) % 5];
        std::vector<double> pieces;
        for (const QString& piece : line.split(QLatin1Char('\t'))) pieces.push_back(twips.horizontalAdvance(piece));
        const double stop = Lib_RichText::TabPositions(pieces, pf.rgxTabs, pf.cTabCount).back();
        // The letter's ink begins a pixel or two after its cell.
        EXPECT_NEAR(LastInkStart(image, LineOnScreen(n)), margin + stop * pixelsPerTwip, 3)
            << what << ", line " << n << ": " << line.toStdString();
      }
    }
  };
  PARAFORMAT view = Stops({labelEnd, labelEnd + 2000});
  ShowAsTheViewDoes(text(0), view);
  expectColumnsAtStops(view, 0, "view stops");
  // Other stops for the text on screen: the lines already drawn move too.
  PARAFORMAT other = Stops({labelEnd + 1000, labelEnd + 3000});
  ShowAsTheViewDoes(text(0), other);
  expectColumnsAtStops(other, 0, "other stops");
  // Another text: no line keeps the columns of the line that stood there before.
  ShowAsTheViewDoes(text(2), other);
  expectColumnsAtStops(other, 2, "another text");
}

TEST_F(ShownReportText, ClickingAndDraggingSelectsTheCharactersUnderTheMouse) {
  CString text;
  for (int n = 0; n < 50; ++n) text.AppendFormat(L"%02d строка\tзначение\r\n", n);
  PARAFORMAT tabs = Stops({720, 2880});
  ShowAsTheViewDoes(text, tabs);
  QWidget* viewport = m_widget->viewport();
  // A point at the left edge of character `column` of line `n`, a hair inside it.
  auto at = [&](int n, int column) {
    QTextCursor c(m_widget->document()->findBlockByNumber(n));
    c.setPosition(c.position() + column);
    return QPoint(m_widget->cursorRect(c).left() + 2, m_widget->cursorRect(c).center().y());
  };
  auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, viewport->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
  };
  // From the "с" of line 2 to the "н" after the tab of line 4.
  send(QEvent::MouseButtonPress, at(2, 3), Qt::LeftButton);
  send(QEvent::MouseMove, at(4, 11), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at(4, 11), Qt::NoButton);
  EXPECT_EQ(m_edit.GetSelText(), CString(L"строка\tзначение\r\n03 строка\tзначение\r\n04 строка\tз"));
  // Below the last line: the end of the text; above the first: its start.
  m_widget->verticalScrollBar()->setValue(m_widget->verticalScrollBar()->maximum());
  Lib_Test::PumpPending();
  send(QEvent::MouseButtonPress, QPoint(30, viewport->height() - 1), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(30, viewport->height() - 1), Qt::NoButton);
  long start = 0, end = 0;
  m_edit.GetSel(start, end);
  EXPECT_EQ(end, m_edit.GetTextLength());
}

TEST_F(ShownReportText, TakingATextShowsItFromTheTopWithNothingSelected) {
  CString first, second;
  for (int n = 0; n < 400; ++n) {
    first.AppendFormat(L"%03d первый отчёт\tзначение\t%s\r\n", n, n == 7 ? L"очень длинная строка, шире окна, для прокрутки вправо" : L"");
    second.AppendFormat(L"%03d второй отчёт\tзначение\r\n", n);
  }
  PARAFORMAT tabs = Stops({720, 1440, 6480});
  struct Case {
    const char* what;
    CString next;
  };
  const Case cases[] = {{"the same text again (a wizard Finish updates the views twice)", first},
                        {"another text", second}};
  for (const Case& c : cases) {
    ShowAsTheViewDoes(first, tabs);
    m_edit.SetSel(3000, 3020);
    m_widget->verticalScrollBar()->setValue(2000);
    m_widget->horizontalScrollBar()->setValue(m_widget->horizontalScrollBar()->maximum());
    ASSERT_GT(m_widget->horizontalScrollBar()->value(), 0) << c.what;
    ShowAsTheViewDoes(c.next, tabs);
    EXPECT_EQ(m_edit.GetWindowText(), c.next) << c.what;
    long start = -1, end = -1;
    m_edit.GetSel(start, end);
    EXPECT_EQ(start, 0) << c.what;
    EXPECT_EQ(end, 0) << c.what;
    EXPECT_EQ(m_edit.GetFirstVisibleLine(), 0) << c.what;
    EXPECT_EQ(m_widget->verticalScrollBar()->value(), 0) << c.what;
    EXPECT_EQ(m_widget->horizontalScrollBar()->value(), 0) << c.what;
  }
}

TEST_F(ShownReportText, ALongTextIsLaidOutOnlyWhereItIsSeenAndScrollsToItsWidestLine) {
  constexpr int kWidest = 1550;  // a line without tabs, wider than all others
  CString journals[2];
  for (int j = 0; j < 2; ++j) {
    for (int n = 0; n < 3100; ++n) {
      if (j == 1 && n == kWidest) journals[j] += CString(L"самая длинная строка: ") + CString(L'=', 150) + L" конец\r\n";
      else journals[j].AppendFormat(L"%4d: 14.12.26\t10:00:%02d.%03d\tсобытие %d\tвкл.\r\n", n, n % 60, j, n);
    }
  }
  PARAFORMAT tabs = Stops({720, 1440, 6480, 12240, 16560, 19080});
  // Switching between two journals as the toolbar does: the text that is
  // replaced is not laid out again, the new one only in sight.
  ShowAsTheViewDoes(journals[0], tabs);
  ShowAsTheViewDoes(journals[1], tabs);
  Painted();
  EXPECT_LE(LaidOutLines(), LinesInSight() + 2);
  // A resize of the view gives the same stops again: nothing more is laid out.
  const int before = LaidOutLines();
  m_edit.SetParaFormat(tabs);
  Painted();
  EXPECT_LE(LaidOutLines(), before);

  // Scrolled to the right at the top, before the widest line was ever laid
  // out, then down to it: its end is in sight.
  m_widget->horizontalScrollBar()->setValue(m_widget->horizontalScrollBar()->maximum());
  Painted();
  m_widget->verticalScrollBar()->setValue(m_widget->verticalScrollBar()->value() + LineOnScreen(kWidest).top());
  Painted();
  QTextCursor end(m_widget->document()->findBlockByNumber(kWidest));
  end.movePosition(QTextCursor::EndOfBlock);
  EXPECT_TRUE(m_widget->viewport()->rect().contains(m_widget->cursorRect(end))) << "the end of the widest line is out of reach";
  EXPECT_LE(LaidOutLines(), 2 * LinesInSight() + 4);
}

}  // namespace
