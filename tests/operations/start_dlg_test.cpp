// The connect and login dialog against the fake converter: logins over TCP
// and over a pseudo-terminal, the access-level pane of each role, each
// failure row naming the link tried, the checks of the typed texts (a long
// one kept as entered and refused in words), a refused connect, a login the
// device keeps waiting given up with Esc; the caption of a minimized document
// following its link.
#include "start_dlg.h"

#include "main_frame.h"
#include "ops_test_support.h"
#include "patient_port.h"
#include "ports/com_numbers.h"
#include "private/qtwnd.h"
#include "window_system.h"

#include <QLineEdit>
#include <QMdiSubWindow>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using OpsTest::Str;

constexpr int kName = 1986, kPassword = 1987, kConnect = 32774, kUsbCombo = 1034, kComCombo = 1035;
constexpr int kIp = 1913;

class ConnectDialog : public OpsTest::AppFixture {
 protected:
  static void SetIp(CStart& dlg, const std::string& address) {
    BYTE f[4];
    OpsTest::AddressFields(address, f);
    dlg.m_ipAddress.SetAddress(f[0], f[1], f[2], f[3]);
  }
  // Types the login, clicks "Подключиться" and waits until the dialog ends
  // or a box shows.
  void Login(Lib_Test::DialogDriver& d, CStart& dlg, const char* name, const char* password) {
    d.SetText(kName, CString(name));
    d.SetText(kPassword, CString(password));
    const size_t boxes = m_boxes.Count();
    ASSERT_TRUE(d.Click(kConnect));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !dlg.IsWindowVisible() || m_boxes.Count() > boxes; }, 10000));
  }
  // Logs in as the last step of a script: a failed login ends the dialog
  // with IDCANCEL instead of leaving it open.
  void LoginAndEnd(Lib_Test::DialogDriver& d, CStart& dlg, const char* name, const char* password) {
    Login(d, dlg, name, password);
    if (dlg.IsWindowVisible()) d.EndDialog(IDCANCEL);
  }
};

struct RoleCase {
  const char* login;
  const char* password;
  UINT levelText;
};
void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.login; }

class LoginRoles : public ConnectDialog, public testing::WithParamInterface<RoleCase> {};

// The login's answer is handled, and the document's view drawn, while the
// login still runs on the link's worker: the worker is held once it has
// given the answer, the order a busy machine may give any time. The title
// says connected all the same.
TEST_P(LoginRoles, LoginOverTcpFillsThePanesAndShowsTheConfiguration) {
  const RoleCase c = GetParam();
  OpsTest::LoopbackDevice device;
  CDALVCDoc* doc = NewNetDoc();
  ASSERT_TRUE(doc);
  CView* view = doc->Views().front();
  std::promise<void> drawn;
  std::shared_future<void> drawnByTest = drawn.get_future().share();
  // Lets the worker go on however the test ends.
  struct Release {
    std::promise<void>& drawn;
    ~Release() { drawn.set_value(); }
  } release{drawn};
  CStart dlg;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.IsEnabled(kIp));
    EXPECT_FALSE(d.IsEnabled(kUsbCombo));
    EXPECT_FALSE(d.IsEnabled(kComCombo));
    EXPECT_EQ(d.GetText(1985), Str(231));
    SetIp(dlg, OpsTest::TestAddress());
    dlg.m_notifyCallback = [post = dlg.m_notifyCallback, drawnByTest](int code, void* data) {
      post(code, data);
      if (code == ANS_CONNECT) drawnByTest.wait_for(std::chrono::seconds(30));
    };
    LoginAndEnd(d, dlg, c.login, c.password);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK) << (m_boxes.Count() ? m_boxes.Last().text.ToUtf8() : "");
  view->UpdateWindow();
  EXPECT_EQ(view->GetParentFrame()->GetWindowText(), Str(209) + doc->GetTitle());
  EXPECT_TRUE(doc->m_context.connection->IsConnected());
  EXPECT_EQ(Pane(PANE_DEVICE), Str(231));
  EXPECT_EQ(Pane(PANE_USER), CString(c.login));
  EXPECT_EQ(Pane(PANE_ACCESS_LEVEL), Str(c.levelText));
  EXPECT_EQ(Pane(PANE_CONNECTION), Str(207));
  EXPECT_EQ(doc->m_context.userName, CString(c.login));
  EXPECT_EQ(doc->m_captionPrefix, Str(209));
  EXPECT_EQ(doc->m_displayMode, DISPLAY_CONFIGURATION);
  EXPECT_EQ(doc->m_context.netParams->tcpPort, 48666);
  EXPECT_EQ(m_boxes.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Accounts, LoginRoles,
                         testing::Values(RoleCase{"Admin", "FlintFlint47?", 1068},
                                         RoleCase{"operator", "Operator-3", 1067},
                                         RoleCase{"user", "User-2", 1066}, RoleCase{"reader", "Reader-1", 1065},
                                         // a device account reads as a reader here
                                         RoleCase{"device", "Device-5", 1065}));

// How a logged-in document's link goes down.
struct LinkDownCase {
  const char* name;
  void (*close)(CDALVCDoc* doc, OpsTest::LoopbackDevice& device);
};
void PrintTo(const LinkDownCase& c, std::ostream* os) { *os << c.name; }

class MinimizedCaption : public ConnectDialog, public testing::WithParamInterface<LinkDownCase> {};

