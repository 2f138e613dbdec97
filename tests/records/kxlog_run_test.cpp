// kxlog's whole run in the stand-in PC: its options and their messages, the
// newest of the program's own failure records when no file is named, and
// the wait for ENTER when its console is its own (a double-click, or a
// record dropped on it in Explorer).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxlog/kxlog_command.h"
#include "platform/console_control.h"
#include "platform/pc.h"
#include "platform/win.h"
#include "resources/version.h"
#include "tests/records/records_support.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFolder[] = "C:\\ProgramData\\Kxsfupdt";

std::string Entry(uint32_t time, bool sent, const std::vector<uint8_t>& bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "Time:%08x %s Nbytes:%zu ", time, sent ? "Mesa<-" : "->PC",
                bytes.size());
  std::string line = text;
  for (uint8_t b : bytes) {
    std::snprintf(text, sizeof text, "%02x ", b);
    line += text;
  }
  return line + "\n";
}

// A clean log and one whose end goes unanswered.
const std::string kCleanLog = "-----User Update-----\n" + Entry(0, true, {0x80, 0x7F, 0x00, 0x01}) +
                              Entry(500, false, {0x80, 0x7F, 0x04, 0xFD});
const std::string kFailedLog =
    kCleanLog + Entry(1000, true, {0x80, 0x7F, 0x03, 0xFE}) + "-----Failed-----\n";

using kxtest::KxlogRun;

class KxlogRunTest : public ::testing::Test {
 protected:
  KxlogRun Kxlog(std::vector<std::string> arguments) { return kxtest::RunKxlog(arguments); }
  // A file in the records' folder, last written `age` seconds ago.
  void Record(const std::string& name, const std::string& text, int age) {
    const std::string host = pc.HostPathOf(std::string(kFolder) + "\\" + name);
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << text;
    fs::last_write_time(host, base_ - std::chrono::seconds(age));
  }
  std::string Write(const std::string& windows_name, const std::string& text) {
    const std::string host = pc.HostPathOf(windows_name);
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << text;
    return windows_name;
  }

  kxp::Pc pc;
  // Whole seconds, as the records' times are kept.
  const fs::file_time_type base_ =
      std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
};

