// Keys count only while one of the program's own windows is in front:
// GetAsyncKeyState reports a key pressed in any window on the desktop, so an
// ENTER typed into an e-mail would otherwise answer a prompt.
#pragma once

// True while the key is down, the main window or a dialog it owns is the
// foreground window, and the key has been up at least once since that
// window came to the front. Before the main window exists and after it is
// gone, the key as it is.
bool KeyDownInOwnWindow(int key);
void ResetKeyGate();
