// The terminal's display scale: the rule that picks it from the density and
// the work area, the window's size at it, the painting (every terminal pixel
// a uniform s x s block equal to the painting at scale 1) and WM_DPICHANGED.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/display_scale.h"
#include "shell/terminal.h"
#include "tests/support/program.h"

namespace {

struct ScaleCase {
  const char* name;
  int dpi;
  int work_width, work_height;
  int scale;
};

// The frame's share at each density as the stand-in's metrics give it: two
// sizing frames of 4 px at 96 dpi wide; two frames, caption and menu bar of
// 19 px each high.
int FrameWidth(int dpi) {
  return 2 * ((4 * dpi + 48) / 96);
}
int FrameHeight(int dpi) {
  return 2 * ((4 * dpi + 48) / 96) + 2 * ((19 * dpi + 48) / 96);
}

class ScaleRuleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleRuleTest, NearestWholeNumberThatFits) {
  const ScaleCase& c = GetParam();
  EXPECT_EQ(ScaleForDpi(c.dpi, FrameWidth(c.dpi), FrameHeight(c.dpi), c.work_width, c.work_height),
            c.scale);
}

constexpr int kBig = 4000;
// The window at 192 dpi and scale 2: 1280 + 16 wide, 792 + 16 + 76 high.
constexpr int kWidthAt2 = 1280 + 16, kHeightAt2 = 792 + 16 + 76;

INSTANTIATE_TEST_SUITE_P(
    Densities, ScaleRuleTest,
    ::testing::Values(ScaleCase{"Dpi96", 96, kBig, kBig, 1},
                      ScaleCase{"Dpi120RoundsDown", 120, kBig, kBig, 1},
                      ScaleCase{"Dpi143RoundsDown", 143, kBig, kBig, 1},
                      ScaleCase{"Dpi144HalfRoundsUp", 144, kBig, kBig, 2},
                      ScaleCase{"Dpi192", 192, kBig, kBig, 2},
                      ScaleCase{"Dpi240HalfRoundsUp", 240, kBig, kBig, 3},
                      ScaleCase{"Dpi288", 288, kBig, kBig, 3},
                      ScaleCase{"Dpi48HalfGivesOne", 48, kBig, kBig, 1},
                      ScaleCase{"Dpi24AtLeastOne", 24, kBig, kBig, 1},
                      ScaleCase{"Dpi288On1920x1040LoweredToTwo", 288, 1920, 1040, 2},
                      ScaleCase{"Dpi192On1024x738LoweredToOne", 192, 1024, 738, 1},
                      ScaleCase{"Dpi192WidthJustFits", 192, kWidthAt2, kBig, 2},
                      ScaleCase{"Dpi192WidthOnePixelShort", 192, kWidthAt2 - 1, kBig, 1},
                      ScaleCase{"Dpi192HeightJustFits", 192, kBig, kHeightAt2, 2},
                      ScaleCase{"Dpi192HeightOnePixelShort", 192, kBig, kHeightAt2 - 1, 1},
                      ScaleCase{"Dpi96OnTinyWorkAreaStaysOne", 96, 300, 200, 1}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

constexpr COLORREF kWhite = RGB(255, 255, 255);

struct Shot {
  RECT window;
  RECT client;
  std::vector<COLORREF> pixels;
};

kxp::PcOptions Display(int dpi, RECT work, bool dpi_calls = true) {
  kxp::PcOptions options;
  options.dpi = dpi;
  options.screen = RECT{0, 0, work.right, work.bottom + 40};
  options.work_area = work;
  options.dpi_calls = dpi_calls;
  return options;
}

constexpr RECT kLargeWork{0, 0, 1920, 1160};

// The program started and showing its instructions on a PC of these options.
Shot Started(const kxp::PcOptions& options, const std::vector<kxp::FailRule>& failures = {}) {
  kxp::Pc pc(options);
  for (const auto& rule : failures) pc.Fail(rule);
  kxtest::StartProgram(pc, "");
  EXPECT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }));
  Shot shot{pc.WindowRect(), pc.ClientRect(), pc.Pixels()};
  pc.Stop();
  return shot;
}

// "" when every pixel of `scaled` inside the terminal's cells equals the
// pixel of `base` it covers (a uniform s x s block) and the rest is white.
std::string BlocksMatch(const Shot& scaled, const Shot& base, int scale) {
  const int width = scaled.client.right, height = scaled.client.bottom;
  const int base_width = base.client.right;
  int count = 0;
  std::string first;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int bx = x / scale, by = y / scale;
      COLORREF want = kWhite;
      if (bx < kPaintWidth && by < kPaintHeight && bx < base_width && by < base.client.bottom)
        want = base.pixels[static_cast<size_t>(by) * base_width + bx];
      const COLORREF got = scaled.pixels[static_cast<size_t>(y) * width + x];
      if (got == want) continue;
      if (count++ == 0) first = " first at (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  }
  return count ? std::to_string(count) + " pixels differ;" + first : "";
}

