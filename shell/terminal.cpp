// The terminal's screen buffer and TermPrintf, the one way text reaches the
// operator.
#include "shell/terminal.h"

#include <cstdarg>
#include <cstring>

#include "shell/window_state.h"
#include "usblink/link_clock.h"

unsigned char g_screen[kTermCells];
int g_cursor = 0;
int g_message_language = 1;

namespace {

// Widths beyond any screen are a caller's mistake; cap them so that the fill
// loop stays bounded.
constexpr unsigned kMaxWidth = 4 * kTermCells;

void Scroll() {
  std::memmove(g_screen, g_screen + kTermColumns, kTermCells - kTermColumns);
  std::memset(g_screen + kTermCells - kTermColumns, ' ', kTermColumns);
  g_cursor = kTermCells - kTermColumns;
}

// Stores one character. Output that reaches the end of the buffer scrolls
// first, so nothing is ever written past the last cell.
void Put(unsigned char c) {
  if (g_cursor >= kTermCells) Scroll();
  g_screen[g_cursor++] = c;
}

void PutRepeated(unsigned char c, unsigned count) {
  for (unsigned i = 0; i < count; ++i) Put(c);
}

void NewLine() {
  g_cursor = (g_cursor / kTermColumns) * kTermColumns + kTermColumns;
  if (g_cursor >= kTermCells) Scroll();
}

// Digits of v in the given base, most significant first, without leading
// zeros; returns their count.
unsigned Digits(uint32_t v, bool hex, bool upper, char* out) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  unsigned n = 0;
  if (hex) {
    uint32_t shift = 28;
    while ((v >> shift) == 0 && shift != 0) shift -= 4;
    for (;;) {
      out[n++] = set[(v >> shift) & 0xF];
      if (shift == 0) break;
      shift -= 4;
    }
  } else {
    uint32_t divisor = 1000000000u;
    while (v / divisor == 0 && divisor != 1) divisor /= 10;
    for (;;) {
      out[n++] = set[(v / divisor) % 10];
      if (divisor == 1) break;
      divisor /= 10;
    }
  }
  return n;
}

void PutNumber(char flag, unsigned width, char conversion, uint32_t raw) {
  bool is_signed = conversion == 'd';
  bool negative = is_signed && static_cast<int32_t>(raw) < 0;
  uint32_t magnitude = negative ? 0u - raw : raw;
  char digits[16];
  unsigned n = Digits(magnitude, conversion == 'x' || conversion == 'X', conversion == 'X', digits);
  char sign = 0;
  if (negative)
    sign = '-';
  else if (is_signed && flag == '+')
    sign = '+';
  unsigned fill = width > n ? width - n : 0;
  if (sign && fill != 0) --fill;
  switch (flag) {
    case '-':
      if (sign) Put(sign);
      for (unsigned i = 0; i < n; ++i) Put(digits[i]);
      PutRepeated(' ', fill);
      break;
    case '0':
      if (sign) Put(sign);  // a negative number keeps its sign in front of the zeros
      PutRepeated('0', fill);
      for (unsigned i = 0; i < n; ++i) Put(digits[i]);
      break;
    default:  // blank or "+": right-aligned with spaces
      PutRepeated(' ', fill);
      if (sign) Put(sign);
      for (unsigned i = 0; i < n; ++i) Put(digits[i]);
      break;
  }
}

void PutText(char flag, unsigned width, const char* text) {
  if (!text) text = "(null)";
  size_t len = std::strlen(text);
  unsigned fill = width > len ? static_cast<unsigned>(width - len) : 0;
  if (flag != '-') PutRepeated(' ', fill);
  for (size_t i = 0; i < len; ++i) Put(static_cast<unsigned char>(text[i]));
  if (flag == '-') PutRepeated(' ', fill);
}

// A change of the screen not yet painted. A change that must wait leaves
// the window invalid, so that a message loop that comes first (the idle
// program's, a dialog's) paints it.
bool g_paint_waiting = false;
// The paced paints as a leaky bucket: a burst of kPaintBurst paints at once
// after a quiet moment, then one per kPaintIntervalMicros. `g_paint_next`
// is the time at which the bucket would be empty again.
constexpr uint32_t kPaintBurst = 4;
bool g_paced_once = false;
uint32_t g_paint_next = 0;

