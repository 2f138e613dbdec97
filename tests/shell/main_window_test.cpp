// The program's start, window, menus, common ending and end, driven through
// the scripted operator.
#include <string>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "payloads/payloads.h"
#include "resources/version.h"
#include "shell/command_session.h"
#include "platform/resources.h"
#include "app/main_window.h"
#include "console/language_packs.h"
#include "shell/fatal_error.h"
#include "shell/window_state.h"
#include "shell/messages.h"
#include "shell/terminal.h"
#include "tests/support/program.h"
#include "usblink/traffic_log.h"

namespace {

namespace fs = std::filesystem;

// The service title is the normal one with " ---ST---" put in front. Tests compare the whole
// caption, leading blank included, so a new version number has to go into both strings.
const char kNormalTitle[] = " ZANTIKO Updater    Soft 2.02  Vimclm 03.68  Remote 1.3";
const char kServiceTitle[] = " ---ST--- ZANTIKO Updater    Soft 2.02  Vimclm 03.68  Remote 1.3";
// The prompt that ends a command. Tests take its appearance as "the command has finished its work"
// and its disappearance as "the command has returned".
const char kPushEnter[] = "Push [ENTER] on PC-Keyboard to continue";

// The languages are the codes expected in g_language_list, in order. The table below pairs the
// letters with them: C is 0, E is 1, F is 2 and D is 3.
struct CommandLineCase {
  const char* line;
  bool service;
  std::vector<int> languages;
};

// "Line_ST_EC" for the command line "ST EC" (each blank an underscore).
std::string Name(const CommandLineCase& c) {
  // GoogleTest takes only letters, digits and underscores in a case name, so blanks are replaced
  // one for one: "ST  E" becomes "Line_ST__E" and stays distinct from a line with a single blank.
  if (*c.line == '\0') return "EmptyLine";
  std::string name = "Line_";
  for (const char* p = c.line; *p; ++p) name += *p == ' ' ? '_' : *p;
  return name;
}

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// CommandLineCase. The quotes make blanks and the empty line visible in a failure message.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << '"' << c.line << '"';
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, SetsModeAndLanguages) {
  const CommandLineCase& c = GetParam();
  // The parser's results are globals that outlive a case. The parser therefore has to set the mode
  // and the list anew on each call, or a "ST" case would leak into the normal-mode cases after it.
  ParseCommandLine(c.line);
  EXPECT_EQ(g_service_mode, c.service);
  // Only the first g_language_count entries are valid; whatever lies behind them is not compared.
  std::vector<int> got(g_language_list, g_language_list + g_language_count);
  EXPECT_EQ(got, c.languages);
}

// The list used when the line names no language, in the order E, C, F, D.
const std::vector<int> kDefault = {1, 0, 2, 3};

// "ST" counts in either case, the language letters only in upper case. Repeats are kept (CCCC
// gives four zeros) and a fifth letter is dropped (CEFDE gives 0, 1, 2, 3). An unknown letter ends
// the list: DXC gives 3 alone. With two blanks the second one stands where the first letter
// belongs, so the list is empty and the default applies.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"ST EC", true, {1, 0}}, CommandLineCase{"ST CCCC", true, {0, 0, 0, 0}},
        CommandLineCase{"ST CEFDE", true, {0, 1, 2, 3}}, CommandLineCase{"ST DXC", true, {3}},
        CommandLineCase{"ST ce", true, kDefault}, CommandLineCase{"st", true, kDefault},
        CommandLineCase{"sT F", true, {2}}, CommandLineCase{"St", true, kDefault},
        CommandLineCase{"STX", true, kDefault}, CommandLineCase{"ST  E", true, kDefault},
        CommandLineCase{"S", false, kDefault}, CommandLineCase{"EC", false, kDefault},
        CommandLineCase{"", false, kDefault}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return Name(info.param); });

class ProgramTest : public ::testing::Test {
 protected:
  // Has to be called before anything else in a test, since pc_ is null until then. It returns once
  // the program idles in its message loop, with the window and instructions up. A failed ASSERT in
  // here leaves only this helper; the calling test runs on.
  void Start(const std::string& line, LANGID language = 0x0409) {
    kxp::PcOptions options;
    options.language = language;
    pc_ = std::make_unique<kxp::Pc>(options);
    kxtest::StartProgram(*pc_, line);
    ASSERT_TRUE(pc_->RunUntil([&] { return pc_->NowWaiting() == kxp::Waiting::kMessageLoop; }));
  }
  bool Screen(const std::string& text) { return kxtest::RunUntilText(*pc_, text); }
  // The relative name resolves against the simulated PC's current folder; the result is a path on
  // the host, which std::filesystem and streams can open.
  std::string TempDir() { return pc_->HostPathOf("TEMP"); }
  std::unique_ptr<kxp::Pc> pc_;
};

