// Update Vinculum by USB-Stick: the drive-letter prompt, the keys it takes,
// and the reflash file on the stand-in's drives, whole or not at all.
#include <filesystem>
#include <fstream>

#include "kxlog/log_reader.h"
#include "payloads/payloads.h"
#include "tests/console_update/update_fixture.h"

namespace {

const char kPrompt[] = "  [->] no USB-Stick";
const char kPushEnter[] = "Push [ENTER] on PC-Keyboard to continue";
const char kStickError[] = "Error USB-Stick.  Try again";
const char kSuccessFirst[] = "Switch on Console.    Insert USB-Stick to Console";
const char kSuccessLast[] =
    "  Don't forget to delete the update file FTRFB.FTD on USB-Stick (on PC)";

std::vector<uint8_t> ReadBytes(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The names in a drive's root folder, as stored.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

class VinculumStickTest : public kxtest::UpdateConsoleTest {
 protected:
  // Starts the program and picks Update Vinculum by USB-Stick; the prompt
  // is on the screen afterwards.
  void OpenPrompt(const std::string& command_line = "") {
    StartProgram(command_line);
    ASSERT_TRUE(pc.PickMenu(102));
    ASSERT_TRUE(RunUntilText(kPrompt));
  }
  // Presses the key and runs until the common ending asks for ENTER.
  void Choose(int key) {
    ASSERT_TRUE(pc.PressKey(key));
    ASSERT_TRUE(RunUntilText(kPushEnter));
  }
  // The screen's rows after the prompt's last line, blank rows left out.
  std::vector<std::string> RowsAfterPrompt() {
    std::vector<std::string> after;
    bool seen = false;
    for (const std::string& raw : kxop::ReadScreen(pc)) {
      const std::string row = Trimmed(raw);
      if (seen && !row.empty()) after.push_back(row);
      seen = seen || row == kPrompt;
    }
    return after;
  }
  std::vector<uint8_t> FileImage() const {
    return std::vector<uint8_t>(kVinculumFile, kVinculumFile + kVinculumFileSize);
  }
};

TEST_F(VinculumStickTest, PromptAsSpecifiedInBothLanguages) {
  OpenPrompt();
  const std::vector<std::string> expected = {"Insert USB-Stick & select the drive letter",
                                             "  [D]  USB-Stick on unit D:", "  ..",
                                             "  [Z]  USB-Stick on unit Z:", kPrompt};
  std::vector<std::string> rows;
  for (const std::string& row : kxop::ReadScreen(pc)) rows.push_back(Trimmed(row));
  auto first = std::find(rows.begin(), rows.end(), expected[0]);
  ASSERT_NE(first, rows.end());
  EXPECT_EQ(std::vector<std::string>(first, first + 5), expected);
}

TEST_F(VinculumStickTest, RightArrowWritesNothingAndPrintsNothingFurther) {
  const std::string d = pc.MapDrive('D');
  const std::string e = pc.MapDrive('E');
  OpenPrompt();
  Choose(VK_RIGHT);
  EXPECT_EQ(RowsAfterPrompt(), std::vector<std::string>{kPushEnter});
  EXPECT_TRUE(Entries(d).empty());
  EXPECT_TRUE(Entries(e).empty());
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntil([&] { return kxop::ScreenText(pc).rfind("Process", 0) == 0; }));
}

// A letter key writes FTRFB.FTD, the file image byte for byte, to the root
// of its drive, named in upper case whatever the keyboard's shift state.
struct LetterCase {
  const char* name;
  int letter;
  int toggled;  // a key pressed and released before (Caps Lock), or 0
  int held;     // a key held while the letter is pressed (Shift), or 0
};

void PrintTo(const LetterCase& c, std::ostream* os) {
  *os << c.name;
}

class StickLetterTest : public VinculumStickTest,
                        public ::testing::WithParamInterface<LetterCase> {};

TEST_P(StickLetterTest, WritesTheFileImageToTheRootOfThatDrive) {
  const LetterCase& c = GetParam();
  const std::string chosen = pc.MapDrive(static_cast<char>(c.letter));
  const std::string other = pc.MapDrive(c.letter == 'D' ? 'E' : 'D');
  std::filesystem::create_directory(chosen + "/sub");
  OpenPrompt();
  if (c.toggled) {
    pc.KeyDown(c.toggled);
    pc.KeyUp(c.toggled);
  }
  if (c.held) pc.KeyDown(c.held);
  Choose(c.letter);
  if (c.held) pc.KeyUp(c.held);

  EXPECT_EQ(Entries(chosen), (std::vector<std::string>{"FTRFB.FTD", "sub"}));
  EXPECT_EQ(ReadBytes(chosen + "/FTRFB.FTD"), FileImage());
  EXPECT_TRUE(Entries(chosen + "/sub").empty());
  EXPECT_TRUE(Entries(other).empty());
  const std::vector<std::string> rows = RowsAfterPrompt();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), kSuccessFirst);
  EXPECT_EQ(rows.back(), kPushEnter);
  EXPECT_NE(std::find(rows.begin(), rows.end(), kSuccessLast), rows.end());
  EXPECT_FALSE(Showed(kStickError));
}

