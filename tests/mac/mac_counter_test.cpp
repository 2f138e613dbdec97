// Where the next MAC address comes from: the furthest of every counter
// there is (the Windows folder's kx.ini when it holds one, the per-machine
// store, the user's VirtualStore copy, this run, the ledger's newest "set"
// line plus one); what becomes of a file whose value cannot be read; that
// the counter and the ledger are on the disk before the set frame goes out;
// and the question before an address typed by hand that was given before.
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mac/mac_address.h"
#include "tests/mac/mac_fixture.h"
#include "tests/support/program.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;

constexpr char kBom[] = "\xEF\xBB\xBF";
const kxdev::MacAddress kDesk = {0x00, 0x1F, 0x19, 0x12, 0x34, 0x56};

std::optional<std::string> ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteHost(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A ledger line as the program writes it, with the words after it.
std::string SetLine(const std::string& when, const std::string& digits,
                    const std::string& more = "") {
  return when + " set 00-1F-19-" + digits + " before unknown" + more + "\r\n";
}

// The files of a folder whose names begin with `prefix`.
std::vector<std::string> NamesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// ------------------------------------------------ the counter table
struct CounterCase {
  const char* name;
  bool elevated;
  std::optional<std::string> ini;            // C:\Windows\kx.ini; nullopt: none
  std::optional<std::string> store;          // C:\ProgramData\Kxsfupdt\kx.ini
  std::optional<std::string> virtual_store;  // the user's VirtualStore copy
  std::optional<std::string> ledger;
  std::string proposal;
  // The files that could not be read and were kept aside.
  bool ini_kept_aside = false;
  bool store_kept_aside = false;
};

void PrintTo(const CounterCase& c, std::ostream* os) {
  *os << c.name;
}

class CounterTest : public ::testing::TestWithParam<CounterCase> {
 protected:
  CounterTest() : pc(Options()) {}
  static kxp::PcOptions Options() { return GetParam().elevated ? Administrator() : StandardUser(); }
  fs::path IniPath() { return pc.HostPathOf("C:\\Windows\\kx.ini"); }
  fs::path StorePath() { return pc.HostPathOf("C:\\ProgramData\\Kxsfupdt\\kx.ini"); }
  fs::path VirtualStorePath() {
    return pc.HostPathOf("C:\\Users\\Technician\\AppData\\Local\\VirtualStore\\Windows\\kx.ini");
  }
  fs::path LedgerPath() { return pc.HostPathOf("C:\\ProgramData\\Kxsfupdt\\mac_ledger.txt"); }
  std::string Proposal() {
    char text[kMacTextSize];
    StoredMacText(text);
    return text;
  }
  kxp::Pc pc;
};

TEST_P(CounterTest, TheFurthestCounterIsProposed) {
  const CounterCase& c = GetParam();
  ResetMacState();
  if (c.ini) WriteHost(IniPath(), *c.ini);
  if (c.store) WriteHost(StorePath(), *c.store);
  if (c.virtual_store) WriteHost(VirtualStorePath(), *c.virtual_store);
  if (c.ledger) WriteHost(LedgerPath(), *c.ledger);
  ReadMacSetting();
  EXPECT_EQ(Proposal(), c.proposal);
  // Reading is all it takes to keep an unreadable file aside, byte for byte;
  // the VirtualStore copy and the ledger are never touched.
  const std::regex aside_name(R"(kx\.ini\.unreadable-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})");
  struct Kept {
    fs::path path;
    const std::optional<std::string>& text;
    bool kept_aside;
  } const files[] = {{IniPath(), c.ini, c.ini_kept_aside},
                     {StorePath(), c.store, c.store_kept_aside}};
  for (const Kept& file : files) {
    const std::vector<std::string> aside =
        NamesStartingWith(file.path.parent_path(), "kx.ini.unreadable-");
    if (file.kept_aside) {
      ASSERT_EQ(aside.size(), 1u) << file.path;
      EXPECT_TRUE(std::regex_match(aside[0], aside_name)) << aside[0];
      EXPECT_EQ(ReadHost(file.path.parent_path() / aside[0]), file.text);
      EXPECT_FALSE(fs::exists(file.path));
    } else {
      EXPECT_TRUE(aside.empty()) << file.path;
      EXPECT_EQ(ReadHost(file.path), file.text);
    }
  }
  EXPECT_EQ(ReadHost(VirtualStorePath()), c.virtual_store);
  EXPECT_EQ(ReadHost(LedgerPath()), c.ledger);

  // The next address is saved where the program may write; a file kept
  // aside stays as it was.
  ASSERT_TRUE(AdvanceMacSetting());
  const std::string after = Proposal();
  // A store of the usual form is rewritten in that form. One with a mark or
  // another spelling may get a second section from the profile functions;
  // either way the next start reads the new counter back.
  if (!c.store || c.store_kept_aside || c.store->rfind("[Kxsfupdt]\r\nMac=", 0) == 0) {
    EXPECT_EQ(ReadHost(StorePath()), Ini(after));
  }
  ResetMacState();
  ReadMacSetting();
  EXPECT_EQ(Proposal(), after);
  if (c.elevated) {
    EXPECT_NE(ReadHost(IniPath()).value_or("").find("Mac=" + after), std::string::npos);
  } else {
    EXPECT_EQ(ReadHost(IniPath()), c.ini_kept_aside ? std::nullopt : c.ini);
  }
  for (const Kept& file : files) {
    if (!file.kept_aside) continue;
    const std::vector<std::string> aside =
        NamesStartingWith(file.path.parent_path(), "kx.ini.unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadHost(file.path.parent_path() / aside[0]), file.text);
  }
  EXPECT_EQ(ReadHost(VirtualStorePath()), c.virtual_store);
}

const std::string kOtherProgram = "[Other]\r\nMac=7FFFFF\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CounterTest,
    ::testing::Values(
        // Each source alone.
        CounterCase{"NothingAnywhere", false, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, "000000"},
        CounterCase{"WindowsIniAlone", false, Ini("000123"), std::nullopt, std::nullopt,
                    std::nullopt, "000123"},
        CounterCase{"StoreAlone", false, std::nullopt, Ini("000234"), std::nullopt, std::nullopt,
                    "000234"},
        CounterCase{"VirtualStoreAlone", false, std::nullopt, std::nullopt, Ini("000345"),
                    std::nullopt, "000345"},
        CounterCase{"LedgerAlone", false, std::nullopt, std::nullopt, std::nullopt,
                    SetLine("2026-01-02 03:04:05", "000456"), "000457"},
        // A missing Windows kx.ini, or one without the key, is no counter.
        CounterCase{"NoWindowsIniStoreAt800000", false, std::nullopt, Ini("800000"), std::nullopt,
                    std::nullopt, "800000"},
        CounterCase{"NoWindowsIniStoreAt800001", false, std::nullopt, Ini("800001"), std::nullopt,
                    std::nullopt, "800001"},
        CounterCase{"NoWindowsIniStoreAtC00000", false, std::nullopt, Ini("C00000"), std::nullopt,
                    std::nullopt, "C00000"},
        CounterCase{"NoWindowsIniStoreAtFFFFFF", true, std::nullopt, Ini("FFFFFF"), std::nullopt,
                    std::nullopt, "FFFFFF"},
        CounterCase{"WindowsIniOfOtherProgramsStoreAt800000", false, kOtherProgram, Ini("800000"),
                    std::nullopt, std::nullopt, "800000"},
        CounterCase{"EmptyWindowsIniStoreAt900000", false, "", Ini("900000"), std::nullopt,
                    std::nullopt, "900000"},
        // The count wrapped in the store; the Windows folder still says FFFFFF.
        CounterCase{"StoreWrappedPastWindowsIni", false, Ini("FFFFFF"), Ini("000002"), std::nullopt,
                    std::nullopt, "000002"},
        // A byte-order mark from an editor.
        CounterCase{"BomInStore", false, std::nullopt, kBom + Ini("000777"), std::nullopt,
                    std::nullopt, "000777"},
        CounterCase{"BomInWindowsIni", true, kBom + Ini("00A000"), Ini("000001"), std::nullopt,
                    std::nullopt, "00A000"},
        CounterCase{"BomInVirtualStore", false, std::nullopt, Ini("000001"), kBom + Ini("0B0000"),
                    std::nullopt, "0B0000"},
        CounterCase{"BomLowerCaseAndBlanks", false, std::nullopt,
                    std::string(kBom) + "[kxsfupdt]\r\n mac = 00abcd \r\n", std::nullopt,
                    std::nullopt, "00ABCD"},
        // Unreadable values: kept aside, and the ledger decides meanwhile.
        CounterCase{"StoreEmptyAfterPowerCut", false, std::nullopt, "", std::nullopt,
                    SetLine("2026-01-02 03:04:05", "004000"), "004001", false, true},
        CounterCase{"StoreGarbage", false, std::nullopt, std::string("\0\0\x07zz", 5), std::nullopt,
                    SetLine("2026-01-02 03:04:05", "004000"), "004001", false, true},
        CounterCase{"StoreValueNotHex", false, Ini("000010"), Ini("00G000"), std::nullopt,
                    SetLine("2026-01-02 03:04:05", "000300"), "000301", false, true},
        CounterCase{"StoreBomOnly", false, std::nullopt, kBom, std::nullopt, std::nullopt, "000000",
                    false, true},
        CounterCase{"WindowsIniValueNotHexElevated", true, Ini("12345X"), Ini("000050"),
                    std::nullopt, std::nullopt, "000050", true, false},
        CounterCase{"VirtualStoreUnreadableIsPassedOver", false, std::nullopt, Ini("000060"),
                    "garbage", std::nullopt, "000060"},
        // Ahead of everything else.
        CounterCase{"VirtualStoreAheadOfEverything", false, Ini("000100"), Ini("000200"),
                    Ini("000300"), SetLine("2026-01-02 03:04:05", "000250"), "000300"},
        CounterCase{"LedgerAheadOfEveryFile", false, Ini("000100"), Ini("000200"), Ini("000150"),
                    SetLine("2026-01-02 03:04:05", "000200") +
                        SetLine("2026-01-02 03:04:06", "000400", " desk 0001") +
                        "2026-01-02 03:04:07 confirmed 00-1F-19-000400\r\n",
                    "000401"},
        // The newest line counts, not the highest address.
        CounterCase{
            "LedgerNewestLineCounts", false, std::nullopt, std::nullopt, std::nullopt,
            SetLine("2026-01-02 03:04:05", "000900") + SetLine("2026-01-03 03:04:05", "000010"),
            "000011"}),
    [](const auto& info) { return std::string(info.param.name); });

// A standard user can rename nothing in the Windows folder: an unreadable
// kx.ini there stays as it is, and is not written either.
TEST(CounterFileTest, UnreadableWindowsIniOfAStandardUserStaysAsItIs) {
  kxp::Pc pc(StandardUser());
  ResetMacState();
  const fs::path ini = pc.HostPathOf("C:\\Windows\\kx.ini");
  WriteHost(ini, "[Kxsfupdt]\r\nMac=\r\n");
  ReadMacSetting();
  ASSERT_TRUE(AdvanceMacSetting());  // the store takes it
  EXPECT_EQ(ReadHost(ini), "[Kxsfupdt]\r\nMac=\r\n");
  EXPECT_EQ(ReadHost(pc.HostPathOf("C:\\ProgramData\\Kxsfupdt\\kx.ini")), Ini("000001"));
}

// A store that cannot be kept aside is not overwritten; with the Windows
// folder refused too, nothing saves the counter.
TEST(CounterFileTest, StoreThatCannotBeKeptAsideIsNotWritten) {
  kxp::Pc pc(StandardUser());
  ResetMacState();
  const fs::path store = pc.HostPathOf("C:\\ProgramData\\Kxsfupdt\\kx.ini");
  WriteHost(store, "[Kxsfupdt]\r\nMac=??????\r\n");
  pc.Fail({"MoveFileExA", "kx.ini", 0, -1, ERROR_ACCESS_DENIED});
  ReadMacSetting();
  EXPECT_FALSE(AdvanceMacSetting());
  EXPECT_EQ(ReadHost(store), "[Kxsfupdt]\r\nMac=??????\r\n");
  // Once it can be kept aside, the next reading does so and writing goes on.
  pc.ClearFailures();
  ReadMacSetting();
  EXPECT_TRUE(AdvanceMacSetting());
  EXPECT_EQ(ReadHost(store), Ini("000002"));
  EXPECT_EQ(NamesStartingWith(store.parent_path(), "kx.ini.unreadable-").size(), 1u);
}

// This run's counter is one more source: files that fall behind it (an
// editor, another program) do not take the proposal back.
TEST(CounterFileTest, TheRunsOwnCounterIsNotTakenBack) {
  kxp::Pc pc(StandardUser());
  ResetMacState();
  const fs::path store = pc.HostPathOf("C:\\ProgramData\\Kxsfupdt\\kx.ini");
  WriteHost(store, Ini("000500"));
  ReadMacSetting();
  ASSERT_TRUE(AdvanceMacSetting());
  WriteHost(store, Ini("000010"));
  ReadMacSetting();
  char text[kMacTextSize];
  StoredMacText(text);
  EXPECT_STREQ(text, "000501");
}

// ------------------------------------------------ through the dialog
class DialogCounterTest : public MacTest {
 protected:
  explicit DialogCounterTest(const kxp::PcOptions& options = StandardUser()) : MacTest(options) {}
  // The index of the first journal entry that begins with `prefix` at or
  // after `from`; -1 when there is none.
  static int Find(const std::vector<std::string>& journal, const std::string& prefix,
                  int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < journal.size(); ++i)
      if (journal[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  }
};

// The counter and the ledger's line are flushed to the disk before the set
// frame is written to the desk, and after the dialog's last request.
TEST_F(DialogCounterTest, StoreAndLedgerAreFlushedBeforeTheSetFrame) {
  WriteStore(Ini("000700"));
  AttachDesk(kDesk);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  PressOk();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "000700"));
  // The confirmation is written before item 204 moves on.
  ASSERT_TRUE(pc.RunUntil([&] { return Item(kIdMacNew) != "000700"; }, 2));
  const std::vector<std::string> journal = pc.Journal();
  const int set = Find(journal, "usb 80 01 00 1f 19 00 07 00");
  ASSERT_GE(set, 0);
  const int request = Find(journal, "usb 80 02");
  ASSERT_GE(request, 0);
  ASSERT_LT(request, set);
  int last_request = request;
  for (int i = request; i >= 0 && i < set; i = Find(journal, "usb 80 02", i + 1)) last_request = i;
  const int store = Find(journal, "flush C:\\ProgramData\\Kxsfupdt\\kx.ini", last_request);
  const int ledger = Find(journal, "flush C:\\ProgramData\\Kxsfupdt\\mac_ledger.txt", last_request);
  ASSERT_GE(store, 0);
  ASSERT_GE(ledger, 0);
  EXPECT_LT(store, set);
  EXPECT_LT(ledger, set);
  // The confirming line is flushed too, after the set frame.
  EXPECT_GT(Find(journal, "flush C:\\ProgramData\\Kxsfupdt\\mac_ledger.txt", set), set);
}

