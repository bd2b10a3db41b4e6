// Special controls: IPv4 address, date picker, run-time controls, a static
// painted by its class, and the read-only rich-text control.
#include "app_support.h"
#include "clipboard.h"
#include "customctrls.h"
#include "msgbox.h"

#include "private/qtwnd.h"
#include "testing/seams.h"
#include "window_system.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Where a test leaves pictures for a person to look at.
QString ArtefactPath(const QString& name) {
  const QString dir = qEnvironmentVariable("HMIZEB_ARTEFACT_DIR", QDir::currentPath() + QStringLiteral("/artefacts"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}

class Schematic : public CPaintStatic {
 public:
  int paints = 0;
  void OnPaint() override {
    CPaintDC dc(this);
    ++paints;
    CPen pen(PS_SOLID, 0, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(0, 0);
    dc.LineTo(20, 20);
    dc.SelectObject(old);
  }
};

class AddressDialog : public CDialog {
 public:
  AddressDialog() : CDialog(9130) { MapCommandRange(9200, 9223, &AddressDialog::OnBox); }
  DWORD m_address = 0xC0A80BCD;  // 192.168.11.205
  DWORD m_other = 0;
  COleDateTime m_date;
  CButton m_firstBox;
  Schematic m_schematic;
  std::vector<UINT> clicked;

  void DoDataExchange(CDataExchange* pDX) override {
    DDX_IPAddress(pDX, 9131, m_address);
    DDX_IPAddress(pDX, 9132, m_other);
    DDX_DateTimeCtrl(pDX, 9133, m_date);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_schematic.SubclassDlgItem(9134, this);
    // 24 boxes over the static, in pixels, like the cross-connection matrix.
    for (UINT i = 0; i < 24; ++i) {
      const CRect r(200 + 15 * static_cast<int>(i % 8), 20 + 15 * static_cast<int>(i / 8), 0, 0);
      Lib_App::CreateCheckBox(this, 9200 + i, CRect(r.left, r.top, r.left + 10, r.top + 10), CString(),
                              i == 0 ? &m_firstBox : nullptr);
    }
    return TRUE;
  }
  void OnBox(UINT id) { clicked.push_back(id); }
};

class SpecialControls : public testing::Test {
 protected:
  void SetUp() override {
    UseTestResources();
    Lib_App::InstallControls();
  }
  void TearDown() override { Lib_Resource::SetActive(nullptr); }
  // Opens the address dialog with `address` in its control 9131 (blank when
  // `blank`) and `clipboard` on the clipboard, runs `start` to put the cursor
  // where typing begins, presses `keys` and checks what the control holds;
  // with a `picture` name, leaves a picture of the control as typed.
  void TypeIntoAddress(DWORD address, bool blank, std::string_view clipboard,
                       const std::function<void(CDialog&, CIPAddressCtrl&)>& start, const char* keys, DWORD expected,
                       int filled, const char* picture = nullptr);

  Lib_Test::ModalScripts m_scripts;
  Lib_Test::MessageBoxSink m_boxes;
};

TEST_F(SpecialControls, IpAddressRoundTripsThroughDataExchange) {
  AddressDialog dlg;
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    auto* ip = dynamic_cast<CIPAddressCtrl*>(dlg.GetDlgItem(9131));
    ASSERT_NE(ip, nullptr);
    BYTE a, b, c, e;
    EXPECT_EQ(ip->GetAddress(a, b, c, e), 4);
    EXPECT_EQ((std::vector<int>{a, b, c, e}), (std::vector<int>{192, 168, 11, 205}));
    auto* other = dynamic_cast<CIPAddressCtrl*>(dlg.GetDlgItem(9132));
    other->ClearAddress();
    EXPECT_TRUE(other->IsBlank());
    ip->SetAddress(10, 0, 0, 1);
    other->EnableWindow(FALSE);
    EXPECT_FALSE(other->IsWindowEnabled());
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_address, 0x0A000001u);
  EXPECT_EQ(dlg.m_other, 0u);  // blank reads as 0
}

// Keys as a keyboard sends them to whatever has the focus in `dlg`: digits and
// "."; "\b" Backspace, "^" Ctrl+V, "H" Home, "E" End, "<" and ">" the arrow keys;
// "M" the item "Paste" of the field's context menu, as the mouse chooses it.
void PressKeys(CDialog& dlg, const QString& keys) {
  for (QChar ch : keys) {
    QWidget* target = Lib_Fw::WidgetOf(&dlg)->focusWidget();
    ASSERT_NE(target, nullptr);
    if (ch == QLatin1Char('M')) {
      // The control the field belongs to.
      int id = 0;
      for (QWidget* w = target; w && !id; w = w->parentWidget()) {
        if (Lib_Fw::ControlRec* rec = Lib_Fw::FindControlByWidget(dlg, w)) id = rec->id;
      }
      ASSERT_TRUE(Lib_Test::DialogDriver(dlg).PasteFromMenu(id, Lib_Clipboard::GetText())) << "no Paste item";
      continue;
    }
    static const std::map<QChar, std::pair<int, Qt::KeyboardModifiers>> named = {
        {QLatin1Char('\b'), {Qt::Key_Backspace, Qt::NoModifier}}, {QLatin1Char('^'), {Qt::Key_V, Qt::ControlModifier}},
        {QLatin1Char('H'), {Qt::Key_Home, Qt::NoModifier}},       {QLatin1Char('E'), {Qt::Key_End, Qt::NoModifier}},
        {QLatin1Char('<'), {Qt::Key_Left, Qt::NoModifier}},       {QLatin1Char('>'), {Qt::Key_Right, Qt::NoModifier}}};
    const auto it = named.find(ch);
    if (it != named.end()) {
      QKeyEvent key(QEvent::KeyPress, it->second.first, it->second.second);
      QApplication::sendEvent(target, &key);
    } else {
      const int code = ch == QLatin1Char('.') ? Qt::Key_Period : Qt::Key_0 + ch.digitValue();
      QKeyEvent key(QEvent::KeyPress, code, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(target, &key);
    }
  }
}

void SpecialControls::TypeIntoAddress(DWORD address, bool blank, std::string_view clipboard,
                                      const std::function<void(CDialog&, CIPAddressCtrl&)>& start, const char* keys,
                                      DWORD expected, int filled, const char* picture) {
  AddressDialog dlg;
  dlg.m_address = address;
  QGuiApplication::clipboard()->setText(QString::fromUtf8(clipboard.data(), static_cast<qsizetype>(clipboard.size())));
  m_boxes.Clear();
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    auto* ip = dynamic_cast<CIPAddressCtrl*>(dlg.GetDlgItem(9131));
    ASSERT_NE(ip, nullptr);
    if (blank) ip->ClearAddress();
    start(dlg, *ip);
    PressKeys(dlg, QString::fromUtf8(keys));
    EXPECT_EQ(d.FocusId(), 9131);
    DWORD value = 0;
    EXPECT_EQ(ip->GetAddress(value), filled);
    EXPECT_EQ(value, expected) << std::hex << value;
    if (picture) Lib_Fw::WidgetOf(ip)->grab().save(ArtefactPath(QString::fromUtf8(picture)));
    d.Click(IDCANCEL);
  });
  dlg.DoModal();
}

TEST_F(SpecialControls, IpAddressTakesWhatIsTyped) {
  struct Case {
    const char* what;
    DWORD preset;  // 0: blank
    WORD field;    // where typing starts (its text selected)
    const char* clipboard;
    const char* keys;
    DWORD expected;
    int filled;
    const char* box;  // part of the message shown, or null for none
  };
  const Case cases[] = {
      {"the dot after an automatic move stays in the field it reached", 0xC0A86697, 0, "", "127.0.0.9",
       0x7F000009, 4, nullptr},
      {"a value above 255 is refused and the field holds 255", 0, 0, "", "10.1.1.300", 0x0A0101FF, 4,
       "от 0 до 255"},
      {"the field keeps the focus after the refusal, 255 selected", 0, 0, "", "10.1.1.3007", 0x0A010107, 4,
       "от 0 до 255"},
      {"leading zeros go when the field is left", 0, 0, "", "192.168.011.205", 0xC0A80BCD, 4, nullptr},
      {"a pasted address fills all four fields", 0xC0A86697, 0, "10.0.0.5", "^", 0x0A000005, 4, nullptr},
      {"a pasted address that is none is refused in words and changes nothing", 0xC0A86697, 0, "10.0.0.256", "^",
       0xC0A86697, 4, "Нельзя вставить «10.0.0.256»"},
      {"an address pasted from the context menu fills all four fields", 0xC0A86697, 0, "10.0.0.5", "M", 0x0A000005,
       4, nullptr},
      {"Backspace in an empty field goes back to the previous one", 0x0A010203, 3, "", "\b\b\b\b7", 0x0A110000, 2,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypeIntoAddress(c.preset, !c.preset, c.clipboard,
                    [&](CDialog&, CIPAddressCtrl& ip) { ip.SetFieldFocus(c.field); }, c.keys, c.expected, c.filled);
    if (c.box) {
      ASSERT_EQ(m_boxes.Count(), 1u);
      EXPECT_NE(m_boxes.Last().text.Find(CString(QString::fromUtf8(c.box).toStdWString())), -1)
          << m_boxes.Last().text.ToUtf8();
    } else {
      EXPECT_EQ(m_boxes.Count(), 0u);
    }
  }
}

// The box that refuses a paste, quoted as `quote`: where one number would
// make the number it lands in `made` (above 255), it says so and how to
// replace a number; else it asks for a whole address or one number.
std::string PasteRefusal(const char* quote, const char* made) {
  const std::string refused = std::string("Нельзя вставить «") + quote + "» в поле IP-адреса";
  if (made) {
    return refused + ": число стало бы " + made +
           ", а оно не может быть больше 255. Чтобы заменить число, сначала выделите его.";
  }
  return refused +
         ". Вставьте адрес целиком (четыре числа от 0 до 255 через точку, например 192.168.0.1) или одно число от 0 "
         "до 255.";
}

// A paste takes a whole address, wherever the focus is in the control, or
// one number the field can take whole where its cursor is; anything else is
// refused in words and the control keeps what it held, never part of one
// address beside part of another. The box quotes the paste on one line that
// reads as it stands: blanks and line breaks as one blank, control and
// direction characters as a mark of their own, a long paste shortened; one
// number that its number cannot take is told apart by the number it would
// make.
TEST_F(SpecialControls, IpAddressTakesAPasteWholeOrRefusesItInWords) {
  using namespace std::string_view_literals;
  constexpr DWORD kShown = 0xC0A86697;  // 192.168.102.151
  struct Case {
    std::string_view clipboard;
    WORD field;  // with the focus, its text selected
    const char* keys;  // "^" the paste, with keys before and after it
    DWORD expected;
    const char* quote;  // what the refusal quotes; null: taken
    const char* made = nullptr;  // the number the refusal says the paste would make
  };
  const Case cases[] = {
      {"127.0.0.81", 0, "^", 0x7F000051, nullptr},
      {"127.0.0.81", 2, "^", 0x7F000051, nullptr},
      {"  127.0.0.81\n", 3, "^", 0x7F000051, nullptr},
      {"127.0.0.81", 1, "M", 0x7F000051, nullptr},
      {"127.0.0.81:502", 0, "^", kShown, "127.0.0.81:502"},
      {"127.0.0.81 502", 0, "^", kShown, "127.0.0.81 502"},
      {"300.1.1.1", 0, "^", kShown, "300.1.1.1"},
      {"127.0.0", 0, "^", kShown, "127.0.0"},
      {"1.2.3", 1, "^", kShown, "1.2.3"},
      {"0.5", 2, "^", kShown, "0.5"},
      {"1.2.3.4.5", 0, "^", kShown, "1.2.3.4.5"},
      {"127.0. 0.81", 0, "^", kShown, "127.0. 0.81"},
      {"127.0.0.", 0, "^", kShown, "127.0.0."},
      {"адрес", 0, "^", kShown, "адрес"},
      {"1234", 0, "^", kShown, "1234"},
      {"7", 2, "^", 0xC0A80797, nullptr},
      {"7", 2, "E^", kShown, "7", "1027"},
      {"256", 2, "^", kShown, "256"},
      {"8", 3, "E^", kShown, "8", "1518"},
      {"", 1, "^", kShown, nullptr},    // nothing to paste
      {"1", 3, "25^", 0xC0A866FB, nullptr},   // at the cursor: 251
      {"1", 3, "25H^", 0xC0A8667D, nullptr},  // 125
      {"5", 3, "25^", 0xC0A866FF, nullptr},   // 255, where 525 would pass 255
      {"5", 3, "25H^", 0xC0A86619, "5", "525"},
      {"1", 3, "26^", 0xC0A8661A, "1", "261"},  // where 126 would not
      {"127.0.0.8", 0, "^1", 0x7F000051, nullptr},   // the keys go on from the last number
      {"127.0.0.8", 1, "^\b7", 0x7F000007, nullptr},
      {"127.0.0.81\r\n\t\u2028502\u2029\u20291", 0, "^", kShown, "127.0.0.81 502 1"},
      {"192.168.0.1 192.168.0.2 192.168.0.3 192.168.0.4", 0, "^", kShown,
       "192.168.0.1 192.168.0.2 192.168.0.3 192.…"},
      {"127.0.0.1\0\x01" "1\x1b[31m\a\x7f" "2"sv, 0, "^", kShown,
       "127.0.0.1\uFFFD\uFFFD" "1\uFFFD[31m\uFFFD\uFFFD" "2"},
      {"\u202E127.0.0.1 \u2066адрес\u2069", 0, "^", kShown, "\uFFFD127.0.0.1 \uFFFDадрес\uFFFD"},
      {"\u200E1\u200F\u061C\u202A\u202B\u202C\u202D\u2067\u2068\uFEFF\u00AD\U000E0001", 1, "^", kShown,
       "\uFFFD1\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.clipboard << "\" into field " << c.field << " by " << c.keys);
    TypeIntoAddress(kShown, false, c.clipboard,
                    [&](CDialog&, CIPAddressCtrl& ip) { ip.SetFieldFocus(c.field); }, c.keys, c.expected, 4);
    ASSERT_EQ(m_boxes.Count(), c.quote ? 1u : 0u);
    if (c.quote) {
      EXPECT_EQ(m_boxes.Last().text.ToUtf8(), PasteRefusal(c.quote, c.made));
    }
  }
}

// An address with some numbers blank is refused at OK in words that name
// the field, the dialog stays and its member keeps its value, and the keys
// are in the first blank number, whether OK was clicked or Return pressed in
// the address: the number typed next fills it. A blank address is 0.0.0.0.
class FramedAddresses : public CDialog {
 public:
  FramedAddresses() : CDialog(9170) {}
  DWORD m_addresses[4] = {0x0A000001, 0x0A000002, 0x0A000003, 0x0A000004};

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    for (int i = 0; i < 4; ++i) DDX_IPAddress(pDX, 9171 + i, m_addresses[i]);
  }
};

TEST_F(SpecialControls, IpAddressWithABlankNumberIsRefusedAtOkNamingTheField) {
  enum Ok { Clicked, Return };
  struct Case {
    int id;
    std::vector<WORD> blanked;  // its fields emptied by Backspace, the focus left in the last
    Ok ok;
    const char* named;  // in the box; null: taken
    const char* typed;  // after the box
    DWORD holds;        // ... the address then
    int filled;
  };
  const Case cases[] = {
      {9171, {3}, Clicked, "В поле «Сервер» введены не все числа адреса.", "9", 0x0A000009, 4},
      {9172, {0, 2}, Return, "В поле «Порт А: Ip адрес» введены не все числа адреса.", "7", 0x07000002, 3},
      {9173, {1}, Clicked, "В поле «Шлюз» введены не все числа адреса.", "1", 0x0A010003, 4},
      {9174, {3}, Return, "В поле «Адрес получателя резервного направления TPE1*: Ip адрес» введены не все числа адреса.",
       "9", 0x0A000009, 4},
      {9173, {0, 1, 2, 3}, Clicked, nullptr, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << (c.ok == Clicked ? ", OK clicked" : ", Return"));
    FramedAddresses dlg;
    m_boxes.Clear();
    bool stayed = false;
    int focus = 0;
    DWORD holds = 0;
    int filled = 0;
    m_scripts.On(9170, [&](Lib_Test::DialogDriver& d) {
      auto& ip = dynamic_cast<CIPAddressCtrl&>(*dlg.GetDlgItem(c.id));
      for (WORD f : c.blanked) {
        ip.SetFieldFocus(f);
        PressKeys(dlg, QStringLiteral("\b"));
      }
      if (c.ok == Clicked) {
        d.Click(IDOK);
      } else {
        d.PressEnter();
      }
      stayed = dlg.IsWindowVisible();
      if (!stayed) return;
      // The user types once the dialog is back in front.
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return d.IsActive(); }, 10000));
      d.Type(CString(c.typed));
      focus = d.FocusId();
      filled = ip.GetAddress(holds);
      d.Click(IDCANCEL);
    });
    dlg.DoModal();
    const DWORD before[4] = {0x0A000001, 0x0A000002, 0x0A000003, 0x0A000004};
    if (c.named) {
      EXPECT_TRUE(stayed) << "the dialog took the address";
      EXPECT_EQ(focus, c.id);
      EXPECT_EQ(holds, c.holds) << std::hex << holds;
      EXPECT_EQ(filled, c.filled);
      ASSERT_EQ(m_boxes.Count(), 1u);
      EXPECT_EQ(m_boxes.Last().text.Left(CString(c.named).GetLength()), CString(c.named));
      EXPECT_TRUE(std::equal(std::begin(before), std::end(before), dlg.m_addresses)) << "a value was stored";
    } else {
      EXPECT_FALSE(stayed);
      EXPECT_EQ(m_boxes.Count(), 0u);
      EXPECT_EQ(dlg.m_addresses[c.id - 9171], 0u);
    }
  }
}

