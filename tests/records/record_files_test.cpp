// The failure records' own procedures: the name, the copy, the newest 50
// kept, and the texts that mark a command as failed.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "shell/failure_record.h"
#include "shell/messages.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFolder[] = "C:\\Records";

SYSTEMTIME At(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  return t;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RecordFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryA(kFolder, nullptr));
    ASSERT_TRUE(CreateDirectoryA("TEMP", nullptr));
    folder = pc.HostPathOf(kFolder);
    log = pc.HostPathOf("C:\\Work\\TEMP\\log.txt");
  }
  kxp::Pc pc;
  fs::path folder;
  fs::path log;
};

struct NameCase {
  const char* name;
  SYSTEMTIME time;
  unsigned command;
  const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(RecordNameTest, DateTimeAndCommand) {
  char name[MAX_PATH];
  FailureRecordName(name, sizeof name, GetParam().time, CommandRecordName(GetParam().command));
  EXPECT_STREQ(name, GetParam().expected);
}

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

TEST_F(RecordFilesTest, CopyHoldsTheLogByteForByte) {
  std::string text = "-----User Update-----\n";
  for (int i = 0; i < 3000; ++i) text += "Time:0000abcd Mesa<- Nbytes:4 80 7f 00 01 \n";
  WriteText(log, text);
  ASSERT_TRUE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console"));
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_update-console.log"), text);
  EXPECT_EQ(ReadText(log), text);  // the log itself stays
}

// A record is kept while another handle still has the log open for writing,
// such as a given-up link thread that logs as its read returns (its C
// stream, or a handle as CreateFileA gives it).
TEST_F(RecordFilesTest, RecordIsKeptWhileAStreamWritesTheLog) {
  WriteText(log, "-----User Update-----\n");
  FILE* writer = fopen("TEMP\\log.txt", "a+");
  ASSERT_NE(writer, nullptr);
  fputs("Time:00000010 ->PC Nbytes:1 06 \n", writer);
  fflush(writer);
  const bool kept = SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console");
  fclose(writer);
  ASSERT_TRUE(kept);
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_update-console.log"),
            "-----User Update-----\nTime:00000010 ->PC Nbytes:1 06 \n");
}

TEST_F(RecordFilesTest, RecordIsKeptWhileAHandleWritesTheLog) {
  WriteText(log, "-----User Update-----\n");
  HANDLE writer = CreateFileA("TEMP\\log.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const bool kept = SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console");
  CloseHandle(writer);
  ASSERT_TRUE(kept);
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_update-console.log"), "-----User Update-----\n");
}

TEST_F(RecordFilesTest, SecondRecordInTheSameSecondGetsItsOwnName) {
  WriteText(log, "one\n");
  const SYSTEMTIME t = At(2026, 12, 16, 14, 3, 22);
  ASSERT_TRUE(SaveFailureRecord(kFolder, t, "update-remote"));
  WriteText(log, "two\n");
  ASSERT_TRUE(SaveFailureRecord(kFolder, t, "update-remote"));
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_update-remote.log"), "one\n");
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_update-remote-2.log"), "two\n");
}

TEST_F(RecordFilesTest, RecordThatCannotBeCreatedIsNotMade) {
  WriteText(log, "log\n");
  pc.Fail({"CreateFileA", "Records", 0, -1, ERROR_ACCESS_DENIED});
  EXPECT_FALSE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console"));
  EXPECT_TRUE(Names(folder).empty());
}

TEST_F(RecordFilesTest, CopyThatFailsHalfwayLeavesNothing) {
  WriteText(log, std::string(200000, 'x'));
  pc.Fail({"WriteFile", "", 1, -1, ERROR_DISK_FULL});
  EXPECT_FALSE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "update-console"));
  EXPECT_TRUE(Names(folder).empty());
}

TEST_F(RecordFilesTest, MissingLogGivesAnEmptyRecord) {
  ASSERT_TRUE(SaveFailureRecord(kFolder, At(2026, 12, 16, 14, 3, 22), "vinculum-stick"));
  EXPECT_EQ(ReadText(folder / "2026-12-16_14-03-22_vinculum-stick.log"), "");
}

// 51 records: the oldest goes, the other files of the folder stay.
TEST_F(RecordFilesTest, NewestFiftyAreKept) {
  std::vector<std::string> records;
  for (int i = 0; i < kFailureRecordsKept + 1; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "2026-%02d-%02d_10-00-00_update-console.log", 1 + i / 28,
                  1 + i % 28);
    records.push_back(name);
  }
  // Created newest first, so that neither the order of creation nor of the
  // directory decides.
  for (auto it = records.rbegin(); it != records.rend(); ++it) WriteText(folder / *it, *it);
  WriteText(folder / "kx.ini", "[Kxsfupdt]\n");
  WriteText(folder / "notes.log", "mine\n");
  PruneFailureRecords(kFolder, kFailureRecordsKept);
  std::vector<std::string> expected(records.begin() + 1, records.end());
  expected.push_back("kx.ini");
  expected.push_back("notes.log");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(folder), expected);
}

TEST_F(RecordFilesTest, FiftyRecordsAreAllKept) {
  for (int i = 0; i < kFailureRecordsKept; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "2026-01-01_10-00-%02d_update-console.log", i);
    WriteText(folder / name, "x");
  }
  PruneFailureRecords(kFolder, kFailureRecordsKept);
  EXPECT_EQ(Names(folder).size(), 50u);
}

struct TextCase {
  const char* name;
  std::string format;
  bool failure;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FailureTextTest, MarksOnlyTheFailureTexts) {
  BeginCommandRecord(101);
  NoteTerminalText(GetParam().format.c_str());
  EXPECT_EQ(CommandFailed(), GetParam().failure);
  BeginCommandRecord(0);
  EXPECT_FALSE(CommandFailed());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureTextTest,
    ::testing::Values(
        TextCase{"UpdateError", "\n...ERROR...\n", true},
        TextCase{"VexpodError", "...ERROR %s...", true}, TextCase{"Diagnostic", "\n%s\n", true},
        TextCase{"StickErrorSpanish", "Error en llavero-USB.  Intertarlo de nuevo\n", true},
        TextCase{"StickErrorEnglish", "Error USB-Stick.  Try again\n", true},
        TextCase{"Updated", "%s Updated\n", false}, TextCase{"NotFound", "%s not found\n", false},
        TextCase{"PeripheralOk", "\n...OK...\n", false},
        TextCase{"ErrorWithoutItsLineEnds", "...ERROR...", false},
        TextCase{"PlainLine", "%s\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
