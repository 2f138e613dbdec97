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

// Formats into the screen at the cursor, scrolls, and has the main window
// repainted: at once when its last paint is a paint interval ago, else when
// the interval is over (ServeTerminalPaint); returns the cursor after the
// call minus the cursor before it.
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
// The pace of the paints of changes: a few at once after a quiet moment,
// then one per interval; at most 60 in any second, more than any screen
// shows.
constexpr uint32_t kPaintIntervalMicros = 17544;
// Paints the main window when a change of the screen waits for its paint and
// the last paint is kPaintIntervalMicros ago at `now` (a counter-clock
// reading). The main thread's clock and waits call it, so that the last
// change shows within an interval. True when it painted.
bool ServeTerminalPaint(uint32_t now);
// Microseconds from `now` until a paint may come (0: at once), whether or
// not a change waits (TerminalPaintWaiting).
uint32_t MicrosUntilTerminalPaint(uint32_t now);
bool TerminalPaintWaiting();
// Paints a waiting change now, due or not (a wait for a message, which an
// invalid window would end at once).
void FlushTerminalPaint();
// Every paint of the terminal shows the waiting change (PaintTerminal).
void NoteTerminalPainted();
void DrawGlyphs(HDC dc, int x, int y, const unsigned char* text, uint8_t count, COLORREF colour);
void ResetTerminalState();