// A minimized frame's view does not draw: the caption follows the login and
// the link going down all the same, at once, also while another document is
// the active one.
TEST_P(MinimizedCaption, TheCaptionFollowsTheLinkWithoutADraw) {
  const CString offline = Str(785), connected = Str(209);
  OpsTest::LoopbackDevice device;
  CDALVCDoc* doc = NewNetDoc();
  ASSERT_TRUE(doc);
  CView* view = doc->Views().front();
  CFrameWnd* frame = view->GetParentFrame();
  auto* sub = qobject_cast<QMdiSubWindow*>(frame->FrameWidget());
  ASSERT_TRUE(sub);
  sub->showMinimized();
  Lib_Test::PumpPending();
  ASSERT_FALSE(view->IsWindowVisible()) << "the view of a minimized frame is hidden and does not draw";
  ASSERT_EQ(frame->GetWindowText(), offline + doc->GetTitle());

  CStart dlg;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    SetIp(dlg, OpsTest::TestAddress());
    LoginAndEnd(d, dlg, "Admin", "FlintFlint47?");
  });
  ASSERT_EQ(dlg.DoModal(), IDOK) << (m_boxes.Count() ? m_boxes.Last().text.ToUtf8() : "");
  EXPECT_EQ(frame->GetWindowText(), connected + doc->GetTitle()) << "after the login";

  ASSERT_TRUE(NewDoc());  // a document without a link becomes the active one
  ASSERT_NE(GetActiveDoc(), doc);
  const std::shared_ptr<Lib_Connections::IConnection> link = doc->m_context.connection;
  GetParam().close(doc, device);
  if (HasFatalFailure()) return;
  // The link's task has ended once it is idle; what it posted is handled next.
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !link->IsBusy(); }, 10000));
  Lib_Test::PumpPending();
  ASSERT_EQ(link->IsConnected(), 0);
  ASSERT_TRUE(sub->isMinimized());
  EXPECT_EQ(frame->GetWindowText(), offline + doc->GetTitle()) << "after the link went down";
}

INSTANTIATE_TEST_SUITE_P(
    WaysDown, MinimizedCaption,
    testing::Values(LinkDownCase{"Logout", [](CDALVCDoc* doc, OpsTest::LoopbackDevice&) { doc->OnDisconnect(); }},
                    LinkDownCase{"Restart",
                                 [](CDALVCDoc* doc, OpsTest::LoopbackDevice&) {
                                   ASSERT_EQ(doc->m_context.protocol->RestartDevice(doc->m_notifyCallback), 1);
                                 }},
                    LinkDownCase{"DeviceClosesTheLink",
                                 [](CDALVCDoc* doc, OpsTest::LoopbackDevice& device) {
                                   // The device closes the connection in place of its reply.
                                   const auto read = FakeConv::RequestMatch::Command(CMD_READ_STATUS);
                                   device.device.AddFault(read, FakeConv::Fault::Of(FakeConv::FaultKind::Silence));
                                   device.device.AddFault(read, FakeConv::Fault::Of(FakeConv::FaultKind::CloseLink));
                                   ASSERT_EQ(doc->m_context.protocol->ReadStatus(doc->m_statusPage0, doc->m_statusPage1,
                                                                                 doc->m_notifyCallback),
                                             1);
                                 }}),
    [](const testing::TestParamInfo<LinkDownCase>& info) { return std::string(info.param.name); });

TEST_F(ConnectDialog, TheNetworkConnectAlwaysUsesTheConverterPort) {
  OpsTest::LoopbackDevice device;
  CDALVCDoc* doc = NewNetDoc();
  doc->m_context.netParams->tcpPort = 1234;
  CStart dlg;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    SetIp(dlg, OpsTest::TestAddress());
    LoginAndEnd(d, dlg, "Admin", "FlintFlint47?");
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(doc->m_context.netParams->tcpPort, 48666);
  EXPECT_EQ(doc->m_context.netParams->address, CString(OpsTest::TestAddress()));
}

// How the keys reach the address before it is typed.
struct AddressEntryCase {
  const char* name;
  int from;  // the control with the focus before the key; 0: the dialog's first focus, no key
  Lib_Test::DialogDriver::Key key;
};
void PrintTo(const AddressEntryCase& c, std::ostream* os) { *os << c.name; }

class AddressEntry : public ConnectDialog, public testing::WithParamInterface<AddressEntryCase> {};