TEST_F(ProgramTest, NormalModeTitleAndSixCommands) {
  Start("");
  EXPECT_EQ(pc_->WindowTitle(), kNormalTitle);
  std::vector<UINT> ids;
  for (auto& item : pc_->FileMenu()) ids.push_back(item.id);
  // An id of 0 is a separator. Commands 104 and 107 to 110 are left out in normal mode. This is an
  // ASSERT because the lines below index the menu up to entry 8.
  ASSERT_EQ(ids, (std::vector<UINT>{101, 0, 102, 103, 0, 105, 106, 0, 111}));
  EXPECT_EQ(pc_->FileMenu()[0].text, "Update &Console");
  EXPECT_EQ(pc_->FileMenu()[8].text, "E&xit");
}

TEST_F(ProgramTest, ServiceModeTitleAndElevenCommands) {
  Start("ST EC");
  EXPECT_EQ(pc_->WindowTitle(), kServiceTitle);
  std::vector<UINT> ids;
  for (auto& item : pc_->FileMenu()) ids.push_back(item.id);
  // The same menu with the five service commands added; separators count as entries, so index 4 is
  // command 104.
  EXPECT_EQ(ids,
            (std::vector<UINT>{101, 0, 102, 103, 104, 0, 105, 106, 107, 108, 0, 109, 110, 0, 111}));
  ASSERT_EQ(pc_->FileMenu()[4].text, "Set &MAC Address");
}

