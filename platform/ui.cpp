// The stand-in's user interface: window classes and windows, menus, one
// message queue, synchronous painting into a pixel surface per window,
// dialogs with items, message boxes answered by the operator, timers and the
// asynchronous key state. Only the program's main thread calls into the
// windows; the operator's hands (other threads in the terminal demo) touch
// only the queue, the keys and the open message box, under g_input_mutex.
// The program's other threads reach the windows as on Windows: their
// SendMessageA, SetDlgItemTextA and GetDlgItemTextA wait until the main
// thread serves the call in its message loop (PeekMessageA, a dialog's or a
// message box's modal loop); a main thread that waits elsewhere (in
// WaitForSingleObject) leaves them waiting.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/kernel.h"
#include "platform/ui_state.h"

namespace kxp {

namespace {
// The whole interface state hangs on this one pointer. ResetUi and ResetUiForNextProgram delete it
// and build another, so a UiWindow or UiMenu pointer or a reference from Ui() must not be kept
// across a reset.
UiState* g_ui = new UiState();
std::mutex g_input_mutex;
// Bumped by NoteChange; a reader that gets two different values from ChangeCount knows that
// something happened in between. The relaxed order is enough because the number publishes no other
// data.
std::atomic<uint64_t> g_changes{0};

constexpr int kFrame = 4;  // the sizing frame, as the system metrics report it
constexpr int kCaption = 19;
constexpr int kMenuBar = 19;
// A stock brush is no table entry: its handle is this tag in the top byte with the colour in the
// low 24 bits. The white brush is 0x7FFFFFFF, and BrushColour takes it apart again.
constexpr uintptr_t kStockBrushTag = 0x7F000000;
// A window's device context is its handle plus 8. Handles are 16 apart, so the sum falls between
// two handles and cannot be mistaken for another object.
constexpr uintptr_t kDcOffset = 8;

// Class names are stored and looked up in this form, which makes them case-blind. Null gives an
// empty string, and the cast to unsigned char is needed because toupper is undefined for negative
// values.
std::string Upper(const char* s) {
  std::string out = s ? s : "";
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Windows, menus, bitmaps, memory DCs, icons and cursors draw from one sequence, so within one
// state no two of them share a value.
HANDLE NextUiHandle() {
  g_ui->next_handle += 16;
  return reinterpret_cast<HANDLE>(g_ui->next_handle);
}

// Painting calls SetPixelV for every ink pixel: remember the last device
// context's window (windows stay in the table until the PC is reset).
HDC g_last_dc = nullptr;
UiWindow* g_last_dc_window = nullptr;

// A failed lookup is not remembered, since the null window makes the first test fail next time. A
// memory DC is a plain handle without the offset, so it finds no window here and the pixel
// functions refuse it.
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

// A brush without the stock tag, a null one included, paints white.
COLORREF BrushColour(HBRUSH brush) {
  auto v = reinterpret_cast<uintptr_t>(brush);
  if ((v & 0xFF000000u) == kStockBrushTag) return static_cast<COLORREF>(v & 0xFFFFFF);
  return RGB(255, 255, 255);
}

// Works out the client area and starts it afresh in white, so whatever was painted is lost. A
// top-level window of 200 x 100 with a sizing frame and a menu keeps 200 - 8 = 192 by 100 - (8 +
// 19 + 19) = 54. Child windows and dialogs keep their whole rectangle, and a size below zero
// becomes zero.
void ResizeSurface(UiWindow* w) {
  int width = w->rect.right - w->rect.left;
  int height = w->rect.bottom - w->rect.top;
  if (w->parent == nullptr && !w->is_dialog) {
    const int frame = (w->style & WS_THICKFRAME) ? kFrame : g_ui->fixed_frame;
    width -= 2 * frame;
    height -= 2 * frame + kCaption + (w->menu ? kMenuBar : 0);
  }
  w->client_w = std::max(0, width);
  w->client_h = std::max(0, height);
  w->pixels.assign(static_cast<size_t>(w->client_w) * w->client_h, RGB(255, 255, 255));
}

// The menu gets its own copy of the items, so it does not depend on the resource table afterwards.
// Popups stay nested in that copy until GetSubMenu gives them a handle.
HMENU NewMenu(const std::vector<RcMenuItem>& items) {
  auto menu = std::make_unique<UiMenu>();
  menu->items = items;
  HMENU h = reinterpret_cast<HMENU>(NextUiHandle());
  g_ui->menus[h] = std::move(menu);
  return h;
}

UiMenu* FindMenu(HMENU h) {
  auto it = g_ui->menus.find(h);
  return it == g_ui->menus.end() ? nullptr : it->second.get();
}

// Searches the popups to any depth. A popup's own id and a separator never count as a command.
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
  // The pick is read and zeroed under one lock, so it serves a single opening of the menu; one
  // that the menu does not contain is dropped. The lock must be released before PostMessageA,
  // which takes the same non-recursive mutex.
  UINT pick;
  {
    std::lock_guard<std::mutex> lock(g_input_mutex);
    pick = g_ui->pending_pick;
    g_ui->pending_pick = 0;
  }
  UiMenu* menu = FindMenu(w->menu);
  if (pick != 0 && menu && MenuHasCommand(menu->items, pick))
    PostMessageA(w->handle, WM_COMMAND, MAKEWPARAM(pick, 0), 0);
}

bool InDialog() {
  return !g_ui->open_dialogs.empty();
}

// Calls of the program's other threads into the windows, waiting for the
// main thread.
struct SentCall {
  // The main thread runs this once; result and done are then written, and read by the caller,
  // under g_sent_mutex.
  std::function<LRESULT()> call;
  bool done = false;
  LRESULT result = 0;
};
// WaitForNextMessage takes this mutex while it holds WorldMutex. Code that holds this one must
// therefore never take WorldMutex, or the two threads could block each other.
std::mutex g_sent_mutex;
std::condition_variable g_sent_done;
// Ownership is shared with the caller, so a call the main thread has already taken stays valid
// even if its caller leaves because the program ended.
std::deque<std::shared_ptr<SentCall>> g_sent;  // under g_sent_mutex
// One entry for each call under way, from before its wait until its caller has gone on. While it
// is not empty, a modal loop holds the simulated clock still.
std::multiset<DWORD> g_window_waiters;         // under WorldMutex

// Bounds how late a waiting caller notices the program's end, and how long a modal loop sleeps
// before it looks again.
constexpr auto kSentPoll = std::chrono::milliseconds(20);

bool OnOtherProgramThread() {
  return IsProgramThread() && !IsProgramMainThread();
}

// Erasing through find takes out one entry, where erasing by value would take all of this
// thread's. The entry must exist, so each call with false has to follow one with true, as
// CallOnMainThread ensures.
void SetWindowWaiter(DWORD thread, bool waiting) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  if (waiting)
    g_window_waiters.insert(thread);
  else
    g_window_waiters.erase(g_window_waiters.find(thread));
  WorldChanged().notify_all();
}

// Queues the call, registers the thread as a waiter and sleeps until ServeSentCalls has marked it
// done. Called on the main thread it would wait for itself, so callers test OnOtherProgramThread
// first.
LRESULT CallOnMainThread(std::function<LRESULT()> call) {
  auto sent = std::make_shared<SentCall>();
  sent->call = std::move(call);
  const DWORD thread = CurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(g_sent_mutex);
    g_sent.push_back(sent);
  }
  // The call is queued before the thread shows up as a waiter, so a main thread that sees the
  // waiter also finds the call to serve.
  SetWindowWaiter(thread, true);
  NoteChange();
  // Cleans up on both ways out, the normal return and the exception from CheckAlive. A call not
  // yet taken is withdrawn so that it does not run for a caller that has gone; after a normal
  // return it has already left the queue and find comes back empty.
  struct Leave {
    std::shared_ptr<SentCall> sent;
    DWORD thread;
    ~Leave() {
      {
        std::lock_guard<std::mutex> lock(g_sent_mutex);
        auto it = std::find(g_sent.begin(), g_sent.end(), sent);
        if (it != g_sent.end()) g_sent.erase(it);
      }
      SetWindowWaiter(thread, false);
    }
  } leave{sent, thread};
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_sent_mutex);
      // The lock belongs to the inner block and is released before Leave's destructor runs, which
      // needs the same mutex.
      if (g_sent_done.wait_for(lock, kSentPoll, [&] { return sent->done; })) return sent->result;
    }
    CheckAlive();  // throws once the program has ended
  }
}

