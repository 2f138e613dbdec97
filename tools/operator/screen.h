// The operator's eyes: the terminal read back from the window's pixels with
// the terminal font, as a person reading the screen would.
#pragma once

#include <string>
#include <vector>

#include "platform/pc.h"

namespace kxop {

constexpr int kRows = 36;
constexpr int kColumns = 80;

// The 36 rows of 80 code page 437 bytes seen in a client area of the given
// width (640 x 396 nominally, 642 x 398 under Wine).
// A cell that matches no glyph reads as '?'.
std::vector<std::string> ReadScreen(const std::vector<COLORREF>& pixels, int width = 640);
std::vector<std::string> ReadScreen(const kxp::Pc& pc);
// The rows joined with "\n", trailing blanks of each row removed.
std::string ScreenText(const kxp::Pc& pc);
// The rows as UTF-8, for messages and the demo.
std::string ScreenUtf8(const kxp::Pc& pc);
bool ScreenContains(const kxp::Pc& pc, const std::string& bytes);

}  // namespace kxop
