// The terminal's 36 lines as Unicode text, and copying them to the clipboard
// (the system menu's "Copy screen text" and Ctrl+Insert; Ctrl+C would reach
// the commands' key polling as the key C).
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "shell/terminal.h"

// The font's 256 character codes as UTF-16 units (shell/screen_characters.cpp).
extern const uint16_t kScreenCharacters[256];

// 36 lines of at most 80 units, CR LF between them, and the NUL.
constexpr int kScreenTextUnits = kTermRows * kTermColumns + 2 * (kTermRows - 1) + 1;

// The screen as text into `out` (kScreenTextUnits units): each line's cells
// as Unicode, its trailing blanks trimmed, CR LF between lines (none after
// the last), NUL-terminated. Returns the number of units before the NUL.
int ScreenText(uint16_t* out);

// Puts the screen's text on the clipboard as CF_UNICODETEXT. False when the
// clipboard cannot be opened or takes no data; the screen and the command
// that runs are left as they were either way.
bool CopyScreenText(HWND owner);

// True for the copy key: Insert pressed while Ctrl is held.
bool IsCopyKey(UINT msg, WPARAM wp);

// Serves the copy key inside the commands' 100 ms paint service: takes the
// main window's key-down messages off the queue (the commands read keys with
// GetAsyncKeyState, never from the queue) and copies for each copy key.
void ServeCopyKeys();
