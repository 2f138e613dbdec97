// The monitor of the stand-in (pixel density, work area, the per-monitor DPI
// calls of newer Windows), stretching a memory bitmap onto a window, the
// system menu, the keyboard state of the message queue, the clipboard and the
// shell's "open".
#include <algorithm>

#include "platform/fault_rules.h"
#include "platform/ui_internal.h"

namespace kxp {

namespace {

// Answers a set of Windows calls from the shared g_ui state and a private table of memory blocks,
// without reaching a real desktop. Frame sizes start as 96 dpi values and pass through one
// rounding helper, with either the monitor's or the system's density. Clipboard text travels from
// GlobalAlloc through GlobalLock, a write and GlobalUnlock to SetClipboardData, which needs an
// open clipboard and an unlocked block. The system menu is built when first asked for and then
// kept in g_ui, where AppendMenuA extends it.
constexpr uintptr_t kMonitorHandle = 0x7E000010;
constexpr int kSystemMenuSize = 7;  // restore ... close, as Windows' default

// Adding half the divisor rounds to the nearest pixel for values that are not negative: 19 at 120
// dpi gives 2328 / 96 = 24, where 23.75 cut off would give 23.
int ScaledMetric(int value, int dpi) {
  return (value * dpi + 48) / 96;  // MulDiv's rounding
}

UINT WINAPI StandInGetDpiForWindow(HWND hwnd) {
  return FindUiWindow(hwnd) ? static_cast<UINT>(g_ui->display.dpi) : 0;
}

int WINAPI StandInGetSystemMetricsForDpi(int index, UINT dpi) {
  const int at96 = SystemMetricAt96(index);
  // The screen size is already in real pixels, so scaling it by dpi would be wrong.
  if (index == SM_CXSCREEN || index == SM_CYSCREEN) return at96;
  return ScaledMetric(at96, static_cast<int>(dpi));
}

// Blocks of global memory: the clipboard takes over the one it is given.
struct GlobalBlock {
  std::vector<unsigned char> bytes;
  // GlobalLock calls not yet matched by GlobalUnlock; SetClipboardData refuses the block until
  // this is back to 0.
  int locks = 0;
};
// Owns the blocks by handle; erasing an entry frees the bytes, so pointers from GlobalLock end
// with it.
std::map<HGLOBAL, std::unique_ptr<GlobalBlock>> g_blocks;

UiMenu* SystemMenuOf(HMENU menu) {
  auto it = g_ui->menus.find(menu);
  return it == g_ui->menus.end() ? nullptr : it->second.get();
}

}  // namespace

// Uses the monitor's density, whereas GetSystemMetrics uses system_dpi; the two can differ.
int FrameMetric(int at96) {
  return ScaledMetric(at96, g_ui->display.dpi);
}

int SystemMetricAt96(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return g_ui->display.screen.right - g_ui->display.screen.left;
    case SM_CYSCREEN:
      return g_ui->display.screen.bottom - g_ui->display.screen.top;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizingFrame;
    case SM_CYCAPTION:
      return kCaptionHeight;
    case SM_CYMENU:
      return kMenuBarHeight;
    default:
      return 0;
  }
}

// Gives null until GetSystemMenu has built the menu, and again after a revert. The pointer leads
// into the menu held by g_ui, so changes through it show in the real menu.
std::vector<RcMenuItem>* SystemMenuItems(HWND hwnd) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w || !w->system_menu) return nullptr;
  UiMenu* menu = SystemMenuOf(w->system_menu);
  return menu ? &menu->items : nullptr;
}

void ForgetGlobalMemory() {
  g_blocks.clear();
}

}  // namespace kxp

using namespace kxp;

int GetSystemMetrics(int index) {
  const int at96 = SystemMetricAt96(index);
  if (index == SM_CXSCREEN || index == SM_CYSCREEN) return at96;
  return (at96 * g_ui->display.system_dpi + 48) / 96;
}