// Runs the calls that other threads sent, on the main thread.
void ServeSentCalls() {
  // On any other thread this does nothing: window procedures run on the main thread only.
  if (!IsProgramMainThread()) return;
  for (;;) {
    std::shared_ptr<SentCall> sent;
    {
      std::lock_guard<std::mutex> lock(g_sent_mutex);
      if (g_sent.empty()) return;
      sent = g_sent.front();
      g_sent.pop_front();
    }
    // Runs without g_sent_mutex, so other threads can go on queueing, and a window procedure that
    // opens a dialog or pumps messages can come back into ServeSentCalls.
    const LRESULT result = sent->call();
    {
      std::lock_guard<std::mutex> lock(g_sent_mutex);
      sent->result = result;
      sent->done = true;
    }
    // All callers share one condition variable, so all are woken and each checks its own done
    // flag.
    g_sent_done.notify_all();
  }
}

bool SentCallsWaiting() {
  std::lock_guard<std::mutex> lock(g_sent_mutex);
  return !g_sent.empty();
}

// A modal loop with nothing to do waits for its next message, as GetMessage
// would: in simulated time the clock moves to the next timer or to the
// next event of a device before it, whichever comes first.
void WaitForNextMessage() {
  // In real time, or with no timer to aim for, it returns at once and the dialog loop simply polls
  // again.
  if (!IsProgramMainThread() || !SimulatedTime() || g_ui->timers.empty()) return;
  {
    // The operator may have acted during the last look at the queue.
    std::lock_guard<std::mutex> lock(g_input_mutex);
    if (!g_ui->queue.empty() || g_ui->quit_posted) return;
  }
  // The earliest timer sets the limit: with timers due at 5,000 and 12,000 microseconds the clock
  // may go to 5,000 at most.
  uint64_t due = UINT64_MAX;
  for (const UiTimer& t : g_ui->timers) due = std::min(due, t.next_due);
  std::unique_lock<std::mutex> lock(WorldMutex());
  if (!g_window_waiters.empty()) {
    // Another thread is in a call that this thread will serve: no time
    // passes until it has been served and the caller has moved on.
    WorldChanged().wait_for(lock, kSentPoll,
                            [] { return g_window_waiters.empty() || SentCallsWaiting(); });
    return;
  }
  // The predicate ends the advance when another thread enters a call into the windows, so that the
  // call is served before more time passes.
  AdvanceToNextEvent(lock, due, [] { return !g_window_waiters.empty(); });
}