// The four fields of the address control `id` of `dlg`, first to last.
QList<QLineEdit*> OctetFields(CDialog& dlg, int id) {
  return Lib_Fw::WidgetOf(dlg.GetDlgItem(id))->findChildren<QLineEdit*>();
}

enum class ClickAt { Before, Middle, After };

// A point in `field`: left of its text, in its middle or right of it.
QPoint PointIn(const QLineEdit* field, ClickAt where) {
  const int x = where == ClickAt::Before ? 1 : where == ClickAt::After ? field->width() - 2 : field->width() / 2;
  return QPoint(x, field->height() / 2);
}

// A mouse click into `field` there.
void ClickOctet(QLineEdit* field, ClickAt where) {
  QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, PointIn(field, where));
}

TEST_F(SpecialControls, IpAddressHoldsWhatIsTypedAfterAClickIntoAField) {
  enum Shown { Blank, Zeros, Address };  // "", 0.0.0.0, 192.168.102.151
  struct Case {
    const char* what;
    Shown shown;
    int field;  // the field clicked
    ClickAt at;
    const char* clipboard;
    const char* keys;
    DWORD expected;
    int filled;
    const char* picture = nullptr;  // the box as typed, left for a person to look at
  };
  const Case cases[] = {
      {"0 shown, clicked right of the 0, an address typed", Zeros, 0, ClickAt::After, "", "192.168.1.50",
       0xC0A80132, 4, "ip_address_clicked_beside_0_typed_192.168.1.50.png"},
      {"0 shown, clicked left of the 0, a mask typed", Zeros, 0, ClickAt::Before, "", "255.255.255.0", 0xFFFFFF00, 4,
       "ip_address_clicked_before_0_typed_255.255.255.0.png"},
      {"0 shown, the cursor put beside the 0 with End", Zeros, 2, ClickAt::Middle, "", "E7", 0x00000700, 4},
      {"0 shown, the cursor put before the 0 with Home", Zeros, 3, ClickAt::Middle, "", "H42", 0x0000002A, 4},
      {"blank, clicked, an address typed", Blank, 0, ClickAt::Middle, "", "10.1.2.3", 0x0A010203, 4},
      {"blank, a dot in an empty field is ignored", Blank, 0, ClickAt::Middle, "", ".5", 0x05000000, 1},
      {"a value shown, clicked in its middle, an address typed", Address, 0, ClickAt::Middle, "", "10.0.0.5",
       0x0A000005, 4},
      {"a value shown, clicked right of it, one field typed", Address, 2, ClickAt::After, "", "1", 0xC0A80197, 4},
      {"a value shown, clicked left of it, one field typed", Address, 1, ClickAt::Before, "", "7", 0xC0076697, 4},
      {"a dot after a click keeps the value and moves on", Address, 0, ClickAt::Middle, "", ".7", 0xC0076697, 4},
      {"the arrow keys move the cursor inside the selected value", Address, 1, ClickAt::Middle, "", "<5", 0xC0A86697,
       4},
      {"a digit after the end of a full field starts the next field", Address, 0, ClickAt::Middle, "", "E5",
       0xC0056697, 4},
      {"a digit before the digits of a full field is refused", Address, 0, ClickAt::Middle, "", "H5", 0xC0A86697, 4},
      {"a digit past the last field's three digits is refused", Address, 3, ClickAt::Middle, "", "E5", 0xC0A86697,
       4},
      {"Backspace after a click empties the field", Address, 2, ClickAt::Middle, "", "\b", 0xC0A80097, 3},
      {"Backspace in the emptied field goes back to the end of the one before", Address, 2, ClickAt::Middle, "",
       "\b\b\b9", 0xC0A90097, 3},
      {"digits pasted after a click replace the value", Address, 1, ClickAt::Middle, "10", "^", 0xC00A6697, 4},
      {"digits pasted beside a 0 replace it", Zeros, 1, ClickAt::Middle, "10", "E^", 0x000A0000, 4},
      {"a dotted address pasted after a click fills all fields", Zeros, 2, ClickAt::After, "10.0.0.5", "^",
       0x0A000005, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypeIntoAddress(
        c.shown == Address ? 0xC0A86697 : 0, c.shown == Blank, c.clipboard,
        [&](CDialog& dlg, CIPAddressCtrl&) {
          const QList<QLineEdit*> fields = OctetFields(dlg, 9131);
          ASSERT_EQ(fields.size(), 4);
          ClickOctet(fields[c.field], c.at);
          EXPECT_EQ(QApplication::focusWidget(), fields[c.field]);
        },
        c.keys, c.expected, c.filled, c.picture);
    EXPECT_EQ(m_boxes.Count(), 0u);
  }
}

// A middle click (the primary selection's text) and a drop go by the rule of
// the paste key, at the place clicked or dropped: a whole address fills all
// four numbers, one number goes in where the cursor lands if its number can
// take it whole, anything else is refused in words, a drop's once the drop
// has ended, and the control keeps what it held. A drop is taken as a copy,
// so the place it was dragged from keeps its text; a drag that offers no
// copy, only a move, is refused without a box (its cursor said so). Where
// the window system has no primary selection, a middle click pastes nothing
// (not the clipboard).
TEST_F(SpecialControls, IpAddressTakesAMiddleClickOrADropByThePasteRule) {
  constexpr DWORD kShown = 0x0A010019;  // 10.1.0.25
  enum Via { MiddleClick, NoSelection, Drop, DropOfAMoveOnly };
  struct Case {
    const char* what;
    Via via;
    const char* text;  // the primary selection, or the text dropped
    int field;         // the field clicked or dropped on
    ClickAt at;
    DWORD expected;
    const char* quote;  // what the refusal quotes; null: taken
    const char* made = nullptr;  // the number the refusal says the paste would make
  };
  const Case cases[] = {
      {"an address selected elsewhere, clicked into the third number", MiddleClick, "127.0.0.53", 2, ClickAt::Middle,
       0x7F000035, nullptr},
      {"an address with blanks round it, dropped on the second number", Drop, " 127.0.0.53\n", 1, ClickAt::Middle,
       0x7F000035, nullptr},
      {"a number clicked in right of a number it fits beside", MiddleClick, "7", 1, ClickAt::After, 0x0A110019,
       nullptr},
      {"a number dropped left of a number it fits beside", Drop, "7", 1, ClickAt::Before, 0x0A470019, nullptr},
      {"a number dropped on a lone 0 replaces it", Drop, "3", 2, ClickAt::After, 0x0A010319, nullptr},
      {"a number clicked in where its number would pass 255", MiddleClick, "7", 3, ClickAt::After, kShown, "7",
       "257"},
      {"a number dropped where its number would pass 255", Drop, "7", 3, ClickAt::After, kShown, "7", "257"},
      {"a number clicked in right of a number it makes 255 with", MiddleClick, "5", 3, ClickAt::After, 0x0A0100FF,
       nullptr},
      {"a number dropped right of a number it makes 255 with", Drop, "5", 3, ClickAt::After, 0x0A0100FF, nullptr},
      {"a number dropped left of a number it would pass 255 with", Drop, "3", 3, ClickAt::Before, kShown, "3",
       "325"},
      {"an address dragged as a move only", DropOfAMoveOnly, "127.0.0.53", 1, ClickAt::Middle, kShown, nullptr},
      {"an address with a port, clicked in", MiddleClick, "127.0.0.53:502", 0, ClickAt::Middle, kShown,
       "127.0.0.53:502"},
      {"three numbers dropped", Drop, "1.2.3", 2, ClickAt::Middle, kShown, "1.2.3"},
      {"no primary selection", NoSelection, "", 2, ClickAt::Middle, kShown, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.via == NoSelection && QGuiApplication::clipboard()->supportsSelection()) continue;
    std::optional<Lib_Test::PrimarySelection> selection;
    if (c.via == MiddleClick) selection.emplace(CString(c.text));
    Qt::DropAction dropped = Qt::IgnoreAction;
    std::size_t boxesAsTheDropEnded = 0;
    TypeIntoAddress(
        kShown, false, "10.9.8.7",
        [&](CDialog& dlg, CIPAddressCtrl&) {
          const QList<QLineEdit*> fields = OctetFields(dlg, 9131);
          ASSERT_EQ(fields.size(), 4);
          QLineEdit* field = fields[c.field];
          if (c.via == Drop || c.via == DropOfAMoveOnly) {
            // Offered as a copy or a move, the move proposed; or as a move only.
            dropped = WindowSystem::DropText(
                field, QString::fromUtf8(c.text), PointIn(field, c.at),
                c.via == Drop ? WindowSystem::DragOffers::CopyOrMove : WindowSystem::DragOffers::MoveOnly);
            boxesAsTheDropEnded = m_boxes.Count();
          } else {
            WindowSystem::Click(field, Qt::MiddleButton, PointIn(field, c.at));
          }
          if (c.quote) {
            ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_boxes.Count() > 0; }, 10000)) << "no box";
          } else {
            Lib_Test::PumpPending();
          }
        },
        "", c.expected, 4);
    ASSERT_EQ(m_boxes.Count(), c.quote ? 1u : 0u);
    if (c.quote) {
      EXPECT_EQ(m_boxes.Last().text.ToUtf8(), PasteRefusal(c.quote, c.made));
    }
    if (c.via == Drop || c.via == DropOfAMoveOnly) {
      const bool refused = c.quote || c.via == DropOfAMoveOnly;
      EXPECT_EQ(dropped, refused ? Qt::IgnoreAction : Qt::CopyAction);
      EXPECT_EQ(boxesAsTheDropEnded, 0u) << "the box showed before the drop ended";
    }
  }
}

