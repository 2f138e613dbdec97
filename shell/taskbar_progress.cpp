// The taskbar button's progress through ITaskbarList3, made at its first
// use. Every failure of COM or the taskbar is ignored: the bar is a help,
// never a reason for an update to stop.
#include "shell/taskbar_progress.h"

#include "shell/window_state.h"

namespace {

constexpr uint64_t kSteps = 1000;

ITaskbarList3* g_taskbar = nullptr;
bool g_tried = false;
bool g_shown = false;
uint64_t g_total = 0;
uint64_t g_done = 0;

ITaskbarList3* Taskbar() {
  if (g_tried) return g_taskbar;
  g_tried = true;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(init)) return nullptr;
  void* object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              &object)) ||
      object == nullptr)
    return nullptr;
  g_taskbar = static_cast<ITaskbarList3*>(object);
  if (FAILED(g_taskbar->HrInit())) {
    g_taskbar->Release();
    g_taskbar = nullptr;
  }
  return g_taskbar;
}

}  // namespace

void StartTaskbarProgress(uint64_t total) {
  g_total = total;
  g_done = 0;
  g_shown = true;
  ITaskbarList3* taskbar = Taskbar();
  if (!taskbar || !g_main_window) return;
  taskbar->SetProgressState(g_main_window, TBPF_NORMAL);
  taskbar->SetProgressValue(g_main_window, 0, g_total);
}

void AddTaskbarProgress(uint64_t bytes) {
  if (!g_shown || g_total == 0) return;
  // A resent or repeated piece never takes the bar past its end.
  const uint64_t before = g_done;
  g_done = g_done + bytes > g_total ? g_total : g_done + bytes;
  // The button shows no finer than a thousandth: one call per step of it,
  // and one at the end.
  const bool moved = before * kSteps / g_total != g_done * kSteps / g_total;
  if (!moved && g_done != g_total) return;
  if (ITaskbarList3* taskbar = Taskbar()) taskbar->SetProgressValue(g_main_window, g_done, g_total);
}

void ShowTaskbarError() {
  if (!g_shown) return;
  if (ITaskbarList3* taskbar = Taskbar()) taskbar->SetProgressState(g_main_window, TBPF_ERROR);
}

void ClearTaskbarProgress() {
  if (!g_shown) return;
  g_shown = false;
  if (ITaskbarList3* taskbar = Taskbar()) taskbar->SetProgressState(g_main_window, TBPF_NOPROGRESS);
}

void ResetTaskbarProgress() {
  // A new run of the program starts without the old one's objects.
  g_taskbar = nullptr;
  g_tried = false;
  g_shown = false;
  g_total = 0;
  g_done = 0;
}