// What IsDialogMessage does with the keys of a dialog: Escape is Cancel,
// ENTER the default button (OK). True when the message was taken.
bool DialogKey(HWND dialog, const MSG& m) {
  if (m.message != WM_KEYDOWN) return false;
  UiWindow* target = FindUiWindow(m.hwnd);
  // Only keys meant for the dialog or one of its direct items are taken; a key queued for another
  // window goes on to normal dispatch.
  if (m.hwnd != dialog && (!target || target->parent != dialog)) return false;
  if (m.wParam == VK_ESCAPE) {
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return true;
  }
  if (m.wParam == VK_RETURN) {
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    return true;
  }
  return false;
}

// Painting is synchronous: the window procedure has run by the time this returns.
// DispatchMessageA, UpdateWindow and RedrawWindow all paint through here, so after_paint follows
// each of their paints.
void SendPaint(UiWindow* w) {
  if (!w || w->destroyed) return;
  SendMessageA(w->handle, WM_PAINT, 0, 0);
  // A window left invalid would be offered as WM_PAINT by every later PeekMessageA, and timers,
  // which come after paints, would never get their turn.
  if (w->invalid) {  // the procedure did not paint: default processing validates
    w->invalid = false;
    w->erase = false;
  }
  if (g_ui->after_paint) g_ui->after_paint();
}

bool FilterMatches(UINT msg, UINT min, UINT max) {
  // Two zeros mean no filter, as in the Windows calls; otherwise both ends of the range are
  // included.
  if (min == 0 && max == 0) return true;
  return msg >= min && msg <= max;
}

// The windows are only marked, not removed, so a caller further up the stack can still read its
// UiWindow pointer. Queued messages and timers of the window itself are dropped here; a message
// left for one of its items is discarded by DispatchMessageA.
void DestroyWindowTree(UiWindow* w) {
  for (HWND child : w->items) {
    if (UiWindow* c = FindUiWindow(child)) c->destroyed = true;
  }
  w->destroyed = true;
  // The queue needs the lock because the operator's threads may be posting to it at this moment.
  std::lock_guard<std::mutex> lock(g_input_mutex);
  auto& q = g_ui->queue;
  q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == w->handle; }),
          q.end());
  auto& t = g_ui->timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const UiTimer& x) { return x.hwnd == w->handle; }),
          t.end());
}

LRESULT DialogWindowProc(UiWindow* d, UINT msg, WPARAM wp, LPARAM lp) {
  HWND h = d->handle;
  // The program's dialog procedure goes first. A non-zero answer is final and becomes the
  // message's result; zero asks for the default handling below.
  INT_PTR handled = d->dialog_proc ? d->dialog_proc(h, msg, wp, lp) : FALSE;
  if (handled) return handled;
  switch (msg) {
    case WM_CLOSE:  // default dialog processing turns a close into Cancel
      PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_PAINT:
    case WM_ERASEBKGND:
      // A dialog has no default drawing here; clearing the flags is what stops further WM_PAINT
      // messages for it.
      d->invalid = false;
      d->erase = false;
      return 1;
    default:
      return 0;
  }
}

}  // namespace

UiState& Ui() {
  return *g_ui;
}

void ResetUi(LANGID language, int fixed_frame) {
  // The remembered window belongs to the state about to be deleted. The new state may hand out the
  // same handle values again, so a leftover entry could match one and lead to freed memory.
  g_last_dc = nullptr;
  g_last_dc_window = nullptr;
  delete g_ui;
  g_ui = new UiState();
  g_ui->language = language;
  g_ui->fixed_frame = fixed_frame;
  NoteChange();
}

void ResetUiForNextProgram() {
  // Windows, classes, menus, timers and queued messages belong to the
  // program that ended; the operator's record of boxes, the keyboard and
  // the language belong to the PC.
  g_last_dc = nullptr;
  g_last_dc_window = nullptr;
  // The next state is filled from the old one before that is deleted; whatever is not copied here
  // starts from its defaults.
  UiState* next = new UiState();
  next->language = g_ui->language;
  next->after_paint = g_ui->after_paint;
  next->boxes = g_ui->boxes;
  for (auto& box : next->boxes)
    if (box.answer == 0) box.answer = IDCANCEL;  // closed with its program
  std::copy(std::begin(g_ui->key_down), std::end(g_ui->key_down), std::begin(next->key_down));
  delete g_ui;
  g_ui = next;
  NoteChange();
}

