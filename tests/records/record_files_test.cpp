// The failure records' own procedures: the name, the copy, the newest 50
// kept, and the mark that fails a command.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "resources/version.h"
#include "shell/command_session.h"
#include "shell/failure_record.h"
#include "shell/window_state.h"
#include "shell/terminal.h"
#include "tests/records/records_support.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

// This is the path as the program sees it. The procedures under test take this form, while the
// checks read the same folder through its host path in `folder`.
constexpr char kFolder[] = "C:\\Records";
// Every record opens with the program and its version.
const std::string kFirstLine = "Kxsfupdt " KX_UPDATER_VERSION_TEXT "\r\n";

using kxtest::At;
using kxtest::ReadText;

// Binary mode keeps "\n" as one byte, so the byte-for-byte comparisons hold. An existing file is
// replaced, not appended to, which lets a test give the log new content between two records. The
// stream closes on return, so the text is on disk before the next step reads it.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A directory iterator gives no fixed order, so the names are sorted here, and a test must sort
// its expected list too before comparing. Whatever lies in the folder is listed, so a stray or
// left-over file fails the comparison.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh object of this class and with it a new pc, so records and injected
// failures do not carry over from one test to the next.
class RecordFilesTest : public ::testing::Test {
 protected:
  // The folders have to exist first: WriteText makes no directories and does not report a failed
  // open. "TEMP" is relative and `log` expects it under C:\Work, so the two agree only while that
  // is the current directory.
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryA(kFolder, nullptr));
    ASSERT_TRUE(CreateDirectoryA("TEMP", nullptr));
    folder = pc.HostPathOf(kFolder);
    log = pc.HostPathOf("C:\\Work\\TEMP\\log.txt");
  }
  // pc is constructed before SetUp runs, and both paths below are derived from it there.
  kxp::Pc pc;
  fs::path folder;
  fs::path log;
};

// One row of the naming table: the time and the command number go in, and the whole file name must
// come out.
struct NameCase {
  const char* name;
  SYSTEMTIME time;
  unsigned command;
  const char* expected;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of NameCase. Without
// it, a failing case would be reported as raw bytes instead of its label.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

// Needs no folder or log, because a name is formed from the time and the command's text alone.
class RecordNameTest : public ::testing::TestWithParam<NameCase> {};

// Two steps are checked together: the command number becomes text, and that text is joined to the
// time. For 102 at midnight on 2 January 2027 the result is
// "2027-01-02_00-00-00_vinculum-stick.log". The zero padding matters, since it makes the order of
// names the order of times, on which pruning relies.
TEST_P(RecordNameTest, DateTimeAndCommand) {
  char name[MAX_PATH];
  FailureRecordName(name, sizeof name, GetParam().time, CommandRecordName(GetParam().command));
  EXPECT_STREQ(name, GetParam().expected);
}

// Covers commands 101 to 110 and also 0, which stands for no command and gives "start". The labels
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordNameTest,
    ::testing::Values(
        NameCase{"UpdateConsole", At(2026, 12, 16, 14, 3, 22), 101,
                 "2026-12-16_14-03-22_update-console.log"},
        NameCase{"VinculumStick", At(2027, 1, 2, 0, 0, 0), 102,
                 "2027-01-02_00-00-00_vinculum-stick.log"},
        NameCase{"VinculumCable", At(2026, 6, 30, 23, 59, 59), 103,
                 "2026-06-30_23-59-59_vinculum-cable.log"},
        NameCase{"SetMac", At(2026, 1, 1, 1, 1, 1), 104, "2026-01-01_01-01-01_set-mac-address.log"},
        NameCase{"UpdateRemote", At(2026, 1, 1, 1, 1, 1), 105,
                 "2026-01-01_01-01-01_update-remote.log"},
        NameCase{"UpdateReceiver", At(2026, 1, 1, 1, 1, 1), 106,
                 "2026-01-01_01-01-01_update-receiver.log"},
        NameCase{"TestRemote", At(2026, 1, 1, 1, 1, 1), 107, "2026-01-01_01-01-01_test-remote.log"},
        NameCase{"TestReceiver", At(2026, 1, 1, 1, 1, 1), 108,
                 "2026-01-01_01-01-01_test-receiver.log"},
        NameCase{"UpdateVexpod", At(2026, 1, 1, 1, 1, 1), 109,
                 "2026-01-01_01-01-01_update-vexpod.log"},
        NameCase{"TestVexpod", At(2026, 1, 1, 1, 1, 1), 110, "2026-01-01_01-01-01_test-vexpod.log"},
        NameCase{"OutsideAnyCommand", At(2026, 1, 1, 1, 1, 1), 0, "2026-01-01_01-01-01_start.log"}),
    [](const auto& info) { return std::string(info.param.name); });