TEST(DisplayScaleTest, WindowAt192DpiIsTwiceTheSizeWithTheFrameOf192) {
  const Shot shot = Started(Display(192, kLargeWork));
  EXPECT_EQ(shot.client.right, 1280);
  EXPECT_EQ(shot.client.bottom, 792);
  EXPECT_EQ(shot.window.left, 0);
  EXPECT_EQ(shot.window.top, 0);
  EXPECT_EQ(shot.window.right - shot.window.left, kWidthAt2);
  EXPECT_EQ(shot.window.bottom - shot.window.top, kHeightAt2);
}

TEST(DisplayScaleTest, WindowGoesToTheWorkAreasCorner) {
  const Shot shot = Started(Display(96, RECT{120, 40, 1400, 1000}));
  EXPECT_EQ(shot.window.left, 120);
  EXPECT_EQ(shot.window.top, 40);
  EXPECT_EQ(shot.client.right, 640);
}

TEST(DisplayScaleTest, PaintingAtScaleTwoIsThePaintingAtOneInTwoByTwoBlocks) {
  const Shot base = Started(Display(96, kLargeWork));
  const Shot scaled = Started(Display(192, kLargeWork));
  ASSERT_EQ(base.client.right, 640);
  ASSERT_EQ(scaled.client.right, 1280);
  EXPECT_EQ(BlocksMatch(scaled, base, 2), "");
}

TEST(DisplayScaleTest, PaintingAtScaleThreeWithoutMemoryBitmapIsStillBlocks) {
  const Shot base = Started(Display(96, kLargeWork));
  const Shot scaled = Started(Display(288, RECT{0, 0, 2400, 1500}),
                              {{"CreateDIBSection", "", 0, -1, ERROR_NOT_ENOUGH_MEMORY}});
  ASSERT_EQ(scaled.client.right, 1920);
  ASSERT_EQ(scaled.client.bottom, 1188);
  EXPECT_EQ(BlocksMatch(scaled, base, 3), "");
}

TEST(DisplayScaleTest, WorkAreaTooSmallKeepsScaleOneWithTheLargerFrame) {
  const Shot shot = Started(Display(192, RECT{0, 0, 1024, 738}));
  EXPECT_EQ(shot.client.right, 640);
  EXPECT_EQ(shot.client.bottom, 396);
  EXPECT_EQ(shot.window.right - shot.window.left, 640 + 16);
}

TEST(DisplayScaleTest, WindowsWithoutPerMonitorCallsStayAtScaleOne) {
  const Shot shot = Started(Display(192, kLargeWork, false));
  EXPECT_EQ(shot.client.right, 640);
  EXPECT_EQ(shot.client.bottom, 396);
}

TEST(DisplayScaleTest, DpiChangeRescalesAndResizesAtTheSuggestedPosition) {
  kxp::Pc pc(Display(96, kLargeWork));
  kxtest::StartProgram(pc, "");
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }));
  const Shot base{pc.WindowRect(), pc.ClientRect(), pc.Pixels()};
  ASSERT_EQ(base.client.right, 640);

  // The suggested rectangle keeps the window's corner (0, 0); the new work
  // area's corner is elsewhere, and the window must not jump there.
  pc.ChangeDisplay(192, RECT{200, 100, 2120, 1260});
  ASSERT_TRUE(pc.RunUntilWaiting());
  const Shot scaled{pc.WindowRect(), pc.ClientRect(), pc.Pixels()};
  EXPECT_EQ(scaled.window.left, 0);
  EXPECT_EQ(scaled.window.top, 0);
  EXPECT_EQ(scaled.window.right, kWidthAt2);
  EXPECT_EQ(scaled.window.bottom, kHeightAt2);
  ASSERT_EQ(scaled.client.right, 1280);
  EXPECT_EQ(BlocksMatch(scaled, base, 2), "");

  // Back to 100 %: scale 1 and the nominal size again, the same painting.
  pc.ChangeDisplay(96, kLargeWork);
  ASSERT_TRUE(pc.RunUntilWaiting());
  EXPECT_EQ(pc.ClientRect().right, 640);
  EXPECT_EQ(pc.ClientRect().bottom, 396);
  EXPECT_EQ(pc.Pixels(), base.pixels);
  pc.Stop();
}

TEST(DisplayScaleTest, DpiChangeToASmallMonitorLowersTheScale) {
  kxp::Pc pc(Display(192, kLargeWork));
  kxtest::StartProgram(pc, "");
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }));
  ASSERT_EQ(pc.ClientRect().right, 1280);
  pc.ChangeDisplay(192, RECT{0, 0, 1280, 984});  // 200 % on a smaller panel
  ASSERT_TRUE(pc.RunUntilWaiting());
  EXPECT_EQ(pc.ClientRect().right, 640);
  EXPECT_EQ(pc.ClientRect().bottom, 396);
  pc.Stop();
}

}  // namespace