// Also returns windows that were destroyed, since they stay in the table. Callers that act on a
// live window must check destroyed themselves; an unknown handle gives null.
UiWindow* FindUiWindow(HWND hwnd) {
  auto it = g_ui->windows.find(hwnd);
  return it == g_ui->windows.end() ? nullptr : it->second.get();
}

// The first living window in order of creation that has no parent and is not a dialog.
UiWindow* MainUiWindow() {
  for (HWND h : g_ui->window_order) {
    UiWindow* w = FindUiWindow(h);
    if (w && !w->destroyed && w->parent == nullptr && !w->is_dialog) return w;
  }
  return nullptr;
}

void NoteChange() {
  g_changes.fetch_add(1, std::memory_order_relaxed);
}
uint64_t ChangeCount() {
  return g_changes.load(std::memory_order_relaxed);
}

// ---- operator-side helpers used by pc.cpp
void UiPostPick(UINT id) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  // The pick waits here until the menu next opens; a second pick made before then replaces the
  // first.
  g_ui->pending_pick = id;
}
void UiSetKey(int vk, bool down) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  g_ui->key_down[vk & 0xFF] = down;
  // A new press clears the mark that GetAsyncKeyState sets, so the operator can tell whether the
  // program has looked at this press. A release leaves the mark alone, and it can still be read
  // afterwards.
  if (down) g_ui->key_seen[vk & 0xFF] = false;
  NoteChange();
}
bool UiKeyDown(int vk) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  return g_ui->key_down[vk & 0xFF];
}
bool UiKeySeen(int vk) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  return g_ui->key_seen[vk & 0xFF];
}
bool UiAnswerBox(int answer) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  if (g_ui->open_box < 0) return false;
  // The loop in MessageBoxA finds this value on its next round and returns it. Zero stands for a
  // box not yet answered, so an answer of 0 leaves the box open.
  g_ui->boxes[g_ui->open_box].answer = answer;
  NoteChange();
  return true;
}
std::optional<MessageBoxRecord> UiOpenBox() {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  if (g_ui->open_box < 0) return std::nullopt;
  // Returned as a copy, because the list may grow and move once the lock is released.
  return g_ui->boxes[g_ui->open_box];
}
std::vector<MessageBoxRecord> UiBoxes() {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  return g_ui->boxes;
}
HWND UiOpenDialog() {
  // Dialogs nest like a stack, and the last one opened is the one the operator can use.
  return g_ui->open_dialogs.empty() ? nullptr : g_ui->open_dialogs.back();
}

// Needs WorldMutex held. A timed wait for a thread uses it to learn that the thread is stuck until
// the main thread serves its call, so that waiting longer in real time is pointless.
bool ThreadWaitsForWindow(DWORD thread_id) {
  return g_window_waiters.count(thread_id) != 0;
}

}  // namespace kxp

using namespace kxp;

