// The language table and the language block that PrepareWorkBuffer composes
// behind the console image, with the operator choosing in "IdiomaDialog".
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/language_packs.h"
#include "payloads/payloads.h"
#include "tests/console/language_fixture.h"

namespace {

using kxtest::kBlockStart;
using kxtest::kTextsStart;
using kxtest::LanguageDialogTest;

// The language table read on its own terms: 171 little-endian offsets, each
// to four NUL-terminated texts.
using Texts = std::vector<std::array<std::string, 4>>;

// Checks the composed language block against a second, independent reading of the language table.
// TableTexts decodes the table, ExpectedBlock builds from it the bytes a list should give, and
// ExpectComposed compares them with the work buffer, along with the image before and the fill
// behind. The dialog tests choose languages, finish, and then compare. Others call
// ComposeLanguageBlock directly with a chosen limit to reach the refusal and trimming paths.
// Language list and work buffer are globals, so a test sets its list before composing.
const Texts& TableTexts() {
  // Built on the first call and then kept, so the returned reference stays valid and later calls
  // don't decode the table again.
  static const Texts texts = [] {
    Texts t(kLanguageMessages);
    for (int i = 0; i < kLanguageMessages; ++i) {
      // Skips the two leading bytes and reads the low byte first: 0x58 followed by 0x01 would mean
      // 344. The block uses the opposite byte order.
      size_t at = kLanguageTable[2 + 2 * i] + 256u * kLanguageTable[3 + 2 * i];
      for (int l = 0; l < 4; ++l) {
        t[i][l] = reinterpret_cast<const char*>(kLanguageTable + at);
        // Steps over the text and its NUL to the next language; an empty text still takes one
        // byte.
        at += t[i][l].size() + 1;
      }
    }
    return t;
  }();
  return texts;
}

// The block that a list must give: count, 0, big-endian offsets from the
// block's first byte, then every message's texts in list order.
std::vector<uint8_t> ExpectedBlock(const std::vector<int>& list) {
  // The header is 2 + 2 * 171 = 344 bytes, zeroed so that the second byte stays 0 and the offsets
  // can be filled in as the texts are added.
  std::vector<uint8_t> block(kLanguageBlockHeader, 0);
  block[0] = static_cast<uint8_t>(list.size());
  for (int i = 0; i < kLanguageMessages; ++i) {
    // The size before this message's texts are added is the offset of its first text. For message
    // 0 that is 344, stored as 0x01 0x58. Two bytes are enough, as all four languages together end
    // at 344 + 40341 = 40685.
    block[2 + 2 * i] = static_cast<uint8_t>(block.size() >> 8);
    block[3 + 2 * i] = static_cast<uint8_t>(block.size() & 0xFF);
    for (int language : list) {
      const std::string& text = TableTexts()[i][language];
      block.insert(block.end(), text.begin(), text.end());
      block.push_back(0);
    }
  }
  return block;
}

// Does no range check: from + count must stay within the work buffer.
std::vector<uint8_t> WorkBufferBytes(uint32_t from, uint32_t count) {
  return std::vector<uint8_t>(g_work_buffer + from, g_work_buffer + from + count);
}

// The work buffer as one console update needs it: image, block, 0xFF.
void ExpectComposed(const std::vector<int>& list) {
  EXPECT_EQ(std::memcmp(g_work_buffer, kConsoleImage, kConsoleImageSize), 0) << "console image";
  std::vector<uint8_t> block = ExpectedBlock(list);
  EXPECT_EQ(WorkBufferBytes(kBlockStart, static_cast<uint32_t>(block.size())), block);
  uint32_t end = kBlockStart + static_cast<uint32_t>(block.size());
  // Counts the wrong bytes and asserts once, so a missing fill gives one failure instead of one
  // for each byte.
  uint32_t not_ff = 0;
  for (uint32_t i = end; i < kWorkBufferSize; ++i) not_ff += g_work_buffer[i] != 0xFF;
  EXPECT_EQ(not_ff, 0u) << "bytes from " << end << " that are not 0xFF";
  // Guards the boundary from the other side, so that the fill can't be found to start early.
  EXPECT_NE(g_work_buffer[end - 1], 0xFF);  // the block's last NUL
}

TEST(LanguageTableTest, LanguageTextPointsIntoTheTable) {
  for (int i = 0; i < kLanguageMessages; ++i) {
    for (int l = 0; l < 4; ++l) {
      const char* text = LanguageText(i, l);
      // Both bounds are asserted before the pointer is read as a string, so a bad offset stops the
      // test instead of reading outside the table.
      ASSERT_GE(reinterpret_cast<const uint8_t*>(text), kLanguageTable + kLanguageBlockHeader);
      ASSERT_LT(reinterpret_cast<const uint8_t*>(text), kLanguageTable + kLanguageTableSize);
      ASSERT_EQ(text, TableTexts()[i][l]) << "message " << i << " language " << l;
    }
  }
  EXPECT_STREQ(LanguageText(0, kLangCastellano), "CASTELLANO");
  EXPECT_STREQ(LanguageText(0, kLangEnglish), "ENGLISH");
  EXPECT_STREQ(LanguageText(0, kLangFrancais), "FRANCAIS");
  EXPECT_STREQ(LanguageText(0, kLangGerman), "GERMAN");
  // The last message is empty in all four languages; the test of the block's final NULs depends on
  // this.
  for (int l = 0; l < 4; ++l) EXPECT_STREQ(LanguageText(170, l), "") << l;
}

// A total includes the NUL of each text, so it is exactly what a language adds to the block behind
// the header.
TEST(LanguageTableTest, TotalsOfTheFourLanguages) {
  EXPECT_EQ(LanguageTotal(kLangCastellano), 9574u);
  EXPECT_EQ(LanguageTotal(kLangEnglish), 9392u);
  EXPECT_EQ(LanguageTotal(kLangFrancais), 10368u);
  EXPECT_EQ(LanguageTotal(kLangGerman), 11007u);
}

TEST(LanguageListTextTest, StaysWithinItsBuffer) {
  kxtest::SetLanguageList({1, 0, 2, 3});
  const std::string full = "0: ENGLISH\n1: CASTELLANO\n2: FRANCAIS\n3: GERMAN\n";
  // The sizes sit at line ends. "0: ENGLISH" and its line break are 11 characters, so a size of 11
  // loses the break and 12 keeps it. Two lines are 25 characters, so 25 is again one short. Size 1
  // leaves room for the NUL alone.
  for (size_t size :
       {size_t{1}, size_t{11}, size_t{12}, size_t{25}, full.size(), full.size() + 1, size_t{108}}) {
    // Eight extra marks behind the stated size reveal a write past the end.
    std::vector<char> buffer(size + 8, '#');
    LanguageListText(buffer.data(), size);
    EXPECT_EQ(std::string(buffer.data()), full.substr(0, size - 1)) << size;
    EXPECT_EQ(std::string(buffer.data() + size, 8), std::string(8, '#')) << size;
  }
}

TEST_F(LanguageDialogTest, DefaultListShowsFourLinesAndComposesItsBlock) {
  Start({1, 0, 2, 3});
  EXPECT_EQ(Free(), "42% Flash Memory Free");
  EXPECT_EQ(List(), "0: ENGLISH\n1: CASTELLANO\n2: FRANCAIS\n3: GERMAN\n");
  ASSERT_TRUE(Finish());
  // Count 4, a zero, then the first two offsets: 0x0158 = 344, and 0x017B = 379, which is 344 plus
  // the 35 bytes of the four names with their NULs.
  EXPECT_EQ(WorkBufferBytes(kBlockStart, 6),
            (std::vector<uint8_t>{0x04, 0x00, 0x01, 0x58, 0x01, 0x7B}));
  const char texts[] = "ENGLISH\0CASTELLANO\0FRANCAIS\0GERMAN\0";
  // The literal adds a NUL of its own behind the one written out, and the - 1 drops it.
  EXPECT_EQ(WorkBufferBytes(kTextsStart, sizeof texts - 1),
            std::vector<uint8_t>(texts, texts + sizeof texts - 1));
  ExpectComposed({1, 0, 2, 3});
  EXPECT_EQ(kxtest::LanguageList(), (std::vector<int>{1, 0, 2, 3}));
}

TEST_F(LanguageDialogTest, ClearThenGermanGivesAGermanOnlyBlock) {
  Start({1, 0, 2, 3});
  Click(kIdLanguageClear);
  Click(kIdLanguageFirst + kLangGerman);
  ASSERT_TRUE(Finish());
  EXPECT_EQ(g_work_buffer[kBlockStart], 1);
  EXPECT_EQ(ExpectedBlock({3}).size(), 344u + 11007u);
  ExpectComposed({3});
  // The block ends at 562596 + 344 + 11007 = 573947, so 573946 holds its last byte and the fill
  // begins one further on.
  EXPECT_NE(g_work_buffer[573946], 0xFF);
  EXPECT_EQ(g_work_buffer[573947], 0xFF);
  EXPECT_EQ(kxtest::LanguageList(), (std::vector<int>{3}));
}

// Repeats in a list given at the start are kept, not merged: each copy is written out and counted.
TEST_F(LanguageDialogTest, CommandLineListOfFourTimesCastellano) {
  Start({0, 0, 0, 0});
  EXPECT_EQ(List(), "0: CASTELLANO\n1: CASTELLANO\n2: CASTELLANO\n3: CASTELLANO\n");
  ASSERT_TRUE(Finish());
  ExpectComposed({0, 0, 0, 0});
  // Every Spanish text four times over.
  const uint8_t* block = g_work_buffer + kBlockStart;
  for (int i = 0; i < kLanguageMessages; ++i) {
    // Offsets count from the block's first byte, not from the start of the texts, so they are
    // added to block itself.
    const char* text =
        reinterpret_cast<const char*>(block) + (block[2 + 2 * i] << 8 | block[3 + 2 * i]);
    for (int copy = 0; copy < 4; ++copy) {
      ASSERT_EQ(std::string(text), TableTexts()[i][kLangCastellano]) << i << " copy " << copy;
      // Moves past this copy and its NUL; the next copy follows without a gap.
      text += std::strlen(text) + 1;
    }
  }
}

TEST_F(LanguageDialogTest, OffsetsAreBigEndianFromTheBlocksFirstByte) {
  Start({3, 2});
  ASSERT_TRUE(Finish());
  const uint8_t* block = g_work_buffer + kBlockStart;
  uint32_t previous = 0;
  for (int i = 0; i < kLanguageMessages; ++i) {
    uint32_t offset = block[2 + 2 * i] << 8 | block[3 + 2 * i];
    // Offsets must strictly rise, because even an empty message takes one NUL per language, two
    // bytes for this list.
    EXPECT_GT(offset, previous);
    previous = offset;
    // The first text of message i (German) stands at that offset of the block.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(block + offset)), TableTexts()[i][3]) << i;
  }
  EXPECT_EQ(block[2] << 8 | block[3], 344);
}

TEST_F(LanguageDialogTest, EmptyLastMessageLeavesOneNulPerLanguage) {
  Start({2, 1, 0});
  ASSERT_TRUE(Finish());
  const uint8_t* block = g_work_buffer + kBlockStart;
  uint32_t size = static_cast<uint32_t>(ExpectedBlock({2, 1, 0}).size());
  uint32_t last = block[2 + 2 * 170] << 8 | block[3 + 2 * 170];
  // The last message has three empty texts, so three NULs remain from its offset to the end of the
  // block.
  EXPECT_EQ(last, size - 3);
  EXPECT_EQ(WorkBufferBytes(kBlockStart + size - 3, 4), (std::vector<uint8_t>{0, 0, 0, 0xFF}));
}

TEST_F(LanguageDialogTest, SecondCompositionRewritesImageBlockAndFill) {
  Start({1, 0, 2, 3}, [] {
    PrepareWorkBuffer();
    // Wipes out the first result, so image, block and fill can be right at the end only if the
    // second call writes all of them again.
    std::memset(g_work_buffer, 0x55, kWorkBufferSize);
    PrepareWorkBuffer();
  });
  Click(kIdLanguageClear);
  Click(kIdLanguageFirst + kLangGerman);
  Click(kIdLanguageFirst + kLangEnglish);
  // A plain click instead of Finish, because the program doesn't end here: it goes on to the
  // second composition and waits in its dialog.
  Click(IDOK);
  // The second dialog starts with the list that the first one left.
  ASSERT_TRUE(WaitForDialog());
  EXPECT_EQ(List(), "0: GERMAN\n1: ENGLISH\n");
  Click(kIdLanguageClear);
  Click(kIdLanguageFirst + kLangFrancais);
  ASSERT_TRUE(Finish());
  ExpectComposed({2});
}

// Limits for a composition at kBlockStart, counted from the texts' start.
constexpr uint32_t kEnglishAndCastellano = 9392 + 9574;

TEST_F(LanguageDialogTest, LanguageBeyondTheLimitIsRefusedWithFullFlashMemory) {
  // Leaves 100 bytes free behind the two starting languages, far less than either of the others
  // needs. Being static, it can be used by the lambda without a capture.
  static const uint32_t limit = kTextsStart + kEnglishAndCastellano + 100;
  Start({1, 0}, [] {
    // The composition is called directly, without the fill of PrepareWorkBuffer, so these marks
    // show what it leaves untouched.
    std::memset(g_work_buffer, 0x55, kWorkBufferSize);
    uint8_t* end = ComposeLanguageBlock(g_work_buffer + kBlockStart, g_work_buffer + limit);
    // The returned pointer is one past the block, 100 bytes short of the limit, which shows that
    // the refused languages added nothing.
    EXPECT_EQ(end, g_work_buffer + limit - 100);
  });
  EXPECT_EQ(Free(), "0% Flash Memory Free");
  const std::string list = List();
  EXPECT_EQ(list, "0: ENGLISH\n1: CASTELLANO\n");
  for (int language : {kLangFrancais, kLangGerman}) {
    ASSERT_TRUE(pc_.ClickDialogButton(kIdLanguageFirst + language));
    // Waits for the box itself so that it can be examined while open; the dialog can't go on until
    // the box is answered.
    ASSERT_TRUE(pc_.RunUntil([&] { return pc_.OpenMessageBox().has_value(); }));
    // Takes a copy, since the box is no longer open once it has been answered.
    kxp::MessageBoxRecord box = *pc_.OpenMessageBox();
    EXPECT_EQ(box.text, "Full Flash Memory");
    EXPECT_TRUE(box.caption_null);  // the system's own caption
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(box.owner_title, "Select Languages to Install");
    ASSERT_TRUE(pc_.AnswerMessageBox(IDOK));
    pc_.RunUntilWaiting();
    EXPECT_EQ(pc_.OpenDialog(), std::optional<std::string>("IdiomaDialog"));
    EXPECT_EQ(List(), list);
    EXPECT_EQ(kxtest::LanguageList(), (std::vector<int>{1, 0}));
  }
  ASSERT_TRUE(Finish());
  std::vector<uint8_t> block = ExpectedBlock({1, 0});
  EXPECT_EQ(WorkBufferBytes(kBlockStart, static_cast<uint32_t>(block.size())), block);
  // The composition itself writes nothing behind its block.
  EXPECT_EQ(WorkBufferBytes(limit - 100, 100), std::vector<uint8_t>(100, 0x55));
}

// The box closes on ENTER's key-down; the key, still held, repeats into the
// dialog, where ENTER is the OK button. That ENTER was the box's answer: the
// dialog stays open, and takes OK again once the key has been seen up.
TEST_F(LanguageDialogTest, EnterThatClosedFullFlashMemoryDoesNotConfirmTheDialog) {
  static const uint32_t limit = kTextsStart + kEnglishAndCastellano + 100;
  Start({1, 0}, [] {
    // The program's main window owns the dialog, as in every run.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "LanguageOwner";
    RegisterClassA(&wc);
    g_main_window = CreateWindowExA(0, "LanguageOwner", "owner", WS_SYSMENU, 0, 0, 200, 100,
                                    nullptr, nullptr, nullptr, nullptr);
    ComposeLanguageBlock(g_work_buffer + kBlockStart, g_work_buffer + limit);
  });
  const std::string list = List();
  ASSERT_TRUE(pc_.ClickDialogButton(kIdLanguageFirst + kLangGerman));
  ASSERT_TRUE(pc_.RunUntil([&] { return pc_.OpenMessageBox().has_value(); }));
  ASSERT_TRUE(pc_.AnswerMessageBoxWithEnter());
  pc_.RunUntilWaiting();
  EXPECT_EQ(pc_.OpenDialog(), std::optional<std::string>("IdiomaDialog"));
  EXPECT_EQ(List(), list);
  EXPECT_FALSE(pc_.IsKeyDown(VK_RETURN));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(kxtest::LanguageList(), (std::vector<int>{1, 0}));
}

struct TrimCase {
  uint32_t room;  // limit - texts start
  std::vector<int> kept;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
  *os << "room " << c.room << ", keeps " << c.kept.size() << " languages";
}

class TrimTest : public LanguageDialogTest, public ::testing::WithParamInterface<TrimCase> {};

// The rooms sit on either side of a fit. All four need 40341 bytes; one byte less drops German,
// leaving 9392 + 9574 + 10368 = 29334. One less than that drops Francais, leaving 18966, and 9392
// holds English alone.
TEST_P(TrimTest, ListThatDoesNotFitIsTrimmedFromItsEndWithoutAMessage) {
  static uint32_t room;
  // Must be set before Start, as the body reads it on the program's thread. The static variable
  // needs no capture.
  room = GetParam().room;
  Start({1, 0, 2, 3}, [] {
    uint8_t* end =
        ComposeLanguageBlock(g_work_buffer + kBlockStart, g_work_buffer + kTextsStart + room);
    EXPECT_LE(end, g_work_buffer + kTextsStart + room);
  });
  // Checked while the dialog is still open: trimming comes before the operator can do anything.
  EXPECT_EQ(kxtest::LanguageList(), GetParam().kept);
  EXPECT_FALSE(pc_.OpenMessageBox().has_value());
  ASSERT_TRUE(Finish());
  std::vector<uint8_t> block = ExpectedBlock(GetParam().kept);
  EXPECT_EQ(WorkBufferBytes(kBlockStart, static_cast<uint32_t>(block.size())), block);
  EXPECT_TRUE(pc_.MessageBoxes().empty());
}

// A block that ends exactly at the limit fits.
INSTANTIATE_TEST_SUITE_P(Table, TrimTest,
                         ::testing::Values(TrimCase{40341, {1, 0, 2, 3}},
                                           TrimCase{40340, {1, 0, 2}}, TrimCase{29334, {1, 0, 2}},
                                           TrimCase{29333, {1, 0}}, TrimCase{18966, {1, 0}},
                                           TrimCase{9392, {1}}),
                         [](const ::testing::TestParamInfo<TrimCase>& info) {
                           // The room alone makes the name, so no two cases may share one.
                           return "Room" + std::to_string(info.param.room);
                         });

// The room is exactly that of English and Castellano, so the end must meet the limit and the other
// two languages must go, with no dialog to rely on.
TEST(LanguageBlockTest, WithoutItsDialogTheListIsStillHeldToTheLimit) {
  kxp::Pc pc;
  pc.SetResourceText("");  // no dialog template: DialogBoxParamA fails
  pc.Start([]() -> int {
    kxtest::SetLanguageList({1, 0, 2, 3});
    uint8_t* end = ComposeLanguageBlock(g_work_buffer + kBlockStart,
                                        g_work_buffer + kTextsStart + kEnglishAndCastellano);
    // The exit code carries the result of the pointer comparison from the program's thread to the
    // test.
    return end == g_work_buffer + kTextsStart + kEnglishAndCastellano ? 0 : 1;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 0);
  EXPECT_EQ(kxtest::LanguageList(), (std::vector<int>{1, 0}));
}

}  // namespace
