/*
 * Holds the shared window globals; resetting restores their initial values, destroying no window.
 */
#include "shell/window_state.h"

bool g_service_mode = false;
HWND g_main_window = nullptr;
HINSTANCE g_instance = nullptr;

void ResetWindowState() {
  g_service_mode = false;
  g_main_window = nullptr;
  g_instance = nullptr;
}
