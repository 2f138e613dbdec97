// The screen's text for the clipboard: the font's character set as Unicode,
// trimming, CR LF, and the copy from the system menu and Ctrl+Insert, idle and
// while a command waits for a key.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/screen_text.h"
#include "shell/system_menu.h"
#include "shell/terminal.h"
#include "tests/support/program.h"

namespace {

// Cuts the string by the count ScreenText returns, not by the first zero unit. A stray zero inside
// the text therefore stays in the string and fails the comparison. The check on text[n] holds that
// the text is terminated and that the count leaves the terminator out.
std::u16string TextOfScreen() {
  uint16_t text[kScreenTextUnits];
  const int n = ScreenText(text);
  EXPECT_EQ(text[n], 0);
  return std::u16string(text, text + n);
}

// The spaces go in after the reset, so each test starts from kTermCells blanks whatever the reset
// leaves in the cells.
void Blank() {
  ResetTerminalState();
  std::memset(g_screen, ' ', kTermCells);
}

void Put(int row, int column, const std::vector<unsigned char>& bytes) {
  // Cells lie row after row, so Put(1, 2, ...) starts at cell kTermColumns + 2. Nothing is
  // clipped: bytes past the last column run on into the next row, and the caller must stay inside
  // the screen.
  for (size_t i = 0; i < bytes.size(); ++i) g_screen[kTermColumns * row + column + i] = bytes[i];
}

std::u16string Lines(const std::vector<std::u16string>& rows) {
  std::u16string out;
  // The break goes in front of every row but the first, so n rows get n - 1 breaks and the last
  // row ends without one.
  for (size_t i = 0; i < rows.size(); ++i) out += (i ? u"\r\n" : u"") + rows[i];
  return out;
}

struct CharacterCase {
  const char* name;
  unsigned char code;
  char16_t unicode;
};

class CharacterTest : public ::testing::TestWithParam<CharacterCase> {};

// The code at the start of a line, a letter behind it so that blanks are not
// trimmed away.
TEST_P(CharacterTest, MapsToItsUnicodeSign) {
  const CharacterCase& c = GetParam();
  Blank();
  // Row 3 has rows on both sides, so the comparison also shows that they come out empty. For code
  // 0x00 the row must read as a space and x: an empty glyph is a blank that keeps its column.
  Put(3, 0, {c.code, 'x'});
  std::vector<std::u16string> rows(kTermRows);
  // The braces make a string of two characters. With parentheses the first value would be taken as
  // a repeat count.
  rows[3] = std::u16string{c.unicode, u'x'};
  EXPECT_EQ(TextOfScreen(), Lines(rows));
}

INSTANTIATE_TEST_SUITE_P(
    CodePage, CharacterTest,
    ::testing::Values(
        CharacterCase{"LetterA", 'A', u'A'}, CharacterCase{"Tilde", 0x7E, u'~'},
        CharacterCase{"UUmlaut81", 0x81, u'\u00FC'}, CharacterCase{"EAcute82", 0x82, u'\u00E9'},
        CharacterCase{"AAcuteA0", 0xA0, u'\u00E1'}, CharacterCase{"IAcuteA1", 0xA1, u'\u00ED'},
        CharacterCase{"OAcuteA2", 0xA2, u'\u00F3'}, CharacterCase{"UAcuteA3", 0xA3, u'\u00FA'},
        CharacterCase{"NTildeA4", 0xA4, u'\u00F1'},
        CharacterCase{"CapitalNTildeA5", 0xA5, u'\u00D1'},
        CharacterCase{"QuestionA8", 0xA8, u'\u00BF'},
        CharacterCase{"ExclamationAD", 0xAD, u'\u00A1'}, CharacterCase{"DegreeF8", 0xF8, u'\u00B0'},
        CharacterCase{"SmallSquareFE", 0xFE, u'\u25A0'},
        CharacterCase{"FullBlockFF", 0xFF, u'\u2588'},
        CharacterCase{"OneRowBarC1", 0xC1, u'\u2581'},
        CharacterCase{"HalfBarC6IsFourEighths", 0xC6, u'\u2584'},
        CharacterCase{"FullBarCB", 0xCB, u'\u2588'}, CharacterCase{"MarkedZeroB0", 0xB0, u'0'},
        CharacterCase{"MarkedNineB9", 0xB9, u'9'}, CharacterCase{"SmallZeroCD", 0xCD, u'\u24EA'},
        CharacterCase{"SmallTwentyE1", 0xE1, u'\u2473'},
        CharacterCase{"RightArrow1A", 0x1A, u'\u2192'}, CharacterCase{"EmptyGlyph00", 0x00, u' '},
        CharacterCase{"EmptyGlyphBC", 0xBC, u' '}, CharacterCase{"EmptyGlyphCC", 0xCC, u' '}),
    [](const ::testing::TestParamInfo<CharacterCase>& info) {
      return std::string(info.param.name);
    });

TEST(ScreenCharactersTest, EveryCodeIsOnePrintableUnit) {
  // The counter is an int because an unsigned char could never reach 256, and the loop would not
  // end. Each code must give exactly one unit: a zero would end the clipboard text early, and half
  // a surrogate pair would be no character by itself.
  for (int code = 0; code < 256; ++code) {
    const uint16_t u = kScreenCharacters[code];
    EXPECT_GE(u, 0x20) << code;
    EXPECT_FALSE(u >= 0x7F && u < 0xA0) << code;       // no control character
    EXPECT_FALSE(u >= 0xD800 && u <= 0xDFFF) << code;  // no half of a pair
  }
  // Printable ASCII maps to itself. The range stops before 0x7F, which the loop above does not
  // allow as a result.
  for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(kScreenCharacters[code], code);
}

// Eleven codes, 0xC1 to 0xCB, share the eight blocks U+2581 to U+2588, so some neighbours must
// have the same block. The order check therefore accepts equal values and only refuses a step
// down.
TEST(ScreenCharactersTest, LevelBarsRiseThroughTheLowerBlocks) {
  for (int code = 0xC1; code <= 0xCB; ++code) {
    EXPECT_GE(kScreenCharacters[code], 0x2581) << code;
    EXPECT_LE(kScreenCharacters[code], 0x2588) << code;
    if (code > 0xC1) {
      EXPECT_GE(kScreenCharacters[code], kScreenCharacters[code - 1]) << code;
    }
  }
}

TEST(ScreenTextTest, BlankScreenIsThirtyFiveLineBreaks) {
  Blank();
  std::u16string want;
  // Starts at 1 because the last row has no break after it: 36 rows give 35 breaks.
  for (int i = 1; i < kTermRows; ++i) want += u"\r\n";
  EXPECT_EQ(TextOfScreen(), want);
}

TEST(ScreenTextTest, KnownScreenTrimmedWithCrLf) {
  Blank();
  Put(0, 0, {'V', 'e', 'r', 's', 'i', 0xA2, 'n', ' ', ' '});
  // The two columns before the L stay, since only the end of a row is trimmed. The last three
  // bytes are a space and two empty glyphs, and all must go: trimming has to count 0x00 and 0xBC
  // as blanks, not just the space byte.
  Put(1, 2, {'L', 'e', 'v', 'e', 'l', ' ', 0xC1, 0xC6, 0xCB, ' ', 0x00, 0xBC});
  std::memset(g_screen + kTermColumns * 35, '#', kTermColumns);  // a full last row
  std::vector<std::u16string> rows(kTermRows);
  rows[0] = u"Versi\u00F3n";
  rows[1] = u"  Level \u2581\u2584\u2588";
  rows[35] = std::u16string(kTermColumns, u'#');
  EXPECT_EQ(TextOfScreen(), Lines(rows));
}

class CopyTest : public ::testing::Test {
 protected:
  // The failure rules are set before the program starts, so they already hold for its first calls.
  // On success it returns with the program idle in its message loop, the state from which the
  // tests pick and press.
  void Start(const std::vector<kxp::FailRule>& failures = {}) {
    pc_ = std::make_unique<kxp::Pc>();
    for (const auto& rule : failures) pc_->Fail(rule);
    kxtest::StartProgram(*pc_, "");
    ASSERT_TRUE(pc_->RunUntil([&] { return pc_->NowWaiting() == kxp::Waiting::kMessageLoop; }));
  }
  // The screen buffer's rows, trimmed, ASCII only, as the clipboard should hold them.
  std::u16string Expected() {
    // Built from the screen buffer without calling ScreenText, so a mistake there cannot hide in
    // the expected value too.
    std::u16string out;
    for (int row = 0; row < kTermRows; ++row) {
      std::string text = kxtest::BufferRow(row);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (row) out += u"\r\n";
      // The step through unsigned char keeps a byte above 0x7F from turning negative and widening
      // to 0xFFxx. Such a byte would still be carried over by value, not looked up in
      // kScreenCharacters.
      for (char ch : text) out += static_cast<char16_t>(static_cast<unsigned char>(ch));
    }
    return out;
  }
  // Control goes down first and stays down until the program waits again, so it is held while the
  // posted Insert is handled. Releasing it afterwards keeps it out of the keys a test presses
  // next.
  void CtrlInsert() {
    pc_->KeyDown(VK_CONTROL);
    pc_->PostKeyDown(VK_INSERT);
    pc_->RunUntilWaiting();
    pc_->KeyUp(VK_CONTROL);
  }
  std::unique_ptr<kxp::Pc> pc_;
};

TEST_F(CopyTest, CtrlInsertPutsTheInstructionsOnTheClipboard) {
  Start();
  // An empty clipboard beforehand proves that the text found later comes from this copy.
  ASSERT_FALSE(pc_->ClipboardText().has_value());
  CtrlInsert();
  ASSERT_TRUE(pc_->ClipboardText().has_value());
  EXPECT_EQ(*pc_->ClipboardText(), Expected());
  // The searched text spans two rows, so it is found only if they are joined by CR LF with the
  // first one trimmed.
  EXPECT_NE(pc_->ClipboardText()->find(u"Process:\r\n1. Connect USB cable"), std::u16string::npos);
}

TEST_F(CopyTest, InsertWithoutCtrlCopiesNothing) {
  Start();
  pc_->PostKeyDown(VK_INSERT);
  pc_->RunUntilWaiting();
  EXPECT_FALSE(pc_->ClipboardText().has_value());
}

TEST_F(CopyTest, SystemMenuItemCopiesTheScreen) {
  Start();
  ASSERT_TRUE(pc_->PickSystemMenu(kSysCopyScreenText));
  pc_->RunUntilWaiting();
  ASSERT_TRUE(pc_->ClipboardText().has_value());
  EXPECT_EQ(*pc_->ClipboardText(), Expected());
  EXPECT_TRUE(pc_->MessageBoxes().empty());
}

TEST_F(CopyTest, BusyClipboardSaysSoAndKeepsTheProgramRunning) {
  Start({{"OpenClipboard", "", 0, 1, ERROR_ACCESS_DENIED}});
  ASSERT_TRUE(pc_->PickSystemMenu(kSysCopyScreenText));
  ASSERT_TRUE(pc_->RunUntil([&] { return pc_->OpenMessageBox().has_value(); }));
  EXPECT_EQ(pc_->OpenMessageBox()->caption, "Copy screen text");
  EXPECT_FALSE(pc_->ClipboardText().has_value());
  ASSERT_TRUE(pc_->AnswerMessageBox());
  // The box is gone (its owner takes input again) before the second try.
  ASSERT_TRUE(pc_->RunUntil([&] { return !pc_->OpenMessageBox().has_value(); }));
  // The second try finds the clipboard free.
  ASSERT_TRUE(pc_->PickSystemMenu(kSysCopyScreenText));
  pc_->RunUntilWaiting();
  EXPECT_TRUE(pc_->ClipboardText().has_value());
  EXPECT_FALSE(pc_->Ended());
}

// While a command waits for ENTER the copy works and the wait goes on: the
// copy key is no ENTER, and ENTER afterwards ends the wait as always.
TEST_F(CopyTest, CopyDuringACommandsKeyWaitLeavesTheWait) {
  Start();
  ASSERT_TRUE(pc_->PickMenu(102));
  ASSERT_TRUE(kxtest::RunUntilText(*pc_, "[->] no USB-Stick"));
  ASSERT_TRUE(pc_->PressKey(VK_RIGHT));  // no USB stick
  const char kPushEnter[] = "Push [ENTER] on PC-Keyboard to continue";
  ASSERT_TRUE(kxtest::RunUntilText(*pc_, kPushEnter));
  CtrlInsert();
  ASSERT_TRUE(pc_->ClipboardText().has_value());
  EXPECT_EQ(*pc_->ClipboardText(), Expected());
  EXPECT_NE(pc_->ClipboardText()->find(u"Push [ENTER] on PC-Keyboard to continue"),
            std::u16string::npos);
  ASSERT_TRUE(pc_->PickSystemMenu(kSysCopyScreenText));
  pc_->RunUntilWaiting();
  EXPECT_FALSE(pc_->Ended());
  EXPECT_TRUE(kxop::ScreenContains(*pc_, kPushEnter));
  ASSERT_TRUE(pc_->PressKey(VK_RETURN));
  pc_->RunUntilWaiting();
  EXPECT_FALSE(kxop::ScreenContains(*pc_, kPushEnter));
  EXPECT_FALSE(pc_->Ended());
}

}  // namespace