BOOL SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) {
  if (action != SPI_GETWORKAREA || !data) return FALSE;
  *static_cast<RECT*>(data) = g_ui->display.work_area;
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  (void)module;
  // With dpi_calls off both lookups fail as on an older Windows, so the caller has to manage
  // without them.
  if (!name || !g_ui->display.dpi_calls) {
    SetLastError(127);  // ERROR_PROC_NOT_FOUND
    return nullptr;
  }
  if (std::strcmp(name, "GetDpiForWindow") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&StandInGetDpiForWindow));
  if (std::strcmp(name, "GetSystemMetricsForDpi") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&StandInGetSystemMetricsForDpi));
  SetLastError(127);
  return nullptr;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  // An unknown window gets null only with MONITOR_DEFAULTTONULL; other flags fall back to the
  // single monitor.
  if (!FindUiWindow(hwnd) && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return reinterpret_cast<HMONITOR>(kMonitorHandle);
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
  if (reinterpret_cast<uintptr_t>(monitor) != kMonitorHandle || !info ||
      info->cbSize != sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = g_ui->display.screen;
  info->rcWork = g_ui->display.work_area;
  info->dwFlags = 1;  // MONITORINFOF_PRIMARY
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int width, int height, UINT flags) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return FALSE;
  const RECT r = w->rect;
  // A flag swaps the caller's values for the current ones, so MoveWindow gets a complete
  // rectangle.
  if (flags & SWP_NOMOVE) x = r.left, y = r.top;
  if (flags & SWP_NOSIZE) width = r.right - r.left, height = r.bottom - r.top;
  return MoveWindow(hwnd, x, y, width, height, TRUE);
}

int SetStretchBltMode(HDC, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int previous = g_ui->stretch_mode;
  // One mode serves all device contexts; StretchBlt reads it and fails unless it is COLORONCOLOR.
  g_ui->stretch_mode = mode;
  return previous;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w || w->destroyed || !(w->style & WS_SYSMENU)) return nullptr;
  // Reverting only detaches the menu and returns null; the next call without revert builds a
  // default one, without the items appended before.
  if (revert) {
    w->system_menu = nullptr;
    return nullptr;
  }
  if (!w->system_menu) {
    auto menu = std::make_unique<UiMenu>();
    const char* names[kSystemMenuSize] = {"&Restore",  "&Move", "&Size",         "Mi&nimize",
                                          "Ma&ximize", nullptr, "&Close\tAlt+F4"};
    // Matches names by position, so both arrays must change together; the 0 stands beside the null
    // name that makes the separator.
    const UINT ids[kSystemMenuSize] = {0xF120, 0xF010, 0xF000, 0xF020, 0xF030, 0, SC_CLOSE};
    for (int i = 0; i < kSystemMenuSize; ++i) {
      RcMenuItem item;
      item.id = ids[i];
      item.separator = names[i] == nullptr;
      item.text = names[i] ? names[i] : "";
      menu->items.push_back(item);
    }
    HMENU h = reinterpret_cast<HMENU>(NextUiHandle());
    g_ui->menus[h] = std::move(menu);
    w->system_menu = h;
  }
  return w->system_menu;
}

