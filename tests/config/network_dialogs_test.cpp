// The device network and SNMP dialogs on the active document: each store
// writes into the document's blocks at once, marks it modified and rebuilds
// its configuration report; a refused field writes nothing; the SNMP
// button's store survives cancelling both dialogs.
#include "device_network_dlg.h"
#include "snmp_settings_dlg.h"
#include "subdialog_test_support.h"

namespace {

using namespace BlockBytes;
using ConfigTest::BlockOf;
using ConfigTest::GetIp;
using ConfigTest::SetIp;
using ConfigTest::Str;
using Driver = Lib_Test::DialogDriver;

constexpr int kIp = 1913, kT0 = 1923, kT1 = 1924, kK = 1927, kW = 1928, kMac = 1930, kSnmp = 1931, kAsdu = 1998;
constexpr int kCommunity = 1941, kAllowed1 = 1937, kV1 = 2252, kV2c = 2253, kV3 = 2254, kHashNone = 2255,
              kHashMd5 = 2256, kHashMd5Des = 2257, kMd5Key = 2258, kDesKey = 2259;

class NetworkDialogs : public ConfigTest::DialogTest {
 protected:
  // The flag and the report text are cleared after the document is created, so a modified flag or
  // a report line found later comes from what the test did.
  void SetUp() override {
    ConfigTest::DialogTest::SetUp();
    m_doc = NewDoc();
    ASSERT_NE(m_doc, nullptr);
    m_doc->SetModifiedFlag(FALSE);
    m_doc->m_reportText.Empty();
  }
  // Io() and Address() return copies to compare against later, while IoBytes() and AddressBytes()
  // point into the live document, so writes through them change what the dialog loads.
  ConfigBlock Io() const { return BlockOf(*m_doc, BLOCK_IO); }
  ConfigBlock Address() const { return BlockOf(*m_doc, BLOCK_ADDRESS); }
  BYTE* IoBytes() const { return m_doc->m_pConfig[BLOCK_IO]; }
  BYTE* AddressBytes() const { return m_doc->m_pConfig[BLOCK_ADDRESS]; }
  // Find returns the position, or -1 when nothing matches, so a match at position 0 counts too.
  bool Reported(const CString& text) const { return m_doc->m_reportText.Find(text) >= 0; }

