// Parser of the resource text format (see framework/README.md).
#include "resource.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <utility>

namespace Lib_Resource {
namespace {

// Turns resource text (string tables, dialogs, menus, toolbars, accelerators, bitmaps) into
// entries of a ResourceSet. The Lexer cuts the text into tokens and the Parser, holding one token
// at a time, descends through one method per statement, each leaving the current token just past
// what it read. Entries go into the set as their statements complete, so after a failure the set
// keeps whatever was read before it. The first error stops the parse and comes back as
// "source:line: message". The lookups at the end hand out pointers into the filled set, null for
// an absent id.
struct Token {
  enum Kind { Ident, Number, String, Eof } kind = Eof;
  std::string text;  // identifier (upper-cased) or string contents (UTF-8)
  long long number = 0;
  int line = 0;
};

// Works over a view, so the text must outlive the lexer. Line ends, commas and "|" count as
// blanks, hence the grammar cannot depend on them: "GROUP | TABSTOP" and "GROUP, TABSTOP" give the
// same two tokens.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : m_src(src) {}

  // Returns false with `error` set on a lexical error.
  bool Next(Token& t, std::string& error) {
    SkipBlanks();
    t = Token{};
    t.line = m_line;
    // The end of the text is no error here: the token keeps its default kind Eof, and further
    // calls give Eof again. The parser decides whether the text may end at that point.
    if (m_pos >= m_src.size()) return true;
    char c = m_src[m_pos];
    if (c == '"') return ReadString(t, error);
    // A minus belongs to a number only when a digit follows directly; alone it is an unexpected
    // character. The casts to unsigned char matter because the ctype functions are undefined for
    // negative values, which bytes of UTF-8 text can be.
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && m_pos + 1 < m_src.size() &&
                                                         std::isdigit(static_cast<unsigned char>(m_src[m_pos + 1])))) {
      return ReadNumber(t, error);
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      t.kind = Token::Ident;
      while (m_pos < m_src.size() &&
             (std::isalnum(static_cast<unsigned char>(m_src[m_pos])) || m_src[m_pos] == '_')) {
        // Upper-casing here makes keywords, styles and symbols case-insensitive, so the names in
        // the tables below must be written in capitals to match.
        t.text += static_cast<char>(std::toupper(static_cast<unsigned char>(m_src[m_pos])));
        ++m_pos;
      }
      return true;
    }
    // A byte above 0x7F is just a piece of a UTF-8 sequence; quoted alone it would make the
    // message invalid UTF-8, so "?" stands in for it.
    error = std::string("unexpected character '") + (static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "?") + "'";
    return false;
  }
  int Line() const { return m_line; }

 private:
  // Also the only place that counts lines: no token can contain a line end, since a string stops
  // with an error at one.
  void SkipBlanks() {
    while (m_pos < m_src.size()) {
      char c = m_src[m_pos];
      if (c == '\n') { ++m_line; ++m_pos; }
      else if (c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '|' || c == '\f' || c == '\v') { ++m_pos; }
      else if (c == '/' && m_pos + 1 < m_src.size() && m_src[m_pos + 1] == '/') {
        while (m_pos < m_src.size() && m_src[m_pos] != '\n') ++m_pos;
      } else if (c == '/' && m_pos + 1 < m_src.size() && m_src[m_pos + 1] == '*') {
        m_pos += 2;
        while (m_pos < m_src.size() && !(m_src[m_pos] == '*' && m_pos + 1 < m_src.size() && m_src[m_pos + 1] == '/')) {
          if (m_src[m_pos] == '\n') ++m_line;
          ++m_pos;
        }
        m_pos = m_pos + 2 <= m_src.size() ? m_pos + 2 : m_src.size();
      } else if (m_pos == 0 && m_src.size() >= 3 && static_cast<unsigned char>(c) == 0xEF &&
                 static_cast<unsigned char>(m_src[1]) == 0xBB && static_cast<unsigned char>(m_src[2]) == 0xBF) {
        // Accepted at the very start only; the same three bytes later on are an unexpected
        // character.
        m_pos = 3;  // UTF-8 byte-order mark
      } else {
        break;
      }
    }
  }

  // Decodes the contents as it reads, so the token holds the final text: the source characters
  // a\tb become a, a tab and b. A quote can be written doubled or with a backslash.
  bool ReadString(Token& t, std::string& error) {
    t.kind = Token::String;
    ++m_pos;
    for (;;) {
      // A raw line end ends the string with an error, so a forgotten quote is reported on its own
      // line instead of swallowing the following statements. A long text is split into several
      // strings, which the parser joins.
      if (m_pos >= m_src.size() || m_src[m_pos] == '\n') {
        error = "unterminated string";
        return false;
      }
      char c = m_src[m_pos++];
      if (c == '"') {
        if (m_pos < m_src.size() && m_src[m_pos] == '"') {  // "" inside a string is one quote
          t.text += '"';
          ++m_pos;
          continue;
        }
        return true;
      }
      if (c != '\\') {
        t.text += c;
        continue;
      }
      if (m_pos >= m_src.size()) {
        error = "unterminated string";
        return false;
      }
      char e = m_src[m_pos++];
      switch (e) {
        case 'n': t.text += '\n'; break;
        case 't': t.text += '\t'; break;
        case 'r': t.text += '\r'; break;
        case '\\': t.text += '\\'; break;
        case '"': t.text += '"'; break;
        case '0': t.text += '\0'; break;
        default:
          error = std::string("unknown escape \\") + (static_cast<unsigned char>(e) < 0x80 ? std::string(1, e) : "?");
          return false;
      }
    }
  }

  // Entered with m_pos on a digit, or on a minus with a digit behind it, so the first reads need
  // no bounds check. The sign comes before the base: "-0x10" gives -16.
  bool ReadNumber(Token& t, std::string& error) {
    t.kind = Token::Number;
    bool negative = false;
    if (m_src[m_pos] == '-') { negative = true; ++m_pos; }
    int base = 10;
    if (m_src[m_pos] == '0' && m_pos + 1 < m_src.size() && (m_src[m_pos + 1] == 'x' || m_src[m_pos + 1] == 'X')) {
      base = 16;
      m_pos += 2;
    }
    long long v = 0;
    int digits = 0;
    while (m_pos < m_src.size()) {
      int d;
      char c = m_src[m_pos];
      if (c >= '0' && c <= '9') d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      // Tests before multiplying, as signed overflow is undefined. In base 10 with v =
      // 922337203685477580, the digit 7 still passes and gives LLONG_MAX, while 8 lowers the limit
      // to 922337203685477579 and is refused.
      if (v > (LLONG_MAX - d) / base) {
        error = "number too large";
        return false;
      }
      v = v * base + d;
      ++digits;
      ++m_pos;
    }
    // Refuses "0x" without digits, and a number run together with a word: "12ab" stops at the a
    // and is malformed, not the number 12 followed by an identifier.
    if (digits == 0 || (m_pos < m_src.size() && (std::isalpha(static_cast<unsigned char>(m_src[m_pos])) || m_src[m_pos] == '_'))) {
      error = "malformed number";
      return false;
    }
    // Cannot overflow: v is at most LLONG_MAX, whose negative is representable.
    t.number = negative ? -v : v;
    return true;
  }

  std::string_view m_src;
  size_t m_pos = 0;
  int m_line = 1;
};