TEST_F(KxlogRunTest, HelpInEachSpellingPrintsTheUsage) {
  for (const char* spelling : {"--help", "-h", "/?"}) {
    const KxlogRun run = Kxlog({spelling});
    EXPECT_EQ(run.code, 0) << spelling;
    EXPECT_EQ(run.out.rfind("usage: kxlog", 0), 0u) << spelling;
    // The exit codes and the log's tolerance are explained.
    EXPECT_NE(run.out.find("Exit code: 0"), std::string::npos);
    EXPECT_NE(run.out.find("32 ms"), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(KxlogRunTest, VersionComesFromTheVersionHeader) {
  const KxlogRun run = Kxlog({"--version"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, std::string("kxlog ") + KX_KXLOG_VERSION_TEXT + "\n");
}

struct BadLine {
  std::vector<std::string> arguments;
  std::string message;
};

TEST_F(KxlogRunTest, BadCommandLineSaysWhatIsWrongAndWhatToDo) {
  const std::string file = Write("C:\\Work\\a.log", kCleanLog);
  for (const BadLine& bad :
       {BadLine{{"--bogus", file}, "kxlog: unknown option --bogus. Type kxlog --help"},
        BadLine{{"-x"}, "kxlog: unknown option -x."},
        BadLine{{file, file}, "kxlog: give one file, or --latest"},
        BadLine{{"--latest", file}, "kxlog: give one file, or --latest"}}) {
    const KxlogRun run = Kxlog(bad.arguments);
    EXPECT_EQ(run.code, 2) << bad.message;
    EXPECT_EQ(run.err.rfind(bad.message, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(KxlogRunTest, NamedFileGivesItsVerdict) {
  EXPECT_EQ(Kxlog({Write("C:\\Work\\clean.log", kCleanLog)}).code, 0);
  const KxlogRun failed = Kxlog({"--summary", Write("C:\\Work\\failed.log", kFailedLog)});
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.out.find("the program ended the command as failed"), std::string::npos);
}

TEST_F(KxlogRunTest, NothingToReadSaysWhich) {
  const KxlogRun missing = Kxlog({"C:\\Work\\nowhere.log"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err.rfind("kxlog: cannot read C:\\Work\\nowhere.log.", 0), 0u) << missing.err;
  const KxlogRun empty = Kxlog({Write("C:\\Work\\empty.log", "")});
  EXPECT_EQ(empty.code, 2);
  EXPECT_EQ(empty.err, "kxlog: C:\\Work\\empty.log is empty: it holds no traffic entry to read.\n");
  const KxlogRun text = Kxlog({Write("C:\\Work\\notes.txt", "just some notes\n")});
  EXPECT_EQ(text.code, 2);
  EXPECT_EQ(text.err.rfind("kxlog: C:\\Work\\notes.txt holds no traffic entry", 0), 0u) << text.err;
  // A record with the program's line but no entry and no failure mark.
  const KxlogRun bare = Kxlog(
      {Write("C:\\Work\\bare.log", "Kxsfupdt 2.02\r\n-----Update Vinculum by USB-Stick-----\n")});
  EXPECT_EQ(bare.code, 2);
  EXPECT_EQ(bare.err,
            "kxlog: C:\\Work\\bare.log is a record of Kxsfupdt 2.02 that holds no traffic "
            "entry: the command ended before anything went to the desk. Its lines follow.\n");
  // A record of a command that failed before it sent anything: a failed
  // command (exit 1), named as such, its lines shown.
  const KxlogRun stick = Kxlog({Write("C:\\Work\\stick.log",
                                      "Kxsfupdt 2.02\r\n-----Update Vinculum by USB-Stick-----\n"
                                      "-----Failed-----\n")});
  EXPECT_EQ(stick.code, 1);
  EXPECT_EQ(stick.err,
            "kxlog: C:\\Work\\stick.log is a record of a command that failed before anything "
            "went to the desk. Its lines follow.\n");
  EXPECT_NE(stick.out.find("-----Failed-----"), std::string::npos) << stick.out;
}

// A record of a run in which two commands went well before the one that
// failed: read from the failed command's own header, so that its marks come
// first and alone; --all reads the whole session.
TEST_F(KxlogRunTest, RecordIsReadFromItsOwnCommandsHeader) {
  const std::string good_vinculum = "-----Vinculum Update-----\n" +
                                    Entry(0, true, {0x80, 0x00, 0x00, 0x80}) +
                                    Entry(300, false, {0x80, 0x00, 0x04, 0x7C});
  // An earlier command with a resend: an anomaly that is not this record's.
  const std::string earlier = "-----Remote Update-----\n" + Entry(0, true, {0x80, 0x08, 0x78}) +
                              Entry(900000, true, {0x80, 0x08, 0x78});
  const std::string failed = "-----User Update-----\n" + Entry(0, true, {0x80, 0x7F, 0x00, 0x01}) +
                             Entry(500, false, {0x80, 0x7F, 0x04, 0xFD}) +
                             Entry(1000, true, {0x80, 0x7F, 0x03, 0xFE}) +
                             "Failure: ...ERROR...\n-----Failed-----\n";
  const std::string record = "Kxsfupdt 2.02\r\n" + good_vinculum + earlier + failed;
  const std::string name = "2026-12-16_14-03-22_update-console.log";
  Record(name, record, 10);
  const std::string path = std::string(kFolder) + "\\" + name;
  const KxlogRun own = Kxlog({"--summary", path});
  EXPECT_EQ(own.code, 1);
  EXPECT_EQ(own.out.rfind("program: Kxsfupdt 2.02\ncommand: Update Console (User Update)\n", 0), 0u)
      << own.out;
  EXPECT_EQ(own.out.find("Vinculum"), std::string::npos) << own.out;
  EXPECT_EQ(own.out.find("Remote"), std::string::npos) << own.out;
  EXPECT_NE(own.out.find("failure: ...ERROR...\n"), std::string::npos) << own.out;
  EXPECT_NE(own.err.find("--all"), std::string::npos) << own.err;
  const KxlogRun all = Kxlog({"--summary", "--all", path});
  EXPECT_EQ(all.code, 1);
  EXPECT_NE(all.out.find("command: Update Vinculum by cable (Vinculum Update)\n"),
            std::string::npos)
      << all.out;
  EXPECT_NE(all.out.find("command: Update Remote (Remote Update)\n"), std::string::npos) << all.out;
  EXPECT_EQ(all.err.find("--all"), std::string::npos) << all.err;
  // The same log, not named as a record of Update Console: read whole.
  const KxlogRun plain = Kxlog({"--summary", Write("C:\\Work\\copy.log", record)});
  EXPECT_NE(plain.out.find("Vinculum"), std::string::npos) << plain.out;
  // A record of a command without a header (Set MAC Address): read whole.
  const std::string mac = "2026-12-16_14-03-22_set-mac-address.log";
  Record(mac, record, 10);
  const KxlogRun whole = Kxlog({"--summary", std::string(kFolder) + "\\" + mac});
  EXPECT_NE(whole.out.find("Vinculum"), std::string::npos) << whole.out;
}

// Newest by the time each was written, not by name: the PC's clock was set
// back before the newest failure, so its name sorts first. Other files in
// the folder, however new, are not records.
TEST_F(KxlogRunTest, LatestReadsTheNewestOwnRecord) {
  Record("2026-12-16_14-03-22_update-console.log", kCleanLog, 300);
  Record("2024-01-01_00-00-05_update-remote.log", kFailedLog, 100);
  Record("2026-12-16_14-03-22_update-console - Copy.log", kCleanLog, 10);
  Record("2026-12-16_14-03-23_not-a-command.log", kCleanLog, 10);
  Record("notes.log", kCleanLog, 5);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--latest"},
        std::vector<std::string>{"--summary"}}) {
    const KxlogRun run = Kxlog(arguments);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, std::string("kxlog: reading the newest failure record, ") + kFolder +
                           "\\2024-01-01_00-00-05_update-remote.log\n");
  }
}

TEST_F(KxlogRunTest, LatestWithNoRecordSaysWhereItLooked) {
  Record("2026-12-16_14-03-22_update-console - Copy.log", kCleanLog, 10);
  const KxlogRun run = Kxlog({"--latest"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err.rfind(std::string("kxlog: no failure record in ") + kFolder + " ", 0), 0u)
      << run.err;
  EXPECT_EQ(run.out, "");
}

// Within the same second the later copy ("-2") is the newer.
TEST_F(KxlogRunTest, NewestOfTwoWrittenTogetherIsTheNumberedCopy) {
  Record("2026-12-16_14-03-22_update-console.log", kCleanLog, 50);
  Record("2026-12-16_14-03-22_update-console-2.log", kFailedLog, 50);
  char path[MAX_PATH];
  ASSERT_TRUE(NewestOwnRecord(kFolder, path, sizeof path));
  EXPECT_EQ(std::string(path), std::string(kFolder) + "\\2026-12-16_14-03-22_update-console-2.log");
}

// --------------------------------------------------------- its console

struct ConsoleCase {
  const char* name;
  unsigned processes;
  bool redirected;  // standard output to a file or a pipe
  std::string typed;
  bool waits;        // asks for ENTER
  std::string left;  // typed and not read
};

void PrintTo(const ConsoleCase& c, std::ostream* os) {
  *os << c.name;
}

class KxlogConsoleTest : public KxlogRunTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(KxlogConsoleTest, WaitsForEnterOnlyInAConsoleOfItsOwn) {
  kxp::SetConsoleProcessCount(GetParam().processes);
  kxp::RedirectStandardOutput(GetParam().redirected);
  kxp::TypeAtConsole(GetParam().typed);
  // Whatever the run's outcome: here nothing to read.
  const KxlogRun run = Kxlog({"C:\\Work\\nowhere.log"});
  EXPECT_EQ(run.code, 2);
  const std::string ask = "Press ENTER to close this window.\n";
  EXPECT_EQ(run.out.find(ask) != std::string::npos, GetParam().waits) << run.out;
  EXPECT_EQ(kxp::ConsoleReads() > 0, GetParam().waits);
  EXPECT_EQ(kxp::ConsoleTypedLeft(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KxlogConsoleTest,
    ::testing::Values(
        // Started from a command prompt: the console stays; nothing is read.
        ConsoleCase{"SharedConsole", 2, false, "\r\n", false, "\r\n"},
        ConsoleCase{"DoubleClickEnter", 1, false, "\r\n", true, "\n"},
        // Keys before ENTER are read with it, nothing after it.
        ConsoleCase{"DoubleClickKeysThenEnter", 1, false, "ab\r\nxy", true, "\nxy"},
        // A console that cannot be read (closed) ends the wait.
        ConsoleCase{"DoubleClickNothingTyped", 1, false, "", true, ""},
        // Its output goes to a file or a pipe: nothing to keep open.
        ConsoleCase{"OwnConsoleOutputRedirected", 1, true, "\r\n", false, "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KxlogRunTest, HelpInItsOwnConsoleWaitsToo) {
  kxp::SetConsoleProcessCount(1);
  kxp::TypeAtConsole("\r\n");
  const KxlogRun run = Kxlog({"/?"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("Press ENTER to close this window."), std::string::npos);
  EXPECT_EQ(kxp::ConsoleTypedLeft(), "\n");
}

// The stand-in's console calls as Windows answers them.
TEST_F(KxlogRunTest, StandInConsoleCalls) {
  DWORD list[2] = {0, 0};
  SetLastError(0);
  EXPECT_EQ(GetConsoleProcessList(list, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  kxp::SetConsoleProcessCount(3);
  EXPECT_EQ(GetConsoleProcessList(list, 2), 3u);  // too short: the count, nothing filled
  EXPECT_EQ(list[0], 0u);
  kxp::SetConsoleProcessCount(1);
  EXPECT_EQ(GetConsoleProcessList(list, 2), 1u);
  EXPECT_NE(list[0], 0u);
  char c;
  DWORD got = 7;
  EXPECT_FALSE(ReadConsoleA(INVALID_HANDLE_VALUE, &c, 1, &got, NULL));
  EXPECT_EQ(got, 0u);
  kxp::TypeAtConsole("q");
  EXPECT_TRUE(ReadConsoleA(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, NULL));
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(c, 'q');
  EXPECT_FALSE(ReadConsoleA(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, NULL));
  EXPECT_EQ(GetStdHandle(12345), INVALID_HANDLE_VALUE);
  DWORD mode = 0;
  EXPECT_TRUE(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode));
  kxp::RedirectStandardOutput(true);
  EXPECT_FALSE(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode));
  EXPECT_TRUE(GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode));
  EXPECT_FALSE(GetConsoleMode(INVALID_HANDLE_VALUE, &mode));
}

}  // namespace