// A store whose flush fails does not count as saved; the ledger's line
// still makes the address durable, so it goes out.
TEST_F(DialogCounterTest, StoreFlushThatFailsLeavesTheLedgerToSpeak) {
  WriteStore(Ini("000700"));
  AttachDesk(kDesk);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  pc.Fail({"FlushFileBuffers", "kx.ini", 0, -1, ERROR_GEN_FAILURE});
  PressOk();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "000700"));
  EXPECT_EQ(WireSets().size(), 1u);
  EXPECT_EQ(LedgerEntries().at(0), "set 00-1F-19-000700 before 00-1F-19-123456");
  // With the ledger refused as well, nothing is durable and nothing goes.
  pc.Fail({"FlushFileBuffers", "mac_ledger.txt", 0, -1, ERROR_GEN_FAILURE});
  TypeAndOk("000900");
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }, 5));
  EXPECT_EQ(WireSets().size(), 1u);
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
}

// ------------------------------------------------ as administrator
// The Windows folder takes kx.ini too: its counter counts as saved only once
// it is flushed, and that flush comes before the set frame like the others.
class AdminCounterTest : public DialogCounterTest {
 protected:
  AdminCounterTest() : DialogCounterTest(Administrator()) {}
};

TEST_F(AdminCounterTest, WindowsIniIsFlushedBeforeTheSetFrame) {
  WriteIni(Ini("000700"));
  WriteStore(Ini("000700"));
  AttachDesk(kDesk);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  PressOk();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "000700"));
  ASSERT_TRUE(pc.RunUntil([&] { return Item(kIdMacNew) != "000700"; }, 2));
  const std::vector<std::string> journal = pc.Journal();
  const int set = Find(journal, "usb 80 01 00 1f 19 00 07 00");
  ASSERT_GE(set, 0);
  int last_request = Find(journal, "usb 80 02");
  ASSERT_GE(last_request, 0);
  ASSERT_LT(last_request, set);
  for (int i = last_request; i >= 0 && i < set; i = Find(journal, "usb 80 02", i + 1))
    last_request = i;
  const int windows_ini = Find(journal, "flush C:\\Windows\\kx.ini", last_request);
  ASSERT_GE(windows_ini, 0);
  EXPECT_LT(windows_ini, set);
  const int store = Find(journal, "flush C:\\ProgramData\\Kxsfupdt\\kx.ini", last_request);
  ASSERT_GE(store, 0);
  EXPECT_LT(store, set);
  // The next counter is in the Windows folder's file.
  EXPECT_NE(ReadIni().value_or("").find("Mac=000701"), std::string::npos);
}

