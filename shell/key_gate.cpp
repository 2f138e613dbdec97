// The gate in front of GetAsyncKeyState: keys of other programs' windows,
// and keys still held when ours came to the front, do not count.
#include "shell/key_gate.h"

#include "shell/window_state.h"

namespace {

constexpr int kKeyCount = 256;
// Whether our window was in front at the last look; the main window is in
// front when it appears.
bool g_was_in_front = true;
// Keys that were down when our window came to the front; each counts again
// once it has been seen up.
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

void ResetKeyGate() {
  g_was_in_front = true;
  for (bool& held : g_held_over) held = false;
}
