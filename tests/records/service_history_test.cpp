// The service history: the line of each command as CSV writes it, the file
// that only ever grows, and kxlog --history with its filters.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxlog/history_table.h"
#include "tests/records/records_support.h"
#include "kxlog/kxlog_command.h"
#include "platform/pc.h"
#include "platform/win.h"
#include "resources/version.h"
#include "shell/about_box.h"
#include "shell/service_history.h"

namespace {

namespace fs = std::filesystem;

constexpr char kHistory[] = "C:\\ProgramData\\Kxsfupdt\\history.csv";
// The seven columns in the order the line tests expect their values. A new or moved column changes
// this heading and each expected line together.
const std::string kColumns = "time,program,command,outcome,desk,sent,record\r\n";

using kxtest::At;
using kxtest::ReadText;

// ---- one field
struct FieldCase {
  // Becomes the last part of the test's name, so it must be unique in its table and made of
  // letters and digits only.
  const char* name;
  const char* field;
  const char* expected;
};
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}
class CsvFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvFieldTest, WrittenAsRfc4180AndReadBackTheSame) {
  char out[128];
  const size_t length = FormatCsvField(out, sizeof out, GetParam().field);
  EXPECT_STREQ(out, GetParam().expected);
  // The returned length leaves out the terminating zero.
  EXPECT_EQ(length, std::strlen(GetParam().expected));
  // kxlog reads back what the program wrote (bytes outside ASCII aside).
  std::vector<std::string> fields;
  // The extra ",x" shows that the field ends where it should: a missing closing quote would
  // swallow the comma or make the split fail.
  ASSERT_TRUE(SplitCsvLine(std::string(out) + ",x", &fields));
  ASSERT_EQ(fields.size(), 2u);
  std::string ascii = GetParam().field;
  for (char& c : ascii)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  EXPECT_EQ(fields[0], ascii);
  EXPECT_EQ(fields[1], "x");
}

