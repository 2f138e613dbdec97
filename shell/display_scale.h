// The terminal's whole-number display scale: every terminal pixel is drawn as
// an s x s block, so the pixel font stays crisp at every display density.
#pragma once

#include "platform/win.h"

// The scale the terminal is drawn at (1 before the window is placed).
extern int g_display_scale;

// The scale for a density: the whole number nearest to dpi / 96, a half
// rounding up (144 dpi, 150 %, gives 2), at least 1, then lowered while a
// window of the terminal at that scale plus its frame (frame_width and
// frame_height, the frame's share at this density) does not fit the work area.
int ScaleForDpi(int dpi, int frame_width, int frame_height, int work_width, int work_height);

// The window's density: GetDpiForWindow where user32 has it (Windows 10 1607
// and later), else 96, which keeps the scale at 1 on older Windows.
int WindowDpi(HWND hwnd);

// Sizes the main window for its monitor's density: the scale from the
// density and the monitor's work area, the frame from the system metrics at
// that density. The window goes to the work area's top-left corner, or to
// `position` when given (the rectangle that WM_DPICHANGED suggests).
void PlaceMainWindow(HWND hwnd, int dpi, const RECT* position);

// WM_DPICHANGED: the new density (wParam's low word) gives a new scale and
// size; the window keeps the suggested rectangle's position (lParam).
void OnDpiChanged(HWND hwnd, WPARAM wp, LPARAM lp);

void ResetDisplayScale();