TEST_F(ProgramTest, WindowFitsTheTerminalExactly) {
  Start("");
  RECT r = pc_->WindowRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  // 640 is 80 columns of 8 pixels and 396 is 36 rows of 11. The frame is added on both sides, the
  // caption and the menu bar once, so that exactly this client area remains.
  EXPECT_EQ(r.right - r.left, 640 + 2 * GetSystemMetrics(SM_CXFRAME));
  EXPECT_EQ(r.bottom - r.top, 396 + 2 * GetSystemMetrics(SM_CYFRAME) +
                                  GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(pc_->Pixels().size(), 640u * 396u);
  EXPECT_TRUE(fs::is_directory(TempDir()));
}

TEST_F(ProgramTest, EnglishInstructionsWithTheirTwoLongLines) {
  Start("");
  auto rows = kxop::ReadScreen(*pc_);
  EXPECT_EQ(rows[0].substr(0, 9), "Process: ");
  EXPECT_EQ(rows[1].substr(0, 48), "1. Connect USB cable from PC to ZANTIKO & switch");
  // " If Windows asks ... (see _ReadmeZantiko.pdf) " is 83 characters long.
  const std::string long_line =
      " If Windows asks for new driver, install the kxusb driver (see _ReadmeZantiko.pdf) ";
  ASSERT_EQ(long_line.size(), 83u);
  // The line wraps at column 80: row 2 takes the first 80 characters, up to ".pd", and row 3
  // begins with the remaining "f) ". The rest of row 3 must be blank.
  EXPECT_EQ(rows[2] + rows[3].substr(0, 3), long_line);
  EXPECT_EQ(rows[3].substr(3), std::string(77, ' '));
  EXPECT_EQ(rows[4], std::string(80, ' '));
  EXPECT_EQ(rows[5].substr(0, 12), "2. To update");
  // The screen read from the pixels is the screen buffer.
  for (int r = 0; r < kTermRows; ++r) EXPECT_EQ(rows[r], kxtest::BufferRow(r)) << "row " << r;
  EXPECT_TRUE(kxop::ScreenContains(*pc_, "---------------------------------"));
}

TEST_F(ProgramTest, SpanishUserGetsSpanishInstructions) {
  // 0x0c0a is the Windows language id for Spanish as used in Spain; it selects message language 0.
  Start("", 0x0c0a);
  EXPECT_EQ(g_message_language, 0);
  auto rows = kxop::ReadScreen(*pc_);
  EXPECT_EQ(rows[0].substr(0, 9), "Proceso: ");
  // The screen holds DOS code page bytes: 0xA2 is o with an acute accent and 0x82 is e with one.
  // In both strings the letter after the escape is no hex digit, so the escape ends where it
  // should.
  EXPECT_TRUE(kxop::ScreenContains(*pc_, "versi\xA2n de Vinculum"));
  EXPECT_TRUE(kxop::ScreenContains(*pc_, "perif\x82ricos"));
}

TEST_F(ProgramTest, CellPixelsAreTheFontGlyph) {
  Start("");
  const char* a = static_cast<const char*>(std::memchr(g_screen, 'A', kTermCells));
  ASSERT_NE(a, nullptr);
  // The offset in the buffer gives the place on the screen: cell 165, for example, is row 2,
  // column 5, and its glyph starts at x = 41, y = 23.
  int cell = static_cast<int>(a - reinterpret_cast<const char*>(g_screen));
  int row = cell / 80, column = cell % 80;
  auto pixels = pc_->Pixels();
  // One byte for each of the glyph's eleven pixel rows, top row first; the highest bit is the
  // leftmost pixel.
  const unsigned char expected[11] = {0x00, 0x1C, 0x36, 0x63, 0x63, 0x7F, 0x63, 0x63, 0, 0, 0};
  for (int gr = 0; gr < 11; ++gr) {
    for (int b = 0; b < 8; ++b) {
      // Glyphs are drawn one pixel right of and below their cell's corner. That is why the first
      // pixel row and column stay white.
      int x = 1 + 8 * column + b, y = 1 + 11 * row + gr;
      COLORREF want = (expected[gr] & (0x80 >> b)) ? RGB(0, 0, 0) : RGB(255, 255, 255);
      EXPECT_EQ(pixels[y * 640 + x], want) << "glyph row " << gr << " bit " << b;
    }
  }
  // Column 0 and row 0 of the client area are never inked.
  for (int x = 0; x < 640; ++x) EXPECT_EQ(pixels[x], RGB(255, 255, 255));
  for (int y = 0; y < 396; ++y) EXPECT_EQ(pixels[y * 640], RGB(255, 255, 255));
}

// Started from a folder a standard user cannot write (a shortcut into
// Program Files): the log and its TEMP folder go below %LOCALAPPDATA%, a
// failure record is kept from there, and both folders go at the end.
class RefusingFolderTest : public ::testing::Test {
 protected:
  static constexpr char kLocal[] = "C:\\Users\\Technician\\AppData\\Local";
  void Start(const char* working_folder) {
    pc_ = std::make_unique<kxp::Pc>();
    fs::create_directories(pc_->HostPathOf(working_folder));
    ASSERT_TRUE(SetCurrentDirectoryA(working_folder));
    kxtest::StartProgram(*pc_, "");
    ASSERT_TRUE(pc_->RunUntil([&] { return pc_->NowWaiting() == kxp::Waiting::kMessageLoop; }));
  }
  std::string Host(const std::string& name) { return pc_->HostPathOf(name); }
  std::string LocalTemp() { return Host(std::string(kLocal) + "\\Kxsfupdt\\TEMP"); }
  std::vector<std::string> Records() {
    std::vector<std::string> found;
    const std::string folder = Host("C:\\ProgramData\\Kxsfupdt");
    if (!fs::is_directory(folder)) return found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename() == "history.csv") continue;  // no record
      std::ifstream in(entry.path(), std::ios::binary);
      found.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return found;
  }
  void FailACommandAndExit() {
    ASSERT_TRUE(pc_->PickMenu(102));
    ASSERT_TRUE(kxtest::RunUntilText(*pc_, "[->] no USB-Stick"));  // the key at the prompt
    ASSERT_TRUE(pc_->PressKey('E'));  // no drive E: a stick error, a failure record
    ASSERT_TRUE(kxtest::RunUntilText(*pc_, kPushEnter));
    ASSERT_TRUE(pc_->PressKey(VK_RETURN));
    pc_->RunUntilWaiting();
    ASSERT_TRUE(pc_->PickMenu(111));
    ASSERT_TRUE(kxtest::RunUntilEnded(*pc_));
    EXPECT_EQ(pc_->ExitCode(), 0);
  }
  // The record of a failed command whose log held `log`: the program's line,
  // the log as it stood, the stick's fault (no drive E:), the failure's
  // words and its mark.
  static std::vector<std::string> RecordOf(const std::string& log) {
    return {std::string("Kxsfupdt " KX_UPDATER_VERSION_TEXT "\r\n") + log +
            "USB stick: no drive (Windows error 3)\nFailure: Error USB-Stick.  Try again\n" +
            kFailedStepLogLine};
  }
  std::unique_ptr<kxp::Pc> pc_;
};