// A text dragged from another program, which has the keys, and dropped on
// the address, refused: the box answers the user's drop, so it takes the
// keys as any box the user's act brings up, the focus on its button, and
// Return or Esc typed then answers it; closed, it gives the keys to the
// dialog beneath.
TEST_F(SpecialControls, IpAddressRefusingADropFromAnotherProgramTakesTheKeys) {
  using Key = Lib_Test::DialogDriver::Key;
  using Lib_Test::PumpUntil;
  for (const Key key : {Key::Enter, Key::Escape}) {
    SCOPED_TRACE(key == Key::Enter ? "Return" : "Esc");
    WindowSystem::OtherProgram other;
    bool active = false;
    std::string focus;
    CString pressed;
    m_boxes.Clear();
    m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
      QWidget* box = Lib_Fw::TopModalWindow();
      const bool asks = WindowSystem::AsksForTheKeys(box);
      EXPECT_TRUE(asks) << "the box was shown without asking for the keys";
      // This platform activates every window it shows; a window system
      // leaves the keys with the other program where the window asked for none.
      if (!asks && PumpUntil([&] { return QApplication::activeWindow() == box; })) {
        EXPECT_TRUE(other.TakeTheKeys());
      }
      active = PumpUntil([&] { return QApplication::activeWindow() == box; });
      const auto* button = qobject_cast<const QPushButton*>(QApplication::focusWidget());
      if (button && button->window() == box) focus = button->text().toStdString();
      // Typed keys go to the active window.
      if (active) pressed = Lib_Test::PressKeyInTopModal(key);
      return IDOK;
    });
    AddressDialog dlg;
    bool backInTheDialog = false;
    m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(PumpUntil([&] { return d.IsActive(); }));
      ASSERT_TRUE(other.TakeTheKeys());
      const QList<QLineEdit*> fields = OctetFields(dlg, 9131);
      ASSERT_EQ(fields.size(), 4);
      WindowSystem::DropText(fields[3], QStringLiteral("адрес"), PointIn(fields[3], ClickAt::After));
      ASSERT_TRUE(PumpUntil([&] { return m_boxes.Count() > 0; }, 10000)) << "no box";
      backInTheDialog = PumpUntil([&] { return d.IsActive(); });
      d.Click(IDCANCEL);
    });
    dlg.DoModal();
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text.ToUtf8(), PasteRefusal("адрес", nullptr));
    EXPECT_TRUE(active) << "the box is not the active window";
    EXPECT_EQ(focus, "ОК") << "the box's button has no focus";
    EXPECT_EQ(pressed.ToUtf8(), "ОК") << "the key did not answer the box";
    EXPECT_TRUE(backInTheDialog) << "the keys did not come back to the dialog";
  }
}