// The log here is 22 + 3000 * 43 = 129022 bytes with bare LF line ends, so a lost piece or a
// translated line end would show as a difference.
TEST_F(RecordFilesTest, CopyHoldsTheLogByteForByte) {
  std::string text = "-----User Update-----\n";
  for (int i = 0; i < 3000; ++i) text += "Time:0000abcd Mesa<- Nbytes:4 80 7f 00 01 \n";
  WriteText(log, text);
  ASSERT_TRUE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console"));
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_update-console.log"), kFirstLine + text);
  EXPECT_EQ(ReadText(log), text);  // the log itself stays
}

// A record is kept while another handle still has the log open for writing,
// such as a given-up link thread that logs as its read returns (its C
// stream, or a handle as CreateFileA gives it).
TEST_F(RecordFilesTest, RecordIsKeptWhileAStreamWritesTheLog) {
  WriteText(log, "-----User Update-----\n");
  // The stream stays open across the save, so the copy has to work beside a writer instead of
  // needing the log to itself.
  FILE* writer = fopen("TEMP\\log.txt", "a+");
  ASSERT_NE(writer, nullptr);
  fputs("Time:00000010 ->PC Nbytes:1 06 \n", writer);
  // Without the flush the added line could still sit in the stream's own buffer, and the record
  // would lack it.
  fflush(writer);
  // The result is held back and asserted only after the writer is closed, since a failing ASSERT
  // returns at once and would leave the log open.
  const bool kept = SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console");
  fclose(writer);
  ASSERT_TRUE(kept);
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_update-console.log"),
            kFirstLine + "-----User Update-----\nTime:00000010 ->PC Nbytes:1 06 \n");
}

TEST_F(RecordFilesTest, RecordIsKeptWhileAHandleWritesTheLog) {
  WriteText(log, "-----User Update-----\n");
  // Sharing goes both ways on Windows: this handle allows other readers, but a reader must in turn
  // allow writing, because this handle already has write access. A copy that opened the log with
  // read sharing alone would be refused.
  HANDLE writer = CreateFileA("TEMP\\log.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const bool kept = SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console");
  // Closed before the assertion, so that a failed save does not leak the handle.
  CloseHandle(writer);
  ASSERT_TRUE(kept);
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_update-console.log"),
            kFirstLine + "-----User Update-----\n");
}

// Both saves use the same time and command, so their plain names collide. The log is changed in
// between to prove that the second save takes "-2" and leaves the first record's content alone.
TEST_F(RecordFilesTest, SecondRecordInTheSameSecondGetsItsOwnName) {
  WriteText(log, "one\n");
  const SYSTEMTIME t = At(2026, 12, 16, 14, 3, 22);
  ASSERT_TRUE(SaveFailureRecord(kFolder, t, "update-remote"));
  WriteText(log, "two\n");
  ASSERT_TRUE(SaveFailureRecord(kFolder, t, "update-remote"));
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_update-remote.log"), kFirstLine + "one\n");
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_update-remote-2.log"), kFirstLine + "two\n");
}