TEST_F(RefusingFolderTest, LogGoesBelowLocalAppDataAndIsRemovedAtTheEnd) {
  Start("C:\\Program Files\\Kxsfupdt");
  EXPECT_FALSE(fs::exists(Host("C:\\Program Files\\Kxsfupdt\\TEMP")));
  ASSERT_TRUE(fs::is_directory(LocalTemp()));
  EXPECT_STREQ(TrafficLogPath(), (std::string(kLocal) + "\\Kxsfupdt\\TEMP\\log.txt").c_str());
  // Nothing is logged yet: the check that the log can be made leaves none.
  EXPECT_FALSE(fs::exists(LocalTemp() + "/log.txt"));
  std::ofstream(LocalTemp() + "/log.txt") << "Time:00000000 Mesa<- Nbytes:1 00 \n";
  FailACommandAndExit();
  EXPECT_EQ(Records(), RecordOf("Time:00000000 Mesa<- Nbytes:1 00 \n"));
  EXPECT_FALSE(fs::exists(Host(std::string(kLocal) + "\\Kxsfupdt")));
  EXPECT_TRUE(fs::is_directory(Host(kLocal)));
}

TEST_F(RefusingFolderTest, AWritableFolderKeepsItsOwnLog) {
  Start("C:\\Tools\\Kxsfupdt");
  EXPECT_STREQ(TrafficLogPath(), "TEMP\\log.txt");
  ASSERT_TRUE(fs::is_directory(Host("C:\\Tools\\Kxsfupdt\\TEMP")));
  EXPECT_FALSE(fs::exists(Host(std::string(kLocal) + "\\Kxsfupdt")));
  std::ofstream(Host("C:\\Tools\\Kxsfupdt\\TEMP\\log.txt")) << "x";
  FailACommandAndExit();
  EXPECT_EQ(Records(), RecordOf("x"));
  EXPECT_FALSE(fs::exists(Host("C:\\Tools\\Kxsfupdt\\TEMP")));
}

// TEMP is there and writable in name, but its log.txt cannot be made (a
// read-only log left behind, or a folder's rights): the log moves too.
TEST_F(RefusingFolderTest, ALogThatCannotBeCreatedMovesToo) {
  pc_ = std::make_unique<kxp::Pc>();
  // Only the first creation, the check at start, is refused.
  pc_->Fail({"CreateFileA", "TEMP\\log.txt", 0, 1, ERROR_ACCESS_DENIED});
  kxtest::StartProgram(*pc_, "");
  ASSERT_TRUE(pc_->RunUntil([&] { return pc_->NowWaiting() == kxp::Waiting::kMessageLoop; }));
  EXPECT_FALSE(fs::exists(Host("C:\\Work\\TEMP")));
  ASSERT_TRUE(fs::is_directory(LocalTemp()));
  std::ofstream(LocalTemp() + "/log.txt") << "y";
  FailACommandAndExit();
  EXPECT_EQ(Records(), RecordOf("y"));
  EXPECT_FALSE(fs::exists(Host(std::string(kLocal) + "\\Kxsfupdt")));
}

TEST_F(ProgramTest, ExitEndsWithCodeZeroAndRemovesLogAndTemp) {
  Start("");
  std::ofstream(TempDir() + "/log.txt") << "Time:00000000 Mesa<- Nbytes:1 00 \n";
  ASSERT_TRUE(pc_->PickMenu(111));
  ASSERT_TRUE(kxtest::RunUntilEnded(*pc_));
  EXPECT_EQ(pc_->ExitCode(), 0);
  EXPECT_FALSE(fs::exists(TempDir()));
}

// TEMP goes only when removing the log leaves it empty. A foreign file keeps the folder, and the
// program still ends with code 0.
TEST_F(ProgramTest, ExitKeepsTempWhenSomethingElseIsInIt) {
  Start("");
  std::ofstream(TempDir() + "/log.txt") << "x";
  std::ofstream(TempDir() + "/other.txt") << "x";
  ASSERT_TRUE(pc_->PickMenu(111));
  ASSERT_TRUE(kxtest::RunUntilEnded(*pc_));
  EXPECT_EQ(pc_->ExitCode(), 0);
  EXPECT_FALSE(fs::exists(TempDir() + "/log.txt"));
  EXPECT_TRUE(fs::exists(TempDir() + "/other.txt"));
}

