// Window classes, windows and menus of the stand-in, the system metrics
// that size a window's frame, and the resources a program loads. The menus
// are read from the program's resource script (resources.cpp).
#include <algorithm>
#include <cctype>

#include "platform/fault_rules.h"
#include "platform/ui_internal.h"

namespace kxp {

namespace {

// A null name becomes an empty string. The cast to unsigned char matters because toupper is
// undefined for negative char values.
std::string Upper(const char* s) {
  std::string out = s ? s : "";
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The menu keeps its own copy of the items, so every call yields an independent menu under a fresh
// handle.
HMENU NewMenu(const std::vector<RcMenuItem>& items) {
  auto menu = std::make_unique<UiMenu>();
  menu->items = items;
  HMENU h = reinterpret_cast<HMENU>(NextUiHandle());
  g_ui->menus[h] = std::move(menu);
  return h;
}

// The map owns the menu. The pointer stays valid while other menus are added, until DestroyMenu
// erases this one.
UiMenu* FindMenu(HMENU h) {
  auto it = g_ui->menus.find(h);
  return it == g_ui->menus.end() ? nullptr : it->second.get();
}

// Searches popups to any depth. A popup is judged by its children alone, so neither its own id nor
// a separator's can match.
bool MenuHasCommand(const std::vector<RcMenuItem>& items, UINT id) {
  for (auto& item : items) {
    if (item.popup ? MenuHasCommand(item.children, id) : (!item.separator && item.id == id))
      return true;
  }
  return false;
}

// A click on the menu bar or F10: the menu opens, and the operator's chosen
// item (if any) is posted as WM_COMMAND when it closes.
void MenuLoop(UiWindow* w) {
  UINT pick;
  bool by_keyboard;
  {
    // Take the pick and clear it in one locked step, so that it serves one menu opening only. The
    // lock must end before the messages below: UiPressUntilLooked takes the same non-recursive
    // mutex, and a window procedure may reach other helpers that do.
    std::lock_guard<std::mutex> lock(g_input_mutex);
    pick = g_ui->pending_pick;
    by_keyboard = g_ui->pending_pick_by_keyboard;
    g_ui->pending_pick = 0;
    g_ui->pending_pick_by_keyboard = false;
  }
  HWND h = w->handle;
  SendMessageA(h, WM_ENTERMENULOOP, FALSE, 0);
  // The menu closes on ENTER's key-down: the key is still down afterwards.
  if (pick != 0 && by_keyboard) UiPressUntilLooked(VK_RETURN);
  SendMessageA(h, WM_EXITMENULOOP, FALSE, 0);
  // The procedure may have destroyed the window or changed its menu during the two messages, so
  // look both up again by handle. A pick that the current menu does not contain is dropped.
  w = FindUiWindow(h);
  if (!w || w->destroyed) return;
  UiMenu* menu = FindMenu(w->menu);
  if (pick != 0 && menu && MenuHasCommand(menu->items, pick))
    PostMessageA(w->handle, WM_COMMAND, MAKEWPARAM(pick, 0), 0);
}

}  // namespace

// Derives the client area from rect and replaces the pixels with white, so whatever was painted is
// lost and a caller must have the window repainted. Style, parent, menu and is_dialog have to be
// set beforehand, because they decide how much the frame takes. Child windows and dialogs use
// their whole rect as client area.
void ResizeSurface(UiWindow* w) {
  int width = w->rect.right - w->rect.left;
  int height = w->rect.bottom - w->rect.top;
  if (w->parent == nullptr && !w->is_dialog) {
    // The frame, caption and menu bar grow with the monitor's density, as
    // Windows draws them for a program that is aware of it per monitor.
    const int frame = FrameMetric((w->style & WS_THICKFRAME) ? kSizingFrame : g_ui->fixed_frame);
    width -= 2 * frame;
    height -= 2 * frame + FrameMetric(kCaptionHeight) + (w->menu ? FrameMetric(kMenuBarHeight) : 0);
  }
  // A rect smaller than its frame would give a negative size, which the conversion to size_t below
  // would turn into a huge allocation.
  w->client_w = std::max(0, width);
  w->client_h = std::max(0, height);
  w->pixels.assign(static_cast<size_t>(w->client_w) * w->client_h, RGB(255, 255, 255));
}

// The UiWindow objects stay in the map, merely marked, so pointers held by callers further up the
// stack remain valid. That is why lookups must test destroyed as well as null.
void DestroyWindowTree(UiWindow* w) {
  for (HWND child : w->items) {
    if (UiWindow* c = FindUiWindow(child)) c->destroyed = true;
  }
  w->destroyed = true;
  // The operator's threads touch the queue too, so the purge needs the input lock. It is taken
  // only after the program's procedure has run.
  std::lock_guard<std::mutex> lock(g_input_mutex);
  auto& q = g_ui->queue;
  q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == w->handle; }),
          q.end());
  auto& t = g_ui->timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const UiTimer& x) { return x.hwnd == w->handle; }),
          t.end());
}

}  // namespace kxp

