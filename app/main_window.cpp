// Program entry and the main window; the File menu's commands go to the
// dispatch (app/command_dispatch.cpp).
#include "app/main_window.h"

#include <cctype>
#include <cstdio>

#include "app/command_dispatch.h"
#include "app/commands.h"
#include "app/program_state.h"
#include "console/console_image.h"
#include "console/language_packs.h"
#include "resources/version.h"
#include "shell/service_history.h"
#include "shell/display_scale.h"
#include "shell/failure_record.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/system_menu.h"
#include "shell/terminal.h"
#include "shell/window_state.h"
#include "usblink/traffic_log.h"

namespace {

constexpr char kClassName[] = "Kxsfupdt";

void OnCreate(HWND hwnd) {
  g_main_window = hwnd;
  g_message_language = PRIMARYLANGID(GetUserDefaultLangID()) == LANG_SPANISH ? 0 : 1;
  OpenTrafficLogFolder();
  KeepLeftTrafficLog();
  ShowWindow(hwnd, SW_SHOW);
  AddSystemMenuItems(hwnd);
  PlaceMainWindow(hwnd, WindowDpi(hwnd), nullptr);
  CheckConsoleImage();
  ShowInstructions();
}

// The paint covers the cells' whole extent, so only a client area larger than
// that is erased, outside it: a white erase under the terminal would flash
// before the bitmap lands.
void OnEraseBackground(HWND hwnd, HDC dc) {
  RECT client;
  if (!GetClientRect(hwnd, &client)) return;
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  const int width = kPaintWidth * g_display_scale, height = kPaintHeight * g_display_scale;
  RECT right{width, 0, client.right, client.bottom};
  RECT below{0, height, width, client.bottom};
  if (right.left < right.right && right.top < right.bottom) FillRect(dc, &right, white);
  if (below.left < below.right && below.top < below.bottom) FillRect(dc, &below, white);
}

void OnDestroy() {
  // A command ended by closing the window ends on its failure path: its
  // record is kept before the traffic log goes.
  if (CommandRecordOpen()) {
    MarkCommandFailed();
    KeepFailureRecord();
    FinishHistoryEntry(NULL, true);
    BeginCommandRecord(0);
  }
  ReleasePainting();
  CloseTrafficLogFolder();
  PostQuitMessage(0);
}

}  // namespace

void ParseCommandLine(const char* command_line) {
  const char* c = command_line ? command_line : "";
  g_service_mode = std::toupper(static_cast<unsigned char>(c[0])) == 'S' &&
                   std::toupper(static_cast<unsigned char>(c[1])) == 'T';
  g_language_count = 0;
  if (g_service_mode && c[2] == ' ') {
    for (const char* p = c + 3; *p && g_language_count < kMaxLanguages; ++p) {
      int language;
      switch (*p) {
        case 'C':
          language = kLangCastellano;
          break;
        case 'E':
          language = kLangEnglish;
          break;
        case 'F':
          language = kLangFrancais;
          break;
        case 'D':
          language = kLangGerman;
          break;
        default:
          language = -1;
          break;
      }
      if (language < 0) break;
      g_language_list[g_language_count++] = language;
    }
  }
  if (g_language_count == 0) {
    for (int i = 0; i < kMaxLanguages; ++i) g_language_list[i] = kDefaultLanguages[i];
    g_language_count = kMaxLanguages;
  }
}

void ExitCommand() {
  PostMessageA(g_main_window, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      OnCreate(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintTerminal(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      OnEraseBackground(hwnd, reinterpret_cast<HDC>(wp));
      return 1;
    case WM_CLOSE:
      if (HoldCloseDuringProgramming()) return 0;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_QUERYENDSESSION:
      // No shut-down or log-off while a device is half-written.
      if (ProgrammingNow()) return FALSE;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_ENDSESSION:
      OnEndSession(wp);
      return 0;
    case WM_POWERBROADCAST:
      return OnPowerBroadcast(wp);
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_COMMAND:
      RunCommand(LOWORD(wp));
      return 0;
    default:
      if (ServeExtraMessage(hwnd, msg, wp, lp)) return 0;
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  ResetProgramState();
  g_instance = instance;
  ParseCommandLine(command_line);

  WNDCLASSA wc{};
  wc.style = 0;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, "Icon");
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = g_service_mode ? "MenuST" : "Menu";
  wc.lpszClassName = kClassName;
  if (!RegisterClassA(&wc)) return 0;

  char title[128];
  std::snprintf(title, sizeof title,
                g_service_mode ? " ---ST--- %s Updater    Soft %s  Vimclm 03.68  Remote %x.%x"
                               : " %s Updater    Soft %s  Vimclm 03.68  Remote %x.%x",
                kProductName, KX_UPDATER_VERSION_TEXT, 1, 3);
  CreateWindowExA(0, kClassName, title, WS_SYSMENU, 0, 0, 0, 0, nullptr, nullptr, instance,
                  nullptr);

  // Idle: the loop sleeps in GetMessageA until the next message. While a
  // command runs, its own waits serve the window (PumpMessages, Micros).
  MSG msg;
  for (;;) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);  // WM_QUIT
    if (got == -1) return 1;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