// One style word and the bits it sets or, after NOT in a control's list, clears.
struct Flag {
  const char* name;
  std::uint32_t bits;
};

// ReadFlags takes the first word not in this table as the next statement's keyword. A style named
// like a control keyword or END would therefore be swallowed as a style of the control before it.
constexpr Flag kControlFlags[] = {
    {"GROUP", Style::Group},           {"TABSTOP", Style::TabStop},        {"DEFAULT", Style::Default},
    {"MULTILINE", Style::Multiline},   {"PASSWORD", Style::Password},      {"NUMBER", Style::Number},
    {"READONLY", Style::ReadOnly},     {"DISABLED", Style::Disabled},      {"HIDDEN", Style::Hidden},
    {"NOPREFIX", Style::NoPrefix},     {"DROPDOWN", Style::DropDown},      {"DROPDOWNLIST", Style::DropDownList},
    {"SORT", Style::Sort},             {"VSCROLL", Style::VScroll},        {"HSCROLL", Style::HScroll},
    {"AUTOHSCROLL", Style::AutoHScroll}, {"WANTRETURN", Style::WantReturn}, {"BLACKFRAME", Style::BlackFrame},
    {"ETCHEDFRAME", Style::EtchedFrame}, {"CENTER", Style::Center},        {"RIGHT", Style::Right},
    {"BORDER", Style::Border},         {"UPPERCASE", Style::Uppercase},    {"THREESTATE", Style::ThreeState},
    {"NOTIFY", Style::Notify},         {"SUNKEN", Style::Sunken},          {"VCENTER", Style::VCenter},
    {"PUSHLIKE", Style::PushLike},     {"PATHELLIPSIS", Style::PathEllipsis},
};