// An address between a push button and a field, as in a connect dialog.
class ConnectLikeDialog : public CDialog {
 public:
  ConnectLikeDialog() : CDialog(9160) {}
  DWORD m_address = 0xC0A86697;  // 192.168.102.151

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_IPAddress(pDX, 9162, m_address); }
};

// The address is one stop of Tab and Shift+Tab: entered from outside (by the
// keys or as the dialog opens) it takes what is typed from its first number
// on, and the keys leave it from whichever number has the focus; a box that
// comes and goes gives the focus back to the number it was in.
TEST_F(SpecialControls, IpAddressIsOneTabStopEnteredAtItsFirstNumber) {
  using Key = Lib_Test::DialogDriver::Key;
  constexpr int kFind = 9161, kAddress = 9162, kName = 9163;
  constexpr DWORD kShown = 0xC0A86697, kTyped = 0x7F000059;  // 192.168.102.151, 127.0.0.89
  // What comes after the keys: a message box that comes and goes, and the
  // program putting the focus on the address while the box still has the keys.
  enum Then { Nothing, Box, BoxAndFocusOnTheAddress, FocusOnTheAddressUnderABox };
  struct Case {
    const char* what;
    int from;     // the control with the focus before the keys; 0: the one the dialog opened with
    WORD number;  // with `from` the address: its number with the focus, text selected
    std::vector<Key> keys;
    Then then;
    const char* typed;
    int focus;    // the control with the focus at the end
    DWORD taken;  // the address the dialog takes at OK
  };
  const Case cases[] = {
      {"Shift+Tab from the field after, an address typed", kName, 0, {Key::ShiftTab}, Nothing, "127.0.0.89",
       kAddress, kTyped},
      {"Tab from the button before, an address typed", kFind, 0, {Key::Tab}, Nothing, "127.0.0.89", kAddress, kTyped},
      {"the dialog's first focus, an address typed", 0, 0, {}, Nothing, "127.0.0.89", kAddress, kTyped},
      {"Shift+Tab from the field after, one number typed", kName, 0, {Key::ShiftTab}, Nothing, "10", kAddress,
       0x0AA86697},
      {"Tab leaves the address from its second number", kAddress, 1, {Key::Tab}, Nothing, "", kName, kShown},
      {"Shift+Tab leaves the address from its last number", kAddress, 3, {Key::ShiftTab}, Nothing, "", kFind, kShown},
      {"Shift+Tab twice from the field after passes the address in one step", kName, 0,
       {Key::ShiftTab, Key::ShiftTab}, Nothing, "", kFind, kShown},
      {"Tab twice from the button before passes the address in one step", kFind, 0, {Key::Tab, Key::Tab}, Nothing,
       "", kName, kShown},
      {"left from its third number, entered again with Tab, an address typed", kAddress, 2,
       {Key::ShiftTab, Key::Tab}, Nothing, "127.0.0.89", kAddress, kTyped},
      {"a box gives the focus back to its third number, one number typed", kAddress, 2, {}, Box, "7", kAddress,
       0xC0A80797},
      {"the program puts the focus on the address as a box closes, an address typed", kName, 0, {},
       BoxAndFocusOnTheAddress, "127.0.0.89", kAddress, kTyped},
      {"its first number had the focus once, the program puts the focus on the address under a box, an "
       "address typed",
       kAddress, 0, {Key::Tab}, FocusOnTheAddressUnderABox, "127.0.0.89", kAddress, kTyped},
      {"its first number has the focus, its cursor at the end, the program puts the focus on the address under "
       "a box, an address typed",
       kAddress, 0, {Key::Right}, FocusOnTheAddressUnderABox, "127.0.0.89", kAddress, kTyped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectLikeDialog dlg;
    m_boxes.Clear();
    m_scripts.On(9160, [&](Lib_Test::DialogDriver& d) {
      if (c.from == kAddress) {
        dynamic_cast<CIPAddressCtrl&>(*dlg.GetDlgItem(kAddress)).SetFieldFocus(c.number);
      } else if (c.from) {
        dlg.GetDlgItem(c.from)->SetFocus();
      }
      for (Key k : c.keys) d.Press(k);
      if (c.then != Nothing) {
        m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
          // The box has the keys: the dialog is not the active window.
          if (c.then != FocusOnTheAddressUnderABox) return IDOK;
          EXPECT_TRUE(Lib_Test::PumpUntil([] {
            return QApplication::activeWindow() && QApplication::activeWindow() == QApplication::activeModalWidget();
          }, 10000));
          EXPECT_NE(QApplication::activeWindow(), Lib_Fw::WidgetOf(&dlg));
          dlg.GetDlgItem(kAddress)->SetFocus();
          return IDOK;
        });
        AfxMessageBox(CString("Готово"), MB_ICONINFORMATION);
        if (c.then == BoxAndFocusOnTheAddress) dlg.GetDlgItem(kAddress)->SetFocus();
        QWidget* window = Lib_Fw::WidgetOf(&dlg);
        ASSERT_TRUE(Lib_Test::PumpUntil([&] { return QApplication::activeWindow() == window; }, 10000));
      }
      d.Type(CString(c.typed));
      EXPECT_EQ(d.FocusId(), c.focus);
      d.Click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_address, c.taken) << std::hex << dlg.m_address;
    EXPECT_EQ(m_boxes.Count(), c.then == Nothing ? 0u : 1u);
  }
}

