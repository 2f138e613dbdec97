// The terminal's painting: the window's pixels equal a reference painting of
// the screen buffer, drawn here pixel by pixel from the font, whether the
// program paints through its memory bitmap or without one, and whether the
// client area is the nominal 640 x 396 or larger, as a real window's often
// is (642 x 398 under Wine). The last column's glyphs end at x = 640 and the
// last row's at y = 396: a larger client area shows those pixels.
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "payloads/payloads.h"
#include "shell/window_state.h"
#include "shell/terminal.h"
#include "tests/support/program.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A client area, made by the thickness of the frame the PC draws around the
// main window (the program sizes the window by the sizing frame, 4 pixels).
struct ClientCase {
  const char* name;
  int fixed_frame;
  int width, height;
};

const ClientCase kNominal{"Nominal640x396", 4, 640, 396};
const ClientCase kWine{"Wine642x398", 3, 642, 398};

// White, and black for every set glyph bit of every cell that falls inside a
// client area of width x height: each ink pixel set on its own, as SetPixelV
// into the window would.
std::vector<COLORREF> Reference(int width, int height) {
  std::vector<COLORREF> pixels(static_cast<size_t>(width) * height, kWhite);
  for (int cell = 0; cell < 2880; ++cell) {
    const int row = cell / 80, column = cell % 80;
    for (int gr = 0; gr < 11; ++gr) {
      for (int b = 0; b < 8; ++b) {
        const int x = 1 + 8 * column + b, y = 1 + 11 * row + gr;
        if (x < width && y < height && (kTerminalFont[11 * g_screen[cell] + gr] & (0x80 >> b)))
          pixels[static_cast<size_t>(y) * width + x] = kBlack;
      }
    }
  }
  return pixels;
}

