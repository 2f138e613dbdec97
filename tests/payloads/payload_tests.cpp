// The embedded payloads as the program sees them: framing, language table
// layout, the contents the update paths need, and the terminal font.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "payloads/payloads.h"

namespace {

// One embedded array under the name its test gets. The data is only pointed to, so it must outlive
// the table.
struct Payload {
  const char* name;
  const unsigned char* data;
  size_t size;
};

void PrintTo(const Payload& c, std::ostream* os) {
  *os << c.name;
}

// Adds the bytes and keeps the low 16 bits. Masking once at the end is enough: even 562596 bytes
// of 0xFF add up to 143461980, far below the limit of 32 bits.
uint32_t ByteSum(const unsigned char* data, size_t n) {
  uint32_t total = 0;
  for (size_t i = 0; i < n; ++i) total += data[i];
  return total & 0xFFFF;
}

// ---------------------------------------------------------------------------
// Sum trailers: high byte first, over the bytes in front of them.

struct Trailed {
  const char* name;
  const unsigned char* covered;  // first covered byte
  size_t covered_size;           // the trailer follows these bytes
};

void PrintTo(const Trailed& c, std::ostream* os) {
  *os << c.name;
}

class SumTrailer : public testing::TestWithParam<Trailed> {};

// The two trailer bytes are read just past the covered ones, so the array must reach at least
// covered_size + 2. A sum of 0x1234 is expected as 0x12 followed by 0x34.
TEST_P(SumTrailer, MatchesTheBytesItCovers) {
  const Trailed& p = GetParam();
  uint32_t total = ByteSum(p.covered, p.covered_size);
  EXPECT_EQ(p.covered[p.covered_size], total >> 8) << p.name;
  EXPECT_EQ(p.covered[p.covered_size + 1], total & 0xFF) << p.name;
}

// The console's size constant already leaves its trailer out. The other four sizes include theirs,
// hence the 2 taken off.
INSTANTIATE_TEST_SUITE_P(
    Payloads, SumTrailer,
    testing::Values(Trailed{"console", kConsoleImage, kConsoleImageSize},
                    Trailed{"remote", kRemoteImage, kRemoteImageSize - 2},
                    Trailed{"receiver", kReceiverImage, kReceiverImageSize - 2},
                    Trailed{"vexpod_boot", kVexpodBoot, kVexpodBootSize - 2},
                    Trailed{"vexpod_image", kVexpodImage, kVexpodImageSize - 2}),
    [](const testing::TestParamInfo<Trailed>& info) { return std::string(info.param.name); });

// The span must view the embedded array itself, not a copy, and the trailer must start at the
// first byte behind it.
TEST(ConsoleImage, SpanExcludesTheTrailer) {
  EXPECT_EQ(ConsoleImage().data(), kConsoleImage);
  EXPECT_EQ(ConsoleImage().size(), 562596u);
  EXPECT_EQ(ConsoleImageTrailer(), kConsoleImage + 562596);
}

// ---------------------------------------------------------------------------
// Vinculum

TEST(Vinculum, FileHeaderIsTheReflashHeader) {
  // The braces set all 512 bytes to zero, so each offset that isn't filled below is checked to be
  // zero as well.
  std::array<unsigned char, 512> expected{};
  std::memcpy(expected.data(), "FTDIFT8H64Code", 15);  // with its NUL
  const unsigned char signature[16] = {0xAA, 0x55, 0xFF, 0x00, 0x11, 0x33, 0x77, 0xFF,
                                       0xFF, 0x77, 0x33, 0x11, 0x00, 0xFF, 0x55, 0xAA};
  // The fields follow each other without a gap: 15 bytes of text, 16 of signature up to offset 30,
  // one byte at 31, then the next text at 32.
  std::memcpy(expected.data() + 15, signature, 16);
  expected[31] = 0x01;
  // Ten characters without their NUL, ending at offset 41; the zero behind them comes from the
  // initial fill.
  std::memcpy(expected.data() + 32, "03.68VDAPF", 10);
  expected[52] = 0x78;
  for (size_t i = 0; i < 512; ++i) EXPECT_EQ(kVinculumFile[i], expected[i]) << "offset " << i;
}

TEST(Vinculum, RomImageIsTheFileImageBehindItsHeader) {
  // The file holds the header and the ROM image and nothing more, so the two embedded copies can't
  // drift apart unnoticed.
  EXPECT_EQ(kVinculumFileSize, 512 + kVinculumRomSize);
  EXPECT_EQ(0, std::memcmp(kVinculumFile + 512, kVinculumRom, kVinculumRomSize));
}

// ---------------------------------------------------------------------------
// Contents that exercise the update paths.

bool Blank(const unsigned char* p, size_t n) {
  // Blank means 0xFF in every byte. An empty range counts as blank too, since all_of is true when
  // there is nothing to check.
  return std::all_of(p, p + n, [](unsigned char b) { return b == 0xFF; });
}

TEST(ConsoleImage, HasBlankKilobytesInsideAndIsNotBlankAtItsEnd) {
  // Division drops the remainder: 562596 bytes are 549 whole kilobytes and 420 bytes more, which
  // are checked separately below.
  const size_t whole = kConsoleImageSize / 1024;
  std::vector<size_t> blank;
  for (size_t k = 0; k < whole; ++k)
    if (Blank(kConsoleImage + k * 1024, 1024)) blank.push_back(k);
  // Stops the test here on too few blanks, which also keeps blank.back() below from being called
  // on an empty vector.
  ASSERT_GE(blank.size(), 3u);
  // Blank kilobytes with non-blank ones on both sides, in several places.
  size_t runs = 0;
  // Counts the places where a run of blanks begins. Blank kilobytes 3, 4 and 9 give two runs,
  // because 4 continues 3. A run starting at kilobyte 0 is not counted, as nothing stands before
  // it.
  for (size_t i = 0; i < blank.size(); ++i)
    if (blank[i] > 0 && (i == 0 || blank[i - 1] != blank[i] - 1)) ++runs;
  EXPECT_GE(runs, 3u);
  // The last whole kilobyte isn't blank, so even the last run has data behind it.
  EXPECT_LT(blank.back(), whole - 1);
  // The partial last kilobyte holds data, so its short rows are programmed.
  EXPECT_FALSE(Blank(kConsoleImage + whole * 1024, kConsoleImageSize - whole * 1024));
  EXPECT_NE(kConsoleImage[kConsoleImageSize - 1], 0xFF);
}

// A kilobyte with a single data byte must not be taken for a blank one, so the image has to
// contain such a case.
TEST(ConsoleImage, HasKilobytesBlankButForOneByte) {
  size_t nearly_blank = 0;
  for (size_t k = 0; k < kConsoleImageSize / 1024; ++k) {
    const unsigned char* p = kConsoleImage + k * 1024;
    // 1023 bytes of 0xFF among 1024 leave exactly one byte that differs.
    if (std::count(p, p + 1024, 0xFF) == 1023) ++nearly_blank;
  }
  EXPECT_GE(nearly_blank, 1u);
}

class CarriesEscapes : public testing::TestWithParam<Payload> {};

TEST_P(CarriesEscapes, HasRunsOf0x80) {
  const Payload& p = GetParam();
  // Counts every 0x80, those that stand in pairs included.
  size_t single = std::count(p.data, p.data + p.size, 0x80);
  EXPECT_GE(single, 8u) << p.name;
  // Two 0x80 in a row: the doubling must not merge them.
  const unsigned char pair[2] = {0x80, 0x80};
  // std::search returns the end of the range when the pair is absent, so a result other than the
  // end means it was found.
  EXPECT_NE(std::search(p.data, p.data + p.size, pair, pair + 2), p.data + p.size) << p.name;
}

// Except for the console, the sizes here include the sum trailer, so its bytes are searched too.
INSTANTIATE_TEST_SUITE_P(Payloads, CarriesEscapes,
                         testing::Values(Payload{"console", kConsoleImage, kConsoleImageSize},
                                         Payload{"vinculum_rom", kVinculumRom, kVinculumRomSize},
                                         Payload{"remote", kRemoteImage, kRemoteImageSize},
                                         Payload{"receiver", kReceiverImage, kReceiverImageSize},
                                         Payload{"vexpod_boot", kVexpodBoot, kVexpodBootSize},
                                         Payload{"vexpod_image", kVexpodImage, kVexpodImageSize}),
                         [](const testing::TestParamInfo<Payload>& info) {
                           return std::string(info.param.name);
                         });

struct BlockedImage {
  const char* name;
  const unsigned char* data;
  size_t size;
  // The block length in bytes by which the image is divided in this test.
  size_t block;
  size_t last_block_bytes;  // bytes in the image's short last block
};

void PrintTo(const BlockedImage& c, std::ostream* os) {
  *os << c.name;
}

class PeripheralImage : public testing::TestWithParam<BlockedImage> {};

TEST_P(PeripheralImage, HasBlankBlocksInsideAndAShortLastBlockWithData) {
  const BlockedImage& p = GetParam();
  // The checks below read last_block_bytes from the final block, so a wrong length ends the test
  // before they run.
  ASSERT_EQ(p.size % p.block, p.last_block_bytes);
  size_t whole = p.size / p.block, blank = 0;
  // Leaves out the first and the last whole block, so the blanks counted lie inside the image.
  // Each true result adds 1. Writing k + 1 < whole avoids an unsigned whole - 1, which would wrap
  // for an image shorter than one block.
  for (size_t k = 1; k + 1 < whole; ++k) blank += Blank(p.data + k * p.block, p.block);
  EXPECT_GE(blank, 2u) << p.name;
  // The last two bytes are the sum trailer. They are left out because a trailer other than FF FF
  // would hide a block without data: for the remote, 14 of the 16 bytes are checked.
  EXPECT_FALSE(Blank(p.data + whole * p.block, p.last_block_bytes - 2)) << p.name;
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, PeripheralImage,
    testing::Values(BlockedImage{"remote", kRemoteImage, kRemoteImageSize, 128, 16},
                    BlockedImage{"receiver", kReceiverImage, kReceiverImageSize, 128, 82},
                    BlockedImage{"vexpod_image", kVexpodImage, kVexpodImageSize, 64, 44}),
    [](const testing::TestParamInfo<BlockedImage>& info) { return std::string(info.param.name); });

TEST(PeripheralImage, RemoteAndReceiverHoldDataIn4096To8191) {
  EXPECT_FALSE(Blank(kRemoteImage + 4096, 4096));
  EXPECT_FALSE(Blank(kReceiverImage + 4096, 4096));
}

// ---------------------------------------------------------------------------
// Language table

constexpr int kMessages = 171;
// Each message carries this many texts, one per language in the same order throughout.
constexpr int kLanguages = 4;

// Reads a 16-bit word with its low byte first: the bytes 58 01 give 0x0158, which is 344.
unsigned TableWord(size_t offset) {
  return kLanguageTable[offset] | (unsigned(kLanguageTable[offset + 1]) << 8);
}

// The texts of message i, split at their NULs, up to the next message.
std::vector<std::string> MessageTexts(int i) {
  // Word 0 holds the number of languages, so the offset of message i stands at 2 + 2 * i. With 171
  // messages the last offset is at 342 and the texts start at 344.
  size_t begin = TableWord(2 + 2 * i);
  // The last message has no successor whose offset could end it, so it runs to the end of the
  // table.
  size_t end = i + 1 < kMessages ? TableWord(2 + 2 * (i + 1)) : kLanguageTableSize;
  std::vector<std::string> texts;
  std::string text;
  for (size_t k = begin; k < end; ++k) {
    // Each NUL closes a text, even an empty one. Four NULs in a row therefore give four empty
    // texts, as in message 170.
    if (kLanguageTable[k] == 0) {
      texts.push_back(text);
      text.clear();
    } else {
      text += char(kLanguageTable[k]);
    }
  }
  // Text left over without a NUL is kept with a mark, so it shows up in the count and in the
  // failure message instead of vanishing.
  if (!text.empty()) texts.push_back(text + "<no NUL>");
  return texts;
}

TEST(LanguageTable, HeaderCountsFourLanguagesAndOffsetsChainTheMessages) {
  EXPECT_EQ(TableWord(0), 4u);
  EXPECT_EQ(TableWord(2), 344u);
  // TableWord(2 * i) is the offset of message i - 1. Strictly rising offsets ensure that each
  // message has at least one byte and that MessageTexts never gets an end before its beginning.
  for (int i = 1; i < kMessages; ++i) EXPECT_GT(TableWord(2 + 2 * i), TableWord(2 * i)) << i;
  EXPECT_LT(TableWord(2 + 2 * (kMessages - 1)), kLanguageTableSize);
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(MessageTexts(i).size(), 4u) << "message " << i;
}

TEST(LanguageTable, FixedMessages) {
  EXPECT_EQ(MessageTexts(0),
            (std::vector<std::string>{"CASTELLANO", "ENGLISH", "FRANCAIS", "GERMAN"}));
  // The escape \x81 ends before the "r" only because "r" is no hexadecimal digit. A letter from a
  // to f there would be read as part of the escape.
  EXPECT_EQ(MessageTexts(1), (std::vector<std::string>{
                                 "Error. Cola de mensajes llena",
                                 "Warning. Message dispatcher full",
                                 "Erreur. Trop de commandes",
                                 "Warnung. Der Speicher f\x81r Infotexte ist voll",
                             }));
  EXPECT_EQ(MessageTexts(170), (std::vector<std::string>{"", "", "", ""}));
}

TEST(LanguageTable, PerLanguageTotalsAndTextLimits) {
  // Bytes per language over all messages, with one NUL counted for each text.
  const unsigned expected[kLanguages] = {9574, 9392, 10368, 11007};
  unsigned totals[kLanguages] = {};
  for (int i = 0; i < kMessages; ++i) {
    std::vector<std::string> texts = MessageTexts(i);
    // Guards the indexing by language below, which would run past a shorter vector.
    ASSERT_EQ(texts.size(), 4u);
    for (int l = 0; l < kLanguages; ++l) {
      // The limit is on the text alone, without its NUL.
      EXPECT_LE(texts[l].size(), 161u) << "message " << i << " language " << l;
      totals[l] += texts[l].size() + 1;
    }
  }
  for (int l = 0; l < kLanguages; ++l) EXPECT_EQ(totals[l], expected[l]) << "language " << l;
  // Header and texts together make up the whole table, 40685 bytes, so there is no padding. That
  // also stays within the reach of a 16-bit offset.
  EXPECT_EQ(kLanguageTableSize, 344u + 9574 + 9392 + 10368 + 11007);
}

// Ties the language table to the font: a character used in a message must have ink in its glyph,
// or it would be invisible on screen.
TEST(LanguageTable, TextsUseLineBreaksDeskSymbolsAndDrawableCharacters) {
  std::set<unsigned char> used;
  for (int i = 0; i < kMessages; ++i)
    for (const std::string& text : MessageTexts(i))
      for (unsigned char c : text) {
        used.insert(c);
        // A space is rightly empty, and a line break is not looked up as a glyph.
        if (c == 0x0A || c == ' ') continue;
        // The loop reads the text as unsigned char, so 0x81 gives offset 11 * 129 = 1419. A signed
        // char would give a negative offset.
        const uint8_t* glyph = kTerminalFont + 11 * c;
        EXPECT_TRUE(std::any_of(glyph, glyph + 11, [](uint8_t b) { return b != 0; }))
            << "message " << i << " uses character " << int(c) << " without a glyph";
      }
  // These must occur somewhere in the texts, so that the glyph check above really meets line
  // breaks, arrows and codes beyond ASCII.
  for (unsigned char c : {0x0A, 0x01, 0x02, 0x1A, 0x81, 0x82, 0xA2})
    EXPECT_TRUE(used.count(c)) << int(c);
}

// ---------------------------------------------------------------------------
// Terminal font

constexpr int kRows = 11;

// A glyph is 11 bytes, one per row from the top down. The code must be 0 to 255, as nothing checks
// it. Returning an array by value lets the tests compare glyphs and put them in a set.
std::array<uint8_t, kRows> Glyph(int code) {
  std::array<uint8_t, kRows> g;
  std::memcpy(g.data(), kTerminalFont + kRows * code, kRows);
  return g;
}

bool Empty(int code) {
  auto g = Glyph(code);
  return std::all_of(g.begin(), g.end(), [](uint8_t b) { return b == 0; });
}

TEST(TerminalFont, LetterA) {
  EXPECT_EQ(Glyph('A'), (std::array<uint8_t, kRows>{0x00, 0x1C, 0x36, 0x63, 0x63, 0x7F, 0x63, 0x63,
                                                    0x00, 0x00, 0x00}));
}

// Checks both directions: a listed code with ink fails, and so does an unlisted code without any.
TEST(TerminalFont, ExactlyTheListedGlyphsAreEmpty) {
  std::set<int> empty = {0x00, 0x20, 0x7F, 0xA9, 0xAA, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xCC};
  for (int code = 0; code < 256; ++code) EXPECT_EQ(Empty(code), empty.count(code) == 1) << code;
}

// Code 0xC0 + n is a bar n rows high. For n = 3 rows 8, 9 and 10 are full and the rest are empty.
// The full bar at 0xCB appears again at 0xFF.
TEST(TerminalFont, LevelBarsFillTheBottomRows) {
  for (int n = 1; n <= 11; ++n) {
    auto g = Glyph(0xC0 + n);
    for (int r = 0; r < kRows; ++r)
      EXPECT_EQ(g[r], r >= kRows - n ? 0xFF : 0x00) << n << " row " << r;
  }
  EXPECT_EQ(Glyph(0xFF), Glyph(0xCB));
}

// The key names and the console texts use 0x01 for the down arrow and 0x02
// for the up arrow: each arrow's point (its narrowest inked row) is at the
// end it points to.
TEST(TerminalFont, ArrowsPointTheWayTheirBytesMean) {
  // Returns the number of pixels in the topmost and in the lowest inked row. The glyph must have
  // ink, because otherwise both indexes would stay at -1.
  auto ends = [](int code) {
    const auto g = Glyph(code);
    int first = -1, last = -1;
    for (int r = 0; r < kRows; ++r)
      if (g[r] != 0) {
        if (first < 0) first = r;
        last = r;
      }
    return std::pair<int, int>(std::popcount(g[first]), std::popcount(g[last]));
  };
  const auto down = ends(0x01);
  const auto up = ends(0x02);
  EXPECT_GT(down.first, down.second) << "0x01 points down";
  EXPECT_LT(up.first, up.second) << "0x02 points up";
}

// Glyphs a reader must tell apart: printable ASCII, the accented letters and
// signs, the marked digits, the Greek and mathematical signs.
std::vector<int> ReadableCodes() {
  // The codes are added in ascending order, which IsMeantAlike depends on. The gaps leave out
  // empty glyphs, the level bars and the small numerals, which have tests of their own.
  std::vector<int> codes;
  for (int c = 0x21; c <= 0x7E; ++c) codes.push_back(c);
  for (int c = 0x80; c <= 0xB9; ++c)
    if (c != 0xA9 && c != 0xAA) codes.push_back(c);
  for (int c = 0xE2; c <= 0xFE; ++c) codes.push_back(c);
  return codes;
}

// XOR leaves a 1 wherever only one of the glyphs has ink, and these are counted over all rows.
// Rows 0x63 and 0x7F give 0x1C, so 3 pixels. The cast is needed because the XOR yields an int and
// std::popcount takes only unsigned types.
int PixelsApart(int a, int b) {
  int n = 0;
  for (int r = 0; r < kRows; ++r)
    n += std::popcount(static_cast<unsigned>(Glyph(a)[r] ^ Glyph(b)[r]));
  return n;
}

// The smallest mark of this bold font, a 2 x 2 dot or one accent: two glyphs
// that differ in fewer pixels read as the same character.
constexpr int kMinPixelsApart = 4;

// Pairs drawn alike on purpose: the codes first to last and the codes
// `offset` above them.
struct MeantAlike {
  // For the digits the offset is 0xB0 - 0x30 = 128, which pairs "7" at 0x37 with 0xB7.
  int first, last, offset;
  const char* reason;
};
constexpr MeantAlike kMeantAlike[] = {
    {'0', '9', 0xB0 - '0', "a marked digit is its digit with a 3-pixel mark at the lower left"},
};

// Expects the lower code in a; with the two swapped, a pair in the table would not be recognised.
bool IsMeantAlike(int a, int b) {
  for (const MeantAlike& m : kMeantAlike)
    if (a >= m.first && a <= m.last && b == a + m.offset) return true;
  return false;
}

TEST(TerminalFont, ReadableGlyphsDifferInAHandfulOfPixels) {
  std::vector<int> codes = ReadableCodes();
  // Starting j at i + 1 compares each pair once and never a glyph with itself, which would be 0
  // pixels apart.
  for (size_t i = 0; i < codes.size(); ++i)
    for (size_t j = i + 1; j < codes.size(); ++j) {
      int a = codes[i], b = codes[j];
      if (IsMeantAlike(a, b)) continue;
      EXPECT_GE(PixelsApart(a, b), kMinPixelsApart)
          << std::hex << "glyphs 0x" << a << " and 0x" << b << " read alike";
    }
}

// The marked digits are exempt from the pixel distance to their own digit, so this test holds them
// to another rule: the mark may add ink but must not remove any.
TEST(TerminalFont, MarkedDigitsAreTheDigitsWithAMark) {
  for (int d = 0; d < 10; ++d) {
    auto digit = Glyph('0' + d), marked = Glyph(0xB0 + d);
    EXPECT_NE(digit, marked) << d;
    // The AND gives the digit's row back only if each of its pixels is also set in the marked
    // glyph.
    for (int r = 0; r < kRows; ++r) EXPECT_EQ(marked[r] & digit[r], digit[r]) << d;
  }
}

TEST(TerminalFont, SmallNumeralsAreDistinct) {
  std::set<std::array<uint8_t, kRows>> seen;
  // insert reports false for a glyph already in the set. These 21 codes only have to differ from
  // one another, by as little as one pixel.
  for (int code = 0xCD; code <= 0xE1; ++code) EXPECT_TRUE(seen.insert(Glyph(code)).second) << code;
}

// Bodies on rows 1-7, descenders on 8-9, accents on 0-2.
struct RowRule {
  int code;
  int first_row;  // first row with ink
  int last_row;   // last row with ink
};

void PrintTo(const RowRule& r, std::ostream* os) {
  *os << "code " << r.code << ": ink in rows " << r.first_row << " to " << r.last_row;
}

class GlyphRows : public testing::TestWithParam<RowRule> {};

TEST_P(GlyphRows, InkSpansTheExpectedRows) {
  auto g = Glyph(GetParam().code);
  // The first inked row is stored once and the last one moves on with each inked row. A glyph
  // without ink leaves both at -1 and fails against any row in the table.
  int first = -1, last = -1;
  for (int r = 0; r < kRows; ++r)
    if (g[r]) {
      if (first < 0) first = r;
      last = r;
    }
  EXPECT_EQ(first, GetParam().first_row);
  EXPECT_EQ(last, GetParam().last_row);
}

INSTANTIATE_TEST_SUITE_P(TerminalFont, GlyphRows,
                         testing::Values(RowRule{'H', 1, 7}, RowRule{'x', 3, 7}, RowRule{'g', 3, 9},
                                         RowRule{'p', 3, 9}, RowRule{'0', 1, 7},
                                         // Only comma and semicolon reach below the
                                         // baseline.
                                         RowRule{'.', 6, 7}, RowRule{':', 2, 7}, RowRule{',', 6, 9},
                                         RowRule{';', 2, 9}, RowRule{0x82, 0, 7},  // é
                                         RowRule{0xA4, 0, 7},                      // ñ
                                         RowRule{0x81, 1, 7},                      // ü
                                         RowRule{0xFF, 0, 10}),
                         [](const testing::TestParamInfo<RowRule>& info) {
                           // Named by number, since characters such as "." or ";" are not allowed
                           // in a test name: "." becomes "code46".
                           return "code" + std::to_string(info.param.code);
                         });

}  // namespace