TEST_F(SpecialControls, DatePickerKeepsADateAndTheNoDateState) {
  AddressDialog dlg;
  dlg.m_date = COleDateTime(2024, 5, 17, 0, 0, 0);
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    auto* dt = dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(9133));
    ASSERT_NE(dt, nullptr);
    SYSTEMTIME st;
    EXPECT_EQ(dt->GetTime(&st), GDT_VALID);
    EXPECT_EQ(st.wDay, 17);
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(dlg.m_date.IsValid());
  EXPECT_EQ(dlg.m_date.GetYear(), 2024);
  EXPECT_EQ(dlg.m_date.GetDay(), 17);

  dlg.m_date.SetStatus(COleDateTime::invalid);
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    auto* dt = dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(9133));
    SYSTEMTIME st;
    EXPECT_EQ(dt->GetTime(&st), GDT_NONE);
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(dlg.m_date.IsValid());
  EXPECT_EQ(dlg.m_date.GetStatus(), COleDateTime::null);
}

// The editable line of the date picker 9133 and a click on its character `index`.
QLineEdit* PickerLine(CDialog& dlg) { return Lib_Fw::WidgetOf(dlg.GetDlgItem(9133))->findChild<QLineEdit*>(); }

void ClickPickerAt(CDialog& dlg, int index) {
  QLineEdit* line = PickerLine(dlg);
  const int y = line->height() / 2;
  int x = 0;
  while (x < line->width() && line->cursorPositionAt(QPoint(x, y)) != index) ++x;
  QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

TEST_F(SpecialControls, DatePickerTakesTypedDigitsWhereverTheCursorIs) {
  struct Case {
    bool empty;  // the picker starts with no date, else with 22.09.2019
    int click;   // character clicked in "22.09.2019"
    const char* keys;
    const char* date;  // what the dialog reads afterwards
  } cases[] = {
      {false, 1, "14", "14.09.2019"},
      {false, 0, "14", "14.09.2019"},
      {false, 2, "14", "14.09.2019"},              // just after the day
      {false, 4, "11", "22.11.2019"},
      {false, 8, "2024", "22.09.2024"},
      {false, 1, "14032024", "14.03.2024"},        // each part complete moves on to the next
      {false, 1, "45", "04.05.2019"},              // 4 cannot start a longer day
      {false, 1, "31", "30.09.2019"},              // no day beyond the month's end
      {false, 1, "1", "01.09.2019"},               // a day typed with one digit
      {false, 9, "24", "22.09.2024"},              // a two-digit year is of this century
      {false, 1, "14038", "14.03.2008"},
      {false, 0, ">>>07", "22.07.2019"},           // the arrow keys leave the cursor in the month
      {false, 8, "<<<<<<3", "03.09.2019"},
      {true, 0, "14032024", "14.03.2024"},         // an empty picker starts from today
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.empty ? " into an empty picker" : ""));
    AddressDialog dlg;
    dlg.m_date = COleDateTime(2019, 9, 22, 0, 0, 0);
    if (c.empty) dlg.m_date.SetStatus(COleDateTime::null);
    m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
      ClickPickerAt(dlg, c.click);
      PressKeys(dlg, QString::fromLatin1(c.keys));
      d.Click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_date.Format(L"%d.%m.%Y").ToUtf8(), c.date);
  }
}