// ---------------------------------------------------------------- classes and windows
ATOM RegisterClassA(const WNDCLASSA* wc) {
  DWORD error;
  if (ShouldFail("RegisterClassA", wc->lpszClassName, &error)) {
    SetLastError(error);
    return 0;
  }
  std::string key = Upper(wc->lpszClassName);
  if (g_ui->classes.count(key)) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  g_ui->classes[key] = *wc;
  // The caller's menu name need not outlive the call: keep a copy.
  g_ui->classes[key].lpszMenuName = nullptr;
  // A small integer passed as a menu name is an id and not a pointer, so it must not be read as
  // text.
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName))
    g_ui->class_menus[key] = wc->lpszMenuName;
  // The count is taken after the insertion, so the first class gets 0xC001. Zero is kept for
  // failure.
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
  auto class_menu = g_ui->class_menus.find(it->first);
  // A menu passed by the caller wins over the one named by the class. It has to be set before
  // ResizeSurface, which takes the menu bar's height from the client area.
  w->menu =
      menu ? menu
           : (class_menu != g_ui->class_menus.end() ? LoadMenuA(nullptr, class_menu->second.c_str())
                                                    : nullptr);
  w->rect = RECT{x, y, x + width, y + height};
  w->visible = (style & WS_VISIBLE) != 0;
  ResizeSurface(w.get());
  HWND h = w->handle;
  // The window enters the table before WM_CREATE is sent, because the procedure may already use
  // its handle. A result of -1 refuses the window, which is then destroyed with the usual
  // messages.
  g_ui->windows[h] = std::move(w);
  g_ui->window_order.push_back(h);
  NoteChange();
  if (SendMessageA(h, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  return h;
}

// Closing runs through a chain of messages: a click on the close box or Alt+F4 becomes SC_CLOSE,
// that becomes WM_CLOSE, and that destroys the window. Each step is sent to the window's own
// procedure, so the program can step in at any of them.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w || w->destroyed) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of this value internally, so they are masked off before the
      // comparison.
      if ((wp & 0xFFF0) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      if ((wp & 0xFFF0) == SC_KEYMENU) MenuLoop(w);
      return 0;
    case WM_NCLBUTTONDOWN:
      // The owner of an open modal dialog is disabled, and clicks on its menu or close box then
      // have no effect.
      if (wp == HTMENU && w->enabled) MenuLoop(w);
      if (wp == HTCLOSE && w->enabled) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam says that Alt was held down with the key.
      if (wp == VK_F4 && (lp & (1 << 29))) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      if (wp == VK_F10 || wp == VK_MENU) SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    case WM_ERASEBKGND: {
      RECT r{0, 0, w->client_w, w->client_h};
      FillRect(reinterpret_cast<HDC>(wp), &r, w->background);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Begin and end without drawing still erase the background if that is due, and mark the
      // window valid.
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
  // Both messages go out while the window still counts as alive, so its procedure can use the
  // handle during the clean-up. Only afterwards is it marked destroyed, and a second DestroyWindow
  // then fails.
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
    // Showing does not paint by itself: the next UpdateWindow or the message loop does.
    w->invalid = true;
    w->erase = true;
  }
  NoteChange();
  return was;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return FALSE;
  w->rect = RECT{x, y, x + width, y + height};
  ResizeSurface(w);
  // ResizeSurface has just wiped the surface, even if the size stayed the same, so the whole
  // window must be painted again: now if repaint is set and it is visible, otherwise from the
  // message loop.
  w->invalid = true;
  w->erase = true;
  if (repaint) UpdateWindow(hwnd);
  NoteChange();
  return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (OnOtherProgramThread()) {
    // The call carries its own copy of the text, because the calling thread may leave when the
    // program ends while the main thread is still running the call.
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
  // One byte is kept for the final NUL: a buffer of 4 and the title "Hello" give "Hel" and the
  // result 3.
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

HWND FindWindowA(LPCSTR class_name, LPCSTR title) {
  for (HWND h : g_ui->window_order) {
    UiWindow* w = FindUiWindow(h);
    // Windows with a parent or owner are passed over. A null class name or title matches any
    // window; a given class is compared without regard to case, a title exactly.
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

// ---------------------------------------------------------------- messages
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  g_ui->queue.push_back(m);
  NoteChange();
  return TRUE;
}

void PostQuitMessage(int code) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  // Quitting is a flag and not a queued message, so PeekMessageA reports it only when no posted
  // message is left that matches.
  g_ui->quit_posted = true;
  g_ui->quit_code = code;
  NoteChange();
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (OnOtherProgramThread())
    return CallOnMainThread([=] { return SendMessageA(hwnd, msg, wp, lp); });
  // A message to a window that is gone is answered with 0. For a living one the procedure runs
  // before this returns, with no lock held.
  UiWindow* w = FindUiWindow(hwnd);
  if (!w || w->destroyed) return 0;
  if (w->is_dialog) return DialogWindowProc(w, msg, wp, lp);
  if (!w->proc) return DefWindowProcA(hwnd, msg, wp, lp);
  return w->proc(hwnd, msg, wp, lp);
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  if (IsProgramThread()) CheckAlive();
  // The program's other threads own no window: their queues stay empty.
  if (IsProgramThread() && !IsProgramMainThread()) return FALSE;
  // Calls sent by other threads are served before any message is returned.
  ServeSentCalls();
  {
    std::lock_guard<std::mutex> lock(g_input_mutex);
    auto& q = g_ui->queue;
    // The oldest matching message is taken. After it come the quit flag, then paints, then timers,
    // and only when all of these have nothing does the operator get a turn.
    for (auto it = q.begin(); it != q.end(); ++it) {
      if (hwnd && it->hwnd != hwnd) continue;
      if (!FilterMatches(it->message, min, max)) continue;
      *msg = *it;
      if (remove & PM_REMOVE) q.erase(it);
      return TRUE;
    }
    if (g_ui->quit_posted && !hwnd && FilterMatches(WM_QUIT, min, max)) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(g_ui->quit_code);
      if (remove & PM_REMOVE) g_ui->quit_posted = false;
      return TRUE;
    }
  }
  // Paint messages come when nothing else is queued, for invalid windows.
  if (FilterMatches(WM_PAINT, min, max)) {
    for (HWND h : g_ui->window_order) {
      UiWindow* w = FindUiWindow(h);
      // A paint message is made up from the invalid flag and PM_REMOVE does not clear it: it comes
      // back until the window has been painted.
      if (!w || w->destroyed || !w->invalid || !w->visible) continue;
      if (hwnd && h != hwnd) continue;
      *msg = MSG{};
      msg->hwnd = h;
      msg->message = WM_PAINT;
      return TRUE;
    }
  }
  if (FilterMatches(WM_TIMER, min, max)) {
    uint64_t now = NowMicros();
    for (auto& t : g_ui->timers) {
      if (now < t.next_due || (hwnd && t.hwnd != hwnd)) continue;
      *msg = MSG{};
      msg->hwnd = t.hwnd;
      msg->message = WM_TIMER;
      msg->wParam = t.id;
      msg->lParam = reinterpret_cast<LPARAM>(t.proc);
      // The next tick counts from now and not from the missed moment, so late ticks are not made
      // up. A 100 ms timer due at 100,000 microseconds but fetched at 350,000 fires once and is
      // next due at 450,000.
      if (remove & PM_REMOVE) t.next_due = now + uint64_t{t.elapse_ms} * 1000;
      return TRUE;
    }
  }
  // Only an unfiltered look from the main thread counts as idle. Whatever the operator does in
  // this turn is found by the next call, as this one still returns FALSE.
  if (min == 0 && max == 0 && IsProgramMainThread())
    OperatorTurn(InDialog() ? Waiting::kDialog : Waiting::kMessageLoop);
  return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max) {
  // Each empty round gives the operator a turn, which is what eventually brings a message.
  while (!PeekMessageA(msg, hwnd, min, max, PM_REMOVE)) {
  }
  return msg->message != WM_QUIT;
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  // A timer with its own callback bypasses the window procedure and gets the time in milliseconds;
  // one without goes on to the window as WM_TIMER.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam,
                                             static_cast<DWORD>(NowMicros() / 1000));
    return 0;
  }
  if (!msg->hwnd) return 0;
  UiWindow* w = FindUiWindow(msg->hwnd);
  if (!w || w->destroyed) return 0;
  if (msg->message == WM_PAINT) {
    SendPaint(w);
    return 0;
  }
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// ---------------------------------------------------------------- painting
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w) return FALSE;
  w->invalid = true;
  // The rectangle is ignored and the whole window becomes invalid. A request to erase is kept even
  // if a later call does not ask for it.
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
  // Erasing alone happens here and leaves the window invalid. Together with RDW_UPDATENOW it is
  // left to BeginPaint, so the background is wiped once and not twice.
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
    // Cleared before the message is sent, so a BeginPaint inside the handler does not erase again.
    // fErase tells the program whether the background is still its own job.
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
  // Pixels lie row by row from the top: in a client area 100 wide, the point (5, 2) is entry 205.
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
  // The rectangle is clipped to the client area, and its right and bottom edges are not painted:
  // from -5 to 10 fills columns 0 to 9.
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
  // ShouldFail stands last in the chain, so it is asked only about a request that is valid
  // otherwise; a malformed one keeps ERROR_INVALID_PARAMETER.
  if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biHeight == 0 ||
      h->biPlanes != 1 || h->biBitCount != 32 || h->biCompression != BI_RGB ||
      usage != DIB_RGB_COLORS || section != nullptr || !bits ||
      ShouldFail("CreateDIBSection", "", &error)) {
    SetLastError(error);
    return nullptr;
  }
  auto bitmap = std::make_unique<UiBitmap>();
  bitmap->width = h->biWidth;
  // A negative height means the rows are stored from the top down: -48 gives 48 rows and sets
  // top_down.
  bitmap->height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  bitmap->top_down = h->biHeight < 0;
  // Windows leaves a new section's pixels undefined; they start as noise here
  // so that a program that paints only part of them shows it.
  bitmap->bits.assign(static_cast<size_t>(bitmap->width) * bitmap->height, 0x00A5A5A5u);
  *bits = bitmap->bits.data();
  HBITMAP handle = reinterpret_cast<HBITMAP>(NextUiHandle());
  // Moving the owning pointer does not move the pixels, so the address given to the program holds
  // until the bitmap is deleted or the state is reset.
  g_ui->bitmaps[handle] = std::move(bitmap);
  return handle;
}