// Only a comma or a quote brings quotes around a field, and a quote inside is doubled. A single
// quote thus grows to four characters: two around the field and two for itself.
INSTANTIATE_TEST_SUITE_P(
    Fields, CsvFieldTest,
    ::testing::Values(FieldCase{"Plain", "Update Console", "Update Console"},
                      FieldCase{"Empty", "", ""},
                      FieldCase{"Comma", "Console 1A2B3C4D, languages",
                                "\"Console 1A2B3C4D, languages\""},
                      FieldCase{"Quote", "desk \"B\"", "\"desk \"\"B\"\"\""},
                      FieldCase{"OnlyAQuote", "\"", "\"\"\"\""},
                      FieldCase{"NotAsciiBecomesAQuestionMark", "Espa\xA4ol", "Espa?ol"},
                      FieldCase{"LineBreakStaysOnOneLine", "a\r\nb", "a??b"},
                      FieldCase{"TabAndDelete", "a\tb\x7F", "a?b?"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(CsvFieldTest, TooSmallABufferGivesNothingRatherThanHalfAField) {
  char out[8];
  // Eight characters need nine bytes with the terminating zero, one more than there is; the seven
  // below just fit.
  EXPECT_EQ(FormatCsvField(out, sizeof out, "12345678"), 0u);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(FormatCsvField(out, sizeof out, "1234567"), 7u);
  // The closing quote must fit too.
  EXPECT_EQ(FormatCsvField(out, sizeof out, "a,b,c,"), 0u);
  // Five characters, two quotes and the terminating zero make eight bytes. The case before has one
  // character more and would need nine.
  EXPECT_EQ(FormatCsvField(out, sizeof out, "a,b,c"), 7u);
}

// For a line that must be refused, fields stays empty and is not compared: the test makes no claim
// about what a failed split leaves behind.
struct SplitCase {
  const char* line;
  bool ok;
  std::vector<std::string> fields;
};
class CsvSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CsvSplitTest, Fields) {
  std::vector<std::string> fields;
  EXPECT_EQ(SplitCsvLine(GetParam().line, &fields), GetParam().ok) << GetParam().line;
  if (GetParam().ok) {
    EXPECT_EQ(fields, GetParam().fields);
  }
}

// An empty line is one empty field, and a comma at the end opens another. The refused lines have a
// quote that is never closed, text after a closing quote, and a quote in the middle of a plain
// field.
INSTANTIATE_TEST_SUITE_P(Lines, CsvSplitTest,
                         ::testing::Values(SplitCase{"a,b", true, {"a", "b"}},
                                           SplitCase{"", true, {""}},
                                           SplitCase{"a,,", true, {"a", "", ""}},
                                           SplitCase{"\"a,b\",c", true, {"a,b", "c"}},
                                           SplitCase{"\"say \"\"hi\"\"\"", true, {"say \"hi\""}},
                                           SplitCase{"\"open", false, {}},
                                           SplitCase{"\"a\"b,c", false, {}},
                                           SplitCase{"a\"b", false, {}}));

// ---- the line
TEST(HistoryLineTest, ColumnsInTheirOrderEndedByCrLf) {
  // Filled by position, so the values must stand in the order of the struct's members.
  HistoryEntry entry{At(2027, 1, 3, 9, 5, 7),
                     "Update Console",
                     CommandOutcome::kFailed,
                     "USB\\VID_1D2B&PID_0003\\DESK0001",
                     "Console 1A2B3C4D; languages CASTELLANO, ENGLISH",
                     "2027-01-03_09-05-07_update-console.log"};
  char line[kHistoryLineBytes];
  ASSERT_TRUE(FormatHistoryLine(line, sizeof line, entry));
  // Only the field with the comma is quoted; spaces, semicolons and backslashes leave a field as
  // it is. One-digit parts of the time are padded, so 9:5:7 becomes 09:05:07.
  EXPECT_STREQ(line, "2027-01-03 09:05:07,Kxsfupdt " KX_UPDATER_VERSION_TEXT
                     ",Update Console,failed,USB\\VID_1D2B&PID_0003\\DESK0001,\"Console 1A2B3C4D; "
                     "languages CASTELLANO, ENGLISH\",2027-01-03_09-05-07_update-console.log\r\n");
}

TEST(HistoryLineTest, EveryOutcomeHasItsWord) {
  const std::pair<CommandOutcome, const char*> words[] = {{CommandOutcome::kSucceeded, "succeeded"},
                                                          {CommandOutcome::kFailed, "failed"},
                                                          {CommandOutcome::kNotFound, "not found"},
                                                          {CommandOutcome::kCancelled, "cancelled"},
                                                          {CommandOutcome::kClosed, "closed"}};
  for (const auto& [outcome, word] : words) EXPECT_STREQ(OutcomeText(outcome), word);
}

TEST(HistoryLineTest, NullFieldsAreEmpty) {
  // Desk, sent and record are null. Each still gets its comma, which keeps the line at seven
  // columns.
  HistoryEntry entry{
      At(2027, 1, 3, 9, 5, 7), "Exit?", CommandOutcome::kSucceeded, nullptr, nullptr, nullptr};
  char line[kHistoryLineBytes];
  ASSERT_TRUE(FormatHistoryLine(line, sizeof line, entry));
  EXPECT_STREQ(line,
               "2027-01-03 09:05:07,Kxsfupdt " KX_UPDATER_VERSION_TEXT ",Exit?,succeeded,,,\r\n");
}

TEST(HistoryLineTest, ImageTextIsTheAboutBoxsNameAndCrc) {
  char sent[128];
  ASSERT_TRUE(ImageSentText("Remote", sent, sizeof sent));
  char about[2048];
  AboutText(about, sizeof about);
  // The About box lists "Remote: N bytes, CRC-32 XXXXXXXX"; the history
  // names the same image with the same digits.
  const std::string crc = std::string(sent).substr(std::strlen("Remote "));
  // Eight digits must be left after the name. An empty rest would make the search for "CRC-32 "
  // below succeed with no number compared.
  ASSERT_EQ(crc.size(), 8u);
  EXPECT_NE(std::string(about).find("\nRemote: "), std::string::npos);
  EXPECT_NE(std::string(about).find("CRC-32 " + crc), std::string::npos);
  ASSERT_TRUE(ImageSentText("Vinculum file", sent, sizeof sent));
  EXPECT_NE(std::string(sent).find(" version "), std::string::npos) << sent;
  // An unknown name must also clear the buffer, which still holds the Vinculum text from the call
  // before.
  EXPECT_FALSE(ImageSentText("Toaster", sent, sizeof sent));
  EXPECT_STREQ(sent, "");
}

// ---- the file
class HistoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryA("C:\\ProgramData", nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryA("C:\\ProgramData\\Kxsfupdt", nullptr));
    host = pc.HostPathOf(kHistory);
  }
  // Entries differ only in minute and outcome, which is enough to tell their lines apart. The
  // empty strings stand for a command without desk, image or record.
  HistoryEntry Entry(int minute, CommandOutcome outcome) {
    return HistoryEntry{At(2027, 1, 3, 9, minute, 0), "Update Remote", outcome, "", "", ""};
  }
  kxp::Pc pc;
  fs::path host;
};