TEST_F(SpecialControls, DatePickerTakesTheDateTypedWhenEnterIsPressed) {
  AddressDialog dlg;
  dlg.m_date = COleDateTime(2019, 9, 22, 0, 0, 0);
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    ClickPickerAt(dlg, 1);
    PressKeys(dlg, QStringLiteral("150625"));
    EXPECT_EQ(PickerLine(dlg)->text(), QStringLiteral("15.06.25"));
    d.PressEnter();  // the default button reads the date while the picker still has the focus
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_date.Format(L"%d.%m.%Y").ToUtf8(), "15.06.2025");
}

TEST_F(SpecialControls, DatePickerCalendarIsRussianWhateverTheMachinesLocale) {
  ForEachMachineLocale([&] {
    AddressDialog dlg;
    dlg.m_date = COleDateTime(2019, 9, 22, 0, 0, 0);
    m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
      auto* picker = qobject_cast<QDateTimeEdit*>(Lib_Fw::WidgetOf(dlg.GetDlgItem(9133)));
      ASSERT_NE(picker, nullptr);
      QCalendarWidget* calendar = picker->calendarWidget();
      calendar->setSelectedDate(QDate(2019, 9, 22));
      auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
      ASSERT_NE(month, nullptr);
      EXPECT_EQ(month->text(), QStringLiteral("сентябрь"));
      auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
      ASSERT_NE(days, nullptr);
      QStringList heading;
      for (int col = 0; col < days->model()->columnCount(); ++col)
        heading << days->model()->index(0, col).data().toString();
      EXPECT_EQ(heading.join(QLatin1Char(' ')).toStdString(), "пн вт ср чт пт сб вс");
      if (QLocale() == QLocale::c()) {
        calendar->resize(calendar->sizeHint());
        calendar->grab().save(ArtefactPath(QStringLiteral("date_picker_calendar.png")));
      }
      d.Click(IDCANCEL);
    });
    dlg.DoModal();
  });
}