HDC CreateCompatibleDC(HDC) {
  HDC dc = reinterpret_cast<HDC>(NextUiHandle());
  // Null means that no bitmap is selected yet, and BitBlt refuses such a source.
  g_ui->memory_dcs[dc] = nullptr;
  return dc;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto it = g_ui->memory_dcs.find(dc);
  HBITMAP bitmap = static_cast<HBITMAP>(object);
  // Only a bitmap from CreateDIBSection can be selected, and only into a memory DC.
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
  // The lookup cannot miss, because DeleteObject refuses a bitmap that is still selected.
  const UiBitmap& b = *g_ui->bitmaps.at(dc->second);
  // The window clips what falls outside its client area, and nothing comes
  // from outside the bitmap: copy the part that lies inside both.
  int left = std::max({0, -x, -x1});
  int top = std::max({0, -y, -y1});
  // These bounds are offsets into the copied block. With x = -10, x1 = 0, a width of 100, a client
  // area 80 wide and a bitmap 100 wide, left is 10 and right is min(100, 90, 100) = 90, so offsets
  // 10 to 89 land in columns 0 to 79.
  int right = std::min({width, w->client_w - x, b.width - x1});
  int bottom = std::min({height, w->client_h - y, b.height - y1});
  for (int row = top; row < bottom; ++row) {
    // Source rows count from the top of the picture. A bottom-up bitmap stores them in reverse, so
    // in one of 48 rows the top row is stored row 47.
    const int sy = y1 + row;
    const uint32_t* from =
        b.bits.data() + static_cast<size_t>(b.top_down ? sy : b.height - 1 - sy) * b.width;
    COLORREF* to = w->pixels.data() + static_cast<size_t>(y + row) * w->client_w;
    for (int col = left; col < right; ++col) {
      const uint32_t p = from[x1 + col];  // 0x00RRGGBB to COLORREF's 0x00BBGGRR
      // Red and blue change places: 0x00112233 becomes 0x00332211.
      to[x + col] = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
  }
  if (right > left && bottom > top)
    g_ui->pixel_writes += static_cast<uint64_t>(right - left) * (bottom - top);
  NoteChange();
  return TRUE;
}

BOOL DeleteDC(HDC dc) {
  // This also drops the DC's hold on its bitmap, which DeleteObject will accept only after that.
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
  // Every object other than BLACK_BRUSH is given as the white brush.
  COLORREF c = object == BLACK_BRUSH ? RGB(0, 0, 0) : RGB(255, 255, 255);
  return reinterpret_cast<HGDIOBJ>(kStockBrushTag | c);
}

// ---------------------------------------------------------------- resources and menus
HICON LoadIconA(HINSTANCE, LPCSTR name) {
  if (!HasIconResource(name)) {
    SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return nullptr;
  }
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
  // The handle is made on first use and remembered, so asking again for the same position returns
  // the same submenu.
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
  // A popup has no command id and reports -1 as an unsigned number, like a position outside the
  // menu; a separator reports 0.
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
    // Lookup by command sees only this menu's own level and does not go down into popups. By
    // position, separators and popups count as well.
    for (auto& i : menu->items)
      if (!i.popup && !i.separator && i.id == item) found = &i;
  }
  if (!found) return 0;
  // Without a buffer the call only reports the length, not counting the final NUL.
  if (!text || size <= 0) return static_cast<int>(found->text.size());
  int n = static_cast<int>(std::min<size_t>(found->text.size(), size - 1));
  std::memcpy(text, found->text.data(), n);
  text[n] = 0;
  return n;
}

