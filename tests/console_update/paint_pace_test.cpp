// The terminal during Update Console's transfer of a kilobyte a frame: every
// frame prints its line, the window is painted at most 60 times in any
// second of the transfer, and the screen ends as it always did, line for
// line, with every line painted in its final state.
#include <algorithm>
#include <string>
#include <vector>

#include "shell/terminal.h"
#include "tests/console_update/update_fixture.h"
#include "tests/support/program.h"
#include "tools/operator/screen.h"

namespace {

using kxtest::kDeskVendor;

// The screen at the update's end, as the program has always left it: the
// last 32 kilobytes programmed, the end frame and the success.
std::string FinalScreen() {
  std::string text;
  for (uint32_t address = 0x8b800; address <= 0x93400; address += 0x400) {
    char line[40];
    snprintf(line, sizeof line, "Programing address %08x...\n", address);
    text += line;
  }
  text += "End...\nZANTIKO Updated\nPush [ENTER] on PC-Keyboard to continue\n";
  return text;
}

class PaintPaceTest : public kxtest::UpdateConsoleTest {};

TEST_F(PaintPaceTest, TransferPaintsAtMost60ASecondAndEndsWithTheFinalScreen) {
  auto desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(),
                                                    kxdev::DeskTiming());
  Attach(desk, kDeskVendor, 0x0003);
  StartProgram();
  std::vector<uint64_t> paints;  // simulated times of the paints while frames go out
  bool programming = false;
  pc.SetAfterPaint([&] {
    const std::string text = kxtest::BufferText();
    if (text.find("Programing address") != std::string::npos &&
        text.find("End...") == std::string::npos)
      programming = true;
    else if (programming)
      programming = false;
    if (programming) paints.push_back(pc.Now());
  });
  RunUpdate();
  ASSERT_TRUE(RunUntilText("Push [ENTER] on PC-Keyboard to continue"));
  ASSERT_TRUE(desk->Finished());

  // The buffer holds what it always held, and the window shows it: the
  // last change was painted.
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  };
  const std::string expected = trimmed(FinalScreen());
  EXPECT_EQ(trimmed(kxtest::BufferText()), expected);
  EXPECT_EQ(trimmed(kxop::ScreenText(pc)), expected);

  // The transfer lasts several seconds of simulated time and is painted all
  // along, at most 60 times in any second.
  ASSERT_GE(paints.size(), 2u);
  const double seconds = (paints.back() - paints.front()) / 1e6;
  EXPECT_GT(seconds, 2.0);
  EXPECT_GT(static_cast<double>(paints.size()), 40 * seconds) << "painted all along";
  size_t most = 0;
  for (size_t i = 0, j = 0; i < paints.size(); ++i) {
    while (paints[i] - paints[j] >= 1'000'000) ++j;
    most = std::max(most, i - j + 1);
  }
  EXPECT_LE(most, 60u);
  EXPECT_GE(most, 50u) << "the pace keeps up with the frames";
}

}  // namespace
