// The 80 x 36 text terminal: screen buffer, formatted output and painting.
#pragma once

#include <cstdint>

#include "platform/win.h"

constexpr int kTermColumns = 80;
constexpr int kTermRows = 36;
constexpr int kTermCells = kTermColumns * kTermRows;  // 2880
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 11;
// The nominal client area, which the main window is sized for.
constexpr int kClientWidth = kTermColumns * kGlyphWidth;  // 640
constexpr int kClientHeight = kTermRows * kGlyphHeight;   // 396
// The cells' whole extent: the first cell's top-left pixel is (1, 1), so the
// last column's glyphs end at x = 640 and the last row's at y = 396. A real
// window's client area is often larger than the nominal one (642 x 398 under
// Wine) and shows those pixels; a nominal one clips them.
constexpr int kPaintWidth = 1 + kClientWidth;    // 641
constexpr int kPaintHeight = 1 + kClientHeight;  // 397

extern unsigned char g_screen[kTermCells];
extern int g_cursor;
// 0 Spanish, 1 English; fixed when the main window is created.
extern int g_message_language;

// Formats into the screen at the cursor, scrolls, repaints the main window at
// once; returns the cursor after the call minus the cursor before it.
int TermPrintf(const char* format, ...);
int TermPrintfV(const char* format, va_list args);
// The text of a bilingual message (Spanish NUL English NUL) in the message
// language.
const char* PickMessage(const char* message);
void ClearScreen();
// Draws the whole terminal into a memory bitmap of the cells' whole extent and
// puts it on the device context at the client area's origin with one BitBlt,
// leaving the window to clip it (pixel by pixel when no bitmap can be made).
void PaintTerminal(HDC dc);
// Frees the memory bitmap (the main window's destruction).
void ReleasePainting();
// Drops the memory bitmap's handles without freeing them (a fresh program
// start in the host tests, whose previous PC is gone).
void ForgetPainting();
void DrawGlyphs(HDC dc, int x, int y, const unsigned char* text, uint8_t count, COLORREF colour);
void ResetTerminalState();