INSTANTIATE_TEST_SUITE_P(Table, StickLetterTest,
                         ::testing::Values(LetterCase{"D", 'D', 0, 0},
                                           LetterCase{"DWithCapsLockOn", 'D', VK_CAPITAL, 0},
                                           LetterCase{"DWithShift", 'D', 0, VK_SHIFT},
                                           LetterCase{"E", 'E', 0, 0}, LetterCase{"Z", 'Z', 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VinculumStickTest, LettersBeforeDAreNoChoice) {
  const std::string a = pc.MapDrive('A');
  const std::string c = pc.MapDrive('C');
  OpenPrompt();
  for (int key : {'A', 'B', 'C'}) {
    pc.KeyDown(key);
    ASSERT_TRUE(pc.RunUntilWaiting());
    pc.KeyUp(key);
  }
  EXPECT_EQ(pc.NowWaiting(), kxp::Waiting::kKeys);
  EXPECT_TRUE(RowsAfterPrompt().empty());
  EXPECT_TRUE(Entries(a).empty());
  EXPECT_FALSE(std::filesystem::exists(c + "/FTRFB.FTD"));
  // Still at the prompt: the right arrow ends it.
  Choose(VK_RIGHT);
  EXPECT_EQ(RowsAfterPrompt(), std::vector<std::string>{kPushEnter});
}

TEST_F(VinculumStickTest, AnExistingFileIsReplaced) {
  const std::string d = pc.MapDrive('D');
  // Longer than the image, and named in lower case.
  std::ofstream(d + "/ftrfb.ftd", std::ios::binary) << std::string(kVinculumFileSize + 5000, 'x');
  OpenPrompt();
  Choose('D');
  ASSERT_EQ(Entries(d).size(), 1u);
  EXPECT_EQ(ReadBytes(d + "/" + Entries(d)[0]), FileImage());
  EXPECT_TRUE(Showed(kSuccessFirst));
}

// A Spanish-speaking PC: the Spanish prompt and texts, the same file.
class SpanishStickTest : public ::testing::Test {
 protected:
  static kxp::PcOptions Spanish() {
    kxp::PcOptions options;
    options.language = 0x0c0a;
    return options;
  }
  void TearDown() override { pc.Stop(); }
  kxp::Pc pc{Spanish()};
};

TEST_F(SpanishStickTest, SpanishPromptAndSuccessText) {
  const std::string d = pc.MapDrive('D');
  kxtest::StartProgram(pc, "");
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }));
  ASSERT_TRUE(pc.PickMenu(102));
  ASSERT_TRUE(kxtest::RunUntilText(pc, "  [->] no llavero-USB"));
  EXPECT_TRUE(kxop::ScreenContains(pc, "Conectar llavero-USB Y teclear su letra de unidad"));
  EXPECT_TRUE(kxop::ScreenContains(pc, "  [D]  llavero-USB en unidad D:"));
  ASSERT_TRUE(pc.PressKey('D'));
  ASSERT_TRUE(kxtest::RunUntilText(pc, "Pusar [ENTER]"));
  EXPECT_TRUE(kxop::ScreenContains(pc, "Encender Consola.    Insertar el llavero-USB en Consola"));
  EXPECT_TRUE(kxop::ScreenContains(
      pc, "  Encender Consola de nuevo, y comprobar la versi\xA2n del Vinculum"));
  EXPECT_EQ(ReadBytes(d + "/FTRFB.FTD"),
            std::vector<uint8_t>(kVinculumFile, kVinculumFile + kVinculumFileSize));
}