constexpr Flag kDialogFlags[] = {
    {"SYSMENU", DialogStyle::SysMenu},   {"MODALFRAME", DialogStyle::ModalFrame},
    {"POPUP", DialogStyle::Popup},
    {"CHILD", DialogStyle::Child},       {"MINIMIZEBOX", DialogStyle::MinimizeBox},
    {"MAXIMIZEBOX", DialogStyle::MaximizeBox}, {"THICKFRAME", DialogStyle::ThickFrame},
    {"CENTER", DialogStyle::CenterWindow}, {"CONTROL", DialogStyle::Control},
};

// What a control keyword stands for. Several keywords can share a kind and differ only in their
// default styles, as PUSHBUTTON and DEFPUSHBUTTON do.
struct KindInfo {
  const char* keyword;
  ControlKind kind;
  bool hasText;       // a caption string comes before the id
  // The style a control starts with; the styles written after its rectangle add to it or, with
  // NOT, take away from it.
  std::uint32_t defaults;
};

constexpr KindInfo kKinds[] = {
    {"PUSHBUTTON", ControlKind::PushButton, true, Style::TabStop},
    {"DEFPUSHBUTTON", ControlKind::PushButton, true, Style::TabStop | Style::Default},
    {"CHECKBOX", ControlKind::CheckBox, true, Style::TabStop},
    {"AUTO3STATE", ControlKind::CheckBox, true, Style::TabStop | Style::ThreeState},
    {"RADIOBUTTON", ControlKind::RadioButton, true, 0},
    {"GROUPBOX", ControlKind::GroupBox, true, 0},
    {"LTEXT", ControlKind::Static, true, Style::Group},
    {"CTEXT", ControlKind::Static, true, Style::Group | Style::Center},
    {"RTEXT", ControlKind::Static, true, Style::Group | Style::Right},
    {"STATIC", ControlKind::Static, false, 0},
    {"EDITTEXT", ControlKind::Edit, false, Style::TabStop | Style::Border},
    {"COMBOBOX", ControlKind::ComboBox, false, Style::TabStop},
    {"LISTBOX", ControlKind::ListBox, false, Style::TabStop | Style::Border},
    {"PROGRESS", ControlKind::Progress, false, 0},
    {"IPADDRESS", ControlKind::IpAddress, false, Style::TabStop},
    {"DATETIME", ControlKind::DateTime, false, Style::TabStop},
    {"CUSTOM", ControlKind::Custom, false, 0},
};

// Names accepted wherever a number is read. The range check still applies to them: IDC_STATIC (-1)
// is valid as a control id but out of range where ReadId asks for 0 to 0xFFFF.
constexpr std::pair<const char*, int> kSymbols[] = {
    {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5},
    {"IDYES", 6}, {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9}, {"IDC_STATIC", -1},
};

