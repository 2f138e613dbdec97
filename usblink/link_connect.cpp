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
std::atomic<DWORD> g_link_thread_id{0};
std::atomic<bool> g_link_thread_stop{false};

constexpr uint32_t kFirstIdentityMicros = 5000000;
constexpr uint32_t kServiceIdentityMicros = 2000000;
// How long one wait for the stopping thread lasts before its read is
// cancelled again (a cancel that comes before the read finds nothing).
constexpr DWORD kStopWaitMillis = 5;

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
  DWORD id = 0;
  g_link_thread = CreateThread(NULL, 0, thread_procedure, NULL, 0, &id);
  g_link_thread_id = id;
}

void StopLinkThread() {
  if (g_link_thread == NULL) return;
  g_link_thread_stop = true;
  // Never TerminateThread: the thread may hold the C runtime's locks in the
  // middle of a traffic-log entry. It ends at its next look at the flag.
  for (;;) {
    CancelSynchronousIo(g_link_thread);
    const DWORD result = WaitForSingleObject(g_link_thread, kStopWaitMillis);
    if (result != WAIT_TIMEOUT) break;
  }
  CloseHandle(g_link_thread);
  g_link_thread = NULL;
  g_link_thread_id = 0;
  g_link_thread_stop = false;
}

bool LinkThreadStopping() {
  return g_link_thread_stop.load();
}

bool LinkThreadShouldDrop() {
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
  g_link_thread_id = 0;
  g_link_thread_stop = false;
}