using namespace kxp;

ATOM RegisterClassA(const WNDCLASSA* wc) {
  DWORD error;
  if (ShouldFail("RegisterClassA", wc->lpszClassName, &error)) {
    SetLastError(error);
    return 0;
  }
  // Class names compare without regard to case: registering "Main" and then "MAIN" fails with
  // error 1410.
  std::string key = Upper(wc->lpszClassName);
  if (g_ui->classes.count(key)) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  g_ui->classes[key] = *wc;
  // The caller's menu name need not outlive the call: keep a copy.
  g_ui->classes[key].lpszMenuName = nullptr;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName))
    g_ui->class_menus[key] = wc->lpszMenuName;
  // The atom follows from the number of classes, this one included: the first gets 0xC001, the
  // second 0xC002.
  return static_cast<ATOM>(0xC000 + g_ui->classes.size());
}

HWND CreateWindowExA(DWORD, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE, LPVOID) {
  auto it = g_ui->classes.find(Upper(class_name));
  if (it == g_ui->classes.end()) {
    SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
    return nullptr;
  }
  const WNDCLASSA& wc = it->second;
  auto w = std::make_unique<UiWindow>();
  w->handle = reinterpret_cast<HWND>(NextUiHandle());
  w->class_name = class_name;
  w->title = title ? title : "";
  w->style = style;
  w->proc = wc.lpfnWndProc;
  w->parent = parent;
  w->background = wc.hbrBackground;
  // An explicit menu wins over the class's. A class menu is loaded anew for each window, so two
  // windows of one class do not share a menu handle.
  auto class_menu = g_ui->class_menus.find(it->first);
  w->menu =
      menu ? menu
           : (class_menu != g_ui->class_menus.end() ? LoadMenuA(nullptr, class_menu->second.c_str())
                                                    : nullptr);
  // Position and size become edges: x 100, y 50, 300 by 200 gives {100, 50, 400, 250}. The menu is
  // already set here, since ResizeSurface subtracts the menu bar's height.
  w->rect = RECT{x, y, x + width, y + height};
  w->visible = (style & WS_VISIBLE) != 0;
  ResizeSurface(w.get());
  // Keep the handle, as w is empty after the move. The window must be registered before WM_CREATE,
  // because the procedure may already call functions that look it up by handle.
  HWND h = w->handle;
  g_ui->windows[h] = std::move(w);
  g_ui->window_order.push_back(h);
  NoteChange();
  // A procedure that answers -1 refuses the creation. The window then goes through the normal
  // DestroyWindow, so it still receives WM_DESTROY and WM_NCDESTROY.
  if (SendMessageA(h, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  return h;
}

// Closing goes in steps, each sent through the window's own procedure so that the program can
// intercept it: a click on the close button or ALT+F4 becomes WM_SYSCOMMAND with SC_CLOSE, that
// becomes WM_CLOSE, and only an unhandled WM_CLOSE destroys the window.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w || w->destroyed) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command internally, so they are masked off: 0xF063 &
      // 0xFFF0 is 0xF060, SC_CLOSE.
      if ((wp & 0xFFF0) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      if ((wp & 0xFFF0) == SC_KEYMENU) MenuLoop(w);
      return 0;
    case WM_NCLBUTTONDOWN:
      // A disabled window ignores clicks on its menu bar and close button.
      if (wp == HTMENU && w->enabled) MenuLoop(w);
      if (wp == HTCLOSE && w->enabled) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam says that ALT is held down; F4 without it does not close the window.
      if (wp == VK_F4 && (lp & (1 << 29))) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      if (wp == VK_F10 || wp == VK_MENU) SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // the session may end
    case WM_ERASEBKGND: {
      RECT r{0, 0, w->client_w, w->client_h};
      // For this message wParam carries the device context. The result 1 reports the background as
      // erased.
      FillRect(reinterpret_cast<HDC>(wp), &r, w->background);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The BeginPaint and EndPaint pair validates the window even though nothing is drawn; on
      // Windows an area left invalid would bring WM_PAINT again and again.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return 0;
  }
}

BOOL DestroyWindow(HWND hwnd) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w || w->destroyed) {
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return FALSE;
  }
  // Both messages go straight to the procedure while the window is not yet marked destroyed, so
  // its handlers can still use the handle. Marking comes last, together with the removal of the
  // window's queued messages and timers.
  if (!w->is_dialog && w->proc) w->proc(hwnd, WM_DESTROY, 0, 0);
  if (!w->is_dialog && w->proc) w->proc(hwnd, WM_NCDESTROY, 0, 0);
  DestroyWindowTree(w);
  NoteChange();
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return FALSE;
  BOOL was = w->visible;
  w->visible = cmd != SW_HIDE;
  if (w->visible) {
    w->invalid = true;
    w->erase = true;
  }
  NoteChange();
  return was;
}

