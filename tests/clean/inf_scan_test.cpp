// The scan of C:\Windows\Inf for our driver's INF files and their PNF twins,
// and the driver file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "tests/clean/clean_fixture.h"

namespace {

const std::string kInf = "Windows/Inf/";

std::string Repeat(char c, size_t count) {
  return std::string(count, c);
}

// Puts the byte order mark FF FE first, then each character with its low byte in front and a zero
// behind it, which is right for ASCII only. "Kx" becomes 4B 00 78 00, so the marker's seven bytes
// never stand side by side in the file.
std::string Utf16(const std::string& ascii) {
  std::string wide = "\xff\xfe";
  for (char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

// Each line is two bytes in the file but a single character once text mode has turned CR LF into a
// newline.
std::string CrLfLines(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "\r\n";
  return text;
}

struct InfCase {
  // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
  // digits and underscores.
  const char* label;
  // Files put into the INF folder: name and content.
  std::vector<std::pair<std::string, std::string>> files;
  // What the folder holds afterwards, sorted.
  std::vector<std::string> left;
  // A call that fails on the way ("fopen", "fread"), for the file named.
  std::optional<kxp::FailRule> failure = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup and shows the label where it prints the
// parameter.
void PrintTo(const InfCase& c, std::ostream* os) {
  *os << c.label;
}

// Every case also holds "zz_marked.inf" with its twin: it comes last in the
// scan, so its removal shows that the scan went on past the case's files.
const std::vector<InfCase>& InfCases() {
  // The marker has 7 characters. Behind 992 others it fills places 993 to 999 and is found; behind
  // 993 its last letter is character 1000 and the file stays. In the CR LF case 500 lines take
  // 1000 bytes but count as 500 characters, so the marker ends at 507. The twin of "a.b.inf" is
  // "a.pnf", so "a.b.pnf" is left. The NUL case passes its length, 3 + 1 + 7 = 11, because a plain
  // literal would be cut at the NUL.
  static const std::vector<InfCase> cases = {
      {"marked_inf_and_its_twin_go",
       {{"oem12.inf", "[Version]\r\nProvider=Kx-Glow\r\n"}, {"oem12.pnf", "p"}},
       {}},
      {"twin_name_is_cut_at_the_first_dot",
       {{"a.b.inf", "; Kx-Glow\r\n"}, {"a.pnf", "p"}, {"a.b.pnf", "p"}},
       {"a.b.pnf"}},
      {"marked_inf_without_twin_goes_alone",
       {{"solo.inf", "Kx-Glow"}, {"other.pnf", "p"}},
       {"other.pnf"}},
      {"unmarked_inf_and_its_twin_stay",
       {{"oem13.inf", "[Version]\r\nProvider=Other\r\n"}, {"oem13.pnf", "p"}},
       {"oem13.inf", "oem13.pnf"}},
      {"marker_ending_at_character_999_is_found",
       {{"edge.inf", Repeat('x', 992) + "Kx-Glow"}, {"edge.pnf", "p"}},
       {}},
      {"marker_reaching_past_character_999_is_not_found",
       {{"cut.inf", Repeat('x', 993) + "Kx-Glow"}, {"cut.pnf", "p"}},
       {"cut.inf", "cut.pnf"}},
      {"marker_beyond_the_first_999_characters_is_not_found",
       {{"late.inf", Repeat('x', 2000) + "Kx-Glow\r\n"}, {"late.pnf", "p"}},
       {"late.inf", "late.pnf"}},
      {"cr_lf_counts_as_one_character",
       {{"crlf.inf", CrLfLines(500) + "Kx-Glow\r\n"}, {"crlf.pnf", "p"}},
       {}},
      {"lower_case_marker_does_not_match", {{"lower.inf", "kx-glow"}}, {"lower.inf"}},
      {"upper_case_marker_does_not_match", {{"upper.inf", "KX-GLOW"}}, {"upper.inf"}},
      {"utf16_marker_does_not_match", {{"wide.inf", Utf16("Kx-Glow\r\n")}}, {"wide.inf"}},
      {"nul_before_marker_hides_it",
       {{"nul.inf", std::string("abc\0Kx-Glow", 11)}, {"nul.pnf", "p"}},
       {"nul.inf", "nul.pnf"}},
      {"ctrl_z_before_marker_ends_the_text", {{"eof.inf", "abc\x1aKx-Glow"}}, {"eof.inf"}},
      {"names_match_without_regard_to_case", {{"OEM7.INF", "Kx-Glow"}, {"oem7.PNF", "p"}}, {}},
      {"only_inf_files_are_searched",
       {{"marked.txt", "Kx-Glow"}, {"marked.inf.bak", "Kx-Glow"}, {"marked.pnf", "p"}},
       {"marked.inf.bak", "marked.pnf", "marked.txt"}},
      {"empty_inf_stays", {{"empty.inf", ""}}, {"empty.inf"}},
      {"unreadable_inf_stays_and_the_scan_goes_on",
       {{"bad.inf", "Kx-Glow"}, {"bad.pnf", "p"}},
       {"bad.inf", "bad.pnf"},
       kxp::FailRule{"fopen", "bad.inf", 0, -1, ERROR_ACCESS_DENIED}},
      {"inf_with_read_error_stays_and_the_scan_goes_on",
       {{"bad.inf", "Kx-Glow"}, {"bad.pnf", "p"}},
       {"bad.inf", "bad.pnf"},
       kxp::FailRule{"fread", "bad.inf", 0, -1, ERROR_GEN_FAILURE}},
      {"twin_that_cannot_be_deleted_changes_nothing_else",
       {{"held.inf", "Kx-Glow"}, {"held.pnf", "p"}},
       {"held.pnf"},
       kxp::FailRule{"DeleteFileA", "held.pnf", 0, -1, ERROR_ACCESS_DENIED}},
  };
  return cases;
}

class InfScanTest : public CleanFixture, public ::testing::WithParamInterface<InfCase> {};

TEST_P(InfScanTest, RemovesExactlyTheMarkedFilesAndTheirTwins) {
  const InfCase& c = GetParam();
  for (const auto& [name, content] : c.files) WriteFile(kInf + name, content);
  // No case lists this pair in `left`, so the comparison at the end also demands that both files
  // are gone.
  WriteFile(kInf + "zz_marked.inf", "Kx-Glow");
  WriteFile(kInf + "zz_marked.pnf", "p");
  if (c.failure) pc_.Fail(*c.failure);

  RunCleanAndCheckOutput();

  // Comparing the whole folder catches a file removed wrongly as well as one left behind.
  EXPECT_EQ(FolderEntries("Windows/Inf"), c.left);
}

INSTANTIATE_TEST_SUITE_P(Files, InfScanTest, ::testing::ValuesIn(InfCases()),
                         [](const auto& info) { return std::string(info.param.label); });

using InfFolderTest = CleanFixture;

TEST_F(InfFolderTest, WithoutAnInfFolderNoOtherFolderIsScanned) {
  // The fixture has already created this folder. Without it the run must still print both lines
  // and return 0.
  std::filesystem::remove_all(HostFile("Windows/Inf"));
  // Marked INF files where a scan in the wrong place would find them: the
  // starting directory, and the folders around the missing one.
  WriteFile("Work/here.inf", "Kx-Glow");
  WriteFile("Windows/up.inf", "Kx-Glow");
  WriteFile("root.inf", "Kx-Glow");
  RunCleanAndCheckOutput();
  EXPECT_TRUE(FileExists("Work/here.inf"));
  EXPECT_TRUE(FileExists("Windows/up.inf"));
  EXPECT_TRUE(FileExists("root.inf"));
}

TEST_F(InfFolderTest, WhenTheInfFolderCannotBeEnteredNothingIsScanned) {
  WriteFile(kInf + "oem12.inf", "Kx-Glow");
  // If the tool ignored the failed change of folder, it would search the starting directory and
  // delete this file.
  WriteFile("Work/here.inf", "Kx-Glow");
  pc_.Fail({"SetCurrentDirectoryA", "Inf", 0, -1, ERROR_ACCESS_DENIED});
  RunCleanAndCheckOutput();
  EXPECT_TRUE(FileExists(kInf + "oem12.inf"));
  EXPECT_TRUE(FileExists("Work/here.inf"));
}

TEST_F(InfFolderTest, AnEmptyInfFolderIsNoProblem) {
  RunCleanAndCheckOutput();
  EXPECT_TRUE(FolderEntries("Windows/Inf").empty());
}

TEST_F(InfFolderTest, AFolderNamedLikeAnInfFileIsPassedOver) {
  std::filesystem::create_directories(HostFile(kInf + "folder.inf"));
  WriteFile(kInf + "zz.inf", "Kx-Glow");
  RunCleanAndCheckOutput();
  EXPECT_EQ(FolderEntries("Windows/Inf"), std::vector<std::string>{"folder.inf"});
}

using DriverFileTest = CleanFixture;

TEST_F(DriverFileTest, TheDriverFileGoesAndItsNeighboursStay) {
  WriteFile("Windows/System32/Drivers/VaDiz.sys", "driver");
  WriteFile("Windows/System32/Drivers/other.sys", "driver");
  // The same name in another folder shows that the tool deletes by the full path; other.sys above
  // shows that it does not empty the drivers folder.
  WriteFile(kInf + "VaDiz.sys", "not the driver");
  RunCleanAndCheckOutput();
  EXPECT_EQ(FolderEntries("Windows/System32/Drivers"), std::vector<std::string>{"other.sys"});
  EXPECT_TRUE(FileExists(kInf + "VaDiz.sys"));
}

TEST_F(DriverFileTest, TheDriverFileIsFoundWhateverTheCaseOfItsFolders) {
  // The fixture's own "Windows" tree goes first, because on a host that tells case apart both
  // spellings would stand side by side. The INF folder is not made again, so this run also does
  // without one.
  std::filesystem::remove_all(HostFile("Windows"));
  std::filesystem::create_directories(HostFile("windows/system32/drivers"));
  WriteFile("windows/system32/drivers/vadiz.SYS", "driver");
  RunCleanAndCheckOutput();
  EXPECT_FALSE(FileExists("windows/system32/drivers/vadiz.SYS"));
}

// The driver file and the INF scan must not depend on each other, so each of the two runs has a
// marked INF file that has to go whatever happens to the driver.
TEST_F(DriverFileTest, AMissingOrUndeletableDriverFileChangesNothingElse) {
  WriteFile(kInf + "oem12.inf", "Kx-Glow");
  RunCleanAndCheckOutput();  // no driver file at all
  EXPECT_FALSE(FileExists(kInf + "oem12.inf"));

  WriteFile("Windows/System32/Drivers/VaDiz.sys", "driver");
  WriteFile(kInf + "oem13.inf", "Kx-Glow");
  // The rule names only the driver file, so the deletion of oem13.inf in the same run is not held
  // up.
  pc_.Fail({"DeleteFileA", "VaDiz.sys", 0, -1, ERROR_ACCESS_DENIED});
  RunCleanAndCheckOutput();
  // The file still being there proves that the deletion really was refused in this run.
  EXPECT_TRUE(FileExists("Windows/System32/Drivers/VaDiz.sys"));
  EXPECT_FALSE(FileExists(kInf + "oem13.inf"));
}

}  // namespace
