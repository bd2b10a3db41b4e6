// The read-only report text control and its rich-text model: one character
// format for the whole text, tab stops in twips, and pagination for printing:
// measure how much of the text fits a rectangle given in twips without
// drawing, and render a character range into a rectangle of a device context.
//
// Character positions count a line break as one character ("\r\n", "\r" and
// "\n" in the text all become one break), as the rich-edit control does.
#pragma once
#include "cstring.h"
#include "gdi.h"
#include "wnd.h"

#include <memory>
#include <vector>

// ---- formats (the rich-edit structures, sizes in twips)
enum : DWORD {
  CFM_BOLD = 0x00000001, CFM_ITALIC = 0x00000002, CFM_UNDERLINE = 0x00000004, CFM_STRIKEOUT = 0x00000008,
  CFM_PROTECTED = 0x00000010, CFM_CHARSET = 0x08000000, CFM_OFFSET = 0x10000000, CFM_FACE = 0x20000000,
  CFM_COLOR = 0x40000000, CFM_SIZE = 0x80000000,
};
enum : DWORD {
  CFE_BOLD = 0x0001, CFE_ITALIC = 0x0002, CFE_UNDERLINE = 0x0004, CFE_STRIKEOUT = 0x0008,
  CFE_PROTECTED = 0x0010, CFE_AUTOCOLOR = 0x40000000,
};
enum : DWORD { PFM_STARTINDENT = 0x1, PFM_RIGHTINDENT = 0x2, PFM_OFFSET = 0x4, PFM_ALIGNMENT = 0x8,
               PFM_TABSTOPS = 0x10 };
constexpr int MAX_TAB_STOPS = 32;

struct CHARFORMAT {
  UINT cbSize = 60;
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  LONG yHeight = 200;  // twips
  LONG yOffset = 0;
  COLORREF crTextColor = 0;
  BYTE bCharSet = DEFAULT_CHARSET;
  BYTE bPitchAndFamily = 0;
  wchar_t szFaceName[LF_FACESIZE] = {};
};

struct PARAFORMAT {
  UINT cbSize = 156;
  DWORD dwMask = 0;
  WORD wNumbering = 0;
  WORD wReserved = 0;
  LONG dxStartIndent = 0;
  LONG dxRightIndent = 0;
  LONG dxOffset = 0;
  WORD wAlignment = 1;
  short cTabCount = 0;
  LONG rgxTabs[MAX_TAB_STOPS] = {};  // twips
};

struct CHARRANGE {
  LONG cpMin = 0;
  LONG cpMax = 0;  // -1: to the end of the text
};

struct FORMATRANGE {
  CDC* hdc = nullptr;        // where to render
  CDC* hdcTarget = nullptr;  // the device to format for
  RECT rc{};                 // the area to render into, twips
  RECT rcPage{};             // the whole page, twips
  CHARRANGE chrg;            // the range to format
};

namespace Lib_RichText {

constexpr long kDefaultTabTwips = 720;

// Where the tabs of one line move its text, in twips from the line's start, as
// the rich-edit control places them: each tab goes to the first stop after the
// position the text before it reaches (compared in whole twips, so a label
// that ends on a stop moves on to the next one); past the last stop, the
// stops lie every default tab width. `pieces` are the widths of the
// texts between the tabs, the first before the first tab; the result holds
// one position per tab (pieces.size() - 1 of them).
std::vector<double> TabPositions(const std::vector<double>& pieces, const LONG* stops, int stopCount,
                                 long defaultTab = kDefaultTabTwips);

// Text plus its formats, laid out in twips.
class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // False when the text is the one already held (nothing changes then).
  bool SetText(const CString& text);
  CString GetText() const;           // with "\r\n" line breaks
  const std::wstring& Plain() const { return m_text; }  // line breaks as '\n'
  long GetTextLength() const { return static_cast<long>(m_text.size()); }
  CString GetTextRange(long first, long last) const;  // last exclusive; "\r\n" breaks

  // Fields selected by dwMask; false when they already held those values.
  bool SetCharFormat(const CHARFORMAT& cf);
  const CHARFORMAT& GetCharFormat() const { return m_cf; }
  // Tab stops (PFM_TABSTOPS); false when the stops were already these.
  bool SetParaFormat(const PARAFORMAT& pf);
  const PARAFORMAT& GetParaFormat() const { return m_pf; }
  // Counts the changes of the text and its formats: what is laid out from
  // them stays valid while it stays the same.
  long Revision() const { return m_revision; }