// The resize wipes the pixels, so the window is marked for erasing and painting even when only its
// position changed. The repaint flag merely decides whether UpdateWindow is called at once.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return FALSE;
  w->rect = RECT{x, y, x + width, y + height};
  ResizeSurface(w);
  w->invalid = true;
  w->erase = true;
  if (repaint) UpdateWindow(hwnd);
  NoteChange();
  return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  // Window state belongs to the main thread, so another thread hands the call over. The lambda
  // owns a copy of the text, and the repeated call takes the direct path below.
  if (OnOtherProgramThread()) {
    std::string copy = text ? text : "";
    return static_cast<BOOL>(
        CallOnMainThread([hwnd, copy] { return SetWindowTextA(hwnd, copy.c_str()); }));
  }
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return FALSE;
  w->title = text ? text : "";
  NoteChange();
  return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int size) {
  if (OnOtherProgramThread())
    return static_cast<int>(
        CallOnMainThread([=] { return static_cast<LRESULT>(GetWindowTextA(hwnd, text, size)); }));
  UiWindow* w = FindUiWindow(hwnd);
  if (!w || size <= 0) return 0;
  // The size includes the terminating zero: a title of 10 characters with size 5 yields 4
  // characters and returns 4.
  int n = static_cast<int>(std::min<size_t>(w->title.size(), size - 1));
  std::memcpy(text, w->title.data(), n);
  text[n] = 0;
  return n;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->client_w, w->client_h};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return FALSE;
  *rect = w->rect;
  return TRUE;
}

// Considers live windows without a parent, in order of creation, and returns the first match. A
// null class name or title matches everything.
HWND FindWindowA(LPCSTR class_name, LPCSTR title) {
  for (HWND h : g_ui->window_order) {
    UiWindow* w = FindUiWindow(h);
    if (!w || w->destroyed || w->parent) continue;
    if (class_name && Upper(class_name) != Upper(w->class_name.c_str())) continue;
    if (title && w->title != title) continue;
    return h;
  }
  return nullptr;
}

BOOL IsWindow(HWND hwnd) {
  UiWindow* w = FindUiWindow(hwnd);
  return w && !w->destroyed;
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  if (!HasIconResource(name)) {
    SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return nullptr;
  }
  // The icon's image is not loaded: the handle only shows that the resource exists, and each call
  // returns a different one.
  return reinterpret_cast<HICON>(NextUiHandle());
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
  return reinterpret_cast<HCURSOR>(NextUiHandle());
}

HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
  const RcMenu* menu = FindMenuResource(name);
  if (!menu) {
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  return NewMenu(menu->items);
}

HMENU GetMenu(HWND hwnd) {
  UiWindow* w = FindUiWindow(hwnd);
  return w ? w->menu : nullptr;
}

HMENU GetSubMenu(HMENU h, int pos) {
  UiMenu* menu = FindMenu(h);
  if (!menu || pos < 0 || pos >= static_cast<int>(menu->items.size()) || !menu->items[pos].popup)
    return nullptr;
  // The first request creates the submenu and remembers it by position, so later calls return the
  // same handle.
  auto it = menu->submenus.find(pos);
  if (it != menu->submenus.end()) return it->second;
  HMENU sub = NewMenu(menu->items[pos].children);
  FindMenu(h)->submenus[pos] = sub;
  return sub;
}

int GetMenuItemCount(HMENU h) {
  UiMenu* menu = FindMenu(h);
  return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int pos) {
  UiMenu* menu = FindMenu(h);
  if (!menu || pos < 0 || pos >= static_cast<int>(menu->items.size())) return 0xFFFFFFFFu;
  const RcMenuItem& item = menu->items[pos];
  // A popup has no command id and answers -1, like a bad position, whereas a separator answers 0.
  if (item.popup) return 0xFFFFFFFFu;
  return item.separator ? 0 : item.id;
}

int GetMenuStringA(HMENU h, UINT item, LPSTR text, int size, UINT flags) {
  UiMenu* menu = FindMenu(h);
  if (!menu) return 0;
  const RcMenuItem* found = nullptr;
  if (flags & MF_BYPOSITION) {
    if (item < menu->items.size()) found = &menu->items[item];
  } else {
    // Lookup by command covers this menu's own level only, without descending into popups. If an
    // id occurs twice, the last item wins.
    for (auto& i : menu->items)
      if (!i.popup && !i.separator && i.id == item) found = &i;
  }
  if (!found) return 0;
  // Without a usable buffer the call reports the text's length, not counting the terminating zero.
  if (!text || size <= 0) return static_cast<int>(found->text.size());
  int n = static_cast<int>(std::min<size_t>(found->text.size(), size - 1));
  std::memcpy(text, found->text.data(), n);
  text[n] = 0;
  return n;
}

BOOL DestroyMenu(HMENU h) {
  return g_ui->menus.erase(h) ? TRUE : FALSE;
}

LANGID GetUserDefaultLangID(void) {
  return g_ui->language;
}

HMODULE GetModuleHandleA(LPCSTR) {
  return reinterpret_cast<HMODULE>(0x400000);
}
