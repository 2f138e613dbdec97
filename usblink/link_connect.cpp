// The link thread's life and the connection ladder that the menu commands use.
#include "usblink/link_connect.h"

#include <atomic>

#include "shell/main_window.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

HANDLE g_link_thread = NULL;
LPTHREAD_START_ROUTINE g_link_procedure = NULL;
std::atomic<DWORD> g_link_thread_id{0};
std::atomic<bool> g_link_thread_stop{false};
// Every link thread gets a number of its own; a thread whose number is no
// longer the current one has been given up and must stop.
std::atomic<uintptr_t> g_link_generation{0};
thread_local uintptr_t t_link_generation = 0;

// True on a link thread that StopLinkThread gave up.
bool GivenUp() {
  return t_link_generation != 0 && t_link_generation != g_link_generation.load();
}
// The read pipe of a thread that was given up while blocked in its read: it
// closes the pipe itself when the read returns (a close from here could wait
// for that read for ever).
std::atomic<HANDLE> g_abandoned_read{INVALID_HANDLE_VALUE};

constexpr uint32_t kFirstIdentityMicros = 5000000;
constexpr uint32_t kServiceIdentityMicros = 2000000;
// How long one wait for the stopping thread lasts before its read is
// cancelled again (a cancel that comes before the read finds nothing).
constexpr DWORD kStopWaitMillis = 5;
// How many such waits the stop lasts at most (1 s): a driver whose read
// ignores cancellation must not hang the program.
constexpr int kStopWaits = 200;

}  // namespace

bool SearchFor(int vendor, int product, uint32_t micros) {
  const uint32_t start = Micros();
  while (!LinkOpen() && static_cast<uint32_t>(Micros() - start) < micros) UsbOpen(vendor, product);
  return LinkOpen();
}

void StartLinkThread(LPTHREAD_START_ROUTINE thread_procedure) {
  StopLinkThread();
  ResetReceiveRing();
  g_link_thread_stop = false;
  g_link_procedure = thread_procedure;
  const uintptr_t generation = ++g_link_generation;
  DWORD id = 0;
  g_link_thread =
      CreateThread(NULL, 0, thread_procedure, reinterpret_cast<LPVOID>(generation), 0, &id);
  g_link_thread_id = id;
}

void BeginLinkThread(LPVOID parameter) {
  t_link_generation = reinterpret_cast<uintptr_t>(parameter);
}

void StopLinkThread() {
  if (g_link_thread == NULL) return;
  g_link_thread_stop = true;
  // Never TerminateThread: the thread may hold the C runtime's locks in the
  // middle of a traffic-log entry. It ends at its next look at the flag.
  bool ended = false;
  for (int wait = 0; wait < kStopWaits && !ended; ++wait) {
    CancelSynchronousIo(g_link_thread);
    ended = WaitForSingleObject(g_link_thread, kStopWaitMillis) != WAIT_TIMEOUT;
  }
  if (!ended) {
    // Its read ignores cancellation: give the thread up. It sees that it is
    // no longer the link thread when the read returns, and closes the pipe
    // it was reading then; the program goes on with the pipes closed.
    g_abandoned_read = g_read_pipe.exchange(INVALID_HANDLE_VALUE);
    ++g_link_generation;
  }
  CloseHandle(g_link_thread);
  g_link_thread = NULL;
  g_link_thread_id = 0;
  g_link_thread_stop = false;
}

bool LinkThreadStopping() {
  if (GivenUp()) return true;
  return g_link_thread_stop.load();
}

void LinkThreadLeaving(HANDLE pipe) {
  if (!GivenUp()) return;
  HANDLE expected = pipe;
  if (pipe != INVALID_HANDLE_VALUE &&
      g_abandoned_read.compare_exchange_strong(expected, INVALID_HANDLE_VALUE))
    CloseHandle(pipe);
}

void CloseLink() {
  const bool own_thread = g_link_thread != NULL && GetCurrentThreadId() == g_link_thread_id.load();
  if (g_link_thread == NULL || own_thread) {
    UsbClose();
    return;
  }
  // The reader may be blocked in a read of the pipe: it is stopped first and
  // started again, so that it waits for the next open like before.
  LPTHREAD_START_ROUTINE procedure = g_link_procedure;
  StopLinkThread();
  UsbClose();
  StartLinkThread(procedure);
}

bool LinkThreadShouldDrop() {
  if (GivenUp()) return true;
  return g_link_thread_stop.load() && GetCurrentThreadId() == g_link_thread_id.load();
}

bool LinkConnect(LPTHREAD_START_ROUTINE thread_procedure) {
  StartLinkThread(thread_procedure);
  TermPrintf(PickMessage(kMsgConnecting), kProductName);
  DelayMicros(1000000);
  if (SearchFor(0x1D2B, 0x0003, kFirstIdentityMicros)) return true;
  if (g_service_mode && SearchFor(0x1D2B, 0x0001, kServiceIdentityMicros)) return true;
  TermPrintf(PickMessage(kMsgNotFound), kProductName);
  return false;
}

void LinkDisconnect() {
  TermPrintf(PickMessage(kMsgDisconnecting));
  StopLinkThread();
  UsbClose();
}

void ResetLinkThreadState() {
  g_link_thread = NULL;
  g_link_procedure = NULL;
  g_abandoned_read = INVALID_HANDLE_VALUE;
  g_link_thread_id = 0;
  g_link_thread_stop = false;
}