TEST_F(HistoryFileTest, NewFileGetsTheColumnsThenEachLineIsAppendedAndFlushed) {
  ASSERT_TRUE(AppendHistoryLine(kHistory, Entry(1, CommandOutcome::kSucceeded)));
  ASSERT_TRUE(AppendHistoryLine(kHistory, Entry(2, CommandOutcome::kNotFound)));
  const std::string version = "Kxsfupdt " KX_UPDATER_VERSION_TEXT;
  EXPECT_EQ(ReadText(host), kColumns + "2027-01-03 09:01:00," + version +
                                ",Update Remote,succeeded,,,\r\n" + "2027-01-03 09:02:00," +
                                version + ",Update Remote,not found,,,\r\n");
  const auto journal = pc.Journal();
  // One flush for each appended line; the columns go out with the first line and get no flush of
  // their own.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), std::string("flush ") + kHistory), 2);
}

TEST_F(HistoryFileTest, WhatTheFileHeldStaysAsItWas) {
  // A department's own line, a line of an older build: never rewritten.
  const std::string before = kColumns + "garbage that is not ours\r\n";
  // Binary mode keeps the CR LF as written, so the comparison below is exact.
  std::ofstream(host, std::ios::binary) << before;
  ASSERT_TRUE(AppendHistoryLine(kHistory, Entry(3, CommandOutcome::kCancelled)));
  const std::string after = ReadText(host);
  EXPECT_EQ(after.substr(0, before.size()), before);
  // The search starts at 1 to step over the heading at the very start; anything it finds would be
  // a second one.
  EXPECT_EQ(after.find(kColumns, 1), std::string::npos) << "columns written twice";
}

TEST_F(HistoryFileTest, AnEmptyFileGetsTheColumns) {
  // The file exists but holds nothing. The heading must therefore depend on the content and not on
  // whether the file had to be created.
  std::ofstream(host, std::ios::binary) << "";
  ASSERT_TRUE(AppendHistoryLine(kHistory, Entry(4, CommandOutcome::kClosed)));
  EXPECT_EQ(ReadText(host).substr(0, kColumns.size()), kColumns);
}

TEST_F(HistoryFileTest, AFileThatCannotBeOpenedOrFlushedIsReported) {
  pc.Fail({"CreateFileA", kHistory});
  EXPECT_FALSE(AppendHistoryLine(kHistory, Entry(5, CommandOutcome::kSucceeded)));
  EXPECT_FALSE(fs::exists(host));
  // Lifts the first failure, so the next call gets past opening the file and meets only the
  // failing flush.
  pc.ClearFailures();
  pc.Fail({"FlushFileBuffers", kHistory});
  // An unflushed line counts as not written, even though the file could be opened.
  EXPECT_FALSE(AppendHistoryLine(kHistory, Entry(6, CommandOutcome::kSucceeded)));
}