TEST_F(ProgramTest, CommonEndingAsksForEnterThenShowsInstructionsAgain) {
  Start("ST");
  for (UINT id : {102u, 103u, 104u, 105u, 106u, 107u, 108u, 109u, 110u}) {
    ASSERT_TRUE(pc_->PickMenu(id));
    if (id == 102u) {
      ASSERT_TRUE(kxtest::RunUntilText(*pc_, "[->] no USB-Stick"));
      ASSERT_TRUE(pc_->PressKey(VK_RIGHT));  // no USB stick
    }
    ASSERT_TRUE(Screen(kPushEnter)) << id;
    ASSERT_TRUE(pc_->PressKey(VK_RETURN));
    ASSERT_TRUE(pc_->RunUntil([&] { return !kxop::ScreenContains(*pc_, kPushEnter); }));
    EXPECT_EQ(kxop::ReadScreen(*pc_)[0].substr(0, 9), "Process: ");
  }
}

TEST_F(ProgramTest, UnknownCommandNumberDoesNothing) {
  Start("");
  // 112 is one past the last command and has no menu entry, so the message is posted straight to
  // the window.
  PostMessageA(FindWindowA("Kxsfupdt", nullptr), WM_COMMAND, 112, 0);
  pc_->RunUntilWaiting();
  EXPECT_FALSE(kxop::ScreenContains(*pc_, kPushEnter));
  EXPECT_FALSE(pc_->Ended());
}

TEST_F(ProgramTest, MenuBarClickDuringCommandIsDropped) {
  Start("");
  ASSERT_TRUE(pc_->PickMenu(102));
  ASSERT_TRUE(kxtest::RunUntilText(*pc_, "[->] no USB-Stick"));
  ASSERT_TRUE(pc_->PressKey(VK_RIGHT));  // no USB stick
  ASSERT_TRUE(Screen(kPushEnter));
  // A second command chosen while the first waits for ENTER never starts.
  ASSERT_TRUE(pc_->PickMenu(111));
  pc_->RunUntilWaiting();
  EXPECT_FALSE(pc_->Ended());
  EXPECT_TRUE(kxop::ScreenContains(*pc_, kPushEnter));
  ASSERT_TRUE(pc_->PressKey(VK_RETURN));
  pc_->RunUntilWaiting();
  EXPECT_FALSE(pc_->Ended());
  EXPECT_FALSE(kxop::ScreenContains(*pc_, kPushEnter));
}

TEST_F(ProgramTest, SystemKeyDuringCommandIsDroppedButClosesWhenIdle) {
  Start("");
  ASSERT_TRUE(pc_->PickMenu(105));
  ASSERT_TRUE(Screen(kPushEnter));
  // Alt+F4 is ignored while a command waits, unlike the close box, which ends the program even
  // then.
  pc_->PressSystemKey(VK_F4);
  pc_->RunUntilWaiting();
  EXPECT_FALSE(pc_->Ended());
  EXPECT_TRUE(pc_->WindowExists());
  ASSERT_TRUE(pc_->PressKey(VK_RETURN));
  pc_->RunUntilWaiting();
  pc_->PressSystemKey(VK_F4);  // idle: Alt+F4 closes the window normally
  ASSERT_TRUE(kxtest::RunUntilEnded(*pc_));
  EXPECT_EQ(pc_->ExitCode(), 0);
}

TEST_F(ProgramTest, CloseDuringCommandEndsWithCodeOne) {
  Start("");
  ASSERT_TRUE(pc_->PickMenu(103));
  ASSERT_TRUE(Screen(kPushEnter));
  std::ofstream(TempDir() + "/log.txt") << "x";
  // Closing in the middle of a command ends with code 1, where the same click on an idle program
  // gives 0.
  pc_->ClickCloseBox();
  ASSERT_TRUE(kxtest::RunUntilEnded(*pc_));
  EXPECT_EQ(pc_->ExitCode(), 1);
  // The window's destruction still removed the log and the folder.
  EXPECT_FALSE(fs::exists(TempDir()));
}

TEST_F(ProgramTest, CloseBoxWhenIdleEndsWithCodeZero) {
  Start("");
  pc_->ClickCloseBox();
  ASSERT_TRUE(kxtest::RunUntilEnded(*pc_));
  EXPECT_EQ(pc_->ExitCode(), 0);
}