// The address typed in full, however the keys reached it, is the one logged
// in to when Return is pressed in it.
TEST_P(AddressEntry, TheAddressTypedIsTheOneLoggedInTo) {
  const AddressEntryCase c = GetParam();
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  CDALVCDoc* doc = NewNetDoc();
  ASSERT_TRUE(doc);
  CStart dlg;
  dlg.m_userName = "Admin";
  dlg.m_password = "FlintFlint47?";
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    if (c.from) {
      dlg.GetDlgItem(c.from)->SetFocus();
      d.Press(c.key);
    }
    ASSERT_EQ(d.FocusId(), kIp);
    d.Type(CString(device.address));
    d.PressEnter();
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !dlg.IsWindowVisible() || m_boxes.Count() > 0; }, 10000));
    if (dlg.IsWindowVisible()) d.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK) << (m_boxes.Count() ? m_boxes.Last().text.ToUtf8() : "");
  EXPECT_EQ(doc->m_context.netParams->address, CString(device.address));
  EXPECT_EQ(Pane(PANE_USER), CString("Admin"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AddressEntry,
    testing::Values(AddressEntryCase{"ShiftTabFromTheName", kName, Lib_Test::DialogDriver::Key::ShiftTab},
                    AddressEntryCase{"TabRoundFromClose", IDCANCEL, Lib_Test::DialogDriver::Key::Tab},
                    AddressEntryCase{"FirstFocus", 0, Lib_Test::DialogDriver::Key::Tab}),
    [](const testing::TestParamInfo<AddressEntryCase>& info) { return std::string(info.param.name); });

// An address pasted whole into the field (by the keys, the menu, a middle
// click or a drop), wherever its focus is, is the one logged in to; a paste
// the field cannot take whole is refused in words and the field keeps the
// address it showed, which Return then logs in to; an
// address with a number left blank, or none, is refused in words naming the
// field, nothing is sent and the dialog stays, and the keys are in the first
// blank number, also where "Подключиться" was clicked: the number typed then
// fills it, and Return logs in to the address the field shows.
struct AddressInputCase {
  const char* name;
  enum Kind { Paste, PasteFromMenu, MiddleClick, Drop, Typed } kind;
  // Pasted, or typed after the field is blanked: "%" stands for the device's
  // address, "<" for it without its last number, ">" for its last number.
  const char* input;
  WORD field;          // the number with the focus as the paste comes, or the one clicked or dropped on
  const char* box;     // the start of the box shown; null: none
  bool logsIn;         // to the device
  const char* after = nullptr;  // typed after the box, then Return
  bool clicked = false;         // "Подключиться" clicked, not Return in the address
};
void PrintTo(const AddressInputCase& c, std::ostream* os) { *os << c.name; }

class AddressInput : public ConnectDialog, public testing::WithParamInterface<AddressInputCase> {};

TEST_P(AddressInput, OnlyAnAddressTheFieldShowsWholeIsLoggedInTo) {
  const AddressInputCase c = GetParam();
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  CDALVCDoc* doc = NewNetDoc();
  ASSERT_TRUE(doc);
  const CString before = doc->m_context.netParams->address;
  CStart dlg;
  dlg.m_userName = "Admin";
  dlg.m_password = "FlintFlint47?";
  bool stayed = false;
  int focus = 0;
  auto expand = [&](const char* text) {
    const std::size_t dot = device.address.rfind('.');
    const std::map<char, std::string> marks = {
        {'%', device.address}, {'<', device.address.substr(0, dot + 1)}, {'>', device.address.substr(dot + 1)}};
    std::string out;
    for (const char* ch = text; *ch; ++ch) {
      const auto mark = marks.find(*ch);
      out += mark == marks.end() ? std::string(1, *ch) : mark->second;
    }
    return out;
  };
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    const std::string input = expand(c.input);
    if (c.kind == AddressInputCase::Typed) {
      dlg.m_ipAddress.ClearAddress();
      dlg.m_ipAddress.SetFieldFocus(0);
      d.Type(CString(input));
    } else {
      // The field shows the device's address, or another (on this machine)
      // where the paste is the device's.
      SetIp(dlg, c.logsIn && input.find(device.address) != std::string::npos ? "127.9.8.7" : device.address);
      dlg.m_ipAddress.SetFieldFocus(c.field);
      QLineEdit* field = Lib_Fw::WidgetOf(&dlg.m_ipAddress)->findChildren<QLineEdit*>().value(c.field);
      ASSERT_TRUE(field);
      if (c.kind == AddressInputCase::Paste) {
        ASSERT_TRUE(d.Paste(kIp, CString(input)));
      } else if (c.kind == AddressInputCase::PasteFromMenu) {
        ASSERT_TRUE(d.PasteFromMenu(kIp, CString(input)));
      } else if (c.kind == AddressInputCase::MiddleClick) {
        // Selected in another program: the primary selection.
        Lib_Test::PrimarySelection selection{CString(input)};
        WindowSystem::Click(field, Qt::MiddleButton);
      } else {
        WindowSystem::DropText(field, QString::fromStdString(input));
      }
      // A drop's refusal shows once the drop has ended.
      if (c.box) {
        ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_boxes.Count() > 0; }, 10000)) << "no box";
      }
    }
    ASSERT_EQ(d.FocusId(), kIp);
    if (c.clicked) {
      ASSERT_TRUE(d.Click(kConnect));
    } else {
      d.PressEnter();
    }
    if (c.after) {
      ASSERT_EQ(m_boxes.Count(), 1u);
      // The user types once the dialog is back in front.
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return d.IsActive(); }, 10000));
      d.Type(CString(expand(c.after)));
      d.PressEnter();
    }
    Lib_Test::PumpUntil([&] { return !dlg.IsWindowVisible(); }, c.logsIn ? 10000 : 300);
    stayed = dlg.IsWindowVisible();
    focus = d.FocusId();
    if (stayed) d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  if (c.box) {
    ASSERT_EQ(m_boxes.Count(), 1u);
    const CString start(c.box);
    EXPECT_EQ(m_boxes.Last().text.Left(start.GetLength()), start) << m_boxes.Last().text.ToUtf8();
  } else {
    EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.Last().text.ToUtf8();
  }
  if (c.logsIn) {
    EXPECT_FALSE(stayed);
    EXPECT_EQ(doc->m_context.netParams->address, CString(device.address));
    EXPECT_EQ(doc->m_context.connection->IsConnected(), 1);
  } else {
    EXPECT_TRUE(stayed);
    EXPECT_EQ(focus, kIp);
    EXPECT_EQ(doc->m_context.netParams->address, before) << "an address was taken";
    EXPECT_FALSE(doc->m_context.connection->IsBusy());
    EXPECT_EQ(doc->m_context.connection->IsConnected(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AddressInput,
    testing::Values(
        AddressInputCase{"pasted_whole_at_the_first_number", AddressInputCase::Paste, "%", 0, nullptr, true},
        AddressInputCase{"pasted_whole_at_the_third_number", AddressInputCase::Paste, " % ", 2, nullptr, true},
        AddressInputCase{"pasted_whole_from_the_menu", AddressInputCase::PasteFromMenu, "%", 1, nullptr, true},
        AddressInputCase{"pasted_with_a_port", AddressInputCase::Paste, "127.0.0.81:502", 0, "Нельзя вставить «127.0.0.81:502»", true},
        AddressInputCase{"pasted_with_a_port_after_a_blank", AddressInputCase::Paste, "127.0.0.81 502", 0,
                         "Нельзя вставить «127.0.0.81 502»", true},
        AddressInputCase{"pasted_over_255", AddressInputCase::Paste, "300.1.1.1", 0, "Нельзя вставить «300.1.1.1»", true},
        AddressInputCase{"pasted_three_numbers", AddressInputCase::Paste, "127.0.0", 0, "Нельзя вставить «127.0.0»", true},
        AddressInputCase{"middle_click_into_the_third_number_with_the_address_selected_elsewhere",
                         AddressInputCase::MiddleClick, "%", 2, nullptr, true},
        AddressInputCase{"dropped_whole_on_the_first_number", AddressInputCase::Drop, " % ", 0, nullptr, true},
        AddressInputCase{"middle_click_with_a_port_selected", AddressInputCase::MiddleClick, "127.0.0.81:502", 1,
                         "Нельзя вставить «127.0.0.81:502»", true},
        AddressInputCase{"dropped_three_numbers", AddressInputCase::Drop, "127.0.0", 3, "Нельзя вставить «127.0.0»",
                         true},
        AddressInputCase{"typed_with_the_last_number_blank", AddressInputCase::Typed, "127.0.53.", 0,
                         "В поле «Ip Адрес» введены не все числа адреса.", false},
        AddressInputCase{"blank", AddressInputCase::Typed, "", 0, "В поле «Ip Адрес» не введён адрес.", false},
        AddressInputCase{"typed_with_the_last_number_blank_then_it_after_the_box", AddressInputCase::Typed, "<", 0,
                         "В поле «Ip Адрес» введены не все числа адреса.", true, ">"},
        AddressInputCase{"typed_with_the_last_number_blank_connect_clicked_then_it_after_the_box",
                         AddressInputCase::Typed, "<", 0, "В поле «Ip Адрес» введены не все числа адреса.", true, ">",
                         true},
        AddressInputCase{"blank_connect_clicked_then_typed_after_the_box", AddressInputCase::Typed, "", 0,
                         "В поле «Ip Адрес» не введён адрес.", true, "%", true}),
    [](const testing::TestParamInfo<AddressInputCase>& info) { return std::string(info.param.name); });

TEST_F(ConnectDialog, ARefusedConnectShowsItsMessageAndLeavesTheDialogUsable) {
  CDALVCDoc* doc = NewNetDoc();
  CStart dlg;
  std::unique_ptr<OpsTest::LoopbackDevice> device;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    SetIp(dlg, OpsTest::TestAddress(1));  // nobody listens there yet
    Login(d, dlg, "Admin", "FlintFlint47?");
    ASSERT_EQ(m_boxes.Count(), 1u);
    const CString text = m_boxes.Last().text;
    EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
    // A refused socket connect leaves no error text of its own; the box
    // names the address tried.
    EXPECT_EQ(text, Str(1224) + CString("Подключение по сети, адрес ") + CString(OpsTest::TestAddress(1)));
    EXPECT_TRUE(d.IsEnabled(kConnect));
    EXPECT_TRUE(d.IsEnabled(IDCANCEL));
    EXPECT_FALSE(dlg.IsRequestPending());
    // The attempt's task ends just after its answer (the box), before the
    // user can try again.
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !doc->m_context.connection->IsBusy(); }, 10000));
    // The converter comes up: the same dialog connects.
    device = std::make_unique<OpsTest::LoopbackDevice>(1);
    LoginAndEnd(d, dlg, "Admin", "FlintFlint47?");
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(doc->m_context.connection->IsConnected());
}