// The menu's own block is depth 0, so popups can nest eight deep and a ninth is refused. This also
// bounds the recursion of ParseMenuItems.
constexpr int kMaxMenuDepth = 8;

// Each parsing method returns false once an error is recorded, and callers pass that on at once
// through && chains, so the first message survives. Only references and views are kept: the text,
// the set and the reader's context must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, std::string source, ResourceSet& set, FileReader reader, void* ctx)
      : m_lex(text), m_source(std::move(source)), m_set(set), m_reader(reader), m_ctx(ctx) {}

  bool Run(CString& error) {
    // The first Advance loads the first token, which every parsing method expects to find in
    // m_tok.
    bool ok = Advance() && ParseAll();
    if (!ok) {
      std::string msg = m_source + ":" + std::to_string(m_errorLine ? m_errorLine : m_tok.line) + ": " + m_error;
      error = CString(msg);
    }
    return ok;
  }

 private:
  // A lexical error has no usable token, so its line comes from the lexer and not from m_tok.
  bool Advance() {
    if (!m_lex.Next(m_tok, m_error)) {
      m_errorLine = m_lex.Line();
      return false;
    }
    return true;
  }
  // Reports the line of the current token. Methods that detect a problem after reading on must
  // first put the statement's line back into m_tok.line.
  bool Fail(const std::string& msg) {
    m_error = msg;
    m_errorLine = m_tok.line;
    return false;
  }
  bool IsIdent(const char* word) const { return m_tok.kind == Token::Ident && m_tok.text == word; }
  // Checks the current token and then moves past it, so it also fails when the token after `word`
  // is malformed.
  bool Expect(const char* word) {
    if (!IsIdent(word)) return Fail(std::string("expected ") + word);
    return Advance();
  }

  // A number or a symbolic id such as IDOK.
  bool ReadInt(long long& out, const char* what, long long lo, long long hi) {
    // Bounds are inclusive. `out` is assigned before the range check, so its value counts only
    // when the result is true.
    if (m_tok.kind == Token::Number) {
      out = m_tok.number;
    } else if (m_tok.kind == Token::Ident) {
      bool found = false;
      for (auto& s : kSymbols) {
        if (m_tok.text == s.first) { out = s.second; found = true; }
      }
      if (!found) return Fail(std::string("expected ") + what + ", found '" + m_tok.text + "'");
    } else {
      return Fail(std::string("expected ") + what);
    }
    if (out < lo || out > hi) return Fail(std::string(what) + " out of range");
    return Advance();
  }
  // The range 0 to 0xFFFF is checked before the narrowing, so the cast to UINT loses nothing.
  bool ReadId(UINT& out, const char* what) {
    long long v;
    if (!ReadInt(v, what, 0, 0xFFFF)) return false;
    out = static_cast<UINT>(v);
    return true;
  }
  bool ReadString(CString& out, const char* what) {
    if (m_tok.kind != Token::String) return Fail(std::string("expected ") + what);
    std::string s = m_tok.text;
    if (!Advance()) return false;
    // Since line ends and commas are blanks, "ab" "cd" joins to "abcd" even across lines or with a
    // comma between. Two separate texts in a row would therefore need another token between them.
    while (m_tok.kind == Token::String) {  // adjacent strings join
      s += m_tok.text;
      if (!Advance()) return false;
    }
    out = CString(s);
    return true;
  }

  // Statements may come in any order and repeat. An empty text, or one of comments alone, is valid
  // and adds nothing.
  bool ParseAll() {
    while (m_tok.kind != Token::Eof) {
      if (m_tok.kind != Token::Ident) return Fail("expected a statement");
      bool ok;
      if (IsIdent("STRINGTABLE")) ok = ParseStrings();
      else if (IsIdent("DIALOG")) ok = ParseDialog();
      else if (IsIdent("MENU")) ok = ParseMenu();
      else if (IsIdent("TOOLBAR")) ok = ParseToolbar();
      else if (IsIdent("ACCELERATORS")) ok = ParseAccelerators();
      else if (IsIdent("BITMAP")) ok = ParseBitmap();
      else return Fail("unknown statement '" + m_tok.text + "'");
      if (!ok) return false;
    }
    return true;
  }

  bool ParseStrings() {
    if (!Advance() || !Expect("BEGIN")) return false;
    while (!IsIdent("END")) {
      if (m_tok.kind == Token::Eof) return Fail("missing END of STRINGTABLE");
      // Reading the text moves m_tok to the following entry, so the line is kept here for the
      // duplicate message.
      int line = m_tok.line;
      UINT id;
      CString text;
      if (!ReadId(id, "string id") || !ReadString(text, "string text")) return false;
      // emplace leaves an existing entry alone, so the first text for an id stays in the set and
      // the parse fails. The ids are shared by all string tables read into the same set.
      if (!m_set.strings.emplace(id, text).second) {
        m_tok.line = line;
        return Fail("duplicate string id " + std::to_string(id));
      }
    }
    return Advance();
  }

  // Applies the words in order, the later one winning: starting from TABSTOP, "NOT TABSTOP GROUP"
  // leaves just the GROUP bit. Stops without error at a token that is not an identifier.
  bool ReadFlags(std::uint32_t& style, const Flag* flags, size_t count) {
    while (m_tok.kind == Token::Ident) {
      bool negate = false;
      std::string name = m_tok.text;
      if (name == "NOT") {
        negate = true;
        if (!Advance()) return false;
        if (m_tok.kind != Token::Ident) return Fail("expected a style after NOT");
        name = m_tok.text;
      }
      bool known = false;
      for (size_t i = 0; i < count; ++i) {
        if (name == flags[i].name) {
          style = negate ? (style & ~flags[i].bits) : (style | flags[i].bits);
          known = true;
        }
      }
      // A one-word form of NOT TABSTOP, valid for the control table alone.
      if (!known && name == "NOTABSTOP" && flags == kControlFlags) {
        style &= ~Style::TabStop;
        known = true;
      }
      if (!known) {
        // After NOT a style must follow, so an unknown word is an error here. Without NOT it is
        // left unread for the caller, which reports a misspelt style as an unknown control.
        if (negate) return Fail("unknown style '" + name + "'");
        return true;  // the next statement's keyword
      }
      if (!Advance()) return false;
    }
    return true;
  }

  // Reads id and size, then CAPTION, FONT and STYLE in any order, then the controls between BEGIN
  // and END. The dialog enters the set only once its END has been read, so a failed one leaves
  // nothing behind.
  bool ParseDialog() {
    int line = m_tok.line;
    DialogTemplate dlg;
    long long cx, cy;
    if (!Advance() || !ReadId(dlg.id, "dialog id") || !ReadInt(cx, "dialog width", 1, 10000) ||
        !ReadInt(cy, "dialog height", 1, 10000)) {
      return false;
    }
    dlg.cx = static_cast<int>(cx);
    dlg.cy = static_cast<int>(cy);
    for (;;) {
      if (IsIdent("CAPTION")) {
        if (!Advance() || !ReadString(dlg.caption, "caption")) return false;
      } else if (IsIdent("FONT")) {
        long long size;
        if (!Advance() || !ReadInt(size, "font size", 1, 72) || !ReadString(dlg.fontName, "font name")) return false;
        dlg.fontSize = static_cast<int>(size);
      } else if (IsIdent("STYLE")) {
        // STYLE replaces the style instead of adding to it, so a second STYLE statement discards
        // the first.
        dlg.style = 0;
        if (!Advance() || !ReadDialogStyles(dlg)) return false;
      } else {
        break;
      }
    }
    // Done after the loop because a STYLE following the CAPTION statement resets the bits; a
    // dialog with a text thus has the caption style in either order.
    if (!dlg.caption.IsEmpty()) dlg.style |= DialogStyle::Caption;
    if (!Expect("BEGIN")) return false;
    while (!IsIdent("END")) {
      if (m_tok.kind == Token::Eof) return Fail("missing END of DIALOG");
      ControlTemplate c;
      if (!ParseControl(c)) return false;
      dlg.controls.push_back(std::move(c));
    }
    if (!Advance()) return false;
    // Copied beforehand, since emplace may move from dlg even when the id is already taken, and
    // the message below still needs it.
    UINT id = dlg.id;
    if (!m_set.dialogs.emplace(id, std::move(dlg)).second) {
      m_tok.line = line;
      return Fail("duplicate dialog id " + std::to_string(id));
    }
    return true;
  }

  // Stops before BEGIN and FONT, which belong to the caller. Any other unknown word is an error,
  // unlike in ReadFlags, because no control keyword can follow directly here.
  bool ReadDialogStyles(DialogTemplate& dlg) {
    std::uint32_t& style = dlg.style;
    while (m_tok.kind == Token::Ident && !IsIdent("BEGIN") && !IsIdent("FONT")) {
      if (IsIdent("CAPTION")) {
        // The style, or the CAPTION statement when a text follows.
        if (!Advance()) return false;
        // CAPTION is both a style and a statement, and line ends are not seen, so only the next
        // token tells them apart: "STYLE POPUP CAPTION FONT" sets the bit, while CAPTION followed
        // by a string sets the text. Styles may go on after either.
        if (m_tok.kind == Token::String) {
          if (!ReadString(dlg.caption, "caption")) return false;
        } else {
          style |= DialogStyle::Caption;
        }
        continue;
      }
      bool known = false;
      for (auto& f : kDialogFlags) {
        if (m_tok.text == f.name) { style |= f.bits; known = true; }
      }
      if (!known) return Fail("unknown dialog style '" + m_tok.text + "'");
      if (!Advance()) return false;
    }
    return true;
  }

  // Order of the parts: keyword, class name for CUSTOM, text, id, x, y, width, height, styles.
  // Only the styles may be left out, and the text where the keyword does not demand one.
  bool ParseControl(ControlTemplate& c) {
    if (m_tok.kind != Token::Ident) return Fail("expected a control");
    const KindInfo* info = nullptr;
    for (auto& k : kKinds) {
      if (m_tok.text == k.keyword) info = &k;
    }
    if (!info) return Fail("unknown control '" + m_tok.text + "'");
    c.line = m_tok.line;
    c.kind = info->kind;
    c.style = info->defaults;
    if (!Advance()) return false;
    if (c.kind == ControlKind::Custom && !ReadString(c.className, "class name")) return false;
    // A keyword without a required caption still takes one when a string stands there, as in
    // STATIC "abc" 5 0 0 10 10; without it the id comes straight after the keyword.
    if (info->hasText || m_tok.kind == Token::String) {
      if (!ReadString(c.text, "control text")) return false;
    }
    long long id, x, y, cx, cy;
    // Ids may be -1 for controls nobody looks up. Positions may be negative, sizes may not, though
    // zero is allowed.
    if (!ReadInt(id, "control id", -1, 0xFFFF) || !ReadInt(x, "x", -10000, 10000) || !ReadInt(y, "y", -10000, 10000) ||
        !ReadInt(cx, "width", 0, 10000) || !ReadInt(cy, "height", 0, 10000)) {
      return false;
    }
    c.id = static_cast<int>(id);
    c.rect = DluRect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(cx), static_cast<int>(cy)};
    if (!ReadFlags(c.style, kControlFlags, std::size(kControlFlags))) return false;
    // Tested after the flags, so that an explicit DROPDOWN is kept and only a combo box naming
    // neither form becomes a drop-down list.
    if (c.kind == ControlKind::ComboBox && !(c.style & (Style::DropDown | Style::DropDownList))) {
      c.style |= Style::DropDownList;
    }
    return true;
  }

  // Reads one BEGIN ... END block and consumes its END, so after the recursive call for a popup
  // the current token is the popup's next sibling or the END of the enclosing block.
  bool ParseMenuItems(std::vector<MenuItem>& items, int depth) {
    if (depth > kMaxMenuDepth) return Fail("menus nested too deep");
    if (!Expect("BEGIN")) return false;
    while (!IsIdent("END")) {
      if (m_tok.kind == Token::Eof) return Fail("missing END of menu");
      MenuItem item;
      if (IsIdent("POPUP")) {
        item.type = MenuItem::Popup;
        // A popup carries flags but no command id, and its flags stand before its BEGIN.
        if (!Advance() || !ReadString(item.text, "popup text") || !ReadMenuFlags(item) ||
            !ParseMenuItems(item.items, depth + 1)) {
          return false;
        }
      } else if (IsIdent("MENUITEM")) {
        if (!Advance()) return false;
        if (IsIdent("SEPARATOR")) {
          item.type = MenuItem::Separator;
          if (!Advance()) return false;
        } else {
          if (!ReadString(item.text, "menu text") || !ReadId(item.id, "command id") || !ReadMenuFlags(item)) {
            return false;
          }
        }
      } else {
        return Fail("expected POPUP, MENUITEM or END");
      }
      items.push_back(std::move(item));
    }
    return Advance();
  }

  // Both flags are optional and may come in either order; the first other token ends them unread.
  bool ReadMenuFlags(MenuItem& item) {
    for (;;) {
      if (IsIdent("GRAYED")) item.grayed = true;
      else if (IsIdent("CHECKED")) item.checked = true;
      else return true;
      if (!Advance()) return false;
    }
  }

  bool ParseMenu() {
    int line = m_tok.line;
    Menu menu;
    if (!Advance() || !ReadId(menu.id, "menu id") || !ParseMenuItems(menu.items, 0)) return false;
    UINT id = menu.id;
    if (!m_set.menus.emplace(id, std::move(menu)).second) {
      m_tok.line = line;
      return Fail("duplicate menu id " + std::to_string(id));
    }
    return true;
  }

  bool ParseToolbar() {
    int line = m_tok.line;
    Toolbar tb;
    long long cx, cy;
    if (!Advance() || !ReadId(tb.id, "toolbar id") || !ReadInt(cx, "button width", 1, 256) ||
        !ReadInt(cy, "button height", 1, 256) || !Expect("BEGIN")) {
      return false;
    }
    tb.buttonCx = static_cast<int>(cx);
    tb.buttonCy = static_cast<int>(cy);
    while (!IsIdent("END")) {
      if (IsIdent("SEPARATOR")) {
        // A separator is stored as command id 0 among the buttons, which is why a BUTTON with id 0
        // is refused below: it would read back as a separator.
        tb.buttons.push_back(0);
        if (!Advance()) return false;
      } else if (IsIdent("BUTTON")) {
        UINT id;
        if (!Advance() || !ReadId(id, "command id")) return false;
        if (id == 0) return Fail("command id 0 is reserved for separators");
        tb.buttons.push_back(id);
      } else {
        // Also catches the end of the text, so a missing END is reported with this message.
        return Fail("expected BUTTON, SEPARATOR or END");
      }
    }
    if (!Advance()) return false;
    UINT id = tb.id;
    if (!m_set.toolbars.emplace(id, std::move(tb)).second) {
      m_tok.line = line;
      return Fail("duplicate toolbar id " + std::to_string(id));
    }
    return true;
  }

  bool ParseAccelerators() {
    int line = m_tok.line;
    AcceleratorTable table;
    if (!Advance() || !ReadId(table.id, "accelerator table id") || !Expect("BEGIN")) return false;
    while (!IsIdent("END")) {
      if (m_tok.kind == Token::Eof) return Fail("missing END of ACCELERATORS");
      Accelerator a;
      if (!ReadString(a.key, "key") || !ReadId(a.id, "command id")) return false;
      if (a.key.IsEmpty()) return Fail("empty key");
      // Modifiers follow the command id in any order. They cannot be mistaken for the next entry,
      // which begins with a string.
      for (;;) {
        if (IsIdent("CONTROL")) a.control = true;
        else if (IsIdent("SHIFT")) a.shift = true;
        else if (IsIdent("ALT")) a.alt = true;
        else break;
        if (!Advance()) return false;
      }
      table.entries.push_back(std::move(a));
    }
    if (!Advance()) return false;
    UINT id = table.id;
    if (!m_set.accelerators.emplace(id, std::move(table)).second) {
      m_tok.line = line;
      return Fail("duplicate accelerator table id " + std::to_string(id));
    }
    return true;
  }

  // Loads the file's bytes while parsing, so the set holds the data itself and a file that cannot
  // be read fails the whole parse.
  bool ParseBitmap() {
    int line = m_tok.line;
    Bitmap bmp;
    if (!Advance() || !ReadId(bmp.id, "bitmap id") || !ReadString(bmp.fileName, "file name")) return false;
    std::string file = bmp.fileName.ToUtf8();
    // The reader is given only non-empty names that do not start with "/" and contain no "..". The
    // search covers the whole name, so "a..b.bmp" is refused as well.
    if (file.empty() || file[0] == '/' || file.find("..") != std::string::npos) {
      m_tok.line = line;
      return Fail("bitmap file must be a relative path inside the resource folder");
    }
    // Without a reader, a text that has a BITMAP statement cannot be parsed; one without such
    // statements needs none.
    if (!m_reader || !m_reader(file, bmp.data, m_ctx)) {
      m_tok.line = line;
      return Fail("cannot read bitmap file '" + file + "'");
    }
    UINT id = bmp.id;
    if (!m_set.bitmaps.emplace(id, std::move(bmp)).second) {
      m_tok.line = line;
      return Fail("duplicate bitmap id " + std::to_string(id));
    }
    return true;
  }

  Lexer m_lex;
  std::string m_source;
  ResourceSet& m_set;
  FileReader m_reader;
  void* m_ctx;
  Token m_tok;
  std::string m_error;
  // 0 means no error line recorded, which works because lines count from 1.
  int m_errorLine = 0;
};

}  // namespace

