// The desktop around the program: which window is in front (another
// program's, when a test says so), a window's owner, the system menu's
// enabled items, the reasons that hold a shut-down, the thread's execution
// state, and the taskbar button's progress through a minimal COM.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/pc.h"
#include "platform/ui_internal.h"

namespace kxp {

namespace {

// Stands for a window of another program: no window of ours has it.
const HWND kForeignWindow = reinterpret_cast<HWND>(uintptr_t{0x7FFF0001});

UiMenu* FindUiMenu(HMENU h) {
  auto it = g_ui->menus.find(h);
  return it == g_ui->menus.end() ? nullptr : it->second.get();
}

bool HasCommand(const UiMenu& menu, UINT id) {
  for (const RcMenuItem& item : menu.items)
    if (!item.popup && !item.separator && item.id == id) return true;
  return false;
}

// The taskbar object: records every progress call, as the button would show it.
struct StandInTaskbar final : ITaskbarList3 {
  ULONG references = 1;
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return static_cast<HRESULT>(0x80004002L);  // E_NOINTERFACE
  }
  ULONG AddRef() override { return ++references; }
  // The stand-in keeps every object, so a program that ends without
  // releasing it leaks nothing.
  ULONG Release() override { return references > 0 ? --references : 0; }
  HRESULT HrInit() override { return S_OK; }
  HRESULT SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) override {
    TaskbarCall call;
    call.completed = completed;
    call.total = total;
    call.hwnd = hwnd;
    g_ui->taskbar_calls.push_back(call);
    return S_OK;
  }
  HRESULT SetProgressState(HWND hwnd, TBPFLAG state) override {
    TaskbarCall call;
    call.is_state = true;
    call.state = state;
    call.hwnd = hwnd;
    g_ui->taskbar_calls.push_back(call);
    return S_OK;
  }
};

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

// ---- the operator's side
void Pc::SetForeignForeground(bool foreign) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  g_ui->foreign_foreground = foreign;
}

bool Pc::CloseBoxGrayed() const {
  UiWindow* w = MainUiWindow();
  if (!w) return false;
  if (!w->system_menu) return false;
  UiMenu* m = FindUiMenu(w->system_menu);
  if (!m) return false;
  auto flags = m->item_flags.find(SC_CLOSE);
  return flags != m->item_flags.end() && (flags->second & (MF_GRAYED | MF_DISABLED)) != 0;
}

std::string Pc::ShutdownBlockReason() const {
  UiWindow* w = MainUiWindow();
  if (!w) return std::string();
  auto it = g_ui->shutdown_reasons.find(w->handle);
  return it == g_ui->shutdown_reasons.end() ? std::string() : Narrow(it->second);
}

DWORD Pc::ExecutionState() const {
  return g_ui->execution_state;
}

std::vector<DWORD> Pc::ExecutionStateCalls() const {
  return g_ui->execution_state_calls;
}

void Pc::QueryEndSession() {
  UiWindow* w = MainUiWindow();
  if (!w) return;
  SendFromOutside(w->handle, WM_QUERYENDSESSION, 0, 0, [](LRESULT answer) {
    ++g_ui->end_session_answers;
    g_ui->last_end_session_answer = answer;
    NoteChange();  // the answer is news for a waiting test
  });
}

void Pc::SendCloseFromOutside() {
  if (UiWindow* w = MainUiWindow()) SendFromOutside(w->handle, WM_CLOSE, 0, 0);
}

void Pc::EndSession(uint64_t at_micros) {
  UiWindow* w = MainUiWindow();
  if (!w) return;
  const HWND h = w->handle;
  SendFromOutside(
      h, WM_QUERYENDSESSION, 0, ENDSESSION_CRITICAL,
      [h](LRESULT answer) {
        ++g_ui->end_session_answers;
        g_ui->last_end_session_answer = answer;
        // A forced end does not wait for the answer's verdict.
        SendMessageA(h, WM_ENDSESSION, TRUE, ENDSESSION_CRITICAL);
        ExitProcess(0xDEAD);  // the process is ended from outside
      },
      at_micros);
}

void Pc::PowerBroadcast(WPARAM event, uint64_t at_micros) {
  if (UiWindow* w = MainUiWindow())
    SendFromOutside(w->handle, WM_POWERBROADCAST, event, 0, nullptr, at_micros);
}

uint64_t Pc::LongestWithoutLookMicros() const {
  return g_ui->longest_without_look;
}

void Pc::ForgetLongestWithoutLook() {
  g_ui->longest_without_look = 0;
}