TEST_F(HistoryFileTest, AnOverlongSentFieldGivesWayAndTheRestIsKept) {
  // Twice the size of a whole line's buffer, so the field cannot fit whatever else the line holds.
  // The entry only points to this string, which has to live until the append is done.
  const std::string sent(2 * kHistoryLineBytes, 'x');
  HistoryEntry entry = Entry(7, CommandOutcome::kSucceeded);
  entry.sent = sent.c_str();
  entry.record = "2027-01-03_09-07-00_update-remote.log";
  ASSERT_TRUE(AppendHistoryLine(kHistory, entry));
  const std::string text = ReadText(host);
  EXPECT_NE(text.find(",(too long to keep),2027-01-03_09-07-00_update-remote.log\r\n"),
            std::string::npos)
      << text;
}

// ---- kxlog --history
using kxtest::KxlogRun;

class KxlogHistoryTest : public HistoryFileTest {
 protected:
  KxlogRun Kxlog(std::vector<std::string> arguments) { return kxtest::RunKxlog(arguments); }
  // Replaces the history with three commands on three days, from two desks written in different
  // case, of which only the failed one has a record. The alignment and filter tests rely on just
  // this mix, so a change here needs their expectations checked.
  void ThreeLines() {
    const std::string v = "Kxsfupdt " KX_UPDATER_VERSION_TEXT;
    std::ofstream(host, std::ios::binary)
        << kColumns << "2027-01-01 10:00:00," << v << ",Update Console,succeeded,DESK-A,"
        << "Console 1A2B3C4D,\r\n"
        << "2027-01-02 11:30:00," << v << ",Update Remote,failed,desk-b,Remote 00C0FFEE,"
        << "2027-01-02_11-30-00_update-remote.log\r\n"
        << "2027-01-03 08:15:00," << v << ",Set MAC Address,succeeded,DESK-A,"
        << "00-1F-19-000042,\r\n";
  }
  // The table's lines, without their padding.
  static std::vector<std::string> Rows(const std::string& out) {
    // Splits at line feeds and leaves the spaces inside a row alone, since the alignment test
    // looks at character positions.
    std::vector<std::string> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
  }
};

TEST_F(KxlogHistoryTest, TableIsAlignedAndNewestLast) {
  ThreeLines();
  const KxlogRun run = Kxlog({"--history"});
  EXPECT_EQ(run.code, 0) << run.err;
  const auto rows = Rows(run.out);
  // The heading and the three commands.
  ASSERT_EQ(rows.size(), 4u) << run.out;
  EXPECT_EQ(rows[0].rfind("time", 0), 0u);
  EXPECT_NE(rows[1].find("Update Console"), std::string::npos);
  EXPECT_NE(rows[3].find("Set MAC Address"), std::string::npos);
  // Each column starts where its heading does.
  for (const char* heading : {"command", "outcome", "desk", "sent", "record"}) {
    // The position of the heading in the first row is the column each later row is measured
    // against.
    const size_t at = rows[0].find(heading);
    ASSERT_NE(at, std::string::npos);
    for (size_t r = 1; r < rows.size(); ++r) {
      // Only Update Remote's line has a record; the others end before it.
      if (std::string(heading) == "record" && rows[r].find(".log") == std::string::npos) {
        // A row without a record ends before that column and is not padded out to it.
        EXPECT_LT(rows[r].size(), at) << rows[r];
        continue;
      }
      // Makes sure the row reaches the column before it is indexed. The value must begin exactly
      // there, with a space to its left.
      ASSERT_GT(rows[r].size(), at) << heading;
      EXPECT_NE(rows[r][at], ' ') << heading << " in row " << r << ": " << rows[r];
      EXPECT_EQ(rows[r][at - 1], ' ') << heading << " in row " << r;
    }
  }
}

// The arguments are those after --history. The commands are listed oldest first, as the table
// shows them.
struct FilterCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> commands;  // in the order shown
};
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}
class KxlogHistoryFilterTest : public KxlogHistoryTest,
                               public ::testing::WithParamInterface<FilterCase> {};

TEST_P(KxlogHistoryFilterTest, KeepsTheLinesAsked) {
  ThreeLines();
  std::vector<std::string> arguments = {"--history"};
  for (const auto& a : GetParam().arguments) arguments.push_back(a);
  const KxlogRun run = Kxlog(arguments);
  EXPECT_EQ(run.code, 0) << run.err;
  std::vector<std::string> shown;
  // The outer loop goes by row, so shown follows the order of the table and not that of the three
  // names. The heading row holds none of them and adds nothing.
  for (const std::string& row : Rows(run.out))
    for (const char* command : {"Update Console", "Update Remote", "Set MAC Address"})
      if (row.find(command) != std::string::npos) shown.push_back(command);
  EXPECT_EQ(shown, GetParam().commands) << run.out;
}

