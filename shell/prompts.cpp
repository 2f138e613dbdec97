// The main thread's keys, key waits and the one-message pump used while a
// command runs.
#include "shell/prompts.h"

#include "shell/key_gate.h"
#include "shell/main_clock.h"
#include "shell/programming_hold.h"

namespace {
// How long a key wait sleeps between two looks at the keys when no message
// wakes it. Every change that can make a look come out otherwise brings the
// thread a message: a press or release in the program's window its key
// message, a change of the foreground window its activation. So the wait
// sleeps on the message queue, and the timed look is only a safety net for a
// change that brought none: once a second, short enough for an operator who
// has pressed a key to notice no delay worth a second press, and rare enough
// that a program waiting at a prompt costs next to nothing (every look is a
// few calls into the window system).
constexpr DWORD kKeyLookMillis = 1000;
}  // namespace

bool KeyDown(int key) {
  return KeyDownInOwnWindow(key);
}

void AwaitInput() {
  MsgWaitForMultipleObjects(0, NULL, FALSE, kKeyLookMillis, QS_ALLINPUT);
  // The wait ends for a sent message too, which only a look at the queue
  // answers: the paint service's look, which dispatches nothing else. A
  // window whose thread takes no sent message for 5 s is "not responding".
  ServePaintLook();
}

int WaitKey(int first, int second) {
  if (second == -1) {
    while (KeyDown(first)) AwaitInput();
    while (!KeyDown(first)) {
      if (!PumpMessages()) AwaitInput();
    }
    return first;
  }
  // A fresh press: first wait until both keys are up.
  while (KeyDown(first) || KeyDown(second)) AwaitInput();
  for (;;) {
    const bool first_down = KeyDown(first);
    const bool second_down = KeyDown(second);
    if (first_down) return first;  // both at once: the first key wins
    if (second_down) return second;
    if (!PumpMessages()) AwaitInput();
  }
}

bool PumpMessages() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) ExitProcess(1);
  // No menu and no system keys while a command runs: no second command can
  // start, and Alt+F4 cannot close the window behind the command's back.
  if (msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTMENU) return true;
  if (msg.message == WM_SYSKEYDOWN) {
    HoldSystemKeyClose(msg);  // Alt+F4 during programming waits for its end
    return true;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}
