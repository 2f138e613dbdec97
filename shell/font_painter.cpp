// Painting the terminal with the built-in 8 x 11 font: the whole terminal is
// drawn into a memory bitmap, which one BitBlt puts on the window.
#include <cstring>

#include "payloads/payloads.h"
#include "shell/terminal.h"

namespace {

constexpr uint32_t kDibWhite = 0x00FFFFFF;  // DIB pixels are 0x00RRGGBB
constexpr uint32_t kDibBlack = 0x00000000;

// The terminal's memory bitmap, top-down rows of 32-bit pixels, made at the
// first paint and kept for the run; it stays selected into its memory DC.
HDC g_memory_dc = nullptr;
HBITMAP g_bitmap = nullptr;
uint32_t* g_bits = nullptr;

bool MakeBitmap(HDC dc) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kClientWidth;
  info.bmiHeader.biHeight = -kClientHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return false;
  HDC memory_dc = CreateCompatibleDC(dc);
  if (!memory_dc) {
    DeleteObject(bitmap);
    return false;
  }
  SelectObject(memory_dc, bitmap);
  g_memory_dc = memory_dc;
  g_bitmap = bitmap;
  g_bits = static_cast<uint32_t*>(bits);
  return true;
}

// The terminal into the bitmap: white, then every ink pixel of every cell
// black. Ink that falls outside the 640 x 396 area (the rightmost glyph
// column of column 79, the last glyph row of row 35) is dropped, as the
// window clips it.
void DrawTerminal(uint32_t* bits) {
  for (int i = 0; i < kClientWidth * kClientHeight; ++i) bits[i] = kDibWhite;
  for (int r = 0; r < kTermRows; ++r) {
    const unsigned char* cells = g_screen + kTermColumns * r;
    for (int k = 0; k < kTermColumns; ++k) {
      const unsigned char* glyph = kTerminalFont + kGlyphHeight * cells[k];
      const int x = 1 + kGlyphWidth * k;
      const int width = x + kGlyphWidth <= kClientWidth ? kGlyphWidth : kClientWidth - x;
      for (int gr = 0; gr < kGlyphHeight; ++gr) {
        const unsigned ink = glyph[gr];
        const int y = 1 + kGlyphHeight * r + gr;
        if (ink == 0 || y >= kClientHeight) continue;
        uint32_t* line = bits + y * kClientWidth + x;
        for (int b = 0; b < width; ++b)
          if (ink & (0x80u >> b)) line[b] = kDibBlack;
      }
    }
  }
}

}  // namespace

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
  if (g_bits || MakeBitmap(dc)) {
    DrawTerminal(g_bits);
    GdiFlush();  // the bitmap's pixels are complete before GDI reads them
    BitBlt(dc, 0, 0, kClientWidth, kClientHeight, g_memory_dc, 0, 0, SRCCOPY);
    return;
  }
  // Without a memory bitmap: pixel by pixel, to the same result.
  RECT client{0, 0, kClientWidth, kClientHeight};
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int r = 0; r < kTermRows; ++r)
    DrawGlyphs(dc, 1, 1 + kGlyphHeight * r, g_screen + kTermColumns * r, kTermColumns,
               RGB(0, 0, 0));
}

void ReleasePainting() {
  if (g_memory_dc) DeleteDC(g_memory_dc);
  if (g_bitmap) DeleteObject(g_bitmap);
  ForgetPainting();
}

void ForgetPainting() {
  g_memory_dc = nullptr;
  g_bitmap = nullptr;
  g_bits = nullptr;
}
