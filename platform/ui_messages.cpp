// The stand-in's message queue: posting, sending, peeking and dispatching,
// paint and timer messages, and the calls of the program's other threads
// into the windows. Those reach the windows as on Windows: their
// SendMessageA, SetDlgItemTextA and GetDlgItemTextA wait until the main
// thread serves the call in its message loop (PeekMessageA, a dialog's or a
// message box's modal loop); a main thread that waits elsewhere (in
// WaitForSingleObject) leaves them waiting.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/ui_internal.h"

namespace kxp {

namespace {

// Calls of the program's other threads into the windows, waiting for the
// main thread.
struct SentCall {
  std::function<LRESULT()> call;
  // Sent from outside at this simulated time (0: at once); until then it
  // waits.
  uint64_t due = 0;
  bool done = false;
  LRESULT result = 0;
};
std::mutex g_sent_mutex;
std::condition_variable g_sent_done;
std::deque<std::shared_ptr<SentCall>> g_sent;  // under g_sent_mutex
std::multiset<DWORD> g_window_waiters;         // under WorldMutex

constexpr auto kSentPoll = std::chrono::milliseconds(20);

void SetWindowWaiter(DWORD thread, bool waiting) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  if (waiting)
    g_window_waiters.insert(thread);
  else
    g_window_waiters.erase(g_window_waiters.find(thread));
  WorldChanged().notify_all();
}

bool FilterMatches(UINT msg, UINT min, UINT max) {
  if (min == 0 && max == 0) return true;
  return msg >= min && msg <= max;
}

}  // namespace

void NoteQueueLook() {
  if (!IsProgramMainThread()) return;
  const uint64_t now = NowMicros();
  UiWindow* w = MainUiWindow();
  // Before the main window exists and after it has gone nobody can send it
  // anything: no rule.
  if (!w) {
    g_ui->looked = false;
    g_ui->wait_credit = 0;
    return;
  }
  if (g_ui->looked && now > g_ui->last_look) {
    // A message wait ends at once for a sent message, and every later one
    // too while the message is unanswered: the time spent in message waits
    // since the last look does not count, only the rest (a sleep, work).
    const uint64_t since = now - g_ui->last_look;
    const uint64_t unanswered = since - std::min(since, g_ui->wait_credit);
    g_ui->longest_without_look = std::max(g_ui->longest_without_look, unanswered);
  }
  g_ui->looked = true;
  g_ui->last_look = now;
  g_ui->wait_credit = 0;
}

void NoteMessageWait(uint64_t micros) {
  if (IsProgramMainThread()) g_ui->wait_credit += micros;
}

bool OnOtherProgramThread() {
  return IsProgramThread() && !IsProgramMainThread();
}

LRESULT CallOnMainThread(std::function<LRESULT()> call) {
  auto sent = std::make_shared<SentCall>();
  sent->call = std::move(call);
  const DWORD thread = CurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(g_sent_mutex);
    g_sent.push_back(sent);
  }
  SetWindowWaiter(thread, true);
  NoteChange();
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
      if (g_sent_done.wait_for(lock, kSentPoll, [&] { return sent->done; })) return sent->result;
    }
    CheckAlive();  // throws once the program has ended
  }
}

// Runs the calls that other threads sent, on the main thread.
void ServeSentCalls() {
  if (!IsProgramMainThread()) return;
  for (;;) {
    std::shared_ptr<SentCall> sent;
    const uint64_t now = NowMicros();  // before the lock: the clock takes its own
    {
      std::lock_guard<std::mutex> lock(g_sent_mutex);
      // The first call that is due; one sent for later leaves the others
      // to go before it.
      auto due = std::find_if(g_sent.begin(), g_sent.end(),
                              [now](const std::shared_ptr<SentCall>& c) { return c->due <= now; });
      if (due == g_sent.end()) return;
      sent = *due;
      g_sent.erase(due);
    }
    const LRESULT result = sent->call();
    {
      std::lock_guard<std::mutex> lock(g_sent_mutex);
      sent->result = result;
      sent->done = true;
    }
    g_sent_done.notify_all();
  }
}

void SendFromOutside(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                     std::function<void(LRESULT)> answered, uint64_t at_micros) {
  auto sent = std::make_shared<SentCall>();
  sent->due = at_micros;
  sent->call = [=] {
    const LRESULT result = SendMessageA(hwnd, msg, wp, lp);
    if (answered) answered(result);
    return result;
  };
  {
    std::lock_guard<std::mutex> lock(g_sent_mutex);
    g_sent.push_back(sent);
  }
  NoteChange();
}

bool SentCallsWaiting() {
  const uint64_t now = NowMicros();  // before the lock: the clock takes its own
  std::lock_guard<std::mutex> lock(g_sent_mutex);
  return std::any_of(g_sent.begin(), g_sent.end(),
                     [now](const std::shared_ptr<SentCall>& c) { return c->due <= now; });
}

// A modal loop with nothing to do waits for its next message, as GetMessage
// would: in simulated time the clock moves to the next timer or to the
// next event of a device before it, whichever comes first.
void WaitForNextMessage() {
  if (!IsProgramMainThread() || !SimulatedTime() || g_ui->timers.empty()) return;
  {
    // The operator may have acted during the last look at the queue.
    std::lock_guard<std::mutex> lock(g_input_mutex);
    if (!g_ui->queue.empty() || g_ui->quit_posted) return;
  }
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
  AdvanceToNextEvent(lock, due, [] { return !g_window_waiters.empty(); });
}