// A picker without a date opens its calendar at today's month.
TEST_F(SpecialControls, EmptyDatePickerOpensItsCalendarAtToday) {
  AddressDialog dlg;
  dlg.m_date.SetStatus(COleDateTime::null);
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    auto* picker = qobject_cast<QDateTimeEdit*>(Lib_Fw::WidgetOf(dlg.GetDlgItem(9133)));
    ASSERT_NE(picker, nullptr);
    picker->setFocus();
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 6, picker->height() / 2));
    QCalendarWidget* calendar = picker->calendarWidget();
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    calendar->window()->hide();
    d.Click(IDCANCEL);
  });
  dlg.DoModal();
}

TEST_F(SpecialControls, RunTimeCheckBoxesAreAddressedById) {
  AddressDialog dlg;
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    for (UINT id = 9200; id < 9224; ++id) ASSERT_TRUE(d.Exists(static_cast<int>(id))) << id;
    EXPECT_TRUE(d.Click(9205));
    EXPECT_TRUE(d.Click(9200));
    EXPECT_EQ(dlg.IsDlgButtonChecked(9205), 1u);
    EXPECT_EQ(dlg.m_firstBox.GetCheck(), BST_CHECKED);  // the bound member is the box
    EXPECT_EQ(dlg.GetDlgItem(9200), &dlg.m_firstBox);
    dlg.CheckDlgButton(9223, BST_CHECKED);
    EXPECT_EQ(d.GetCheck(9223), 1);
    dlg.GetDlgItem(9210)->EnableWindow(FALSE);
    EXPECT_FALSE(d.Click(9210));
    CRect r;
    dlg.GetDlgItem(9209)->GetWindowRect(&r);
    dlg.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(215, 35, 225, 45));
    d.Click(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_EQ(dlg.clicked, (std::vector<UINT>{9205, 9200}));
}

TEST_F(SpecialControls, SubclassedStaticPaintsItself) {
  AddressDialog dlg;
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    QWidget* w = Lib_Fw::WidgetOf(&dlg.m_schematic);
    ASSERT_NE(w, nullptr);
    const int before = dlg.m_schematic.paints;
    const QImage img = w->grab().toImage();
    EXPECT_GT(dlg.m_schematic.paints, before);
    EXPECT_EQ(img.pixelColor(10, 10).black(), 255);  // on the drawn diagonal
    LOGFONT lf = dlg.m_schematic.GetControlLogFont();
    EXPECT_NE(lf.lfHeight, 0);
    d.Click(IDCANCEL);
  });
  dlg.DoModal();
}

// Lightness of the pixels of an image that a test looks at.
int Lightness(const QImage& img, int x, int y) { return img.pixelColor(x, y).lightness(); }

int DarkPixels(const QImage& img, const QRect& area) {
  int dark = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) dark += Lightness(img, x, y) < 100 ? 1 : 0;
  return dark;
}

// Boxes of ten pixels, as the cross-connection matrix places them: each shows
// its frame, a checked one a tick, a disabled one a fill of its own, so the
// three read apart; a click anywhere inside toggles it.
TEST_F(SpecialControls, SmallCheckBoxesReadApart) {
  AddressDialog dlg;
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    dlg.CheckDlgButton(9201, BST_CHECKED);
    dlg.GetDlgItem(9202)->EnableWindow(FALSE);
    auto picture = [&](UINT id) { return Lib_Fw::WidgetOf(dlg.GetDlgItem(static_cast<int>(id)))->grab().toImage(); };
    const QImage unchecked = picture(9200), checked = picture(9201), disabled = picture(9202);
    const int background = Lib_Fw::WidgetOf(&dlg)->palette().color(QPalette::Window).lightness();
    const QRect inside(2, 2, 6, 6);
    for (const QImage* img : {&unchecked, &checked, &disabled}) {
      ASSERT_EQ(img->size(), QSize(10, 10));
      for (const QPoint edge : {QPoint(0, 5), QPoint(9, 5), QPoint(5, 0), QPoint(5, 9)})
        EXPECT_LT(Lightness(*img, edge.x(), edge.y()), background - 60) << "frame at " << edge.x() << "," << edge.y();
    }
    EXPECT_GE(Lightness(unchecked, 5, 5), 250);
    EXPECT_EQ(DarkPixels(unchecked, inside), 0);
    EXPECT_GE(DarkPixels(checked, inside), 6);
    EXPECT_LT(Lightness(disabled, 5, 5), background - 20);
    EXPECT_GT(Lightness(disabled, 5, 5), 150);
    EXPECT_EQ(DarkPixels(disabled, inside), 0);

    QImage strip(34, 10, QImage::Format_RGB32);
    strip.fill(Lib_Fw::WidgetOf(&dlg)->palette().color(QPalette::Window));
    QPainter p(&strip);
    p.drawImage(0, 0, unchecked);
    p.drawImage(12, 0, checked);
    p.drawImage(24, 0, disabled);
    p.end();
    strip.scaled(strip.size() * 8).save(ArtefactPath(QStringLiteral("small_check_boxes.png")));

    QWidget* box = Lib_Fw::WidgetOf(dlg.GetDlgItem(9203));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(dlg.IsDlgButtonChecked(9203), 1u);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(dlg.IsDlgButtonChecked(9203), 0u);
    d.Click(IDCANCEL);
  });
  dlg.DoModal();
}

