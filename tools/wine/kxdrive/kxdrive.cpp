// kxdrive: the test's hands and eyes on the real Kxsfupdt.exe under Wine.
// A Windows console program (a test tool, not part of the product):
//   kxdrive wait <ms>              wait until the main window exists
//   kxdrive title                  print the main window's title
//   kxdrive menu <id>              post the menu command to the main window
//   kxdrive close                  post WM_CLOSE to the main window
//   kxdrive shot <file.ppm>        write the client area as a binary PPM
//   kxdrive menuitems <exe> <name> print the command ids of the menu resource
//   kxdrive box <ms>               wait for a message box, print caption and text, press OK
//   kxdrive roundtrip <path> <n>   n round trips of 8 bytes through the pipes of an echo
//                                  device (path\PIPE00 out, path\PIPE01 back); prints the
//                                  average in microseconds
//   kxdrive roundtrip <path> <n> <out> <back>   the same with <out> bytes written and
//                                  <back> bytes read back each time (a frame-ack device)
//   kxdrive logtime <file> <n> <bytes>  n traffic-log entries of a transfer of <bytes>
//                                  bytes appended to <file>, each opened and closed
//                                  again; prints the average in microseconds
//   kxdrive dialog <caption> <ms>  wait until the program's dialog with that caption is open
//   kxdrive item <caption> <id>    print the text of an item of that dialog
//   kxdrive click <caption> <id>   post the command of a button of that dialog
//   kxdrive foreground             print the class name of the window in front
//   kxdrive front                  bring the main window to the front (0 when it is)
//   kxdrive sysmenu <id>           post the system menu's command (WM_SYSCOMMAND)
//   kxdrive responds               0 when the main window answers WM_NULL within 5 s (the
//                                  test Windows uses to call a window "not responding")
//   kxdrive endsession             a forced end of the session: WM_QUERYENDSESSION
//                                  (ENDSESSION_CRITICAL), then WM_ENDSESSION (TRUE) whatever
//                                  the answer; prints the answer
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HWND MainWindow() {
  return FindWindowA("Kxsfupdt", nullptr);
}

int Wait(int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (MainWindow()) return 0;
    Sleep(20);
  }
  std::fprintf(stderr, "no Kxsfupdt window\n");
  return 1;
}

int Title() {
  char title[256] = {0};
  HWND w = MainWindow();
  if (!w) return 1;
  GetWindowTextA(w, title, sizeof title);
  std::printf("%s\n", title);
  return 0;
}