// Nine failures within one second take the plain name and "-2" to "-9", each
// with its own log. A tenth has no name left that the program reads as its
// own: it is not made, and it neither overwrites one of the nine nor leaves
// a file under another name. The next second starts again at the plain name.
TEST_F(RecordFilesTest, NineRecordsInOneSecondAndNoTenth) {
  const SYSTEMTIME t = At(2026, 12, 16, 14, 3, 22);
  const std::string stem = "2026-12-16_14-03-22_update-remote";
  std::vector<std::string> expected;
  for (int n = 1; n <= 9; ++n) {
    // A different text for each record makes an overwritten one recognisable later on.
    WriteText(log, "failure " + std::to_string(n) + "\n");
    char written[MAX_PATH];
    ASSERT_TRUE(SaveFailureRecord(kFolder, t, "update-remote", written, sizeof written)) << n;
    // The count starts at the second record: n = 1 gives the plain name, n = 2 gives "-2", and
    // there is no "-1".
    const std::string name = n == 1 ? stem + ".log" : stem + "-" + std::to_string(n) + ".log";
    EXPECT_EQ(std::string(written), name);
    // Writer and recogniser must agree on the form. A name that IsOwnRecordName refused would be
    // neither counted nor removed by pruning, and such records would pile up.
    EXPECT_TRUE(IsOwnRecordName(written)) << written;
    expected.push_back(name);
  }
  // Creation order is not name order here: '-' sorts before '.', so "-2.log" to "-9.log" come
  // first and the plain name, pushed first, ends up last.
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(Names(folder), expected);

  WriteText(log, "failure 10\n");
  // Filled beforehand so that the empty string checked below can only come from the failing call.
  char written[MAX_PATH] = "x";
  EXPECT_FALSE(SaveFailureRecord(kFolder, t, "update-remote", written, sizeof written));
  EXPECT_STREQ(written, "");
  // The refused save may not add, rename or remove anything, so the list is the same as after the
  // ninth.
  EXPECT_EQ(Names(folder), expected);
  EXPECT_EQ(ReadText(folder / (stem + ".log")), kFirstLine + "failure 1\n");
  for (int n = 2; n <= 9; ++n)
    EXPECT_EQ(ReadText(folder / (stem + "-" + std::to_string(n) + ".log")),
              kFirstLine + "failure " + std::to_string(n) + "\n")
        << n;

  // The log still holds "failure 10", so the failure that got no name at second 22 is recorded
  // under second 23.
  ASSERT_TRUE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 23), "update-remote", written,
                                sizeof written));
  EXPECT_STREQ(written, "2026-12-16_14-03-23_update-remote.log");
  EXPECT_EQ(ReadText(folder / written), kFirstLine + "failure 10\n");
}
// A refused creation has to come back as false with nothing in the folder. It differs from a name
// already in use, which leads on to the next number.
TEST_F(RecordFilesTest, RecordThatCannotBeCreatedIsNotMade) {
  WriteText(log, "log\n");
  pc.Fail({"CreateFileA", "Records", 0, -1, ERROR_ACCESS_DENIED});
  EXPECT_FALSE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console"));
  EXPECT_TRUE(Names(folder).empty());
}

TEST_F(RecordFilesTest, CopyThatFailsHalfwayLeavesNothing) {
  WriteText(log, std::string(200000, 'x'));
  pc.Fail({"WriteFile", "", 1, -1, ERROR_DISK_FULL});
  // By now the record exists and has its proper name. It has to be removed again, because a
  // shortened copy would look like a complete record and count towards the number kept.
  EXPECT_FALSE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console"));
  EXPECT_TRUE(Names(folder).empty());
}

TEST_F(RecordFilesTest, MissingLogGivesAnEmptyRecord) {
  // SetUp makes TEMP but no log. That does not count as a failure: the record is still made and
  // holds just its first line.
  ASSERT_TRUE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "vinculum-stick"));
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_vinculum-stick.log"), kFirstLine);
}