// The device answers the login, but every reply fails its checks: the box
// says the reply came damaged, not that the device did not answer, and the
// dialog stays for another try.
TEST_F(ConnectDialog, ALoginWhoseRepliesComeDamagedSaysSo) {
  OpsTest::LoopbackDevice device;
  device.device.AddFault(FakeConv::RequestMatch::Login(), FakeConv::Fault::Of(FakeConv::FaultKind::BadCrc, -1));
  CDALVCDoc* doc = NewNetDoc();
  CStart dlg;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    SetIp(dlg, OpsTest::TestAddress());
    Login(d, dlg, "Admin", "FlintFlint47?");
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, CString("Соединение: ответ устройства повреждён.\nПодключение по сети, адрес ") +
                                       CString(OpsTest::TestAddress()));
    EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(d.IsEnabled(kConnect));
    d.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(doc->m_context.connection->IsConnected());
}

// ---------------------------------------------------------------- failure rows

struct FailureRow {
  BYTE result;
  UINT text;
  bool deviceAnswer;  // the device refused: no text of the link
};
void PrintTo(const FailureRow& r, std::ostream* os) { *os << int(r.result); }

// What the link reported, and the words the box says it in (0: none).
struct PortReport {
  const char* text;
  UINT words;
};
void PrintTo(const PortReport& r, std::ostream* os) { *os << '"' << r.text << '"'; }