// "" when equal, else how many pixels differ and the first of them.
std::string Differences(const std::vector<COLORREF>& got, const std::vector<COLORREF>& want,
                        int width) {
  if (got.size() != want.size())
    return "sizes differ: " + std::to_string(got.size()) + " " + std::to_string(want.size());
  int count = 0;
  std::ostringstream first;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    if (count++ == 0)
      first << " first at (" << i % width << "," << i / width << "): " << std::hex << got[i]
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
void PrintTo(const ClientCase& c, std::ostream* os) {
  *os << c.name;
}

// Glyphs with ink in their rightmost pixel column and their lowest pixel row:
// the full block, the level bars (0xC1 fills only the lowest row, 0xCB all
// eleven) and "d", whose stem is its rightmost column.
void EdgeGlyphs() {
  std::memset(g_screen, ' ', kTermCells);
  const unsigned char column79[] = {0xFF, 'd', 0xC1, 0xC6, 0xCB, 'm'};
  for (int r = 0; r < kTermRows; ++r) g_screen[80 * r + 79] = column79[r % sizeof column79];
  for (int k = 0; k < 80; ++k) g_screen[80 * 35 + k] = static_cast<unsigned char>(0xC1 + k % 12);
  std::memcpy(g_screen + 80 * 35 + 70, "\xFF\xFF\xC1\xCB", 4);
  g_screen[80 * 35 + 79] = 0xFF;
}

class PaintingTest : public ::testing::TestWithParam<std::tuple<ClientCase, ScreenCase>> {
 protected:
  void Start(const ClientCase& client, const std::vector<kxp::FailRule>& failures = {}) {
    kxp::PcOptions options;
    options.fixed_frame = client.fixed_frame;
    pc_ = std::make_unique<kxp::Pc>(options);
    for (const auto& rule : failures) pc_->Fail(rule);
    kxtest::StartProgram(*pc_, "");
    ASSERT_TRUE(pc_->RunUntil([&] { return pc_->NowWaiting() == kxp::Waiting::kMessageLoop; }));
    const RECT r = pc_->ClientRect();
    ASSERT_EQ(r.right, client.width);
    ASSERT_EQ(r.bottom, client.height);
  }
  // The program waits in its message loop; the screen is repainted the way
  // every TermPrintf ends.
  void Repaint() { TermPrintf(""); }
  std::unique_ptr<kxp::Pc> pc_;
};

TEST_P(PaintingTest, WindowShowsExactlyTheReferencePainting) {
  const auto& [client, screen] = GetParam();
  Start(client);
  screen.fill();
  Repaint();
  EXPECT_EQ(Differences(pc_->Pixels(), Reference(client.width, client.height), client.width), "");
}

TEST_P(PaintingTest, WithoutAMemoryBitmapThePixelsAreTheSame) {
  const auto& [client, screen] = GetParam();
  Start(client, {{"CreateDIBSection", "", 0, -1, ERROR_NOT_ENOUGH_MEMORY}});
  screen.fill();
  Repaint();
  EXPECT_EQ(Differences(pc_->Pixels(), Reference(client.width, client.height), client.width), "");
}

// A paint that the window asks for itself (uncovered, restored), as the
// message loop dispatches it: the same pixels as after TermPrintf.
TEST_P(PaintingTest, APaintOfTheMessageLoopShowsTheSame) {
  const auto& [client, screen] = GetParam();
  Start(client);
  screen.fill();
  const uint64_t painted = pc_->PixelWrites();
  InvalidateRect(g_main_window, nullptr, TRUE);
  ASSERT_TRUE(pc_->RunUntil([&] { return pc_->PixelWrites() != painted; }));
  EXPECT_EQ(Differences(pc_->Pixels(), Reference(client.width, client.height), client.width), "");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PaintingTest,
    ::testing::Combine(
        ::testing::Values(kNominal, kWine),
        ::testing::Values(ScreenCase{"Empty", [] { std::memset(g_screen, ' ', kTermCells); }},
                          ScreenCase{"Full", [] { std::memset(g_screen, 0xFF, kTermCells); }},
                          ScreenCase{"EveryGlyph",
                                     [] {
                                       for (int i = 0; i < kTermCells; ++i)
                                         g_screen[i] = static_cast<unsigned char>(i);
                                     }},
                          ScreenCase{"EdgeGlyphs", EdgeGlyphs},
                          // The instructions as the program prints them: row 2
                          // ends with the "d" of "_ReadmeZantiko.pd" in column 79.
                          ScreenCase{"Instructions", [] {}},
                          // A full screen after an empty one: nothing of the
                          // earlier painting may remain, and the other way round.
                          ScreenCase{"EmptyAfterFull",
                                     [] {
                                       std::memset(g_screen, 0xFF, kTermCells);
                                       TermPrintf("");
                                       std::memset(g_screen, ' ', kTermCells);
                                     }},
                          ScreenCase{"EdgeGlyphsAfterFull",
                                     [] {
                                       std::memset(g_screen, 0xFF, kTermCells);
                                       TermPrintf("");
                                       EdgeGlyphs();
                                     }})),
    [](const ::testing::TestParamInfo<PaintingTest::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class PaintingClientTest : public PaintingTest {
 protected:
  COLORREF Pixel(int x, int y) const {
    return pc_->Pixels()[static_cast<size_t>(y) * pc_->ClientRect().right + x];
  }
};

// The pixels that the nominal client area cannot show, one by one: the full
// block in column 79 of row 35 reaches x = 640 and y = 396; x = 641 and
// y = 397 lie beyond every cell and stay white.
TEST_F(PaintingClientTest, WineSizedWindowShowsTheLastPixelColumnAndRow) {
  Start(kWine);
  EdgeGlyphs();
  Repaint();
  const int bottom = 1 + 11 * 35 + 10;               // 396
  const int right = 1 + 8 * 79 + 7;                  // 640
  EXPECT_EQ(Pixel(right, bottom), kBlack);           // full block, its last pixel
  EXPECT_EQ(Pixel(right, 1 + 11 * 1 + 4), kBlack);   // "d" in row 1: its stem
  EXPECT_EQ(Pixel(right, 1 + 11 * 2 + 10), kBlack);  // level bar 0xC1 in row 2: its one row
  EXPECT_EQ(Pixel(right, 1 + 11 * 2 + 9), kWhite);   // ... and nothing above it
  EXPECT_EQ(Pixel(1, bottom), kBlack);               // level bar 0xC1 in column 0 of row 35
  EXPECT_EQ(Pixel(1, bottom - 1), kWhite);
  for (int y = 0; y < 398; ++y) EXPECT_EQ(Pixel(641, y), kWhite) << "y " << y;
  for (int x = 0; x < 642; ++x) EXPECT_EQ(Pixel(x, 397), kWhite) << "x " << x;
}

TEST_P(PaintingClientTest, TermPrintfLeavesTheWindowPaintedWhenItReturns) {
  const ClientCase client = std::get<0>(GetParam());
  Start(client);
  ClearScreen();
  TermPrintf("Il1|\n%c", 0xFF);
  // No turn for the program in between: the call itself painted.
  EXPECT_EQ(Differences(pc_->Pixels(), Reference(client.width, client.height), client.width), "");
  EXPECT_EQ(Pixel(1 + 3, 1 + 11 + 5), kBlack);  // inside the full block
}

TEST_P(PaintingClientTest, BackgroundEraseLeavesTheTerminalAlone) {
  const ClientCase client = std::get<0>(GetParam());
  Start(client);
  EdgeGlyphs();
  Repaint();
  const std::vector<COLORREF> before = pc_->Pixels();
  ASSERT_EQ(Differences(before, Reference(client.width, client.height), client.width), "");
  HDC dc = GetDC(g_main_window);
  EXPECT_NE(SendMessageA(g_main_window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
  ReleaseDC(g_main_window, dc);
  EXPECT_EQ(pc_->Pixels(), before);
}

// The erase whitens what lies beyond the cells: a client area with stray
// pixels there is white again after an erase and a paint.
TEST_P(PaintingClientTest, EraseWhitensTheClientAreaBeyondTheCells) {
  const ClientCase client = std::get<0>(GetParam());
  Start(client);
  HDC dc = GetDC(g_main_window);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT all{0, 0, client.width, client.height};
  FillRect(dc, &all, black);
  ReleaseDC(g_main_window, dc);
  Repaint();
  EXPECT_EQ(Differences(pc_->Pixels(), Reference(client.width, client.height), client.width), "");
}

// The operator's eyes read the screen in either client area: the start-up
// screen reads as the screen buffer, row 2 ending with "pd" in column 79.
TEST_P(PaintingClientTest, ScreenReadsAsTheBuffer) {
  Start(std::get<0>(GetParam()));
  const std::vector<std::string> rows = kxop::ReadScreen(*pc_);
  EXPECT_EQ(rows[2].substr(77), ".pd");
  for (int r = 0; r < kTermRows; ++r) EXPECT_EQ(rows[r], kxtest::BufferRow(r)) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Clients, PaintingClientTest,
                         ::testing::Combine(::testing::Values(kNominal, kWine),
                                            ::testing::Values(ScreenCase{"Program", [] {}})),
                         [](const ::testing::TestParamInfo<PaintingTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name);
                         });

// The stand-in's window surface clips as a window does: a bitmap put partly
// outside the client area lands with its inside part only, and nothing else
// of the window changes.
struct BlitCase {
  const char* name;
  int x, y;  // where the bitmap's top-left pixel goes
};

void PrintTo(const BlitCase& c, std::ostream* os) {
  *os << c.name;
}

class SurfaceClipTest : public ::testing::TestWithParam<std::tuple<ClientCase, BlitCase>> {};

TEST_P(SurfaceClipTest, BitmapLandsWithItsInsidePartOnly) {
  const auto& [client, blit] = GetParam();
  kxp::PcOptions options;
  options.fixed_frame = client.fixed_frame;
  kxp::Pc pc(options);
  kxtest::StartProgram(pc, "");
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }));
  ASSERT_EQ(pc.ClientRect().right, client.width);
  // A 5 x 3 bitmap, each pixel its own colour.
  constexpr int kW = 5, kH = 3;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kW;
  info.bmiHeader.biHeight = -kH;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = GetDC(g_main_window);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  for (int i = 0; i < kW * kH; ++i) static_cast<uint32_t*>(bits)[i] = 0x00102030u + 0x010101u * i;
  HDC memory = CreateCompatibleDC(dc);
  SelectObject(memory, bitmap);
  std::vector<COLORREF> want = pc.Pixels();
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      const int x = blit.x + c, y = blit.y + r;
      if (x < 0 || y < 0 || x >= client.width || y >= client.height) continue;
      const uint32_t p = 0x00102030u + 0x010101u * (r * kW + c);
      want[static_cast<size_t>(y) * client.width + x] = RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF);
    }
  }
  EXPECT_TRUE(BitBlt(dc, blit.x, blit.y, kW, kH, memory, 0, 0, SRCCOPY));
  EXPECT_EQ(Differences(pc.Pixels(), want, client.width), "");
  DeleteDC(memory);
  DeleteObject(bitmap);
  ReleaseDC(g_main_window, dc);
}

INSTANTIATE_TEST_SUITE_P(
    Blits, SurfaceClipTest,
    ::testing::Combine(::testing::Values(kNominal, kWine),
                       ::testing::Values(BlitCase{"Inside", 10, 10},
                                         BlitCase{"OverTheRightEdge", 638, 100},
                                         BlitCase{"OverTheBottomEdge", 100, 395},
                                         BlitCase{"OverTheCorner", 639, 396},
                                         BlitCase{"OverTheTopLeftCorner", -2, -1},
                                         BlitCase{"WhollyOutside", 642, 398})),
    [](const ::testing::TestParamInfo<SurfaceClipTest::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