// The first line names the program and a version "major.minor", ends with
// CR LF, and the log follows it unchanged, its first byte included.
TEST_F(RecordFilesTest, FirstLineNamesTheProgramAndItsVersion) {
  // The log itself starts with CR LF, so a copy that trimmed or merged line ends at the join would
  // be caught.
  WriteText(log, "\r\n-----User Update-----\n");
  char written[MAX_PATH] = "unset";
  ASSERT_TRUE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console", written,
                                sizeof written));
  EXPECT_STREQ(written, "2026-12-16_14-03-22_update-console.log");
  const std::string record = ReadText(folder / written);
  // Finds the first CR LF, which belongs to the program's line, not the one the log begins with.
  const size_t end = record.find("\r\n");
  // Must stop the test on failure: with npos, end + 2 would wrap round to 1 and the last check
  // would compare the wrong part.
  ASSERT_NE(end, std::string::npos);
  // regex_match has to match the whole line, so a third version part or a trailing blank fails.
  EXPECT_TRUE(std::regex_match(record.substr(0, end), std::regex("Kxsfupdt [0-9]+\\.[0-9]+")))
      << record.substr(0, end);
  EXPECT_EQ(record.substr(end + 2), "\r\n-----User Update-----\n");
}

// The name of the second record in one second is the one reported.
TEST_F(RecordFilesTest, NameOfTheRecordWrittenIsReported) {
  const SYSTEMTIME t = At(2026, 12, 16, 14, 3, 22);
  char written[MAX_PATH];
  ASSERT_TRUE(SaveFailureRecord(kFolder, t, "test-remote", written, sizeof written));
  EXPECT_STREQ(written, "2026-12-16_14-03-22_test-remote.log");
  ASSERT_TRUE(SaveFailureRecord(kFolder, t, "test-remote", written, sizeof written));
  EXPECT_STREQ(written, "2026-12-16_14-03-22_test-remote-2.log");
  // Set only after two good saves, when `written` still holds the "-2" name. The empty string
  // below therefore shows that a failed save clears the old name instead of leaving it to be taken
  // for a new record.
  pc.Fail({"CreateFileA", "Records", 0, -1, ERROR_ACCESS_DENIED});
  EXPECT_FALSE(SaveFailureRecord(kFolder, t, "test-remote", written, sizeof written));
  EXPECT_STREQ(written, "");
}

// A first line that cannot be written leaves no record.
TEST_F(RecordFilesTest, FirstLineThatCannotBeWrittenLeavesNothing) {
  WriteText(log, "log\n");
  pc.Fail({"WriteFile", "", 0, 1, ERROR_DISK_FULL});
  // Creation succeeds here and only the write fails, so an empty file has to be cleaned up for the
  // folder to end empty.
  EXPECT_FALSE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console"));
  EXPECT_TRUE(Names(folder).empty());
}

// Which names are the program's own records.
struct OwnNameCase {
  // The label for the test's name. The text being judged is file_name, since names with blanks or
  // dots could not serve as labels.
  const char* name;
  std::string file_name;
  bool own;
};

// Prints the label in place of the struct's bytes, as for NameCase.
void PrintTo(const OwnNameCase& c, std::ostream* os) {
  *os << c.name;
}

class OwnRecordNameTest : public ::testing::TestWithParam<OwnNameCase> {};

// Only the name is judged: no such file exists, so the answer cannot depend on a file's content or
// date.
TEST_P(OwnRecordNameTest, ExactFormAndOwnCommandOnly) {
  EXPECT_EQ(IsOwnRecordName(GetParam().file_name.c_str()), GetParam().own) << GetParam().file_name;
}