TEST(WinMainTest, ClassRegistrationFailureReturnsZeroShowingNothing) {
  kxp::Pc pc;
  pc.Fail({"RegisterClassA", "", 0, -1, ERROR_GEN_FAILURE});
  // Started directly, without the fixture: the program never reaches its message loop here, so
  // waiting for that would fail.
  kxtest::StartProgram(pc, "");
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 0);
  EXPECT_FALSE(pc.WindowExists());
}

TEST(FatalErrorTest, ShowsErrorBoxThenExitsWithOne) {
  kxp::Pc pc;
  // The return type is spelled out because the body returns nothing: FatalError ends the program.
  // WinMain does not run, so the lambda sets the globals itself, with no owner window and language
  // 1, English.
  pc.Start([]() -> int {
    g_main_window = nullptr;
    g_message_language = 1;
    FatalError(kMsgFileCorrupt);
  });
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }));
  EXPECT_EQ(pc.OpenMessageBox()->caption, "Error");
  EXPECT_EQ(pc.OpenMessageBox()->text, "File corrupt");
  EXPECT_FALSE(pc.Ended());  // waits for the operator to close the box
  pc.AnswerMessageBox(IDOK);
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
}

// The stand-in reads menus and dialogs from the same script that windres
// compiles; the version block, which only Windows reads, is passed over.
TEST(ResourceScriptTest, VersionBlockIsPassedOverAndWhatFollowsIsRead) {
  kxp::Pc pc;
  // The block nests BEGIN/END pairs and also uses braces. Skipping has to end at the matching END,
  // not the first one, or the menu behind it would not be found.
  pc.SetResourceText(
      "1 VERSIONINFO\n"
      "FILEVERSION 2, 2, 0, 0\n"
      "FILEOS 0x40004\n"
      "BEGIN\n"
      "  BLOCK \"StringFileInfo\"\n"
      "  BEGIN\n"
      "    BLOCK \"040904E4\"\n"
      "    BEGIN\n"
      "      VALUE \"FileVersion\", \"2.02\"\n"
      "    END\n"
      "  END\n"
      "  BLOCK \"VarFileInfo\" { VALUE \"Translation\", 0x409, 1252 }\n"
      "END\n"
      "After MENU\n"
      "BEGIN\n"
      "  POPUP \"&File\"\n"
      "  BEGIN\n"
      "    MENUITEM \"E&xit\", 111\n"
      "  END\n"
      "END\n");
  const kxp::RcMenu* menu = kxp::FindMenuResource("After");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->items.size(), 1u);
  ASSERT_EQ(menu->items[0].children.size(), 1u);
  EXPECT_EQ(menu->items[0].children[0].id, 111u);
}

// The menus name their command numbers from resources/command_ids.h, which
// the stand-in reads as windres does; a name that no header defines is an
// error, not a silent 0.
TEST(ResourceScriptTest, CommandNumbersComeFromTheIncludedHeader) {
  kxp::Pc pc;
  pc.SetResourceText(
      "#include \"command_ids.h\"\n"
      "#include \"not_embedded.h\"\n"
      "Named MENU\n"
      "BEGIN\n"
      "  POPUP \"&File\"\n"
      "  BEGIN\n"
      "    MENUITEM \"Update &Console\", IDM_UPDATE_CONSOLE\n"
      "    MENUITEM \"Test Vexpod\", IDM_TEST_VEXPOD\n"
      "    MENUITEM \"E&xit\", IDM_EXIT\n"
      "  END\n"
      "END\n");
  const kxp::RcMenu* menu = kxp::FindMenuResource("Named");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->items.size(), 1u);
  std::vector<UINT> ids;
  for (const kxp::RcMenuItem& item : menu->items[0].children) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<UINT>{101, 110, 111}));
  // Without the include the names mean nothing.
  EXPECT_THROW(pc.SetResourceText("Named MENU\nBEGIN\n  POPUP \"&File\"\n  BEGIN\n"
                                  "    MENUITEM \"E&xit\", IDM_EXIT\n  END\nEND\n"),
               std::runtime_error);
}

TEST(ResourceScriptTest, UnclosedVersionBlockIsAnErrorNotAHang) {
  kxp::Pc pc;
  // Two BEGINs meet one END, so the text runs out one level deep. The reader has to notice the end
  // of the text while it skips.
  EXPECT_THROW(
      pc.SetResourceText("1 VERSIONINFO\nBEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\nEND\n"),
      std::runtime_error);
}

}  // namespace