  CDALVCDoc* m_doc = nullptr;
};

// ---- device network settings

TEST_F(NetworkDialogs, DefaultsAreShownAndOkWithoutChangeWritesNothing) {
  // Six different values, so that a wrong byte order would show: the address is stored from its
  // last byte to its first and displayed the other way round.
  IoConfig<>(IoBytes()).SetMac({0x06, 0x05, 0x04, 0x03, 0x02, 0x01});  // bytes 01 .. 06 at +150
  const ConfigBlock before = Io();
  COptionsNetwork dlg;
  m_scripts.On(COptionsNetwork::IDD, [&](Driver& d) {
    EXPECT_EQ(d.GetText(kT0), CString("30"));
    EXPECT_EQ(d.GetText(kT1), CString("15"));
    EXPECT_EQ(d.GetText(1925), CString("10"));
    EXPECT_EQ(d.GetText(1926), CString("20"));
    EXPECT_EQ(d.GetText(kK), CString("12"));
    EXPECT_EQ(d.GetText(kW), CString("8"));
    EXPECT_EQ(d.GetText(kAsdu), CString("1"));
    EXPECT_EQ(d.GetText(kMac), CString("06 05 04 03 02 01"));
    EXPECT_EQ(dlg.m_rs485.GetLBText(dlg.m_rs485.GetCurSel()), CString("9600"));
    EXPECT_EQ(GetIp(d, 1914), 0xFFFFFF00u);
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // OK marks the document modified even though no byte of the block differs.
  EXPECT_EQ(Diff(before, Io()), Changes{});
  EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(NetworkDialogs, OkStoresIntoTheDocumentAndRebuildsItsReport) {
  // 1500 ms is shown as whole seconds, "1". Writing that back would store 1000, so the expected
  // changes below contain no byte of T1.
  IoConfig<>(IoBytes()).SetIec104Timeout(1, 1500);  // T1 of 1.5 s: kept while its edit is not changed
  IoBytes()[133] = 0;               // unknown speed: shown as 19200, stored as 4
  const ConfigBlock before = Io();
  COptionsNetwork dlg;
  m_scripts.On(COptionsNetwork::IDD, [&](Driver& d) {
    EXPECT_EQ(d.GetText(kT1), CString("1"));
    EXPECT_EQ(dlg.m_rs485.GetLBText(dlg.m_rs485.GetCurSel()), CString("19200"));
    SetIp(d, kIp, 0x0A141E28);       // 10.20.30.40
    EXPECT_TRUE(d.SetText(kT0, "45"));
    EXPECT_TRUE(d.SetText(kW, "10"));
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // Only bytes that differ are listed. Byte 133 is the speed; T0 starts at 134, where 45 s is
  // 45000 ms = 0xAFC8, low byte first, and its upper bytes stay zero. The IP address is stored low
  // byte first as well, and w changes from 8 to 10 at 176.
  EXPECT_EQ(Diff(before, Io()), Bytes(133, {4, 0xC8, 0xAF}) + Bytes(156, {0x28, 0x1E, 0x14, 0x0A}) + Bytes(176, {10}));
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_EQ(m_doc->m_displayMode, DISPLAY_CONFIGURATION);
  EXPECT_TRUE(Reported("10.20.30.40"));
}

// From the keyboard alone: the dialog opens in the address, Tab goes on to
// the mask and the gateway, each entered at its first number, and Shift+Tab
// from the ASDU address goes back to the gateway, also at its first number;
// each address is stored as typed.
TEST_F(NetworkDialogs, TheAddressesAreTypedFromTheKeyboard) {
  COptionsNetwork dlg;
  m_scripts.On(COptionsNetwork::IDD, [&](Driver& d) {
    ASSERT_EQ(d.FocusId(), kIp);
    d.Type("10.20.30.40");
    d.Press(Driver::Key::Tab);
    d.Type("255.255.0.0");
    // The first Tab reaches the gateway and the second leaves it for the ASDU address, so the
    // gateway is entered backwards below.
    d.Press(Driver::Key::Tab);
    d.Press(Driver::Key::Tab);
    EXPECT_EQ(d.FocusId(), kAsdu);
    d.Press(Driver::Key::ShiftTab);
    d.Type("10.20.0.1");
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  const auto stored = ConfigRules::LoadDeviceNetwork(IoConfig<const BYTE>(IoBytes()));
  EXPECT_EQ(stored.ipAddress, 0x0A141E28u) << std::hex << stored.ipAddress;
  EXPECT_EQ(stored.subnetMask, 0xFFFF0000u) << std::hex << stored.subnetMask;
  EXPECT_EQ(stored.gateway, 0x0A140001u) << std::hex << stored.gateway;
}

// Each case types one bad value beside a good address, then tries both buttons that store. The
// document must stay as it was, byte for byte and unmodified.
TEST_F(NetworkDialogs, BadNumbersAreRefusedWithFocusOnTheFieldAndNothingWritten) {
  struct Case {
    const char* name;
    int field;
    const char* text;
  } cases[] = {
      {"empty timer", kT1, ""},
      {"timer whose milliseconds do not fit", kT0, "4294968"},
      {"k beyond signed 16 bits", kK, "32768"},
      {"w beyond signed 16 bits", kW, "40000"},
      {"empty ASDU address", kAsdu, ""},
  };
  for (const Case& c : cases) {
    const ConfigBlock before = Io();
    m_doc->SetModifiedFlag(FALSE);
    m_boxes.Clear();
    COptionsNetwork dlg;
    m_scripts.On(COptionsNetwork::IDD, [&](Driver& d) {
      // A valid change that is read first: if the dialog stored fields while still checking the
      // others, this address would reach the block despite the refusal.
      SetIp(d, kIp, 0x0A000001);  // read before the bad field
      EXPECT_TRUE(d.SetText(c.field, c.text)) << c.name;
      d.Click(IDOK);
      EXPECT_EQ(m_boxes.Count(), 1u) << c.name;
      EXPECT_TRUE(d.IsVisible(IDOK)) << c.name;  // still open
      EXPECT_EQ(d.FocusId(), c.field) << c.name;
      d.Click(kSnmp);                            // the SNMP button refuses the same way
      EXPECT_EQ(m_boxes.Count(), 2u) << c.name;
      d.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.name;
    // The refused store also keeps the SNMP dialog from opening, for which no script is registered
    // here.
    EXPECT_EQ(m_scripts.OpenCount(COptionsNetworkSNMP::IDD), 0) << c.name;
    EXPECT_EQ(Io(), before) << c.name;
    EXPECT_FALSE(m_doc->IsModified()) << c.name;
  }
  // The largest timer that fits is taken.
  COptionsNetwork dlg;
  m_scripts.On(COptionsNetwork::IDD, [](Driver& d) {
    d.SetText(kT0, "4294967");
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // 4294967 s in milliseconds, just 295 below the largest 32-bit value.
  EXPECT_EQ(IoConfig<const BYTE>(IoBytes()).Iec104Timeout(0), 4294967000u);
}

// The common address of the ASDU is 0 .. 65535: a device's address of 32768
// or more shows as it stands, and the refusal names that range.
TEST_F(NetworkDialogs, TheAsduAddressIsAnUnsigned16BitNumber) {
  struct Case {
    const char* name;
    WORD stored;
    const char* shown;
    // Null leaves the edit untouched, so OK has to accept and store the value exactly as it was
    // shown.
    const char* typed;
    bool taken;
    WORD after;
  } cases[] = {
      {"device address above 32767, unchanged", 40000, "40000", nullptr, true, 40000},
      {"largest address typed", 1, "1", "65535", true, 65535},
      {"32768 typed", 1, "1", "32768", true, 32768},
      {"beyond 65535 typed", 40000, "40000", "65536", false, 40000},
  };
  for (const Case& c : cases) {
    IoConfig<>(IoBytes()).SetAsduAddress(c.stored);
    m_boxes.Clear();
    CString shown;
    COptionsNetwork dlg;
    m_scripts.On(COptionsNetwork::IDD, [&](Driver& d) {
      shown = d.GetText(kAsdu);
      if (c.typed) {
        EXPECT_TRUE(d.SetText(kAsdu, c.typed)) << c.name;
      }
      d.Click(IDOK);
      // Still being visible after OK means the value was refused; Escape then ends the dialog with
      // IDCANCEL.
      if (d.IsVisible(IDOK)) d.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), c.taken ? IDOK : IDCANCEL) << c.name;
    EXPECT_EQ(shown, CString(c.shown)) << c.name;
    EXPECT_EQ(IoConfig<const BYTE>(IoBytes()).AsduAddress(), c.after) << c.name;
    if (c.taken) {
      EXPECT_EQ(m_boxes.Count(), 0u) << c.name;
    } else {
      ASSERT_EQ(m_boxes.Count(), 1u) << c.name;
      EXPECT_EQ(m_boxes.Last().text, CString(L"Введите целое число от 0 до 65535.")) << c.name;
    }
  }
}

// Clicking the SNMP button stores the network fields before the second dialog opens, so neither
// Escape takes the address back. The community typed in the cancelled SNMP dialog is lost.
TEST_F(NetworkDialogs, TheSnmpButtonCommitsBeforeAnyCancel) {
  COptionsNetwork dlg;
  m_scripts.On(COptionsNetwork::IDD, [](Driver& d) {
    SetIp(d, kIp, 0xC0A80B05);  // 192.168.11.5
    d.Click(kSnmp);
    d.PressEscape();
  });
  m_scripts.On(COptionsNetworkSNMP::IDD, [](Driver& d) {
    EXPECT_TRUE(d.SetText(kCommunity, "cancelled"));
    d.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(IoConfig<const BYTE>(IoBytes()).IpAddress(), 0xC0A80B05u);
  EXPECT_EQ(IoConfig<const BYTE>(IoBytes()).SnmpCommunity(), CString());
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_TRUE(Reported("192.168.11.5"));
}

TEST_F(NetworkDialogs, AfterSnmpOkTheNetworkDialogShowsTheDocumentAgain) {
  // Each SNMP run changes w in the document behind the network dialog's back.
  m_scripts.On(COptionsNetworkSNMP::IDD, [&](Driver& d) {
    IoConfig<>(IoBytes()).SetIec104W(77);
    d.Click(IDOK);
  });
  m_scripts.On(COptionsNetworkSNMP::IDD, [&](Driver& d) {
    IoConfig<>(IoBytes()).SetIec104W(66);
    d.PressEscape();
  });
  COptionsNetwork dlg;
  m_scripts.On(COptionsNetwork::IDD, [](Driver& d) {
    d.SetText(kK, "20");
    d.Click(kSnmp);
    EXPECT_EQ(d.GetText(kK), CString("20"));  // stored by the button, then reloaded
    EXPECT_EQ(d.GetText(kW), CString("77"));
    d.Click(kSnmp);
    EXPECT_EQ(d.GetText(kW), CString("77"));  // cancelled: no reload
    // The document holds w = 66 at this point, but the edit still shows 77 because the cancelled
    // dialog caused no reload. OK writes the edit's value back over it.
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(IoConfig<const BYTE>(IoBytes()).Iec104K(), 20);
  EXPECT_EQ(IoConfig<const BYTE>(IoBytes()).Iec104W(), 77);
}

TEST_F(NetworkDialogs, WithoutAnActiveDocumentNothingIsWritten) {
  // The fixture's m_doc must not be used after this, since MFC by default deletes a document when
  // it closes.
  m_app->CloseAllDocuments(TRUE);
  Lib_Test::PumpPending();
  ASSERT_EQ(GetActiveDoc(), nullptr);
  COptionsNetwork net;
  m_scripts.On(COptionsNetwork::IDD, [&](Driver& d) {
    EXPECT_EQ(m_boxes.Count(), 1u);  // on opening
    // With no document to load from, the dialog still opens and shows default values.
    EXPECT_EQ(d.GetText(kT0), CString("30"));
    d.Click(IDOK);                   // stays open
    EXPECT_EQ(m_boxes.Count(), 2u);
    EXPECT_TRUE(d.IsVisible(IDOK));
    d.PressEscape();
  });
  EXPECT_EQ(net.DoModal(), IDCANCEL);

  COptionsNetworkSNMP snmp;
  m_scripts.On(COptionsNetworkSNMP::IDD, [](Driver& d) { d.Click(IDOK); });
  EXPECT_EQ(snmp.DoModal(), IDCANCEL);
  // The network script has counted two boxes, one on opening and one on OK. The other two belong
  // to the SNMP dialog.
  ASSERT_EQ(m_boxes.Count(), 4u);
  for (const auto& box : m_boxes.Records()) {
    EXPECT_EQ(box.text, Str(422));
    EXPECT_EQ(box.icon, MB_ICONINFORMATION);
  }
}

// ---- SNMP settings

TEST_F(NetworkDialogs, SnmpV2cHidesTheKeysAndOkZeroesThem) {
  // A stored hash and two keys that v2c does not use. The dialog shows them as absent, and OK
  // makes the blocks agree with what it shows.
  IoBytes()[172] = SNMP_V2C;
  IoBytes()[173] = SNMP_HASH_MD5;
  AddressConfig<>(AddressBytes()).SetSnmpMd5Key("secret");
  AddressConfig<>(AddressBytes()).SetSnmpDesKey("other");
  const ConfigBlock io = Io(), address = Address();
  COptionsNetworkSNMP dlg;
  m_scripts.On(COptionsNetworkSNMP::IDD, [](Driver& d) {
    EXPECT_EQ(d.GetCheck(kV2c), 1);
    EXPECT_EQ(d.GetCheck(kHashNone), 1);
    for (int id : {2262, kHashNone, kHashMd5, kHashMd5Des, kMd5Key, kDesKey, 2260, 2261})
      EXPECT_FALSE(d.IsEnabled(id)) << id;
    EXPECT_EQ(d.GetText(kMd5Key), CString());
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // This is byte 173 of the input/output block, the hash. The version at 172 keeps its value and
  // so is not listed.
  EXPECT_EQ(Diff(io, Io()), (Changes{{173, 0}}));
  Changes zeroed;
  // The MD5 key starts at byte 140 of the address block and the DES key at 173. Only the bytes the
  // stored texts occupied change: six for "secret", five for "other".
  for (int i = 0; i < 6; ++i) zeroed[140 + i] = 0;
  for (int i = 0; i < 5; ++i) zeroed[173 + i] = 0;
  EXPECT_EQ(Diff(address, Address()), zeroed);
  EXPECT_TRUE(m_doc->IsModified());
}

// The steps run in one open dialog and build on each other, so their order matters: the last one
// shows v3 with no hash only because v1 before it dropped the choice of MD5 with DES.
TEST_F(NetworkDialogs, SnmpControlsFollowVersionAndHash) {
  COptionsNetworkSNMP dlg;
  m_scripts.On(COptionsNetworkSNMP::IDD, [](Driver& d) {
    struct Step {
      int click;
      // md5 and des tell whether the key edit and its companion control, 2260 or 2261, are
      // enabled.
      bool hashGroup, md5, des;
      int hashChecked;
    } steps[] = {
        {kV3, true, false, false, kHashNone},
        {kHashMd5, true, true, false, kHashMd5},
        {kHashMd5Des, true, true, true, kHashMd5Des},
        {kV1, false, false, false, kHashNone},   // v1 selects "Нет"
        {kV3, true, false, false, kHashNone},    // and it stays after going back
    };
    for (const Step& s : steps) {
      EXPECT_TRUE(d.Click(s.click)) << s.click;
      EXPECT_EQ(d.IsEnabled(kHashMd5), s.hashGroup) << s.click;
      EXPECT_EQ(d.IsEnabled(kMd5Key), s.md5) << s.click;
      EXPECT_EQ(d.IsEnabled(2260), s.md5) << s.click;
      EXPECT_EQ(d.IsEnabled(kDesKey), s.des) << s.click;
      EXPECT_EQ(d.IsEnabled(2261), s.des) << s.click;
      EXPECT_EQ(d.GetCheck(s.hashChecked), 1) << s.click;
    }
    d.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(NetworkDialogs, SnmpOkWritesTheDocumentAndItsReport) {
  IoConfig<>(IoBytes()).SetSnmpTrapAddress(0x0A0000FE);  // not in the dialog: kept
  COptionsNetworkSNMP dlg;
  m_scripts.On(COptionsNetworkSNMP::IDD, [](Driver& d) {
    // Exactly 16 characters, the most the edit accepts.
    EXPECT_TRUE(d.SetText(kCommunity, "Sixteen16Letters"));
    SetIp(d, kAllowed1, 0xC0A80B0A);
    // v3 enables the hash choices and MD5 enables its key edit, so the clicks have to come in this
    // order before the key is typed.
    d.Click(kV3);
    d.Click(kHashMd5);
    EXPECT_TRUE(d.SetText(kMd5Key, "authkey1"));
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  IoConfig<const BYTE> io(IoBytes());
  EXPECT_EQ(io.SnmpCommunity(), CString("Sixteen16Letters"));
  EXPECT_EQ(io.SnmpAllowedAddress(0), 0xC0A80B0Au);
  EXPECT_EQ(io.SnmpVersion(), SNMP_V3);
  EXPECT_EQ(io.SnmpHash(), SNMP_HASH_MD5);
  EXPECT_EQ(io.SnmpTrapAddress(), 0x0A0000FEu);
  EXPECT_EQ(AddressConfig<const BYTE>(AddressBytes()).SnmpMd5Key(), CString("authkey1"));
  EXPECT_TRUE(m_doc->IsModified());
  CString keyLine, communityLine;
  // Builds the expected report line as the report would: string 748 is inserted into the pattern,
  // so the test does not depend on wording copied here.
  keyLine.FormatMessage(Str(506), Str(748));
  communityLine.FormatMessage(Str(999), Str(748));
  EXPECT_TRUE(Reported(keyLine));        // "Ключ MD5: Задан"
  EXPECT_TRUE(Reported(communityLine));
  EXPECT_TRUE(Reported("192.168.11.10"));
  EXPECT_FALSE(Reported("authkey1"));    // the key itself is never printed
}

TEST_F(NetworkDialogs, SnmpRefusesBadFieldsAndWritesNothing) {
  struct Case {
    const char* name;
    const wchar_t* community;
    const wchar_t* md5;
    int focus;
    UINT text;
  } cases[] = {
      {"community with a blank", L"pub lic", L"", kCommunity, 1000},
      {"community with Cyrillic", L"сообщество", L"", kCommunity, 1000},
      {"key outside Windows-1251", L"public", L"ключ日本", kMd5Key, 60600},
  };
  for (const Case& c : cases) {
    const ConfigBlock io = Io(), address = Address();
    m_doc->SetModifiedFlag(FALSE);
    m_boxes.Clear();
    COptionsNetworkSNMP dlg;
    m_scripts.On(COptionsNetworkSNMP::IDD, [&](Driver& d) {
      // A valid address typed along with the bad field; it must not reach the block either.
      SetIp(d, kAllowed1, 0x0A000001);
      d.Click(kV3);
      d.Click(kHashMd5);
      d.SetText(kMd5Key, c.md5);
      d.SetText(kCommunity, c.community);
      d.PressEnter();  // Enter in the community edit: no kill-focus check first
      ASSERT_EQ(m_boxes.Count(), 1u) << c.name;
      EXPECT_EQ(m_boxes.Last().text, Str(c.text)) << c.name;
      EXPECT_EQ(m_boxes.Last().icon, MB_ICONERROR) << c.name;
      EXPECT_EQ(d.FocusId(), c.focus) << c.name;
      EXPECT_TRUE(d.IsVisible(IDOK)) << c.name;
      d.PressEscape();
    });
    // Both blocks are compared, because the community and address are stored in one and the keys
    // in the other.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.name;
    EXPECT_EQ(Io(), io) << c.name;
    EXPECT_EQ(Address(), address) << c.name;
    EXPECT_FALSE(m_doc->IsModified()) << c.name;
  }
}

TEST_F(NetworkDialogs, SnmpCommunityIsCheckedWhenLeftAndFocusReturns) {
  COptionsNetworkSNMP dlg;
  m_scripts.On(COptionsNetworkSNMP::IDD, [&](Driver& d) {
    // An underscore is enough to make a community invalid.
    d.SetText(kCommunity, "pub_lic");
    d.Click(kV3);  // the focus moves on
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, Str(1000));
    EXPECT_EQ(d.FocusId(), kCommunity);
    d.SetText(kCommunity, "public");
    // Leaving the edit runs the check again, and a valid community passes without another message,
    // so the count stays at one.
    d.Click(kV1);
    EXPECT_EQ(m_boxes.Count(), 1u);
    d.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(NetworkDialogs, SnmpTextsAreLimitedToTheirFields) {
  COptionsNetworkSNMP dlg;
  m_scripts.On(COptionsNetworkSNMP::IDD, [](Driver& d) {
    d.SetText(kCommunity, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(d.GetText(kCommunity).GetLength(), 16);
    // The key edits are enabled only with v3 and MD5 with DES, so both are chosen before the keys
    // are typed.
    d.Click(kV3);
    d.Click(kHashMd5Des);
    d.SetText(kMd5Key, CString(L'm', 40));
    d.SetText(kDesKey, CString(L'd', 40));
    // All 33 characters count as text: a key that fills its field is stored without a terminator.
    EXPECT_EQ(d.GetText(kMd5Key).GetLength(), 33);
    EXPECT_EQ(d.GetText(kDesKey).GetLength(), 33);
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  AddressConfig<const BYTE> address(AddressBytes());
  EXPECT_EQ(address.SnmpMd5Key(), CString(L'm', 33));
  EXPECT_EQ(address.SnmpDesKey(), CString(L'd', 33));
  // The DES key takes bytes 173 to 205, as 173 + 33 = 206, so 206 is the first byte behind it.
  EXPECT_EQ(AddressBytes()[206], 0);  // nothing past the DES key's field
}

TEST_F(NetworkDialogs, SnmpLongStoredCommunityMustBeShortenedBeforeOk) {
  // 26 characters, ten more than can be typed. The edit's limit applies to typing, not to text the
  // dialog loads, so a device's longer community appears uncut.
  IoConfig<>(IoBytes()).SetSnmpCommunity("abcdefghijklmnopqrstuvwxyz");
  const ConfigBlock io = Io();
  COptionsNetworkSNMP dlg;
  m_scripts.On(COptionsNetworkSNMP::IDD, [&](Driver& d) {
    EXPECT_EQ(d.GetText(kCommunity), CString("abcdefghijklmnopqrstuvwxyz"));  // shown whole
    d.Click(IDOK);
    EXPECT_EQ(m_boxes.Count(), 1u);  // the layer's length message
    EXPECT_EQ(m_boxes.Last().icon, MB_ICONEXCLAMATION);
    // The refusal happens before anything is stored, so the long community is still whole in the
    // block.
    EXPECT_EQ(Io(), io);
    d.SetText(kCommunity, "short");
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(IoConfig<const BYTE>(IoBytes()).SnmpCommunity(), CString("short"));
}

TEST_F(NetworkDialogs, SnmpKeepsAnUnknownVersionAndHashUnlessChosen) {
  // Neither value matches a radio button, so none is checked. OK must then write both numbers back
  // unchanged instead of falling back to a known choice.
  IoBytes()[172] = 7;
  IoBytes()[173] = 9;
  // The keys are filled so that zeroing them, as OK does for v2c, would show up as a difference in
  // the address block.
  AddressConfig<>(AddressBytes()).SetSnmpMd5Key("a");
  AddressConfig<>(AddressBytes()).SetSnmpDesKey("b");
  const ConfigBlock io = Io(), address = Address();
  COptionsNetworkSNMP dlg;
  m_scripts.On(COptionsNetworkSNMP::IDD, [](Driver& d) {
    for (int id : {kV1, kV2c, kV3, kHashNone, kHashMd5, kHashMd5Des}) EXPECT_EQ(d.GetCheck(id), 0) << id;
    EXPECT_TRUE(d.IsEnabled(kMd5Key));
    EXPECT_TRUE(d.IsEnabled(kDesKey));
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(Io(), io);
  EXPECT_EQ(Address(), address);
}

}  // namespace