// The accepted rows mark the limits: a plain name or a suffix from 2 to 9, and a known command in
// lower case. The refused rows lie just outside, such as "-1", "-10", month 0 or 13, day 0 or 32,
// hour 24, and minute or second 60. Pruning deletes what is accepted here, so a loosened rule
// could remove a user's own copy.
INSTANTIATE_TEST_SUITE_P(
    Table, OwnRecordNameTest,
    ::testing::Values(
        OwnNameCase{"UpdateConsole", "2025-01-01_00-00-00_update-console.log", true},
        OwnNameCase{"SecondInOneSecond", "2025-01-01_00-00-00_update-console-2.log", true},
        OwnNameCase{"NinthInOneSecond", "2026-12-31_23-59-59_test-vexpod-9.log", true},
        OwnNameCase{"OutsideAnyCommand", "2026-01-01_01-01-01_start.log", true},
        OwnNameCase{"SetMac", "2026-01-01_01-01-01_set-mac-address.log", true},
        OwnNameCase{"ExplorerCopy", "2025-01-01_00-00-00_update-console - Copy.log", false},
        OwnNameCase{"ExplorerCopyNumbered", "2025-01-01_00-00-00_update-console - Copy (2).log",
                    false},
        OwnNameCase{"CopyNumberOne", "2025-01-01_00-00-00_update-console-1.log", false},
        OwnNameCase{"CopyNumberTen", "2025-01-01_00-00-00_update-console-10.log", false},
        OwnNameCase{"TextExtension", "2025-01-01_00-00-00_update-console.txt", false},
        OwnNameCase{"LogAndMore", "2025-01-01_00-00-00_update-console.log.bak", false},
        OwnNameCase{"NoExtension", "2025-01-01_00-00-00_update-console", false},
        OwnNameCase{"UpperCaseExtension", "2025-01-01_00-00-00_update-console.LOG", false},
        OwnNameCase{"UpperCaseCommand", "2025-01-01_00-00-00_UPDATE-CONSOLE.log", false},
        OwnNameCase{"UnknownCommand", "2025-01-01_00-00-00_update-printer.log", false},
        OwnNameCase{"CommandMissing", "2025-01-01_00-00-00_.log", false},
        OwnNameCase{"CommandPrefixOnly", "2025-01-01_00-00-00_update.log", false},
        OwnNameCase{"LetterInYear", "2O25-01-01_00-00-00_update-console.log", false},
        OwnNameCase{"ShortYear", "225-01-01_00-00-00_update-console.log", false},
        OwnNameCase{"MonthThirteen", "2025-13-01_00-00-00_update-console.log", false},
        OwnNameCase{"MonthZero", "2025-00-01_00-00-00_update-console.log", false},
        OwnNameCase{"DayZero", "2025-01-00_00-00-00_update-console.log", false},
        OwnNameCase{"DayThirtyTwo", "2025-01-32_00-00-00_update-console.log", false},
        OwnNameCase{"HourTwentyFour", "2025-01-01_24-00-00_update-console.log", false},
        OwnNameCase{"MinuteSixty", "2025-01-01_00-60-00_update-console.log", false},
        OwnNameCase{"SecondSixty", "2025-01-01_00-00-60_update-console.log", false},
        OwnNameCase{"SpaceForUnderscore", "2025-01-01 00-00-00_update-console.log", false},
        OwnNameCase{"ColonsInTime", "2025-01-01_00:00:00_update-console.log", false},
        OwnNameCase{"Ledger", "mac_ledger.txt", false}, OwnNameCase{"Ini", "kx.ini", false},
        OwnNameCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// 51 records: the oldest goes, the other files of the folder stay.
TEST_F(RecordFilesTest, NewestFiftyAreKept) {
  std::vector<std::string> records;
  for (int i = 0; i < kFailureRecordsKept + 1; ++i) {
    // Days run from 1 to 28 so that the date is valid in whichever month it falls: i = 27 gives
    // 2026-01-28, i = 28 gives 2026-02-01 and i = 50 gives 2026-02-23. The names thus rise with i,
    // and records[0] is the oldest.
    char name[64];
    std::snprintf(name, sizeof name, "2026-%02d-%02d_10-00-00_update-console.log", 1 + i / 28,
                  1 + i % 28);
    records.push_back(name);
  }
  // Created newest first, so that neither the order of creation nor of the
  // directory decides.
  for (auto it = records.rbegin(); it != records.rend(); ++it) WriteText(folder / *it, *it);
  WriteText(folder / "kx.ini", "[Kxsfupdt]\n");
  // Ends in ".log" but has no date or command, so the extension alone must not make a file a
  // record.
  WriteText(folder / "notes.log", "mine\n");
  PruneFailureRecords(kFolder, kFailureRecordsKept);
  // 51 records against a limit of 50 leave one to remove, so all but the first are expected.
  std::vector<std::string> expected(records.begin() + 1, records.end());
  expected.push_back("kx.ini");
  expected.push_back("notes.log");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(folder), expected);
}

// Look-alikes of every kind stay whatever their date; only the program's
// own records are counted: 50 of them and the look-alikes leave nothing to
// remove, one more removes the oldest own record.
TEST_F(RecordFilesTest, LookAlikesAreNeitherCountedNorRemoved) {
  // Most are dated 2000, before the own records made below. If one were taken for a record, it
  // would be among the first to go and the test would notice.
  const std::vector<std::string> look_alikes = {"2000-01-01_00-00-00_update-console - Copy.log",
                                                "2000-01-01_00-00-00_update-console.txt",
                                                "2000-01-01_00-00-00_UPDATE-CONSOLE.log",
                                                "2000-01-01_00-00-00_update-printer.log",
                                                "2000-13-01_00-00-00_update-console.log",
                                                "2000-01-01_00-00-00_update-console.LOG",
                                                "mac_ledger.txt",
                                                "kx.ini",
                                                "notes.log"};
  for (const std::string& name : look_alikes) WriteText(folder / name, "someone else's\n");
  std::vector<std::string> own;
  for (int i = 0; i < kFailureRecordsKept; ++i) {
    char name[64];
    // The first 28 fall on 1 to 28 February. From i = 28 on, this form would repeat those names,
    // so the next statement replaces it with March dates: i = 28 gives 1 March and i = 49 gives 22
    // March.
    std::snprintf(name, sizeof name, "2026-02-%02d_10-00-00_test-receiver.log", 1 + i % 28);
    if (i >= 28)
      std::snprintf(name, sizeof name, "2026-03-%02d_10-00-00_update-vexpod-2.log", i - 27);
    own.push_back(name);
  }
  for (const std::string& name : own) WriteText(folder / name, "x");
  // The folder holds 59 files but only 50 own records, so nothing may go. Counting files instead
  // of records would remove nine.
  PruneFailureRecords(kFolder, kFailureRecordsKept);
  std::vector<std::string> expected = look_alikes;
  expected.insert(expected.end(), own.begin(), own.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(folder), expected);

  WriteText(folder / "2026-04-01_10-00-00_start.log", "x");
  PruneFailureRecords(kFolder, kFailureRecordsKept);
  // own.front() is the record of 1 February, the oldest own one, although look-alikes with earlier
  // names lie beside it.
  expected.erase(std::find(expected.begin(), expected.end(), own.front()));
  expected.push_back("2026-04-01_10-00-00_start.log");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(folder), expected);
}