// The change is painted at once when the pace allows; the clock is read
// only then, for the first change after a paint: one that arrives while
// another waits is painted with it at the next reading of the main clock.
void Repaint() {
  if (!g_main_window || g_paint_waiting) {
    g_paint_waiting = g_main_window != nullptr;
    return;
  }
  g_paint_waiting = true;
  const uint32_t now = CounterMicros();
  if (MicrosUntilTerminalPaint(now) != 0) {
    InvalidateRect(g_main_window, nullptr, TRUE);
    return;
  }
  ServeTerminalPaint(now);
}

}  // namespace

int TermPrintfV(const char* format, va_list args) {
  int before = g_cursor;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(format);
  while (*p) {
    unsigned char c = *p;
    if (c == '\n') {
      NewLine();
      ++p;
      continue;
    }
    if (c == '\r') {
      g_cursor = (g_cursor / kTermColumns) * kTermColumns;
      ++p;
      continue;
    }
    if (c != '%') {
      Put(c);
      ++p;
      continue;
    }
    const unsigned char* start = p++;
    if (*p == '%') {
      Put('%');
      ++p;
      continue;
    }
    if (*p == 'c') {
      Put(static_cast<unsigned char>(va_arg(args, int)));
      ++p;
      continue;
    }
    char flag = ' ';
    if (*p == '-' || *p == '0' || *p == '+') flag = static_cast<char>(*p++);
    unsigned width = 0;
    while (*p >= '0' && *p <= '9') {
      width = width * 10 + (*p - '0');
      if (width > kMaxWidth) width = kMaxWidth;
      ++p;
    }
    switch (*p) {
      case 'u':
      case 'x':
      case 'X':
      case 'd':
        PutNumber(flag, width, static_cast<char>(*p), va_arg(args, uint32_t));
        ++p;
        break;
      case 's':
        PutText(flag, width, va_arg(args, const char*));
        ++p;
        break;
      default:
        // Not a conversion: the text from "%" on is stored as it is and the
        // character that ended it is handled as ordinary text.
        while (start < p) Put(*start++);
        break;
    }
  }
  Repaint();
  return g_cursor - before;
}

int TermPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = TermPrintfV(format, args);
  va_end(args);
  return n;
}

bool ServeTerminalPaint(uint32_t now) {
  if (!g_paint_waiting || MicrosUntilTerminalPaint(now) != 0) return false;
  const bool behind = !g_paced_once || static_cast<int32_t>(g_paint_next - now) <= 0;
  g_paint_next = (behind ? now : g_paint_next) + kPaintIntervalMicros;
  g_paced_once = true;
  FlushTerminalPaint();
  return true;
}

void FlushTerminalPaint() {
  if (!g_paint_waiting) return;
  g_paint_waiting = false;
  if (g_main_window)
    RedrawWindow(g_main_window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ERASENOW);
}

uint32_t MicrosUntilTerminalPaint(uint32_t now) {
  if (!g_paced_once) return 0;
  const uint32_t allowed_from = g_paint_next - (kPaintBurst - 1) * kPaintIntervalMicros;
  const int32_t wait = static_cast<int32_t>(allowed_from - now);
  return wait > 0 ? static_cast<uint32_t>(wait) : 0;
}

void NoteTerminalPainted() {
  g_paint_waiting = false;  // whatever waited is on the window now
}

bool TerminalPaintWaiting() {
  return g_paint_waiting;
}

const char* PickMessage(const char* message) {
  const char* p = message;
  for (int i = 0; i < g_message_language; ++i) p += std::strlen(p) + 1;
  return p;
}

void ClearScreen() {
  std::memset(g_screen, ' ', sizeof g_screen);
  g_cursor = 0;
}

void ResetTerminalState() {
  std::memset(g_screen, 0, sizeof g_screen);
  g_cursor = 0;
  g_message_language = 1;
  g_paint_waiting = false;
  g_paced_once = false;
  g_paint_next = 0;
}