// Which of the three flushes fail: the address goes out while one of them
// has it on the disk, and nothing goes (a box says so) when none has.
struct AdminFlushCase {
  const char* name;
  bool windows_ini_fails;
  bool store_fails;
  bool ledger_fails;
  bool sent;
};

void PrintTo(const AdminFlushCase& c, std::ostream* os) {
  *os << c.name;
}

class AdminFlushTest : public AdminCounterTest,
                       public ::testing::WithParamInterface<AdminFlushCase> {};

TEST_P(AdminFlushTest, SentOnlyWhenSomethingIsOnTheDisk) {
  const AdminFlushCase& c = GetParam();
  WriteIni(Ini("000700"));
  WriteStore(Ini("000700"));
  AttachDesk(kDesk);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  if (c.windows_ini_fails)
    pc.Fail({"FlushFileBuffers", "Windows\\kx.ini", 0, -1, ERROR_GEN_FAILURE});
  if (c.store_fails) pc.Fail({"FlushFileBuffers", "Kxsfupdt\\kx.ini", 0, -1, ERROR_GEN_FAILURE});
  if (c.ledger_fails) pc.Fail({"FlushFileBuffers", "mac_ledger.txt", 0, -1, ERROR_GEN_FAILURE});
  PressOk();
  ASSERT_TRUE(pc.RunUntil(
      [&] { return pc.OpenMessageBox().has_value() || Item(kIdMacReportedSecond) == "000700"; },
      5));
  if (c.sent) {
    EXPECT_FALSE(pc.OpenMessageBox().has_value());
    ASSERT_EQ(WireSets().size(), 1u);
  } else {
    EXPECT_TRUE(pc.OpenMessageBox().has_value());
    EXPECT_TRUE(WireSets().empty());
    EXPECT_NE(Item(kIdMacReportedSecond), "000700");
    ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdminFlushTest,
    ::testing::Values(AdminFlushCase{"NoneFails", false, false, false, true},
                      AdminFlushCase{"WindowsIniOnly", true, false, false, true},
                      AdminFlushCase{"WindowsIniAndStore", true, true, false, true},
                      AdminFlushCase{"StoreAndLedger", false, true, true, true},
                      AdminFlushCase{"AllThree", true, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An address typed by hand that the ledger holds: a Yes/No box, No by
// default, says when it was given; only Yes sends it.
struct TypedCase {
  const char* name;
  std::string typed;
  bool asks;
  int answer;  // 0: ENTER, the box's default
  bool sent;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
  *os << c.name;
}

class TypedGivenTest : public DialogCounterTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedGivenTest, AsksBeforeSendingAnAddressOnRecord) {
  const TypedCase& c = GetParam();
  WriteStore(Ini("000400"));
  const std::string ledger =
      SetLine("2025-11-20 14:05:09", "000321", " desk USB\\VID_1D2B&PID_0003\\0001") +
      "2025-11-20 14:05:10 confirmed 00-1F-19-000321\r\n" +
      "2025-11-21 08:00:00 confirmed 00-1F-19-000333\r\n";
  WriteLedger(ledger);
  AttachDesk(kDesk);
  OpenDialog();
  ASSERT_EQ(Item(kIdMacNew), "000400");
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  TypeAndOk(c.typed);
  if (c.asks) {
    ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }, 5));
    const kxp::MessageBoxRecord box = *pc.OpenMessageBox();
    EXPECT_EQ(box.type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(box.type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
    EXPECT_NE(box.text.find("00-1F-19-" + c.typed), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("2025-11-20 14:05:09"), std::string::npos) << box.text;
    EXPECT_TRUE(WireSets().empty());          // nothing goes while it asks
    EXPECT_FALSE(pc.AnswerMessageBox(IDOK));  // a Yes/No box has no OK
    ASSERT_TRUE(c.answer == 0 ? pc.AnswerMessageBoxWithEnter() : pc.AnswerMessageBox(c.answer));
  }
  RunFor(1'000'000);
  EXPECT_FALSE(pc.OpenMessageBox());
  EXPECT_EQ(pc.MessageBoxes().size(), c.asks ? 1u : 0u);
  EXPECT_EQ(WireSets().size(), c.sent ? 1u : 0u);
  const std::string reported = c.sent ? c.typed : "123456";
  EXPECT_TRUE(RunUntilItem(kIdMacReportedSecond, reported));
  if (c.sent) {
    EXPECT_EQ(ReadLedger()->substr(0, ledger.size()), ledger);
    EXPECT_EQ(LedgerEntries().at(3), "set 00-1F-19-" + c.typed + " before 00-1F-19-123456");
  } else {
    EXPECT_EQ(ReadLedger(), ledger);      // No leaves no trace
    EXPECT_EQ(Item(kIdMacNew), c.typed);  // the operator may type another
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypedGivenTest,
    ::testing::Values(TypedCase{"OnRecordYes", "000321", true, IDYES, true},
                      TypedCase{"OnRecordNo", "000321", true, IDNO, false},
                      TypedCase{"OnRecordEnterIsNo", "000321", true, 0, false},
                      TypedCase{"OnlyConfirmedIsNotASet", "000333", false, 0, true},
                      TypedCase{"NotOnRecord", "000322", false, 0, true},
                      TypedCase{"TheProposalItself", "000400", false, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kxtest
