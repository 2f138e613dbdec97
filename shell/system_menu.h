// The window's system menu gets three items of the program's own: copy the
// screen's text, open the records folder, About. Their numbers keep the low
// four bits clear and stay below the system's own (0xF000 and up).
#pragma once

#include "platform/win.h"

constexpr UINT kSysCopyScreenText = 0x1010;
constexpr UINT kSysOpenRecordsFolder = 0x1020;
constexpr UINT kSysAbout = 0x1030;

// Appends a separator and the three items to the window's system menu.
void AddSystemMenuItems(HWND hwnd);

// Serves WM_SYSCOMMAND for the three items; false for every other command,
// which goes to DefWindowProcA.
bool OnSystemCommand(HWND hwnd, WPARAM command);

// Opens the per-machine folder (made when missing) in Explorer; a message
// box says so when it cannot be made or opened.
void OpenRecordsFolder(HWND hwnd);

// The main window's messages for the display scale, the copy key and the
// system menu's items: true when served (the window procedure returns 0),
// false for everything else.
bool ServeExtraMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