class LoginFailures : public ConnectDialog, public testing::WithParamInterface<std::tuple<FailureRow, PortReport>> {};

TEST_P(LoginFailures, EachResultShowsItsTextWithTheLinksErrorAndTheDialogStaysOpen) {
  const auto [row, report] = GetParam();
  CDALVCDoc* doc = NewNetDoc();
  doc->m_context.connection = std::make_shared<OpsTest::StubLink>(false, CString(report.text));
  CStart dlg;
  BYTE result[2] = {row.result, 0};
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    dlg.PostMessage(WM_DEVICE_NOTIFY, ANS_CONNECT, reinterpret_cast<LPARAM>(result));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_boxes.Count() == 1; }));
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(d.IsEnabled(kConnect));
    EXPECT_TRUE(d.IsEnabled(IDCANCEL));
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(m_boxes.Count(), 1u);
  // A time-out shows its own word and the link tried; a failure of the link
  // also what went wrong on it, in words (never the port's own text, which
  // names system calls); the device's refusals their own text alone.
  const CString link("Подключение по сети, адрес 127.0.0.1");
  CString expected = Str(row.text) + link;
  if (report.words) expected += CString("\n") + Str(report.words);
  if (row.result == 7) expected = Str(row.text) + CString("\n") + link;
  if (row.deviceAnswer) expected = Str(row.text);
  EXPECT_EQ(m_boxes.Last().text, expected);
  EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
  EXPECT_EQ(m_boxes.Last().caption, CString("HMIZEB"));
  if (row.result == 7) {
    EXPECT_EQ(Pane(PANE_CONNECTION), Str(208));
    EXPECT_EQ(Pane(PANE_USER), CString(" "));
  }
}

INSTANTIATE_TEST_SUITE_P(Results, LoginFailures,
                         // No reply over the network: a busy device, not a COM port; a
                         // damaged reply: the device did answer.
                         testing::Combine(testing::Values(FailureRow{2, 1224, false}, FailureRow{3, 1225, false},
                                                          FailureRow{4, 60119, false}, FailureRow{6, 60107, false},
                                                          FailureRow{7, 144, false},
                                                          FailureRow{10, 1228, false}, FailureRow{13, 1043, true},
                                                          FailureRow{14, 1044, true}, FailureRow{32, 1039, true},
                                                          FailureRow{33, 1040, true}, FailureRow{34, 1041, true},
                                                          FailureRow{35, 1042, true}, FailureRow{5, 1230, false},
                                                          FailureRow{38, 1230, false}),
                                          testing::Values(PortReport{"", 0},
                                                          PortReport{"TcpPortError: connect(), Error:111\n", 60117},
                                                          // The device busy with another client.
                                                          PortReport{"NetPortError: Lib_Ports::T_NETPort_State_Opened::"
                                                                     "Read(), Failed in call to recv(), Error:11\n",
                                                                     60115})));

// A device busy with another client keeps the login waiting: "Закрыть", Esc
// or the close box give the attempt up at once, and the link cuts it short:
// it ends before the device replies, as a login that got no reply (its
// answer shows nothing), the panes follow the link, which is down, and a new
// attempt goes at once, logging in once the device serves it.
TEST_F(ConnectDialog, ALoginTheDeviceKeepsWaitingIsGivenUpAtOnce) {
  struct Case {
    const char* way;
    std::function<void(Lib_Test::DialogDriver&)> giveUp;
  } cases[] = {{"Закрыть", [](Lib_Test::DialogDriver& d) { EXPECT_TRUE(d.Click(IDCANCEL)); }},
               {"Esc", [](Lib_Test::DialogDriver& d) { d.PressEscape(); }},
               {"close box", [](Lib_Test::DialogDriver& d) { d.CloseBox(); }}};
  OpsTest::LoopbackDevice device;
  CDALVCDoc* doc = NewNetDoc();
  ASSERT_TRUE(doc);
  auto link = doc->m_context.connection;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    OpsTest::ReplyGate gate;
    device.device.AddFault(FakeConv::RequestMatch::Hello(), gate.Fault());
    std::atomic<int> hellos{0};
    device.device.SetObserver([&](const FakeConv::ReceivedFrame& f) {
      if (f.frame.command == FakeConv::kCmdSession && f.frame.data.size() > 1 && f.frame.data[0] == 1) ++hellos;
    });
    CStart dlg;
    m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
      SetIp(dlg, OpsTest::TestAddress());
      d.SetText(kPassword, CString("FlintFlint47?"));
      ASSERT_TRUE(d.Click(kConnect));
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return hellos.load() == 1; }, 10000));  // the device keeps it waiting
      EXPECT_TRUE(dlg.IsConnecting());
      EXPECT_FALSE(d.IsEnabled(kConnect));
      EXPECT_TRUE(d.IsEnabled(IDCANCEL));
      c.giveUp(d);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return link->QueueLength() == 0; }, 10000));
    Lib_Test::PumpPending();
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(Pane(PANE_CONNECTION), Str(208));
    EXPECT_NE(Pane(PANE_MESSAGE), Str(1034)) << "no longer under way";

    CStart second;
    m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
      SetIp(second, OpsTest::TestAddress());
      d.SetText(kPassword, CString("FlintFlint47?"));
      ASSERT_TRUE(d.Click(kConnect));
      EXPECT_TRUE(second.IsConnecting()) << "not behind the attempt given up";
      gate.Open();
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !second.IsWindowVisible(); }, 10000));
    });
    EXPECT_EQ(second.DoModal(), IDOK);
    EXPECT_FALSE(gate.TimedOut()) << "the attempt given up did not wait for the device";
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(Pane(PANE_CONNECTION), Str(207));
    EXPECT_EQ(hellos.load(), 2) << "the attempt given up and the new one";
    device.device.SetObserver({});
    // Log out for the next way of giving up.
    doc->m_context.protocol->Disconnect({});
    link->WaitIdle();
  }
}