// True when the main thread has a message to take: one queued, the quit,
// a call sent by another thread, a window to paint or a timer due.
bool MessageWaiting() {
  if (SentCallsWaiting()) return true;
  std::lock_guard<std::mutex> lock(g_input_mutex);
  if (!g_ui->queue.empty() || g_ui->quit_posted) return true;
  for (HWND h : g_ui->window_order) {
    UiWindow* w = FindUiWindow(h);
    if (w && !w->destroyed && w->invalid && w->visible) return true;
  }
  const uint64_t now = NowMicros();
  for (const UiTimer& t : g_ui->timers)
    if (t.next_due <= now) return true;
  return false;
}

// A key change since the last wait for messages (UiState::key_change_unseen).
bool TakeKeyChange() {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  const bool changed = g_ui->key_change_unseen;
  g_ui->key_change_unseen = false;
  return changed;
}

bool ThreadWaitsForWindow(DWORD thread_id) {
  return g_window_waiters.count(thread_id) != 0;
}

}  // namespace kxp

using namespace kxp;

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
  g_ui->quit_posted = true;
  g_ui->quit_code = code;
  NoteChange();
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (OnOtherProgramThread())
    return CallOnMainThread([=] { return SendMessageA(hwnd, msg, wp, lp); });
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
  NoteQueueLook();
  ServeSentCalls();
  NoteQueueLook();
  bool found = false;
  bool press_enter = false;
  {
    std::lock_guard<std::mutex> lock(g_input_mutex);
    auto& q = g_ui->queue;
    for (auto it = q.begin(); it != q.end(); ++it) {
      if (hwnd && it->hwnd != hwnd) continue;
      if (!FilterMatches(it->message, min, max)) continue;
      *msg = *it;
      found = true;
      if (remove & PM_REMOVE) {
        // A menu that the operator closes with ENTER: the key goes down
        // as the menu loop ends, and is still down when the item is served.
        auto& marks = g_ui->enter_on_take;
        auto mark = std::find_if(marks.begin(), marks.end(), [&](const MSG& m) {
          return m.hwnd == it->hwnd && m.message == it->message && m.wParam == it->wParam;
        });
        if (mark != marks.end()) {
          marks.erase(mark);
          press_enter = true;
        }
        q.erase(it);
      }
      break;
    }
  }
  if (press_enter) UiPressUntilLooked(VK_RETURN);
  if (found) return TRUE;
  {
    std::lock_guard<std::mutex> lock(g_input_mutex);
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
      if (remove & PM_REMOVE) t.next_due = now + uint64_t{t.elapse_ms} * 1000;
      return TRUE;
    }
  }
  if (min == 0 && max == 0 && IsProgramMainThread())
    OperatorTurn(InDialog() ? Waiting::kDialog : Waiting::kMessageLoop);
  return FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
  if (IsProgramThread()) CheckAlive();
  if (count != 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The program's other threads own no window: theirs is a plain wait.
  if (!IsProgramMainThread()) {
    Sleep(milliseconds);
    return WAIT_TIMEOUT;
  }
  // A sent message ends this wait, but only a look at the queue after it
  // answers the message (NoteQueueLook).
  const uint64_t entered = NowMicros();
  struct CreditAtEnd {
    uint64_t entered;
    ~CreditAtEnd() { NoteMessageWait(NowMicros() - entered); }
  } credit_at_end{entered};
  if (MessageWaiting() || TakeKeyChange()) return WAIT_OBJECT_0;
  if (milliseconds == 0) return WAIT_TIMEOUT;
  const uint64_t start = NowMicros();
  const uint64_t length =
      milliseconds == INFINITE ? UINT64_MAX : TimerTickRounded(uint64_t{milliseconds} * 1000);
  const uint64_t deadline = length == UINT64_MAX ? UINT64_MAX : start + length;
  for (;;) {
    if (MessageWaiting() || TakeKeyChange()) return WAIT_OBJECT_0;
    if (NowMicros() >= deadline) return WAIT_TIMEOUT;
    CheckAlive();
    if (!SimulatedTime()) {
      // In real time the operator acts while the program sleeps here, as a
      // keyboard does: a key pressed now ends the wait (its key message).
      OperatorTurn(Waiting::kKeys);
      std::unique_lock<std::mutex> lock(WorldMutex());
      WorldChanged().wait_for(lock, std::chrono::milliseconds(1));
      continue;
    }
    std::unique_lock<std::mutex> lock(WorldMutex());
    if (!g_window_waiters.empty()) {
      // Another thread waits in a call that this thread serves: its call
      // is a message to take.
      WorldChanged().wait_for(lock, kSentPoll, [] { return SentCallsWaiting(); });
      continue;
    }
    // The clock moves to the end of the wait, or to the next event before
    // it (a timer's, a device's), and the queue is looked at again there.
    uint64_t due = deadline;
    for (const UiTimer& t : g_ui->timers) due = std::min(due, t.next_due);
    const uint64_t before = NowMicrosLocked();
    AdvanceToNextEvent(lock, due, [] { return !g_window_waiters.empty(); });
    // Reaching the end of the wait with nothing on the way is idle time.
    if (due == deadline && NowMicrosLocked() == deadline) NoteIdleMicrosLocked(deadline - before);
  }
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max) {
  while (!PeekMessageA(msg, hwnd, min, max, PM_REMOVE)) {
  }
  return msg->message != WM_QUIT;
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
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

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  for (auto& t : g_ui->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse_ms = elapse;
      t.proc = proc;
      t.next_due = NowMicros() + uint64_t{elapse} * 1000;
      return id;
    }
  }
  g_ui->timers.push_back(UiTimer{hwnd, id, elapse, proc, NowMicros() + uint64_t{elapse} * 1000});
  return id ? id : g_ui->timers.size();
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& t = g_ui->timers;
  auto it = std::remove_if(t.begin(), t.end(),
                           [&](const UiTimer& x) { return x.hwnd == hwnd && x.id == id; });
  bool found = it != t.end();
  t.erase(it, t.end());
  return found;
}