void Pc::SendAt(uint64_t at_micros, UINT msg, std::function<void(LRESULT)> answered, WPARAM wp,
                LPARAM lp) {
  UiWindow* w = MainUiWindow();
  if (!w) return;
  SendFromOutside(
      w->handle, msg, wp, lp,
      [msg, answered](LRESULT answer) {
        if (msg == WM_QUERYENDSESSION) {
          ++g_ui->end_session_answers;
          g_ui->last_end_session_answer = answer;
        }
        NoteChange();
        if (answered) answered(answer);
      },
      at_micros);
}

std::optional<LRESULT> Pc::EndSessionAnswer() const {
  if (g_ui->end_session_answers == 0) return std::nullopt;
  return g_ui->last_end_session_answer;
}

std::vector<TaskbarCall> Pc::TaskbarCalls() const {
  return g_ui->taskbar_calls;
}

}  // namespace kxp

using namespace kxp;

const CLSID CLSID_TaskbarList = {
    0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};
const IID IID_ITaskbarList3 = {
    0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}};

HWND GetForegroundWindow(void) {
  {
    std::lock_guard<std::mutex> lock(g_input_mutex);
    if (g_ui->foreign_foreground) return kForeignWindow;
  }
  // A modal dialog is in front of its owner.
  for (auto it = g_ui->open_dialogs.rbegin(); it != g_ui->open_dialogs.rend(); ++it) {
    UiWindow* d = FindUiWindow(*it);
    if (d && !d->destroyed) return d->handle;
  }
  UiWindow* w = MainUiWindow();
  return w ? w->handle : nullptr;
}

HWND GetWindow(HWND hwnd, UINT command) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w || w->destroyed || command != GW_OWNER) return nullptr;
  // A dialog's parent is its owner; a dialog's items are children, owned by none.
  return w->is_dialog ? w->parent : nullptr;
}

// GetSystemMenu is with the display's calls (ui_display.cpp).

// Returns the item's previous state, or -1 when the menu has no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  UiMenu* m = FindUiMenu(menu);
  if (!m || (flags & MF_BYPOSITION) || !HasCommand(*m, item)) return -1;
  const UINT previous = m->item_flags.count(item) ? m->item_flags[item] : MF_ENABLED;
  m->item_flags[item] = flags & (MF_GRAYED | MF_DISABLED);
  NoteChange();
  return static_cast<BOOL>(previous);
}

BOOL ShutdownBlockReasonCreate(HWND hwnd, LPCWSTR reason) {
  UiWindow* w = FindUiWindow(hwnd);
  if (!w || w->destroyed || !reason) {
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return FALSE;
  }
  g_ui->shutdown_reasons[hwnd] = reason;
  return TRUE;
}

BOOL ShutdownBlockReasonDestroy(HWND hwnd) {
  if (g_ui->shutdown_reasons.erase(hwnd) == 0) {
    SetLastError(1400);
    return FALSE;
  }
  return TRUE;
}

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
  const EXECUTION_STATE previous = g_ui->execution_state;
  g_ui->execution_state_calls.push_back(flags);
  // Without ES_CONTINUOUS the request lasts for this call only (it resets
  // the idle timer) and the continuous state stays as it was.
  if (flags & ES_CONTINUOUS) g_ui->execution_state = flags;
  return previous;
}

HRESULT CoInitializeEx(LPVOID, DWORD) {
  if (g_ui->com_initialized) return S_FALSE;
  g_ui->com_initialized = true;
  return S_OK;
}

void CoUninitialize(void) {
  g_ui->com_initialized = false;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN, DWORD, REFIID iid, LPVOID* out) {
  *out = nullptr;
  if (!g_ui->com_initialized) return static_cast<HRESULT>(0x800401F0L);  // CO_E_NOTINITIALIZED
  if (std::memcmp(&clsid, &CLSID_TaskbarList, sizeof(CLSID)) != 0)
    return static_cast<HRESULT>(0x80040154L);  // REGDB_E_CLASSNOTREG
  if (std::memcmp(&iid, &IID_ITaskbarList3, sizeof(IID)) != 0)
    return static_cast<HRESULT>(0x80004002L);  // E_NOINTERFACE
  // Kept for the test program's life: a program run directly by a test may
  // hold it past its PC.
  static std::vector<std::shared_ptr<StandInTaskbar>> objects;
  auto taskbar = std::make_shared<StandInTaskbar>();
  objects.push_back(taskbar);
  *out = static_cast<ITaskbarList3*>(taskbar.get());
  return S_OK;
}
