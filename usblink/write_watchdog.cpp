// The watchdog sleeps until a write begins, then for the limit; each write
// that begins wakes it and starts the limit again. When the limit runs out
// while the write it watches is still going on, it cancels that write, and
// again every few milliseconds until the write has ended (a cancel that
// comes just before the write has blocked finds nothing to cancel). Only
// the beginning of a write wakes the watchdog: one hand-over per write. What
// it watches is the write's number and the `in write` flag, so writes whose
// signals ran together are still watched. Two flags keep a late cancel away
// from the next write: the writer clears `in write` and then waits while the
// watchdog is inside its cancel; the watchdog sets `cancelling` and only
// then looks at `in write` and the number.
#include "usblink/write_watchdog.h"

#include <atomic>

namespace {

constexpr DWORD kRecancelMillis = 5;

HANDLE g_watchdog = NULL;
HANDLE g_watchdog_ready = NULL;
HANDLE g_write_begun = NULL;
HANDLE g_writer = NULL;  // the watched thread
DWORD g_writer_id = 0;
std::atomic<bool> g_watchdog_stop{false};
std::atomic<bool> g_in_write{false};
std::atomic<uint32_t> g_write_number{0};
std::atomic<bool> g_cancelling{false};

void CloseIfOpen(HANDLE* handle) {
  if (*handle != NULL) CloseHandle(*handle);
  *handle = NULL;
}

bool StillWriting(uint32_t number) {
  return g_in_write && g_write_number == number;
}

void CancelIfStillWriting(uint32_t number) {
  g_cancelling = true;
  if (StillWriting(number)) CancelSynchronousIo(g_writer);
  g_cancelling = false;
}

DWORD WINAPI WriteWatchdog(LPVOID) {
  SetEvent(g_watchdog_ready);
  DWORD wait = INFINITE;
  uint32_t watched = 0;
  for (;;) {
    const bool woken = WaitForSingleObject(g_write_begun, wait) != WAIT_TIMEOUT;
    if (g_watchdog_stop) return 0;
    if (woken) {
      // A write has begun: its limit runs from now.
      watched = g_write_number;
      wait = g_in_write ? kWriteLimitMillis : INFINITE;
      continue;
    }
    while (StillWriting(watched)) {
      CancelIfStillWriting(watched);
      Sleep(kRecancelMillis);
    }
    wait = INFINITE;  // a write begun meanwhile has signalled and wakes it at once
  }
}

}  // namespace

void StartWriteWatchdog() {
  StopWriteWatchdog();
  g_watchdog_ready = CreateEventA(NULL, FALSE, FALSE, NULL);
  g_write_begun = CreateEventA(NULL, FALSE, FALSE, NULL);
  g_writer = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
  if (g_watchdog_ready == NULL || g_write_begun == NULL || g_writer == NULL) {
    StopWriteWatchdog();  // writes go unwatched, as before
    return;
  }
  g_writer_id = GetCurrentThreadId();
  g_watchdog_stop = false;
  g_in_write = false;
  g_cancelling = false;
  g_watchdog = CreateThread(NULL, 0, WriteWatchdog, NULL, 0, NULL);
  if (g_watchdog == NULL) {
    StopWriteWatchdog();
    return;
  }
  WaitForSingleObject(g_watchdog_ready, INFINITE);
}

void StopWriteWatchdog() {
  if (g_watchdog != NULL) {
    g_watchdog_stop = true;
    SetEvent(g_write_begun);
    WaitForSingleObject(g_watchdog, INFINITE);
    CloseIfOpen(&g_watchdog);
  }
  CloseIfOpen(&g_watchdog_ready);
  CloseIfOpen(&g_write_begun);
  CloseIfOpen(&g_writer);
  g_writer_id = 0;
}

bool BeginWatchedWrite() {
  if (g_watchdog == NULL || GetCurrentThreadId() != g_writer_id) return false;
  ++g_write_number;
  g_in_write = true;
  SetEvent(g_write_begun);
  return true;
}

void EndWatchedWrite() {
  g_in_write = false;
  while (g_cancelling) {
    // The watchdog is inside CancelSynchronousIo for the write that just
    // ended; it is out in a moment.
  }
}

void ResetWriteWatchdogState() {
  g_watchdog = NULL;
  g_watchdog_ready = NULL;
  g_write_begun = NULL;
  g_writer = NULL;
  g_writer_id = 0;
  g_watchdog_stop = false;
  g_in_write = false;
  g_write_number = 0;
  g_cancelling = false;
}
