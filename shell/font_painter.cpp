// Painting the terminal with the built-in 8 x 11 font: the whole terminal is
// drawn into a memory bitmap, which one BitBlt puts on the window. The bitmap
// covers every pixel of every cell (641 x 397), one more column and row than
// the nominal client area: the window clips what it cannot show, as it
// clipped SetPixelV, so the window shows what per-pixel painting shows
// whatever the size of its client area. At a display scale s above 1 the
// bitmap is stretched s times by nearest neighbour (COLORONCOLOR), so every
// terminal pixel becomes a uniform s x s block, never a blend.
#include <cstring>

#include "payloads/payloads.h"
#include "shell/display_scale.h"
#include "shell/terminal.h"

namespace {

constexpr uint32_t kDibWhite = 0x00FFFFFF;  // DIB pixels are 0x00RRGGBB
constexpr uint32_t kDibBlack = 0x00000000;

// The terminal's memory bitmap, top-down rows of 32-bit pixels, made at the
// first paint and kept for the run; it stays selected into its memory DC.
// g_drawn holds the screen as the bitmap shows it, so that a repaint draws
// only the cells that changed (a freshly made bitmap is drawn whole).
HDC g_memory_dc = nullptr;
HBITMAP g_bitmap = nullptr;
uint32_t* g_bits = nullptr;
unsigned char g_drawn[kTermCells];
bool g_drawn_valid = false;

bool MakeBitmap(HDC dc) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kPaintWidth;
  info.bmiHeader.biHeight = -kPaintHeight;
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
  g_drawn_valid = false;
  return true;
}

// One cell into the bitmap: its 8 x 11 pixels white, its ink black.
void DrawCell(uint32_t* bits, int cell) {
  const unsigned char* glyph = kTerminalFont + kGlyphHeight * g_screen[cell];
  const int x = 1 + kGlyphWidth * (cell % kTermColumns);
  const int top = 1 + kGlyphHeight * (cell / kTermColumns);
  for (int gr = 0; gr < kGlyphHeight; ++gr) {
    const unsigned ink = glyph[gr];
    uint32_t* line = bits + (top + gr) * kPaintWidth + x;
    for (int b = 0; b < kGlyphWidth; ++b) line[b] = (ink & (0x80u >> b)) ? kDibBlack : kDibWhite;
  }
}

// The terminal into the bitmap: the cells that differ from what the bitmap
// shows, or everything on a white ground when it shows nothing yet.
void DrawTerminal(uint32_t* bits) {
  if (!g_drawn_valid) {
    for (int i = 0; i < kPaintWidth * kPaintHeight; ++i) bits[i] = kDibWhite;
    for (int cell = 0; cell < kTermCells; ++cell) DrawCell(bits, cell);
    std::memcpy(g_drawn, g_screen, kTermCells);
    g_drawn_valid = true;
    return;
  }
  for (int cell = 0; cell < kTermCells; ++cell) {
    if (g_drawn[cell] == g_screen[cell]) continue;
    DrawCell(bits, cell);
    g_drawn[cell] = g_screen[cell];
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

namespace {

// Without a memory bitmap at a scale above 1: every ink pixel as an s x s
// black rectangle.
void DrawScaledCells(HDC dc, int scale) {
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (int cell = 0; cell < kTermCells; ++cell) {
    const unsigned char* glyph = kTerminalFont + kGlyphHeight * g_screen[cell];
    const int x = 1 + kGlyphWidth * (cell % kTermColumns);
    const int y = 1 + kGlyphHeight * (cell / kTermColumns);
    for (int gr = 0; gr < kGlyphHeight; ++gr) {
      for (int b = 0; b < kGlyphWidth; ++b) {
        if (!(glyph[gr] & (0x80u >> b))) continue;
        RECT ink{(x + b) * scale, (y + gr) * scale, (x + b + 1) * scale, (y + gr + 1) * scale};
        FillRect(dc, &ink, black);
      }
    }
  }
}

}  // namespace

void PaintTerminal(HDC dc) {
  NoteTerminalPainted();
  const int scale = g_display_scale;
  if (g_bits || MakeBitmap(dc)) {
    DrawTerminal(g_bits);
    GdiFlush();  // the bitmap's pixels are complete before GDI reads them
    if (scale == 1) {
      BitBlt(dc, 0, 0, kPaintWidth, kPaintHeight, g_memory_dc, 0, 0, SRCCOPY);
      return;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, kPaintWidth * scale, kPaintHeight * scale, g_memory_dc, 0, 0, kPaintWidth,
               kPaintHeight, SRCCOPY);
    return;
  }
  // Without a memory bitmap: pixel by pixel, to the same result. The window
  // clips both; the erase has whitened the client area beyond the cells.
  RECT cells{0, 0, kPaintWidth * scale, kPaintHeight * scale};
  FillRect(dc, &cells, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (scale > 1) {
    DrawScaledCells(dc, scale);
    return;
  }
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
  g_drawn_valid = false;
}