TEST_F(ConnectDialog, AnAnswerOfAnotherKindChangesNothingInTheDialog) {
  NewNetDoc();
  CStart dlg;
  BYTE result[2] = {1, 0};
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    dlg.PostMessage(WM_DEVICE_NOTIFY, ANS_STATUS2, reinterpret_cast<LPARAM>(result));
    Lib_Test::PumpPending();
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(d.IsEnabled(kConnect));
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(m_boxes.Count(), 0u);
}

// ---------------------------------------------------------------- typed texts

struct TextCase {
  const char* name;
  const char* password;
  UINT box;
  int focus;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.box; }

class LoginTexts : public ConnectDialog, public testing::WithParamInterface<TextCase> {};

TEST_P(LoginTexts, TextsTheDeviceCannotTakeAreRefusedBeforeAnythingIsSent) {
  const TextCase c = GetParam();
  OpsTest::LoopbackDevice device;
  NewNetDoc();
  CStart dlg;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    SetIp(dlg, OpsTest::TestAddress());
    d.SetText(kName, CString(c.name));
    d.SetText(kPassword, CString(c.password));
    d.Click(kConnect);
    Lib_Test::PumpPending();
    EXPECT_EQ(d.FocusId(), c.focus);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(d.IsEnabled(kConnect));
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, Str(c.box));
  EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
  EXPECT_TRUE(device.device.Log().empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, LoginTexts,
                         testing::Values(TextCase{"", "", 1182, kName}, TextCase{"", "secret", 1180, kName},
                                         TextCase{"Admin", "", 1181, kPassword},
                                         TextCase{"Ωmega", "secret", 60103, kName},
                                         TextCase{"Admin", "Āpass", 60104, kPassword}));

// A socket listening at `address` and the converter port while it lives, as
// another process (a test of another suite running beside) may hold one.
// Held() also where another process holds that port already.
class HeldPort {
 public:
  explicit HeldPort(const std::string& address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(48666);
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return;
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_held = m_fd >= 0 && ((::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 &&
                            ::listen(m_fd, 1) == 0) ||
                           errno == EADDRINUSE);
  }
  ~HeldPort() {
    if (m_fd >= 0) ::close(m_fd);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  bool Held() const { return m_held; }

 private:
  int m_fd = -1;
  bool m_held = false;
};

// Another process listening at the address this test was given: the fake
// moves on to a free one, and the test's address follows it, so the login
// reaches the fake.
TEST_F(ConnectDialog, AnAddressTakenByAnotherProcessIsPassedOver) {
  const std::string first = OpsTest::TestAddress();
  HeldPort taker(first);
  OpsTest::LoopbackDevice device;
  EXPECT_TRUE(taker.Held());
  EXPECT_TRUE(device.listening);
  EXPECT_NE(device.address, first);
  EXPECT_EQ(OpsTest::TestAddress(), device.address);
  CDALVCDoc* doc = NewNetDoc();
  ASSERT_TRUE(doc);
  EXPECT_TRUE(LoginDirect(doc, OpsTest::TestAddress(), "Admin", "FlintFlint47?"));
}

// Another process listening at this test's first candidate address before
// the test asks for one: the test is given another, where the fake listens
// and the login reaches it.
TEST_F(ConnectDialog, AnAddressHeldBeforeTheTestAsksIsNeverGiven) {
  const std::string first = OpsTest::CandidateAddress(0, 0);
  HeldPort holder(first);
  EXPECT_TRUE(holder.Held());
  const std::string given = OpsTest::TestAddress();
  EXPECT_NE(given, first);
  OpsTest::LoopbackDevice device;
  EXPECT_TRUE(device.listening);
  EXPECT_EQ(device.address, given);
  CDALVCDoc* doc = NewNetDoc();
  ASSERT_TRUE(doc);
  EXPECT_TRUE(LoginDirect(doc, given, "Admin", "FlintFlint47?"));
}

// ---------------------------------------------------------------- long texts

// How the user puts a text into its field.
enum class Entry { Typed, Pasted };

struct LengthCase {
  const char* name;
  const char* password;
  Entry entry;
  const char* box;  // the refusal; none: the login goes through
  int focus;
};
void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << (c.entry == Entry::Typed ? "typed " : "pasted ") << c.name << " / " << c.password;
}

