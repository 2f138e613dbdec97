// The screen's text for the clipboard. A command may be running: the copy
// only reads the screen buffer and touches neither the cursor nor the keys.
#include "shell/screen_text.h"

#include <cstring>

#include "shell/window_state.h"

int ScreenText(uint16_t* out) {
  int n = 0;
  for (int row = 0; row < kTermRows; ++row) {
    if (row > 0) {
      out[n++] = '\r';
      out[n++] = '\n';
    }
    const unsigned char* cells = g_screen + kTermColumns * row;
    int length = kTermColumns;
    while (length > 0 && kScreenCharacters[cells[length - 1]] == ' ') --length;
    for (int column = 0; column < length; ++column) out[n++] = kScreenCharacters[cells[column]];
  }
  out[n] = 0;
  return n;
}

bool CopyScreenText(HWND owner) {
  uint16_t text[kScreenTextUnits];
  const int units = ScreenText(text);
  const SIZE_T bytes = sizeof(uint16_t) * static_cast<SIZE_T>(units + 1);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return false;
  void* locked = GlobalLock(memory);
  if (!locked) {
    GlobalFree(memory);
    return false;
  }
  std::memcpy(locked, text, bytes);
  GlobalUnlock(memory);
  if (!OpenClipboard(owner)) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  // The clipboard owns the memory once it has taken it.
  const bool taken = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  if (!taken) GlobalFree(memory);
  return taken;
}

bool IsCopyKey(UINT msg, WPARAM wp) {
  return msg == WM_KEYDOWN && wp == VK_INSERT && (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

void ServeCopyKeys() {
  // Only the main window's key-downs: it has no use for the others while a
  // command runs, and a dialog's edit box keeps its own.
  if (!g_main_window) return;
  MSG msg;
  while (PeekMessageA(&msg, g_main_window, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
    if (IsCopyKey(msg.message, msg.wParam)) CopyScreenText(g_main_window);
  }
}
