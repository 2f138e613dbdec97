// Painting in the stand-in: synchronous WM_PAINT into a pixel surface of each
// window's client area, device contexts, memory bitmaps and BitBlt.
#include <algorithm>

#include "platform/fault_rules.h"
#include "platform/ui_internal.h"

namespace kxp {

namespace {

constexpr uintptr_t kStockBrushTag = 0x7F000000;
constexpr uintptr_t kDcOffset = 8;

// Painting calls SetPixelV for every ink pixel: remember the last device
// context's window (windows stay in the table until the PC is reset).
HDC g_last_dc = nullptr;
UiWindow* g_last_dc_window = nullptr;

UiWindow* WindowOfDc(HDC dc) {
  if (dc == g_last_dc && g_last_dc_window) return g_last_dc_window;
  UiWindow* w = FindUiWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(dc) - kDcOffset));
  g_last_dc = dc;
  g_last_dc_window = w;
  return w;
}

HDC DcOf(UiWindow* w) {
  return reinterpret_cast<HDC>(reinterpret_cast<uintptr_t>(w->handle) + kDcOffset);
}

COLORREF BrushColour(HBRUSH brush) {
  auto v = reinterpret_cast<uintptr_t>(brush);
  if ((v & 0xFF000000u) == kStockBrushTag) return static_cast<COLORREF>(v & 0xFFFFFF);
  return RGB(255, 255, 255);
}

}  // namespace

void ForgetPaintTarget() {
  g_last_dc = nullptr;
  g_last_dc_window = nullptr;
}

void SendPaint(UiWindow* w) {
  if (!w || w->destroyed) return;
  SendMessageA(w->handle, WM_PAINT, 0, 0);
  if (w->invalid) {  // the procedure did not paint: default processing validates
    w->invalid = false;
    w->erase = false;
  }
  if (g_ui->after_paint) g_ui->after_paint();
}

}  // namespace kxp

using namespace kxp;

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return FALSE;
  w->invalid = true;
  w->erase = w->erase || erase;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return FALSE;
  if (w->invalid && w->visible) SendPaint(w);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT*, void*, UINT flags) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w || w->destroyed) return FALSE;
  if (flags & RDW_INVALIDATE) w->invalid = true;
  if (flags & RDW_ERASE) w->erase = true;
  if (flags & RDW_VALIDATE) w->invalid = false;
  if (!w->visible) return TRUE;
  if ((flags & RDW_ERASENOW) && w->erase && !(flags & RDW_UPDATENOW)) {
    SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(DcOf(w)), 0);
    w->erase = false;
  }
  if ((flags & RDW_UPDATENOW) && w->invalid) SendPaint(w);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return nullptr;
  std::memset(ps, 0, sizeof(*ps));
  ps->hdc = DcOf(w);
  ps->rcPaint = RECT{0, 0, w->client_w, w->client_h};
  if (w->erase) {
    w->erase = false;
    ps->fErase =
        SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
  }
  w->invalid = false;
  return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) {
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  UiWindow* w = FindUiWindow(hwnd);
  return w ? DcOf(w) : nullptr;
}

int ReleaseDC(HWND, HDC) {
  return 1;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  UiWindow* w = WindowOfDc(dc);
  if (!w || x < 0 || y < 0 || x >= w->client_w || y >= w->client_h) return 0xFFFFFFFFu;
  return w->pixels[static_cast<size_t>(y) * w->client_w + x];
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) {
  UiWindow* w = WindowOfDc(dc);
  if (!w || x < 0 || y < 0 || x >= w->client_w || y >= w->client_h) return FALSE;
  w->pixels[static_cast<size_t>(y) * w->client_w + x] = colour & 0xFFFFFF;
  ++g_ui->pixel_writes;
  NoteChange();
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  UiWindow* w = WindowOfDc(dc);
  if (!w) return 0;
  COLORREF c = BrushColour(brush);
  int x0 = std::max<LONG>(0, rect->left), x1 = std::min<LONG>(w->client_w, rect->right);
  int y0 = std::max<LONG>(0, rect->top), y1 = std::min<LONG>(w->client_h, rect->bottom);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) w->pixels[static_cast<size_t>(y) * w->client_w + x] = c;
  NoteChange();
  return 1;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
  if (bits) *bits = nullptr;
  const BITMAPINFOHEADER* h = info ? &info->bmiHeader : nullptr;
  // Only what the program asks for: 32 bits per pixel, uncompressed, in memory.
  DWORD error = ERROR_INVALID_PARAMETER;
  if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biHeight == 0 ||
      h->biPlanes != 1 || h->biBitCount != 32 || h->biCompression != BI_RGB ||
      usage != DIB_RGB_COLORS || section != nullptr || !bits ||
      ShouldFail("CreateDIBSection", "", &error)) {
    SetLastError(error);
    return nullptr;
  }
  auto bitmap = std::make_unique<UiBitmap>();
  bitmap->width = h->biWidth;
  bitmap->height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  bitmap->top_down = h->biHeight < 0;
  // Windows leaves a new section's pixels undefined; they start as noise here
  // so that a program that paints only part of them shows it.
  bitmap->bits.assign(static_cast<size_t>(bitmap->width) * bitmap->height, 0x00A5A5A5u);
  *bits = bitmap->bits.data();
  HBITMAP handle = reinterpret_cast<HBITMAP>(NextUiHandle());
  g_ui->bitmaps[handle] = std::move(bitmap);
  return handle;
}