// 16 bytes each in Windows-1251, as the login sends them (the name's 32 in
// UTF-8).
constexpr const char* kLongestName = "Наладчикстанции1";
constexpr const char* kLongestPassword = "Sixteen-Chars-16";

class LoginLengths : public ConnectDialog, public testing::WithParamInterface<LengthCase> {};

// A field keeps what the user typed or pasted, however long. A name or a
// password longer than the device's 16 bytes is refused in words before
// anything is sent, with the focus on that field; 16 bytes each log in.
TEST_P(LoginLengths, ALongNameOrPasswordStaysAsEnteredAndIsRefusedInWords) {
  const LengthCase c = GetParam();
  OpsTest::LoopbackDevice device;
  device.device.SetAccounts({FakeConv::Account{kLongestName, kLongestPassword, 3}});
  CDALVCDoc* doc = NewNetDoc();
  ASSERT_TRUE(doc);
  const std::shared_ptr<Lib_Connections::IConnection> link = doc->m_context.connection;
  CStart dlg;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    SetIp(dlg, OpsTest::TestAddress());
    for (const auto& [id, text] : {std::pair{kName, c.name}, std::pair{kPassword, c.password}}) {
      if (c.entry == Entry::Typed) {
        ASSERT_TRUE(d.SetText(id, CString(text)));
      } else {
        ASSERT_TRUE(d.SetText(id, CString()));
        ASSERT_TRUE(d.Paste(id, CString(text)));
      }
      EXPECT_EQ(d.GetText(id), CString(text)) << "as entered into " << id;
    }
    const size_t boxes = m_boxes.Count();
    ASSERT_TRUE(d.Click(kConnect));
    if (!c.box) {
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !dlg.IsWindowVisible() || m_boxes.Count() > boxes; }, 10000));
      if (dlg.IsWindowVisible()) d.EndDialog(IDCANCEL);
      return;
    }
    Lib_Test::PumpPending();
    EXPECT_EQ(d.FocusId(), c.focus);
    EXPECT_EQ(d.GetText(kName), CString(c.name));
    EXPECT_EQ(d.GetText(kPassword), CString(c.password));
    EXPECT_FALSE(dlg.IsConnecting());
    EXPECT_TRUE(d.IsEnabled(kConnect));
    d.Click(IDCANCEL);
  });
  if (!c.box) {
    ASSERT_EQ(dlg.DoModal(), IDOK) << (m_boxes.Count() ? m_boxes.Last().text.ToUtf8() : "");
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(Pane(PANE_USER), CString(kLongestName));
    EXPECT_EQ(Pane(PANE_ACCESS_LEVEL), Str(1067));
    return;
  }
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(c.box));
  EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
  EXPECT_EQ(link->QueueLength(), 0u);
  EXPECT_FALSE(link->IsBusy());
  EXPECT_TRUE(device.device.Log().empty()) << "the device was sent " << device.device.Log().size() << " frames";
}

constexpr const char* kNameTooLong = "Имя пользователя не должно быть длиннее 16 символов!";
constexpr const char* kPasswordTooLong = "Пароль не должен быть длиннее 16 символов!";

INSTANTIATE_TEST_SUITE_P(
    Lengths, LoginLengths,
    testing::Values(
        // 17 bytes: one over.
        LengthCase{"Наладчикстанции12", kLongestPassword, Entry::Typed, kNameTooLong, kName},
        LengthCase{"Engineer-of-the-substation", kLongestPassword, Entry::Pasted, kNameTooLong, kName},
        LengthCase{kLongestName, "Sixteen-Chars-16!", Entry::Typed, kPasswordTooLong, kPassword},
        LengthCase{kLongestName, "Twenty-Characters-20", Entry::Pasted, kPasswordTooLong, kPassword},
        // Both over: the name first.
        LengthCase{"Engineer-of-the-substation", "Twenty-Characters-20", Entry::Typed, kNameTooLong, kName},
        LengthCase{kLongestName, kLongestPassword, Entry::Typed, nullptr, 0},
        LengthCase{kLongestName, kLongestPassword, Entry::Pasted, nullptr, 0}));

TEST_F(ConnectDialog, ThePasswordIsPresetFromTheSetting) {
  AfxGetProfile().WriteProfileString("Options", "DefaultAdminPassword", "Other-Preset9");
  NewNetDoc();
  CStart dlg;
  EXPECT_EQ(dlg.m_password, CString("Other-Preset9"));
  EXPECT_EQ(dlg.m_userName, CString("Admin"));
}

// ---------------------------------------------------------------- serial link

class ConnectOverSerial : public ConnectDialog {
 protected:
  void SetUp() override {
    ConnectDialog::SetUp();
    // The fake already serves TCP: it takes the pseudo-terminal on a restart.
    m_device.server.Stop();
    std::string error;
    ASSERT_TRUE(m_device.server.OpenPty({}, &error)) << error;
    m_device.server.Start();
  }
  OpsTest::LoopbackDevice m_device;
};

