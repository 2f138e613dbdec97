// Ctrl+Insert while the desk is being programmed: the clock's paint service
// takes the key, the screen's text reaches the clipboard in the middle of the
// transfer, and the update goes on to a whole flash as if nothing had been
// pressed.
#include <string>
#include <vector>

#include "tests/console_update/update_fixture.h"
#include "tests/support/program.h"

namespace {

using kxtest::ExpectedFlash;
using kxtest::kDeskVendor;

const std::vector<int> kDefaultLanguages = {1, 0, 2, 3};

class CopyDuringUpdateTest : public kxtest::UpdateConsoleTest {};

// The screen buffer now (the hook below takes the fixture's after-paint
// capture, so its Showed() sees nothing here).
bool ScreenShows(const std::string& text) {
  return kxtest::BufferText().find(text) != std::string::npos;
}

TEST_F(CopyDuringUpdateTest, CtrlInsertCopiesTheScreenAndTheUpdateGoesOn) {
  auto desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(),
                                                    kxdev::DeskTiming());
  desk->Flash()->Load(kxtest::OldFirmware());
  Attach(desk, kDeskVendor, 0x0003);
  StartProgram();
  // The operator's Ctrl+Insert as soon as the kilobytes go out, and what the
  // clipboard held at the first paint after the copy: both on the program's
  // thread, in the middle of the transfer (no wait for the operator there).
  bool pressed = false;
  bool copied = false;
  bool finished_at_copy = true;
  std::u16string text_at_copy;
  pc.SetAfterPaint([&] {
    if (!pressed && ScreenShows("Programming Flash...")) {
      pressed = true;
      pc.KeyDown(VK_CONTROL);
      pc.PostKeyDown(VK_INSERT);
    } else if (pressed && !copied && pc.ClipboardText().has_value()) {
      copied = true;
      finished_at_copy = desk->Finished();
      text_at_copy = *pc.ClipboardText();
    }
  });
  RunUpdate();
  ASSERT_TRUE(RunUntilText("Push [ENTER] on PC-Keyboard to continue"));
  pc.KeyUp(VK_CONTROL);

  ASSERT_TRUE(pressed);
  ASSERT_TRUE(copied);
  EXPECT_FALSE(finished_at_copy);  // taken during the transfer, not at its end
  EXPECT_NE(text_at_copy.find(u"\r\nProgramming Flash..."), std::u16string::npos);
  EXPECT_EQ(text_at_copy.find(u"ZANTIKO Updated"), std::u16string::npos);
  // The update went on as if nothing had been pressed.
  EXPECT_TRUE(ScreenShows("ZANTIKO Updated"));
  EXPECT_FALSE(ScreenShows("...ERROR..."));
  EXPECT_TRUE(desk->Finished());
  EXPECT_EQ(kxtest::FirstDifference(desk->Flash()->Contents(), ExpectedFlash(kDefaultLanguages)),
            -1);
  EXPECT_TRUE(pc.MessageBoxes().empty());
}

}  // namespace