// A PC whose clock was set back: the new record's name sorts before all 50
// others. It stays, and the oldest of the others goes; the next failure
// again removes one from before the clock went back, not the first new one.
TEST_F(RecordFilesTest, ClockSetBackKeepsTheNewRecord) {
  std::vector<std::string> before;
  for (int i = 0; i < kFailureRecordsKept; ++i) {
    char name[64];
    // Ten names a day over five days: i = 0 gives 1 May at second 00, i = 49 gives 5 May at second
    // 09. They are built in rising order, so before[0] and before[1] are the two oldest.
    std::snprintf(name, sizeof name, "2026-05-%02d_10-00-%02d_update-console.log", 1 + i / 10,
                  i % 10);
    before.push_back(name);
    WriteText(folder / name, "x");
  }
  std::vector<std::string> expected = before;
  // The first run has 50 old records and one new. The second has 49 old and two new, which shows
  // that a new record from an earlier run is spared too, although its name sorts first.
  for (int run = 0; run < 2; ++run) {
    WriteText(log, "new\n");
    char written[MAX_PATH];
    ASSERT_TRUE(SaveFailureRecord(kFolder, At(2020, 1, 1, 0, 0, run), "update-remote", written,
                                  sizeof written));
    // The name reported by the save tells pruning which record is new. The date alone would make
    // it the oldest and the first to be deleted.
    PruneFailureRecords(kFolder, kFailureRecordsKept, written);
    // Run 0 takes away before[0] and run 1 before[1], one for each record added.
    expected.erase(std::find(expected.begin(), expected.end(), before[run]));
    expected.push_back(written);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder), expected) << "run " << run;
    EXPECT_EQ(ReadText(folder / written), kFirstLine + "new\n");
  }
}