HDC CreateCompatibleDC(HDC) {
  HDC dc = reinterpret_cast<HDC>(NextUiHandle());
  g_ui->memory_dcs[dc] = nullptr;
  return dc;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto it = g_ui->memory_dcs.find(dc);
  HBITMAP bitmap = static_cast<HBITMAP>(object);
  if (it == g_ui->memory_dcs.end() || !g_ui->bitmaps.count(bitmap)) return nullptr;
  HBITMAP previous = it->second;
  it->second = bitmap;
  // A fresh memory DC holds a 1 x 1 stock bitmap; any non-null handle will do.
  return previous ? static_cast<HGDIOBJ>(previous) : reinterpret_cast<HGDIOBJ>(kStockBrushTag);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int x1, int y1, DWORD rop) {
  UiWindow* w = WindowOfDc(dest);
  auto dc = g_ui->memory_dcs.find(source);
  if (!w || rop != SRCCOPY || dc == g_ui->memory_dcs.end() || !dc->second) return FALSE;
  const UiBitmap& b = *g_ui->bitmaps.at(dc->second);
  // The window clips what falls outside its client area, and nothing comes
  // from outside the bitmap: copy the part that lies inside both.
  int left = std::max({0, -x, -x1});
  int top = std::max({0, -y, -y1});
  int right = std::min({width, w->client_w - x, b.width - x1});
  int bottom = std::min({height, w->client_h - y, b.height - y1});
  for (int row = top; row < bottom; ++row) {
    const int sy = y1 + row;
    const uint32_t* from =
        b.bits.data() + static_cast<size_t>(b.top_down ? sy : b.height - 1 - sy) * b.width;
    COLORREF* to = w->pixels.data() + static_cast<size_t>(y + row) * w->client_w;
    for (int col = left; col < right; ++col) {
      const uint32_t p = from[x1 + col];  // 0x00RRGGBB to COLORREF's 0x00BBGGRR
      to[x + col] = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
  }
  if (right > left && bottom > top)
    g_ui->pixel_writes += static_cast<uint64_t>(right - left) * (bottom - top);
  NoteChange();
  return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int x1, int y1,
                int source_width, int source_height, DWORD rop) {
  UiWindow* w = WindowOfDc(dest);
  auto dc = g_ui->memory_dcs.find(source);
  // Only the nearest-neighbour mode is served: the others mix pixels, which
  // this stand-in does not imitate, so a program that leaves them set fails
  // here rather than passing with pixels Windows would not show.
  if (!w || rop != SRCCOPY || dc == g_ui->memory_dcs.end() || !dc->second || width <= 0 ||
      height <= 0 || source_width <= 0 || source_height <= 0 || g_ui->stretch_mode != COLORONCOLOR)
    return FALSE;
  const UiBitmap& b = *g_ui->bitmaps.at(dc->second);
  uint64_t written = 0;
  for (int row = 0; row < height; ++row) {
    const int ty = y + row;
    const int sy = y1 + static_cast<int>(static_cast<int64_t>(row) * source_height / height);
    if (ty < 0 || ty >= w->client_h || sy < 0 || sy >= b.height) continue;
    const uint32_t* from =
        b.bits.data() + static_cast<size_t>(b.top_down ? sy : b.height - 1 - sy) * b.width;
    COLORREF* to = w->pixels.data() + static_cast<size_t>(ty) * w->client_w;
    for (int col = 0; col < width; ++col) {
      const int tx = x + col;
      const int sx = x1 + static_cast<int>(static_cast<int64_t>(col) * source_width / width);
      if (tx < 0 || tx >= w->client_w || sx < 0 || sx >= b.width) continue;
      const uint32_t p = from[sx];
      to[tx] = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
      ++written;
    }
  }
  g_ui->pixel_writes += written;
  NoteChange();
  return TRUE;
}

BOOL DeleteDC(HDC dc) {
  return g_ui->memory_dcs.erase(dc) ? TRUE : FALSE;
}

BOOL DeleteObject(HGDIOBJ object) {
  HBITMAP bitmap = static_cast<HBITMAP>(object);
  for (auto& [dc, selected] : g_ui->memory_dcs)
    if (selected == bitmap) return FALSE;  // still selected into a DC
  return g_ui->bitmaps.erase(bitmap) ? TRUE : FALSE;
}

BOOL GdiFlush() {
  return TRUE;
}

HGDIOBJ GetStockObject(int object) {
  COLORREF c = object == BLACK_BRUSH ? RGB(0, 0, 0) : RGB(255, 255, 255);
  return reinterpret_cast<HGDIOBJ>(kStockBrushTag | c);
}