  // The Qt font of the character format, its pixel size in twips.
  QFont FontTwips() const;
  // The Qt font for the screen (point size from the twips height).
  QFont FontScreen() const;

  // How much of the text, from character `first`, fits in `heightTwips` when laid
  // out `widthTwips` wide: the index of the first character that does not fit
  // (GetTextLength() when all of it fits). At least one line is always placed, so
  // measuring page after page always ends.
  long FitPage(long first, long last, long widthTwips, long heightTwips) const;
  // Renders characters [first, fitEnd) laid out `widthTwips` wide into `rcTwips`
  // of the device context: twips of the device (its pixels per inch), from the
  // point where the logical origin lies, whatever the mapping mode.
  void Render(CDC& dc, long first, long end, const RECT& rcTwips) const;
  // The width of the widest paragraph laid out on one line, in twips.
  double WidestParagraphTwips() const;
  // The height of one line in twips (all lines share the one font).
  double LineHeightTwips() const;

  // Drops the cached layout (the rich-edit control's format cache).
  void ReleaseCache() const;
  // How many times the text was laid out, and how many pages FitPage
  // measured, since the document was made: what a print job costs, for tests.
  long LayoutPasses() const { return m_layoutPasses; }
  long PagesMeasured() const { return m_pagesMeasured; }

 private:
  struct Line {
    long start;   // first character
    long length;  // characters, line break not included
    int para;     // paragraph index
    int lineInPara;
    double height;
  };
  struct Layout;
  const Layout& LayoutFor(long widthTwips) const;
  long LineAt(const Layout& lay, long ch) const;

  void Changed();

  std::wstring m_text;
  CHARFORMAT m_cf;
  PARAFORMAT m_pf;
  long m_revision = 0;
  mutable std::unique_ptr<Layout> m_layout;
  mutable long m_layoutPasses = 0;
  mutable long m_pagesMeasured = 0;
};

}  // namespace Lib_RichText

// Read-only rich text in a child window (the report text of the views):
// one character format, tab stops in twips, selection, select all, copy,
// and the pagination operations of the printed pages. The text shows one
// line per paragraph (no wrapping on screen). Only the lines in sight are
// laid out, each once per text and format; putting in a text, a format or a
// selection lays out nothing, and the whole text is only scanned once per
// text and format for the scroll range.
class CRichEditCtrl : public CWnd {
 public:
  CRichEditCtrl();
  ~CRichEditCtrl() override;
  // Styles: WS_VISIBLE, WS_VSCROLL, WS_HSCROLL, ES_READONLY, ES_MULTILINE,
  // ES_AUTOHSCROLL.
  BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);

  // Putting in the text already shown keeps its layout; the caret goes to the
  // start and the selection is dropped either way.
  void SetWindowText(const CString& text);
  CString GetWindowText() const;
  long GetTextLength() const;
  BOOL SetDefaultCharFormat(CHARFORMAT& cf);
  BOOL SetSelectionCharFormat(CHARFORMAT& cf);
  DWORD GetDefaultCharFormat(CHARFORMAT& cf) const;
  BOOL SetParaFormat(PARAFORMAT& pf);
  DWORD GetParaFormat(PARAFORMAT& pf) const;
  void SetSel(long start, long end);  // (0, -1): all; (-1, ...) none
  void GetSel(long& start, long& end) const;
  CString GetSelText() const;
  void Copy();
  BOOL SetReadOnly(BOOL readOnly = TRUE);
  void HideSelection(BOOL hide, BOOL permanent);
  void LineScroll(int lines, int chars = 0);
  int GetFirstVisibleLine() const;

  // Format range: measure (display FALSE) or render (TRUE) the characters of
  // fr->chrg that fit fr->rc (twips); returns the first character that did not
  // fit. Null releases the cached layout.
  long FormatRange(FORMATRANGE* fr, BOOL display = TRUE);
  // Renders the band measured by the last FormatRange(..., FALSE).
  BOOL DisplayBand(RECT* rect);
  Lib_RichText::Document& Model() { return *m_doc; }

 private:
  void ApplyFormats();
  std::unique_ptr<Lib_RichText::Document> m_doc;
  FORMATRANGE m_pending{};
  long m_pendingEnd = -1;
};
