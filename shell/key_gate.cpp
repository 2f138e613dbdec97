// The gate in front of GetAsyncKeyState: keys of other programs' windows,
// and keys still held when ours came to the front, do not count.
#include "shell/key_gate.h"

#include "shell/window_state.h"

namespace {

constexpr int kKeyCount = 256;
// Whether our window was in front at the last look; the main window is in
// front when it appears.
bool g_was_in_front = true;
// Keys that were down when our window came to the front, or when a modal
// loop ended; each counts again once it has been seen up.
bool g_held_over[kKeyCount] = {};

bool Down(int key) {
  return (GetAsyncKeyState(key) & 0x8000) != 0;
}

// The main window or a window whose owner chain leads to it (a dialog, or
// a box owned by one).
bool OwnWindowInFront() {
  for (HWND w = GetForegroundWindow(); w != nullptr; w = GetWindow(w, GW_OWNER))
    if (w == g_main_window) return true;
  return false;
}

// The timer of a dialog whose box closed on a key still held.
constexpr UINT_PTR kHeldKeyTimer = 0x4B47;
constexpr UINT kHeldKeyLookMillis = 20;

}  // namespace

bool KeyDownInOwnWindow(int key) {
  if (key < 0 || key >= kKeyCount) return false;
  // Without a window of its own (not made yet, or gone, when the program is
  // about to end) there is nothing to be in front of: the key as it is.
  if (!IsWindow(g_main_window)) return Down(key);
  if (!OwnWindowInFront()) {
    g_was_in_front = false;
    return false;
  }
  if (!g_was_in_front) {
    // Just came to the front: whatever is down now was pressed elsewhere.
    g_was_in_front = true;
    for (int k = 0; k < kKeyCount; ++k) g_held_over[k] = Down(k);
  }
  const bool down = Down(key);
  if (!down) g_held_over[key] = false;
  return down && !g_held_over[key];
}

void NoteModalLoopEnded() {
  // At once, as the box or menu goes: the key that closed it is down now,
  // whether or not the next look comes before its release.
  if (!IsWindow(g_main_window)) return;
  for (int k = 0; k < kKeyCount; ++k) g_held_over[k] = Down(k);
}

bool NoteModalLoopMessage(UINT msg, WPARAM wp) {
  // A box or dialog owned by the window re-enables it as it closes; a menu
  // loop (the system menu, a menu chosen with the keyboard) ends with
  // WM_EXITMENULOOP.
  if ((msg == WM_ENABLE && wp) || msg == WM_EXITMENULOOP) NoteModalLoopEnded();
  return false;
}

bool NoteDialogModalLoopMessage(HWND dialog, UINT msg, WPARAM wp) {
  if (msg == WM_TIMER && wp == kHeldKeyTimer) {
    // Looks at the held keys until each has been seen up: a dialog looks at
    // no keys of its own, and a fresh ENTER must count again.
    bool any = false;
    for (int k = 0; k < kKeyCount; ++k) {
      if (g_held_over[k]) KeyDownInOwnWindow(k);
      any = any || g_held_over[k];
    }
    if (!any) KillTimer(dialog, kHeldKeyTimer);
    return true;
  }
  if (!(msg == WM_ENABLE && wp)) return false;
  NoteModalLoopEnded();
  for (bool held : g_held_over)
    if (held) {
      SetTimer(dialog, kHeldKeyTimer, kHeldKeyLookMillis, NULL);
      break;
    }
  return false;
}

bool KeyHeldOverFromModalLoop(int key) {
  if (key < 0 || key >= kKeyCount || !IsWindow(g_main_window)) return false;
  const bool held = g_held_over[key];
  return held && !KeyDownInOwnWindow(key);
}

void ResetKeyGate() {
  g_was_in_front = true;
  for (bool& held : g_held_over) held = false;
}
