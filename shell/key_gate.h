// Keys count only while one of the program's own windows is in front:
// GetAsyncKeyState reports a key pressed in any window on the desktop, so an
// ENTER typed into an e-mail would otherwise answer a prompt.
#pragma once

#include "platform/win.h"

// True while the key is down, the main window or a dialog it owns is the
// foreground window, and the key has been up at least once since that
// window came to the front. Before the main window exists and after it is
// gone, the key as it is.
bool KeyDownInOwnWindow(int key);
// A message box, a dialog or a menu loop has just ended. Windows closes a box
// on ENTER's key-down, so the key is still down afterwards: no key counts
// until it has been seen up after this, exactly as after another program's
// window was in front.
void NoteModalLoopEnded();
// For a window procedure: notes the end of a modal loop from the message
// (WM_ENABLE with TRUE, WM_EXITMENULOOP); always false (the message still
// goes to its default processing).
bool NoteModalLoopMessage(UINT msg, WPARAM wp);
// The same for a dialog's procedure: WM_ENABLE (TRUE) as its own box closes
// starts a short timer that looks at the held keys until they have been seen
// up; true for that timer's WM_TIMER (served), false for everything else.
bool NoteDialogModalLoopMessage(HWND dialog, UINT msg, WPARAM wp);
// The key has not been seen up since a box, dialog or menu closed (or since
// another program's window came to the front): it does not count.
bool KeyHeldOverFromModalLoop(int key);
void ResetKeyGate();