// A desk matches on a part of its name in any case, so "B" finds desk-b. The --since day itself is
// included, and two filters must both hold. A filter that leaves no line is still a good run with
// exit code 0.
INSTANTIATE_TEST_SUITE_P(
    Filters, KxlogHistoryFilterTest,
    ::testing::Values(
        FilterCase{"All", {}, {"Update Console", "Update Remote", "Set MAC Address"}},
        FilterCase{"DeskInAnyCase", {"--desk", "desk-a"}, {"Update Console", "Set MAC Address"}},
        FilterCase{"DeskPart", {"--desk", "B"}, {"Update Remote"}},
        FilterCase{
            "SinceTheDayItself", {"--since", "2027-01-02"}, {"Update Remote", "Set MAC Address"}},
        FilterCase{"SinceAfterTheLast", {"--since", "2027-01-04"}, {}},
        FilterCase{"Both", {"--desk", "DESK-A", "--since", "2027-01-02"}, {"Set MAC Address"}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// Both situations give exit code 2, but each has its own message, so the user can tell a missing
// file from one without commands.
TEST_F(KxlogHistoryTest, NoHistoryOrOnlyItsColumnsIsNothingToRead) {
  KxlogRun run = Kxlog({"--history"});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("no service history"), std::string::npos) << run.err;
  std::ofstream(host, std::ios::binary) << kColumns;
  run = Kxlog({"--history"});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("holds no command yet"), std::string::npos) << run.err;
}

TEST_F(KxlogHistoryTest, ANamedHistoryIsRead) {
  ThreeLines();
  const std::string copy = "C:\\Work\\copy.csv";
  fs::copy_file(host, pc.HostPathOf(copy));
  // With the usual file gone, the row found below can only come from the named copy.
  fs::remove(host);
  const KxlogRun run = Kxlog({"--history", copy, "--desk", "desk-b"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("Update Remote"), std::string::npos);
}

TEST_F(KxlogHistoryTest, UnreadableLinesAreCountedNotShown) {
  ThreeLines();
  // Appends a line whose quote is never closed. The other lines are still shown and the exit code
  // stays 0; the unreadable one only appears as a count in the error text.
  std::ofstream(host, std::ios::binary | std::ios::app) << "\"cut in the middle\r\n";
  const KxlogRun run = Kxlog({"--history"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.err.find("1 line(s)"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("cut in the middle"), std::string::npos);
}

// These cases have no name, so googletest numbers them.
struct WrongCase {
  std::vector<std::string> arguments;
  const char* said;
};
class KxlogHistoryOptionTest : public KxlogHistoryTest,
                               public ::testing::WithParamInterface<WrongCase> {};

TEST_P(KxlogHistoryOptionTest, WrongUseSaysWhatIsWrong) {
  // A readable history is in place, so exit code 2 comes from the options and not from a missing
  // file.
  ThreeLines();
  const KxlogRun run = Kxlog(GetParam().arguments);
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

// The month 13 has the right shape but is out of range, so a date is checked for more than its
// pattern. The filters are refused without --history, and the log options are refused with it.
INSTANTIATE_TEST_SUITE_P(
    Options, KxlogHistoryOptionTest,
    ::testing::Values(WrongCase{{"--history", "--since", "2027-13-01"}, "YYYY-MM-DD"},
                      WrongCase{{"--history", "--since", "yesterday"}, "YYYY-MM-DD"},
                      WrongCase{{"--history", "--since"}, "needs a value"},
                      WrongCase{{"--history", "--desk"}, "needs a value"},
                      WrongCase{{"--desk", "A"}, "goes with --history"},
                      WrongCase{{"--since", "2027-01-01"}, "goes with --history"},
                      WrongCase{{"--history", "--summary"}, "does not go with --history"},
                      WrongCase{{"--history", "--latest"}, "does not go with --history"}));

}  // namespace