// Records dated after the new one (from before the clock went back) go
// first, even when others carry earlier names.
TEST_F(RecordFilesTest, RecordsFromBeforeTheClockWentBackGoFirst) {
  // Dated before the new record of 2020, so they do not come from the time the clock was ahead,
  // and have to outlast the 2026 ones.
  const std::vector<std::string> early = {"2019-06-01_08-00-00_test-remote.log",
                                          "2019-07-01_08-00-00_test-remote.log"};
  for (const std::string& name : early) WriteText(folder / name, "x");
  std::vector<std::string> later;
  // Two fewer than the limit, so that with the two early records the folder is exactly full before
  // the save.
  for (int i = 0; i < kFailureRecordsKept - 2; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "2026-06-01_08-%02d-00_update-console.log", i);
    later.push_back(name);
    WriteText(folder / name, "x");
  }
  char written[MAX_PATH];
  ASSERT_TRUE(SaveFailureRecord(kFolder, At(2020, 2, 2, 0, 0, 0), "update-remote", written,
                                sizeof written));
  // Written last but with the earliest of the 2026 names, so the choice has to follow the name and
  // not the time of creation.
  WriteText(folder / "2026-06-01_07-00-00_update-console.log", "x");  // 52 in all
  // Two have to go. Of the records dated after 2020-02-02 the earliest names are 07-00-00 and then
  // 08-00-00, which is later[0].
  PruneFailureRecords(kFolder, kFailureRecordsKept, written);
  EXPECT_FALSE(fs::exists(folder / "2026-06-01_07-00-00_update-console.log"));
  EXPECT_FALSE(fs::exists(folder / later[0]));
  // By name alone these two would be the first to go.
  for (const std::string& name : early) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::exists(folder / written));
  EXPECT_EQ(Names(folder).size(), static_cast<size_t>(kFailureRecordsKept));
}

// Without the name of the record just written, the earliest name goes.
TEST_F(RecordFilesTest, WithoutTheNewNameTheEarliestGoes) {
  // The loop includes the limit itself and so makes 51 records, at minutes 00 to 50. The index is
  // used as the minute, so a limit of 60 or more would give names that are not valid records.
  for (int i = 0; i <= kFailureRecordsKept; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "2026-05-01_10-%02d-00_update-console.log", i);
    WriteText(folder / name, "x");
  }
  // With no new record named there is no date to compare with, and plain name order decides.
  PruneFailureRecords(kFolder, kFailureRecordsKept, nullptr);
  EXPECT_FALSE(fs::exists(folder / "2026-05-01_10-00-00_update-console.log"));
  EXPECT_EQ(Names(folder).size(), static_cast<size_t>(kFailureRecordsKept));
}

// The boundary case: a full folder loses nothing, because removal starts only above the limit.
TEST_F(RecordFilesTest, FiftyRecordsAreAllKept) {
  for (int i = 0; i < kFailureRecordsKept; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "2026-01-01_10-00-%02d_update-console.log", i);
    WriteText(folder / name, "x");
  }
  PruneFailureRecords(kFolder, kFailureRecordsKept);
  // The number is written out here on purpose of the check: the loop follows the constant, so
  // changing kFailureRecordsKept makes this comparison fail.
  EXPECT_EQ(Names(folder).size(), 50u);
}

// The failure mark decides, never the text: a failure-looking text printed
// by itself leaves the command as it was, and FailCommand marks it whatever
// it prints. Either way the terminal shows the same text.
enum class PrintedBy { kTermPrintf, kFailCommand };

// One text sent through one of the two ways of printing, with what the screen must show and
// whether the command must count as failed.
struct MarkCase {
  const char* name;
  PrintedBy by;
  std::string format;
  const char* argument;  // the one %s argument, nullptr for none
  std::string shown;     // the screen's rows, trailing blanks and rows cut
  bool failed;
};