// A stick that does not take the file whole: the failure text, and no
// FTRFB.FTD left behind (the desk would reprogram its controller from a
// damaged one).
struct FailureCase {
  const char* name;
  bool mapped;
  kxp::DriveOptions drive;
  std::vector<kxp::FailRule> rules;
  bool old_file;  // an FTRFB.FTD was on the stick before
  // The step line that tells this fault from the others the screen shows
  // alike, and kxlog's cause for it.
  const char* fault_line;
  const char* cause;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class StickFailureTest : public VinculumStickTest,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StickFailureTest, FailureTextAndNoFileLeft) {
  const FailureCase& c = GetParam();
  const std::string e = pc.MapDrive('E');  // another stick, untouched
  std::string d;
  if (c.mapped) {
    d = pc.MapDrive('D');
    if (c.old_file) std::ofstream(d + "/FTRFB.FTD", std::ios::binary) << "old";
    pc.MapDrive('D', c.drive);
  }
  for (const kxp::FailRule& rule : c.rules) pc.Fail(rule);
  OpenPrompt();
  Choose('D');
  EXPECT_EQ(RowsAfterPrompt(), (std::vector<std::string>{kStickError, kPushEnter}));
  EXPECT_FALSE(Showed(kSuccessFirst));
  if (c.mapped && c.drive.write_protected && c.old_file) {
    // A write-protected stick keeps what it had.
    EXPECT_EQ(Entries(d), std::vector<std::string>{"FTRFB.FTD"});
  } else if (c.mapped) {
    EXPECT_TRUE(Entries(d).empty());
  } else {
    EXPECT_FALSE(std::filesystem::exists(pc.Root() + "/D"));
  }
  EXPECT_TRUE(Entries(e).empty());
  const std::vector<std::string> lines = LogLines();
  const std::vector<std::string> tail(lines.end() - std::min<size_t>(lines.size(), 3), lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{c.fault_line, "Failure: Error USB-Stick.  Try again",
                                            "-----Failed-----"}));
  // kxlog names the fault: a failed command (exit 1) with its cause.
  LogReading reading;
  const std::string log = Log();
  ReadTrafficLog(log.data(), log.size(), &reading);
  EXPECT_EQ(LogVerdict(reading), 1);
  EXPECT_NE(reading.summary.find(std::string("cause: ") + c.cause + "\n"), std::string::npos)
      << reading.summary;
}

kxp::DriveOptions Protected() {
  kxp::DriveOptions o;
  o.write_protected = true;
  return o;
}
kxp::DriveOptions Free(int64_t bytes) {
  kxp::DriveOptions o;
  o.free_bytes = bytes;
  return o;
}
kxp::DriveOptions CutAfter(int64_t bytes) {
  kxp::DriveOptions o;
  o.write_limit = bytes;
  return o;
}

constexpr char kNoDrive3[] = "USB stick: no drive (Windows error 3)";
constexpr char kProtected[] = "USB stick: write-protected (Windows error 19)";
constexpr char kFull[] = "USB stick: full (Windows error 112)";
constexpr char kFailed31[] = "USB stick: write failed (Windows error 31)";
constexpr char kNoDriveCause[] = "There is no stick (no disk) in the drive that was given.";
constexpr char kProtectedCause[] = "The stick is write-protected.";
constexpr char kFullCause[] = "The stick has no room for the reflash file.";
constexpr char kCutCause[] =
    "The write stopped before the whole file was on the stick (the stick was pulled, or it "
    "failed).";
constexpr char kOtherCause[] = "Windows refused the write to the stick.";

INSTANTIATE_TEST_SUITE_P(
    Table, StickFailureTest,
    ::testing::Values(
        FailureCase{"MissingDrive", false, {}, {}, false, kNoDrive3, kNoDriveCause},
        FailureCase{"WriteProtected", true, Protected(), {}, false, kProtected, kProtectedCause},
        FailureCase{"WriteProtectedWithOldFile", true, Protected(), {}, true, kProtected,
                    kProtectedCause},
        FailureCase{"Full", true, Free(0), {}, false, kFull, kFullCause},
        FailureCase{"OneByteTooFew", true, Free(kVinculumFileSize - 1), {}, false, kFull,
                    kFullCause},
        FailureCase{"FullWithOldFile", true, Free(100), {}, true, kFull, kFullCause},
        FailureCase{"WriteCutShort", true, CutAfter(32768), {}, false,
                    "USB stick: write cut short (Windows error 0)", kCutCause},
        FailureCase{"WriteFails", true, {}, {{"WriteFile", "FTRFB", 0, -1, ERROR_GEN_FAILURE}},
                    false, kFailed31, kOtherCause},
        FailureCase{"FlushFails", true, {}, {{"FlushFileBuffers", "FTRFB", 0, -1, ERROR_GEN_FAILURE}},
                    true, kFailed31, kOtherCause},
        FailureCase{"CloseFails", true, {}, {{"CloseHandle", "FTRFB", 0, -1, ERROR_GEN_FAILURE}},
                    false, kFailed31, kOtherCause},
        FailureCase{"CreateFails", true, {}, {{"CreateFileA", "FTRFB", 0, -1, ERROR_NOT_READY}},
                    false, "USB stick: no drive (Windows error 21)", kNoDriveCause}),
    [](const auto& info) { return std::string(info.param.name); });

// Room for exactly the file is enough.
TEST_F(VinculumStickTest, ExactlyEnoughRoomSucceeds) {
  const std::string d = pc.MapDrive('D', Free(kVinculumFileSize));
  OpenPrompt();
  Choose('D');
  EXPECT_EQ(ReadBytes(d + "/FTRFB.FTD"), FileImage());
  EXPECT_TRUE(Showed(kSuccessFirst));
}

}  // namespace
