// The terminal's painting: the window's pixels equal a reference painting of
// the screen buffer, drawn here pixel by pixel from the font, whether the
// program paints through its memory bitmap or without one.
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "payloads/payloads.h"
#include "shell/main_window.h"
#include "shell/terminal.h"
#include "tests/support/program.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// White, and black for every set glyph bit of every cell that falls inside
// the 640 x 396 client area.
std::vector<COLORREF> Reference() {
  std::vector<COLORREF> pixels(640 * 396, kWhite);
  for (int cell = 0; cell < 2880; ++cell) {
    const int row = cell / 80, column = cell % 80;
    for (int gr = 0; gr < 11; ++gr) {
      for (int b = 0; b < 8; ++b) {
        const int x = 1 + 8 * column + b, y = 1 + 11 * row + gr;
        if (x < 640 && y < 396 && (kTerminalFont[11 * g_screen[cell] + gr] & (0x80 >> b)))
          pixels[y * 640 + x] = kBlack;
      }
    }
  }
  return pixels;
}

// "" when equal, else how many pixels differ and the first of them.
std::string Differences(const std::vector<COLORREF>& got, const std::vector<COLORREF>& want) {
  if (got.size() != want.size()) return "sizes differ";
  int count = 0;
  std::ostringstream first;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    if (count++ == 0)
      first << " first at (" << i % 640 << "," << i / 640 << "): " << std::hex << got[i]
            << " instead of " << want[i];
  }
  return count ? std::to_string(count) + " pixels differ;" + first.str() : "";
}

struct ScreenCase {
  const char* name;
  std::function<void()> fill;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.name;
}

class PaintingTest : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void Start(const std::vector<kxp::FailRule>& failures = {}) {
    pc_ = std::make_unique<kxp::Pc>();
    for (const auto& rule : failures) pc_->Fail(rule);
    kxtest::StartProgram(*pc_, "");
    ASSERT_TRUE(pc_->RunUntil([&] { return pc_->NowWaiting() == kxp::Waiting::kMessageLoop; }));
  }
  // The program waits in its message loop; the screen is repainted the way
  // every TermPrintf ends.
  void Repaint() { TermPrintf(""); }
  std::unique_ptr<kxp::Pc> pc_;
};

TEST_P(PaintingTest, WindowShowsExactlyTheReferencePainting) {
  Start();
  GetParam().fill();
  Repaint();
  EXPECT_EQ(Differences(pc_->Pixels(), Reference()), "");
}

TEST_P(PaintingTest, WithoutAMemoryBitmapThePixelsAreTheSame) {
  Start({{"CreateDIBSection", "", 0, -1, ERROR_NOT_ENOUGH_MEMORY}});
  GetParam().fill();
  Repaint();
  EXPECT_EQ(Differences(pc_->Pixels(), Reference()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PaintingTest,
    ::testing::Values(ScreenCase{"Empty", [] { std::memset(g_screen, ' ', kTermCells); }},
                      ScreenCase{"Full", [] { std::memset(g_screen, 0xFF, kTermCells); }},
                      ScreenCase{"EveryGlyph",
                                 [] {
                                   for (int i = 0; i < kTermCells; ++i)
                                     g_screen[i] = static_cast<unsigned char>(i);
                                 }},
                      // The last column loses its glyphs' rightmost pixel column, the last
                      // row its glyphs' lowest pixel row: both lie outside the window.
                      ScreenCase{"LastRowAndColumn",
                                 [] {
                                   std::memset(g_screen, ' ', kTermCells);
                                   for (int r = 0; r < kTermRows; ++r) g_screen[80 * r + 79] = 0xFF;
                                   std::memset(g_screen + 80 * 35, 0xFF, 80);
                                 }},
                      // A full screen after an empty one: nothing of the earlier painting
                      // may remain, and the other way round.
                      ScreenCase{"EmptyAfterFull",
                                 [] {
                                   std::memset(g_screen, 0xFF, kTermCells);
                                   TermPrintf("");
                                   std::memset(g_screen, ' ', kTermCells);
                                 }}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

class PaintingProgramTest : public PaintingTest {};

TEST_F(PaintingProgramTest, TermPrintfLeavesTheWindowPaintedWhenItReturns) {
  Start();
  ClearScreen();
  TermPrintf("Il1|\n%c", 0xFF);
  // No turn for the program in between: the call itself painted.
  EXPECT_EQ(Differences(pc_->Pixels(), Reference()), "");
  EXPECT_EQ(pc_->Pixels()[(1 + 11 + 5) * 640 + 1 + 3], kBlack);  // inside the full block
}

TEST_F(PaintingProgramTest, BackgroundEraseLeavesTheTerminalAlone) {
  Start();
  const std::vector<COLORREF> before = pc_->Pixels();
  ASSERT_NE(before, std::vector<COLORREF>(640 * 396, kWhite));  // the instructions
  HDC dc = GetDC(g_main_window);
  EXPECT_NE(SendMessageA(g_main_window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
  ReleaseDC(g_main_window, dc);
  EXPECT_EQ(pc_->Pixels(), before);
}

}  // namespace
