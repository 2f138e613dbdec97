// Painting the terminal pixel by pixel with the built-in 8 x 11 font.
#include "payloads/payloads.h"
#include "shell/terminal.h"

void DrawGlyphs(HDC dc, int x, int y, const unsigned char* text, uint8_t count, COLORREF colour) {
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char* glyph = kTerminalFont + kGlyphHeight * text[i];
    for (int r = 0; r < kGlyphHeight; ++r) {
      unsigned bits = glyph[r];
      if (bits == 0) continue;
      for (int k = 0; k < kGlyphWidth; ++k)
        if (bits & (0x80u >> k)) SetPixelV(dc, x + k, y + r, colour);
    }
    x += kGlyphWidth;
  }
}

void PaintTerminal(HDC dc) {
  RECT client{0, 0, kClientWidth, kClientHeight};
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int r = 0; r < kTermRows; ++r)
    DrawGlyphs(dc, 1, 1 + kGlyphHeight * r, g_screen + kTermColumns * r, kTermColumns,
               RGB(0, 0, 0));
}
