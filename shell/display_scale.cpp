// The display scale and the main window's size at it. The per-monitor calls
// are looked up in user32 at run time: Windows before 10 1607 lacks them, and
// the program then stays at the scale of 96 dpi.
#include "shell/display_scale.h"

#include "shell/terminal.h"

int g_display_scale = 1;

namespace {

constexpr int kBaseDpi = 96;

using DpiForWindowCall = UINT(WINAPI*)(HWND);
using MetricsForDpiCall = int(WINAPI*)(int, UINT);

FARPROC User32Call(const char* name) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  return user32 ? GetProcAddress(user32, name) : nullptr;
}

// A system metric at the density; without the per-monitor call, the metric
// of the system's density (the only one that older Windows knows).
int MetricAt(int index, int dpi) {
  FARPROC call = User32Call("GetSystemMetricsForDpi");
  if (!call) return GetSystemMetrics(index);
  auto metrics = reinterpret_cast<MetricsForDpiCall>(reinterpret_cast<void*>(call));
  return metrics(index, static_cast<UINT>(dpi));
}

RECT WorkArea(HWND hwnd) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  if (monitor && GetMonitorInfoA(monitor, &info)) return info.rcWork;
  RECT work{0, 0, kClientWidth, kClientHeight};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

}  // namespace

int ScaleForDpi(int dpi, int frame_width, int frame_height, int work_width, int work_height) {
  int scale = (dpi + kBaseDpi / 2) / kBaseDpi;
  if (scale < 1) scale = 1;
  while (scale > 1 && (kClientWidth * scale + frame_width > work_width ||
                       kClientHeight * scale + frame_height > work_height))
    --scale;
  return scale;
}

int WindowDpi(HWND hwnd) {
  FARPROC call = User32Call("GetDpiForWindow");
  if (!call) return kBaseDpi;
  auto dpi_for_window = reinterpret_cast<DpiForWindowCall>(reinterpret_cast<void*>(call));
  const UINT dpi = dpi_for_window(hwnd);
  return dpi ? static_cast<int>(dpi) : kBaseDpi;
}

void PlaceMainWindow(HWND hwnd, int dpi, const RECT* position) {
  // The frame as the nominal size has always been computed: sizing frame on
  // both sides, caption and menu bar.
  const int frame_width = 2 * MetricAt(SM_CXFRAME, dpi);
  const int frame_height =
      2 * MetricAt(SM_CYFRAME, dpi) + MetricAt(SM_CYCAPTION, dpi) + MetricAt(SM_CYMENU, dpi);
  const RECT work = WorkArea(hwnd);
  g_display_scale =
      ScaleForDpi(dpi, frame_width, frame_height, work.right - work.left, work.bottom - work.top);
  const int x = position ? position->left : work.left;
  const int y = position ? position->top : work.top;
  MoveWindow(hwnd, x, y, kClientWidth * g_display_scale + frame_width,
             kClientHeight * g_display_scale + frame_height, TRUE);
}

void OnDpiChanged(HWND hwnd, WPARAM wp, LPARAM lp) {
  const RECT* suggested = reinterpret_cast<const RECT*>(lp);
  PlaceMainWindow(hwnd, LOWORD(wp), suggested);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void ResetDisplayScale() {
  g_display_scale = 1;
}