BOOL AppendMenuA(HMENU h, UINT flags, UINT_PTR id, LPCSTR text) {
  UiMenu* menu = SystemMenuOf(h);
  if (!menu || (flags & MF_POPUP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RcMenuItem item;
  item.separator = (flags & MF_SEPARATOR) != 0;
  item.id = item.separator ? 0 : static_cast<UINT>(id);
  item.text = (item.separator || !text) ? "" : text;
  menu->items.push_back(item);
  return TRUE;
}

SHORT GetKeyState(int key) {
  // The high bit means "down" and makes the SHORT negative; the toggle bit is never reported.
  return UiKeyDown(key) ? static_cast<SHORT>(0x8000) : 0;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  DWORD error = ERROR_NOT_ENOUGH_MEMORY;
  if (ShouldFail("GlobalAlloc", "", &error)) {
    SetLastError(error);
    return nullptr;
  }
  auto block = std::make_unique<GlobalBlock>();
  // Windows leaves a block without GMEM_ZEROINIT undefined.
  block->bytes.assign(bytes, (flags & GMEM_ZEROINIT) ? 0 : 0xA5);
  HGLOBAL h = NextUiHandle();
  g_blocks[h] = std::move(block);
  return h;
}

LPVOID GlobalLock(HGLOBAL memory) {
  auto it = g_blocks.find(memory);
  if (it == g_blocks.end()) return nullptr;
  ++it->second->locks;
  // The address stays good while the block exists, since its bytes are never resized after
  // GlobalAlloc.
  return it->second->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  auto it = g_blocks.find(memory);
  if (it == g_blocks.end() || it->second->locks == 0) return FALSE;
  // FALSE also means the last lock has gone: after two locks the first unlock returns TRUE, the
  // second FALSE.
  return --it->second->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  // Null means success; an unknown handle, such as one the clipboard has taken, comes back
  // unchanged.
  return g_blocks.erase(memory) ? nullptr : memory;
}

BOOL OpenClipboard(HWND owner) {
  DWORD error = ERROR_ACCESS_DENIED;  // another program holds it open
  // A clipboard that is already open refuses before the fault rule is asked, and keeps
  // ERROR_ACCESS_DENIED.
  if (g_ui->clipboard_open || ShouldFail("OpenClipboard", "", &error)) {
    SetLastError(error);
    return FALSE;
  }
  g_ui->clipboard_open = true;
  g_ui->clipboard_owner = owner;
  return TRUE;
}

BOOL EmptyClipboard(void) {
  if (!g_ui->clipboard_open) {
    SetLastError(1418);  // ERROR_CLIPBOARD_NOT_OPEN
    return FALSE;
  }
  g_ui->clipboard_has_text = false;
  g_ui->clipboard_text.clear();
  ++g_ui->clipboard_sequence;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  auto it = g_blocks.find(data);
  if (!g_ui->clipboard_open || format != CF_UNICODETEXT || it == g_blocks.end() ||
      it->second->locks != 0) {
    SetLastError(g_ui->clipboard_open ? ERROR_INVALID_PARAMETER : 1418);
    return nullptr;
  }
  // The text ends at its first NUL; a block without one is refused (Windows
  // would read past it).
  const std::vector<unsigned char>& bytes = it->second->bytes;
  std::u16string text;
  bool ended = false;
  // Reads little-endian pairs: 41 00 00 00 yields "A" and then the end. Stopping at i + 1 leaves
  // out an odd last byte and copes with an empty block.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) {
      ended = true;
      break;
    }
    text.push_back(unit);
  }
  if (!ended) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The clipboard changes only after all checks, so a refused call leaves the old text, and the
  // block stays the caller's to free.
  g_ui->clipboard_text = text;
  g_ui->clipboard_has_text = true;
  ++g_ui->clipboard_sequence;
  // Must come after the last use of `bytes`, which refers into this block.
  g_blocks.erase(it);  // the system owns the block now
  return data;
}

BOOL CloseClipboard(void) {
  if (!g_ui->clipboard_open) {
    SetLastError(1418);
    return FALSE;
  }
  g_ui->clipboard_open = false;
  g_ui->clipboard_owner = nullptr;
  NoteChange();
  return TRUE;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, INT show) {
  if (!file) return reinterpret_cast<HINSTANCE>(2);  // SE_ERR_FNF
  // Nothing is launched: the request is only recorded, with a null verb or null parameters stored
  // as empty text.
  g_ui->shell_executes.push_back(
      ShellExecuteRecord{verb ? verb : "", file, show, parameters ? parameters : ""});
  NoteChange();
  return reinterpret_cast<HINSTANCE>(33);  // above 32: success
}