BOOL DestroyMenu(HMENU h) {
  return g_ui->menus.erase(h) ? TRUE : FALSE;
}

int GetSystemMetrics(int index) {
  // The frame, caption and menu figures are the ones ResizeSurface subtracts, so a program that
  // adds them to the client size it wants gets exactly that size for a window with a sizing frame.
  switch (index) {
    case SM_CXSCREEN:
      return 1024;
    case SM_CYSCREEN:
      return 768;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kFrame;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CYMENU:
      return kMenuBar;
    default:
      return 0;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) {
  if (action != SPI_GETWORKAREA) return FALSE;
  *static_cast<RECT*>(data) = RECT{0, 0, 1024, 738};
  return TRUE;
}

LANGID GetUserDefaultLangID(void) {
  return g_ui->language;
}

HMODULE GetModuleHandleA(LPCSTR) {
  return reinterpret_cast<HMODULE>(0x400000);
}

// ---------------------------------------------------------------- message boxes
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  MessageBoxRecord record;
  if (UiWindow* o = FindUiWindow(owner)) record.owner_title = o->title;
  record.text = text ? text : "";
  // Kept apart from the caption, because a null one is shown as "Error", as Windows does, and the
  // text alone would not tell the two cases apart.
  record.caption_null = caption == nullptr;
  record.caption = caption ? caption : "Error";
  record.type = type;
  int index;
  {
    std::lock_guard<std::mutex> lock(g_input_mutex);
    g_ui->boxes.push_back(record);
    // The box is remembered by its index and not by a reference: a call served while it is open
    // may open another box, and the list may then move.
    index = static_cast<int>(g_ui->boxes.size()) - 1;
    g_ui->open_box = index;
  }
  NoteChange();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(g_input_mutex);
      int answer = g_ui->boxes[index].answer;
      if (answer != 0) {
        g_ui->open_box = -1;
        NoteChange();
        return answer;
      }
    }
    if (IsProgramThread()) CheckAlive();
    ServeSentCalls();  // the box's own loop serves calls into the windows
    // No lock is held here, since the operator needs g_input_mutex to give the answer.
    OperatorTurn(Waiting::kMessageBox);
  }
}