// Prints the label in place of the struct's bytes, as for the other tables.
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureMarkTest : public ::testing::TestWithParam<MarkCase> {};

// The screen, the language and the failure mark are global state shared by the cases, so the test
// sets them itself before printing and does not rely on what ran earlier.
TEST_P(FailureMarkTest, OnlyTheMarkFailsTheCommand) {
  const MarkCase& c = GetParam();
  g_main_window = nullptr;  // no window: nothing to repaint
  g_message_language = 1;
  // BufferText reads the screen as a whole, so text left by an earlier case would be compared too.
  ClearScreen();
  // Starting a command clears the mark, so this has to come before the printing. Done afterwards,
  // it would wipe out the mark under test.
  BeginCommandRecord(101);
  const char* format = c.format.c_str();
  if (c.by == PrintedBy::kFailCommand) {
    // An argument is passed only for formats with a %s. The two forms keep format and arguments
    // matched for both functions.
    if (c.argument != nullptr)
      FailCommand(format, c.argument);
    else
      FailCommand(format);
  } else {
    if (c.argument != nullptr)
      TermPrintf(format, c.argument);
    else
      TermPrintf(format);
  }
  EXPECT_EQ(kxtest::BufferText(), c.shown);
  EXPECT_EQ(CommandFailed(), c.failed);
  // The next command starts unmarked.
  BeginCommandRecord(0);
  // This has weight in the cases that failed: the mark was set just before, and starting the next
  // command must have taken it away.
  EXPECT_FALSE(CommandFailed());
}

// The stick texts end in a line break, while the `shown` values in the table do not, since
// trailing blank rows are cut from the screen text.
const std::string kStickSpanish = "Error en llavero-USB.  Intertarlo de nuevo\n";
const std::string kStickEnglish = "Error USB-Stick.  Try again\n";

// Several texts appear twice, printed plainly with false and through FailCommand with true, so the
// text cannot be what makes the difference. A leading "\n" stays in the expected text as an empty
// first row. The last row prints nothing at all and still fails the command.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureMarkTest,
    ::testing::Values(
        // Texts that used to mark the command by their shape alone.
        MarkCase{"PrintedUpdateError", PrintedBy::kTermPrintf, "\n...ERROR...\n", nullptr,
                 "\n...ERROR...", false},
        MarkCase{"PrintedVexpodError", PrintedBy::kTermPrintf, "...ERROR %s...", "Erase",
                 "...ERROR Erase...", false},
        MarkCase{"PrintedDiagnostic", PrintedBy::kTermPrintf, "\n%s\n", "CreateFile",
                 "\nCreateFile", false},
        MarkCase{"PrintedStickErrorSpanish", PrintedBy::kTermPrintf, kStickSpanish, nullptr,
                 "Error en llavero-USB.  Intertarlo de nuevo", false},
        MarkCase{"PrintedStickErrorEnglish", PrintedBy::kTermPrintf, kStickEnglish, nullptr,
                 "Error USB-Stick.  Try again", false},
        MarkCase{"PrintedUpdated", PrintedBy::kTermPrintf, "%s Updated\n", "Remote",
                 "Remote Updated", false},
        // The same texts through the failure mark.
        MarkCase{"FailedUpdateError", PrintedBy::kFailCommand, "\n...ERROR...\n", nullptr,
                 "\n...ERROR...", true},
        MarkCase{"FailedVexpodError", PrintedBy::kFailCommand, "...ERROR %s...", "Erase",
                 "...ERROR Erase...", true},
        MarkCase{"FailedDiagnostic", PrintedBy::kFailCommand, "\n%s\n", "CreateFile",
                 "\nCreateFile", true},
        MarkCase{"FailedStickError", PrintedBy::kFailCommand, kStickEnglish, nullptr,
                 "Error USB-Stick.  Try again", true},
        // The mark, not the words: any text fails the command through it.
        MarkCase{"FailedWithAnyText", PrintedBy::kFailCommand, "%s not found\n", "ZANTIKO",
                 "ZANTIKO not found", true},
        MarkCase{"FailedWithNothingShown", PrintedBy::kFailCommand, "", nullptr, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