// A path too long for its static keeps its whole text, shows its middle left
// out, and tells the whole path in its tool tip; a short one has no tip.
TEST_F(SpecialControls, LongPathShowsEllipsisAndWholeTextInToolTip) {
  AddressDialog dlg;
  m_scripts.On(9130, [&](Lib_Test::DialogDriver& d) {
    QWidget* label = Lib_Fw::WidgetOf(dlg.GetDlgItem(9135));
    const CString path(L"/home/engineer/substations/Северная/ячейка 12/ZEB_2026-12-14/configuration.cid");
    dlg.SetDlgItemText(9135, path);
    EXPECT_EQ(d.GetText(9135), path);
    const QImage shown = label->grab().toImage();
    shown.save(ArtefactPath(QStringLiteral("long_path_static.png")));
    EXPECT_EQ(label->toolTip(), QString::fromStdWString(path.Str()));
    EXPECT_GT(DarkPixels(shown, QRect(shown.width() - 12, 0, 12, shown.height())), 0) << "the name's end is seen";

    dlg.SetDlgItemText(9135, CString(L"/tmp/a.cid"));
    label->grab();
    EXPECT_EQ(label->toolTip(), QString());
    d.Click(IDCANCEL);
  });
  dlg.DoModal();
}

// A report text control in a window of its own, as a view holds it.
struct ReportTextControl {
  ReportTextControl() {
    Lib_Fw::AttachWindow(hostWnd, &host, false);
    created = edit.Create(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_MULTILINE | ES_AUTOHSCROLL,
                          CRect(0, 0, 600, 200), &hostWnd, 1);
  }
  ~ReportTextControl() { Lib_Fw::DestroyWindowOf(hostWnd); }
  QWidget host;
  CWnd hostWnd;
  CRichEditCtrl edit;
  bool created = false;
};

TEST_F(SpecialControls, RichTextSelectsCopiesAndMeasuresPages) {
  ReportTextControl control;
  ASSERT_TRUE(control.created);
  CRichEditCtrl& edit = control.edit;
  CString text;
  for (int i = 0; i < 120; ++i) text += L"строка\tотчёта\r\n";
  edit.SetWindowText(text);
  EXPECT_EQ(edit.GetTextLength(), 120 * 14);
  edit.SetSel(0, 6);
  EXPECT_EQ(edit.GetSelText(), CString(L"строка"));
  edit.SetSel(0, -1);
  long s = 0, e = 0;
  edit.GetSel(s, e);
  EXPECT_EQ(e, edit.GetTextLength());
  edit.Copy();
  EXPECT_EQ(Lib_Clipboard::GetText(), text);

  CHARFORMAT cf;
  cf.dwMask = CFM_SIZE | CFM_FACE;
  cf.yHeight = 200;
  wcscpy(cf.szFaceName, L"Courier New");
  edit.SetDefaultCharFormat(cf);
  // Pages of 10 lines: measure page after page without drawing.
  FORMATRANGE fr;
  const long lineH = static_cast<long>(edit.Model().LineHeightTwips());
  fr.rc = CRect(0, 0, 10000, lineH * 10 + lineH / 2);
  fr.rcPage = fr.rc;
  int pages = 0;
  long first = 0;
  while (first < edit.GetTextLength() && pages < 100) {
    fr.chrg.cpMin = first;
    fr.chrg.cpMax = -1;
    first = edit.FormatRange(&fr, FALSE);
    ++pages;
  }
  edit.FormatRange(nullptr, FALSE);
  EXPECT_EQ(pages, 12);
  EXPECT_FALSE(edit.DisplayBand(&fr.rc));  // nothing measured is pending after the release
}

TEST(RichTextTabs, EachTabMovesToTheFirstStopAfterTheTextBeforeIt) {
  const LONG stops[] = {720, 1440, 6480};
  struct Case {
    const char* what;
    std::vector<double> pieces;  // twips between the tabs
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"a tab at the start: the first stop", {0, 50}, {720}},
      {"a label short of a stop: that stop", {1300, 50}, {1440}},
      {"a label that ends on a stop: the next one", {1440, 50}, {6480}},
      {"a label measured a hair short of a stop counts as on it", {1439.7, 50}, {6480}},
      {"one character over a stop: the next one", {1560, 50}, {6480}},
      {"tabs in a row: stop after stop", {0, 0, 50}, {720, 1440}},
      {"past the last stop: the next default stop", {7000, 50}, {7200}},
      {"ending on the last stop: one default width on", {6480, 50}, {7200}},
      {"no tab", {50}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lib_RichText::TabPositions(c.pieces, stops, 3), c.expected) << c.what;
}

TEST(RichTextTabs, LabelEndingOnAStopKeepsItsValueAtTheNextStopOnScreen) {
  ReportTextControl control;
  ASSERT_TRUE(control.created);
  CRichEditCtrl& edit = control.edit;
  CHARFORMAT cf;
  cf.dwMask = CFM_SIZE | CFM_FACE;
  cf.yHeight = 200;
  wcscpy(cf.szFaceName, L"Courier New");
  edit.SetDefaultCharFormat(cf);
  auto* w = qobject_cast<QTextEdit*>(Lib_Fw::WidgetOf(&edit));
  ASSERT_NE(w, nullptr);
  const double twipsPerPixel = 1440.0 / w->logicalDpiX();
  const QString label = QStringLiteral("Номер шкафа:");
  // The first stop lies exactly where the label ends in the text's own
  // measure (the screen font may round its glyphs a little narrower).
  const long labelEnd = std::lround(QFontMetricsF(edit.Model().FontTwips()).horizontalAdvance(label));
  PARAFORMAT pf;
  pf.dwMask = PFM_TABSTOPS;
  pf.cTabCount = 2;
  pf.rgxTabs[0] = labelEnd;
  pf.rgxTabs[1] = labelEnd + 2000;
  edit.SetParaFormat(pf);
  struct Case {
    QString line;
    long valueAt;  // twips
  };
  const Case cases[] = {
      {label.left(label.size() - 1) + QStringLiteral("\tOPQ"), labelEnd},  // one character short
      {label + QStringLiteral("\tOPQ"), labelEnd + 2000},                  // exactly the stop's width
      {label + QStringLiteral("1\tOPQ"), labelEnd + 2000},                 // one character over
  };
  CString text;
  for (const Case& c : cases) text += CString(c.line.toStdWString()) + L"\r\n";
  edit.SetWindowText(text);
  for (int i = 0; i < 3; ++i) {
    const QTextBlock block = w->document()->findBlockByNumber(i);
    QTextCursor at(block);
    const int lineStart = w->cursorRect(at).left();
    at.setPosition(block.position() + static_cast<int>(block.text().indexOf(QLatin1Char('O'))));
    const double valueAt = (w->cursorRect(at).left() - lineStart) * twipsPerPixel;
    EXPECT_NEAR(valueAt, cases[i].valueAt, 1.5 * twipsPerPixel) << cases[i].line.toStdString();
  }
}

}  // namespace