// Control ids need not be unique, -1 in particular: the first match in template order is returned.
// The pointer refers into `controls` and is lost when that list changes.
const ControlTemplate* DialogTemplate::Find(int controlId) const {
  for (auto& c : controls) {
    if (c.id == controlId) return &c;
  }
  return nullptr;
}

namespace {
template <class M>
const typename M::mapped_type* FindIn(const M& map, UINT id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}
}  // namespace

const CString* ResourceSet::String(UINT id) const { return FindIn(strings, id); }
const DialogTemplate* ResourceSet::Dialog(UINT id) const { return FindIn(dialogs, id); }
const Menu* ResourceSet::FindMenu(UINT id) const { return FindIn(menus, id); }
const Toolbar* ResourceSet::FindToolbar(UINT id) const { return FindIn(toolbars, id); }
const AcceleratorTable* ResourceSet::FindAccelerators(UINT id) const { return FindIn(accelerators, id); }
const Bitmap* ResourceSet::FindBitmap(UINT id) const { return FindIn(bitmaps, id); }

// Adds to `set` without clearing it, so several texts can fill one set, but an id repeated within
// the same kind of resource fails even across texts. `error` is written only on failure.
bool ParseResourceText(std::string_view text, const std::string& sourceName, ResourceSet& set, CString& error,
                       FileReader reader, void* readerContext) {
  Parser p(text, sourceName, set, reader, readerContext);
  return p.Run(error);
}

}  // namespace Lib_Resource