int Shot(const char* file) {
  HWND w = MainWindow();
  if (!w) return 1;
  RECT r;
  GetClientRect(w, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  HDC dc = GetDC(w);
  HDC mem = CreateCompatibleDC(dc);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  GdiFlush();
  FILE* f = std::fopen(file, "wb");
  if (!f) return 1;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  const unsigned char* p = static_cast<const unsigned char*>(bits);
  for (int i = 0; i < width * height; ++i) {
    unsigned char rgb[3] = {p[4 * i + 2], p[4 * i + 1], p[4 * i + 0]};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(w, dc);
  return 0;
}

int MenuItems(const char* exe, const char* name) {
  HMODULE m = LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return 1;
  HMENU menu = LoadMenuA(m, name);
  if (!menu) return 1;
  HMENU file = GetSubMenu(menu, 0);
  int n = GetMenuItemCount(file);
  for (int i = 0; i < n; ++i) {
    UINT id = GetMenuItemID(file, i);
    if (id != 0) std::printf("%u\n", id);
  }
  return 0;
}

// The first visible dialog-class window: a message box of the program.
BOOL CALLBACK FindBox(HWND w, LPARAM found) {
  char cls[32] = {0};
  GetClassNameA(w, cls, sizeof cls);
  if (std::strcmp(cls, "#32770") == 0 && IsWindowVisible(w)) {
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
  }
  return TRUE;
}

int Box(int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    HWND box = nullptr;
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
    if (box) {
      Sleep(100);  // let the box finish drawing its text
      char caption[128] = {0}, text[512] = {0};
      GetWindowTextA(box, caption, sizeof caption);
      GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
      std::printf("%s\n%s\n", caption, text);
      std::fflush(stdout);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(20);
  }
  std::fprintf(stderr, "no message box\n");
  return 1;
}

int RoundTrip(const char* path, int count, int out_size, int back_size) {
  const std::string out = std::string(path) + "\\PIPE00", back = std::string(path) + "\\PIPE01";
  HANDLE w = CreateFileA(out.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE r = CreateFileA(back.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (w == INVALID_HANDLE_VALUE || r == INVALID_HANDLE_VALUE || count <= 0 || out_size <= 0 ||
      back_size <= 0) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  std::vector<unsigned char> request(out_size);
  for (int i = 0; i < out_size; ++i) request[i] = static_cast<unsigned char>(i + 1);
  std::vector<unsigned char> answer(back_size > 256 ? back_size : 256);
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  for (int i = 0; i < count; ++i) {
    DWORD n = 0;
    if (!WriteFile(w, request.data(), out_size, &n, nullptr) || n != DWORD(out_size)) return 1;
    for (DWORD got = 0; got < DWORD(back_size); got += n)
      if (!ReadFile(r, answer.data(), back_size - got, &n, nullptr) || n == 0) return 1;
  }
  QueryPerformanceCounter(&t1);
  std::printf("%.1f\n", (t1.QuadPart - t0.QuadPart) * 1e6 / f.QuadPart / count);
  CloseHandle(w);
  CloseHandle(r);
  return 0;
}

// n entries appended to <file> as the program's traffic log writes one
// transfer of <bytes> bytes: an open for appending, the entry, a close.
int LogTime(const char* file, int count, int bytes) {
  if (count <= 0 || bytes < 0) return 1;
  std::vector<unsigned char> data(bytes);
  for (int i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(i);
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  for (int i = 0; i < count; ++i) {
    FILE* log = std::fopen(file, "a+");
    if (log == nullptr) return 1;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::fprintf(log, "Time:%08x %s Nbytes:%d ", static_cast<unsigned>(now.QuadPart), "->PC",
                 bytes);
    for (int b = 0; b < bytes; ++b) std::fprintf(log, "%02x ", data[b]);
    std::fprintf(log, "\n");
    std::fclose(log);
  }
  QueryPerformanceCounter(&t1);
  std::printf("%.1f\n", (t1.QuadPart - t0.QuadPart) * 1e6 / f.QuadPart / count);
  return 0;
}

HWND FindDialog(const char* caption) {
  return FindWindowA("#32770", caption);
}

int WaitDialog(const char* caption, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (FindDialog(caption)) return 0;
    Sleep(20);
  }
  std::fprintf(stderr, "no dialog \"%s\"\n", caption);
  return 1;
}

int ItemText(const char* caption, int id) {
  HWND dialog = FindDialog(caption);
  if (!dialog) return 1;
  char text[256] = {0};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  std::printf("%s\n", text);
  return 0;
}

int Click(const char* caption, int id) {
  HWND dialog = FindDialog(caption);
  return dialog && PostMessageA(dialog, WM_COMMAND, id, 0) ? 0 : 1;
}

int Foreground() {
  char name[128] = {0};
  HWND w = GetForegroundWindow();
  if (!w || !GetClassNameA(w, name, sizeof name)) return 1;
  std::printf("%s\n", name);
  return 0;
}

int Front() {
  HWND w = MainWindow();
  if (!w) return 1;
  SetForegroundWindow(w);
  return GetForegroundWindow() == w ? 0 : 1;
}

int Responds() {
  HWND w = MainWindow();
  DWORD_PTR result = 0;
  return w && SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) ? 0 : 1;
}

int EndSession() {
  HWND w = MainWindow();
  if (!w) return 1;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(w, WM_QUERYENDSESSION, 0, ENDSESSION_CRITICAL, SMTO_NORMAL, 5000,
                           &answer))
    return 1;
  std::printf("%d\n", static_cast<int>(answer));
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutA(w, WM_ENDSESSION, TRUE, ENDSESSION_CRITICAL, SMTO_NORMAL, 5000,
                             &ignored)
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // Real pixels at every display density: an unaware helper would see the
  // program's window through the system's scaling.
  SetProcessDPIAware();
  const char* cmd = argv[1];
  if (!std::strcmp(cmd, "wait") && argc == 3) return Wait(std::atoi(argv[2]));
  if (!std::strcmp(cmd, "title")) return Title();
  if (!std::strcmp(cmd, "menu") && argc == 3) {
    HWND w = MainWindow();
    return w && PostMessageA(w, WM_COMMAND, std::atoi(argv[2]), 0) ? 0 : 1;
  }
  if (!std::strcmp(cmd, "close")) {
    HWND w = MainWindow();
    return w && PostMessageA(w, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  if (!std::strcmp(cmd, "shot") && argc == 3) return Shot(argv[2]);
  if (!std::strcmp(cmd, "menuitems") && argc == 4) return MenuItems(argv[2], argv[3]);
  if (!std::strcmp(cmd, "box") && argc == 3) return Box(std::atoi(argv[2]));
  if (!std::strcmp(cmd, "roundtrip") && argc == 4)
    return RoundTrip(argv[2], std::atoi(argv[3]), 8, 8);
  if (!std::strcmp(cmd, "roundtrip") && argc == 6)
    return RoundTrip(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  if (!std::strcmp(cmd, "logtime") && argc == 5)
    return LogTime(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (!std::strcmp(cmd, "dialog") && argc == 4) return WaitDialog(argv[2], std::atoi(argv[3]));
  if (!std::strcmp(cmd, "item") && argc == 4) return ItemText(argv[2], std::atoi(argv[3]));
  if (!std::strcmp(cmd, "click") && argc == 4) return Click(argv[2], std::atoi(argv[3]));
  if (!std::strcmp(cmd, "foreground")) return Foreground();
  if (!std::strcmp(cmd, "front")) return Front();
  if (!std::strcmp(cmd, "sysmenu") && argc == 3) {
    HWND w = MainWindow();
    return w && PostMessageA(w, WM_SYSCOMMAND, std::atoi(argv[2]), 0) ? 0 : 1;
  }
  if (!std::strcmp(cmd, "responds")) return Responds();
  if (!std::strcmp(cmd, "endsession")) return EndSession();
  return 2;
}