// ---------------------------------------------------------------- dialogs
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR template_name, HWND owner, DLGPROC proc, LPARAM param) {
  const RcDialog* tpl = FindDialogResource(template_name);
  if (!tpl) {
    SetLastError(1814);
    return -1;
  }
  auto d = std::make_unique<UiWindow>();
  d->handle = reinterpret_cast<HWND>(NextUiHandle());
  d->class_name = "#32770";
  d->title = tpl->caption;
  d->is_dialog = true;
  d->dialog_proc = proc;
  d->template_name = tpl->name;
  d->parent = owner;
  d->visible = true;
  // The template's numbers are taken as they stand, without conversion to pixels.
  d->rect = RECT{tpl->x, tpl->y, tpl->x + tpl->cx, tpl->y + tpl->cy};
  HWND hdlg = d->handle;
  for (const RcDialogItem& it : tpl->items) {
    auto item = std::make_unique<UiWindow>();
    item->handle = reinterpret_cast<HWND>(NextUiHandle());
    item->parent = hdlg;
    item->item_id = it.id;
    item->item_kind = it.kind;
    item->title = it.text;
    item->x = it.x;
    item->y = it.y;
    item->cx = it.cx;
    item->cy = it.cy;
    item->visible = true;
    d->items.push_back(item->handle);
    // Items are windows in the table but not in window_order, so PeekMessageA makes no paint
    // messages for them and FindWindowA does not find them.
    g_ui->windows[item->handle] = std::move(item);
  }
  g_ui->windows[hdlg] = std::move(d);
  g_ui->window_order.push_back(hdlg);
  UiWindow* owner_window = FindUiWindow(owner);
  // The earlier state is restored at the end, so an owner that was already disabled stays that
  // way.
  bool owner_was_enabled = owner_window ? owner_window->enabled : false;
  if (owner_window) owner_window->enabled = false;  // modal: the owner takes no input
  g_ui->open_dialogs.push_back(hdlg);
  NoteChange();

  UiWindow* dw = FindUiWindow(hdlg);
  HWND focus = dw->items.empty() ? nullptr : dw->items.front();
  SendMessageA(hdlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  bool quit = false;
  int quit_code = 0;
  // If the dialog procedure ends the dialog during WM_INITDIALOG, the loop does not run at all.
  while (!FindUiWindow(hdlg)->dialog_ended) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // A call that arrived after the last look is served by the next PeekMessageA, so the loop
      // must not go to sleep first.
      if (!SentCallsWaiting()) WaitForNextMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      // Taking WM_QUIT cleared the flag. It is posted again once the dialog is gone, so that the
      // loop outside also learns of it.
      quit = true;
      quit_code = static_cast<int>(m.wParam);
      break;
    }
    if (DialogKey(hdlg, m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  UiWindow* done = FindUiWindow(hdlg);
  INT_PTR result = done->dialog_result;
  DestroyWindowTree(done);
  g_ui->open_dialogs.pop_back();
  if (owner_window) owner_window->enabled = owner_was_enabled;
  NoteChange();
  if (quit) PostQuitMessage(quit_code);
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  UiWindow* d = FindUiWindow(dialog);
  if (!d || !d->is_dialog) return FALSE;
  // Only sets the result and a flag; the window goes when the dialog's loop next tests it, so the
  // procedure that called this can finish normally.
  d->dialog_ended = true;
  d->dialog_result = result;
  NoteChange();
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  UiWindow* d = FindUiWindow(dialog);
  if (!d) return nullptr;
  for (HWND h : d->items) {
    UiWindow* item = FindUiWindow(h);
    // If several items share an id, the first in the template's order is returned.
    if (item && item->item_id == id) return h;
  }
  return nullptr;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  if (OnOtherProgramThread()) {
    std::string copy = text ? text : "";
    return static_cast<BOOL>(
        CallOnMainThread([dialog, id, copy] { return SetDlgItemTextA(dialog, id, copy.c_str()); }));
  }
  // A missing dialog and a missing item both come out as null here, so one check covers them.
  UiWindow* item = FindUiWindow(GetDlgItem(dialog, id));
  if (!item) return FALSE;
  item->title = text ? text : "";
  NoteChange();
  return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
  if (OnOtherProgramThread())
    return static_cast<UINT>(CallOnMainThread(
        [=] { return static_cast<LRESULT>(GetDlgItemTextA(dialog, id, text, size)); }));
  UiWindow* item = FindUiWindow(GetDlgItem(dialog, id));
  if (!item || size <= 0) {
    // The caller gets an empty string and not an unchanged buffer when there is no such item.
    if (text && size > 0) text[0] = 0;
    return 0;
  }
  UINT n = static_cast<UINT>(std::min<size_t>(item->title.size(), size - 1));
  std::memcpy(text, item->title.data(), n);
  text[n] = 0;
  return n;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  for (auto& t : g_ui->timers) {
    // Setting a timer that already exists restarts it with the new interval and procedure; no
    // second one is added.
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse_ms = elapse;
      t.proc = proc;
      t.next_due = NowMicros() + uint64_t{elapse} * 1000;
      return id;
    }
  }
  // The clock runs in microseconds, so 50 ms becomes 50,000. The product is taken in 64 bits,
  // because an interval of 5,000,000 ms would already overflow 32.
  g_ui->timers.push_back(UiTimer{hwnd, id, elapse, proc, NowMicros() + uint64_t{elapse} * 1000});
  return id ? id : g_ui->timers.size();
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& t = g_ui->timers;
  auto it = std::remove_if(t.begin(), t.end(),
                           [&](const UiTimer& x) { return x.hwnd == hwnd && x.id == id; });
  // PeekMessageA makes each tick from this table when it is due, so a killed timer leaves none of
  // its ticks waiting in the queue.
  bool found = it != t.end();
  t.erase(it, t.end());
  return found;
}

SHORT GetAsyncKeyState(int key) {
  if (IsProgramThread()) CheckAlive();
  bool down;
  {
    std::lock_guard<std::mutex> lock(g_input_mutex);
    down = g_ui->key_down[key & 0xFF] != 0;
    // Records that the program has seen this press, which the operator's side reads through
    // UiKeySeen before it lets go of the key.
    if (down) g_ui->key_seen[key & 0xFF] = true;
  }
  // The operator acts right after the program has looked at the key, so a
  // key pressed now is seen by the program's next look, as in real life.
  if (IsProgramMainThread()) OperatorTurn(Waiting::kKeys);
  // The top bit of the 16-bit result means the key is down. The value is then negative, so a test
  // for less than zero and a test of the bit both work.
  return down ? static_cast<SHORT>(0x8000) : 0;
}