TEST_F(ConnectOverSerial, ThePortSearchListsEachFoundPortAndTheConnectUsesTheChosenOne) {
  // Two numbers lead to the fake's pseudo-terminal; nothing else exists.
  Lib_Ports::ScopedComPathResolver resolver{
      [this](int n) { return n == 3 || n == 12 ? m_device.server.PtySlavePath() : std::string(); }};
  CDALVCDoc* doc = NewDoc();
  m_app->m_connectionKind = CONNECTION_COM;
  m_app->CreateConnectionObjects(doc->m_context, CONNECTION_COM);
  // A port that waits for the fake as long as a busy machine needs: the
  // login's time-outs are not what this test is about.
  auto link = TestPorts::PatientComLink();
  ReplaceConnection(doc->m_context, link);
  m_app->WatchBusyLink(*link);
  m_app->WatchLink(*link);
  doc->m_connectionKind = CONNECTION_COM;
  m_app->m_pActiveContext = &doc->m_context;
  CStart dlg;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.IsEnabled(kComCombo));
    EXPECT_FALSE(d.IsEnabled(kIp));
    ASSERT_EQ(dlg.m_comPorts.GetCount(), 2);
    EXPECT_EQ(dlg.m_comPorts.GetLBText(0), CString("COM03"));
    EXPECT_EQ(dlg.m_comPorts.GetLBText(1), CString("COM12"));
    EXPECT_EQ(dlg.m_comPorts.GetCurSel(), 0);
    d.Select(kComCombo, 1);
    LoginAndEnd(d, dlg, "operator", "Operator-3");
  });
  ASSERT_EQ(dlg.DoModal(), IDOK) << (m_boxes.Count() ? m_boxes.Last().text.ToUtf8() : "");
  EXPECT_EQ(doc->m_context.comParams->portNumber, 12);
  EXPECT_EQ(Pane(PANE_ACCESS_LEVEL), Str(1067));
  EXPECT_EQ(m_app->m_comPorts, (std::vector<int>{3, 12}));
}

// A search that reports a port twice (two adapters behind one number).
class RepeatingSearch : public Lib_Connections::T_COMConnectionParams {
 public:
  explicit RepeatingSearch(Lib_Ports::PortList* found)
      : T_COMConnectionParams(1, 9600, 2, 8, 0, 0, 0, found, {}) {}
  int SearchCOM(Lib_Connections::T_COMConnection&) override {
    *foundPorts = {9, 9, 5};
    return 1;
  }
};

TEST_F(ConnectOverSerial, ARepeatedPortShowsOnceAndTheConnectUsesThePortTheItemShows) {
  Lib_Ports::ScopedComPathResolver resolver{
      [this](int n) { return n == 5 ? m_device.server.PtySlavePath() : std::string(); }};
  CDALVCDoc* doc = NewDoc();
  m_app->m_connectionKind = CONNECTION_COM;
  m_app->CreateConnectionObjects(doc->m_context, CONNECTION_COM);
  doc->m_context.comParams = std::make_shared<RepeatingSearch>(&m_app->m_comPorts);
  m_app->m_pActiveContext = &doc->m_context;
  CStart dlg;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    ASSERT_EQ(dlg.m_comPorts.GetCount(), 2);
    EXPECT_EQ(dlg.m_comPorts.GetLBText(0), CString("COM09"));
    EXPECT_EQ(dlg.m_comPorts.GetLBText(1), CString("COM05"));
    d.Select(kComCombo, 1);  // the second item; the found list's second entry is 9
    LoginAndEnd(d, dlg, "Admin", "FlintFlint47?");
  });
  ASSERT_EQ(dlg.DoModal(), IDOK) << (m_boxes.Count() ? m_boxes.Last().text.ToUtf8() : "");
  EXPECT_EQ(doc->m_context.comParams->portNumber, 5);
}

TEST_F(ConnectOverSerial, APortThatVanishedShowsTheOpenFailureAndThatThePortIsNotFound) {
  bool present = true;
  Lib_Ports::ScopedComPathResolver resolver{[this, &present](int n) {
    if (n != 5) return std::string();
    return present ? m_device.server.PtySlavePath() : std::string("/nonexistent/hmizeb-tty");
  }};
  CDALVCDoc* doc = NewDoc();
  m_app->m_connectionKind = CONNECTION_COM;
  m_app->CreateConnectionObjects(doc->m_context, CONNECTION_COM);
  m_app->m_pActiveContext = &doc->m_context;
  CStart dlg;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    ASSERT_EQ(dlg.m_comPorts.GetCount(), 1);
    present = false;  // unplugged after the search
    Login(d, dlg, "Admin", "FlintFlint47?");
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(m_boxes.Count(), 1u);
  const CString text = m_boxes.Last().text;
  EXPECT_FALSE(doc->m_context.connection->GetErrorText().IsEmpty());
  // In words: the port's own text names system calls.
  EXPECT_EQ(text, Str(1224) + CString("Подключение через порт COM05\n") + Str(60113));
}

TEST_F(ConnectOverSerial, ASearchThatFindsNothingLeavesTheListEmptyAndTheConnectAsksForAPort) {
  Lib_Ports::ScopedComPathResolver resolver{[](int) { return std::string(); }};
  CDALVCDoc* doc = NewDoc();
  m_app->m_connectionKind = CONNECTION_COM;
  m_app->CreateConnectionObjects(doc->m_context, CONNECTION_COM);
  m_app->m_pActiveContext = &doc->m_context;
  CStart dlg;
  m_scripts.On(CStart::IDD, [&](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(dlg.m_comPorts.GetCount(), 0);
    d.Click(kConnect);
    Lib_Test::PumpPending();
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, Str(1179));
  EXPECT_TRUE(m_device.device.Log().empty());
}

}  // namespace
