// Handles, last error, and the calls that every kernel object shares.
#include "platform/kernel.h"

#include <map>
#include <vector>

#include "platform/fault_rules.h"

namespace kxp {

namespace {
// Guards the table and the next handle value. It is not recursive, so code that runs while it is
// held must not call back into the handle functions.
std::mutex g_handles_mutex;
std::map<uintptr_t, std::shared_ptr<KernelObject>> g_handles;
// Values start above zero and are not handed out again after a close, so a stale handle does not
// reach a newer object.
uintptr_t g_next_handle = 0x100;
thread_local DWORD t_last_error = 0;
}  // namespace

// The defaults refuse the operation; a kind of object overrides just what it supports.
BOOL KernelObject::Read(void*, DWORD, DWORD* done, DWORD* error) {
  if (done) *done = 0;
  *error = ERROR_INVALID_HANDLE;
  return FALSE;
}
BOOL KernelObject::Write(const void*, DWORD, DWORD* done, DWORD* error) {
  if (done) *done = 0;
  *error = ERROR_INVALID_HANDLE;
  return FALSE;
}
DWORD KernelObject::Wait(DWORD) {
  return WAIT_FAILED;
}
bool KernelObject::CancelIoOf(DWORD) {
  return false;
}
DWORD KernelObject::Seek(LONG, DWORD, DWORD* error) {
  *error = ERROR_INVALID_HANDLE;
  return 0xFFFFFFFFu;
}
DWORD KernelObject::Size() {
  return 0xFFFFFFFFu;
}

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  uintptr_t h = g_next_handle;
  g_next_handle += 4;
  g_handles[h] = std::move(object);
  return reinterpret_cast<HANDLE>(h);
}

// The caller shares ownership, so the object stays valid after the lock is released even if its
// handle is then closed.
std::shared_ptr<KernelObject> FromHandle(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
  return it == g_handles.end() ? nullptr : it->second;
}

// Only removes the table entry; calling Close is left to the caller.
std::shared_ptr<KernelObject> TakeHandle(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_handles.end()) return nullptr;
  auto object = std::move(it->second);
  g_handles.erase(it);
  return object;
}

// Visits a copy of the list with the table unlocked, so the visitor may open or close handles. An
// object with two handles is visited twice.
void ForEachObject(const std::function<void(KernelObject&)>& visit) {
  std::vector<std::shared_ptr<KernelObject>> objects;
  {
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    for (auto& [h, o] : g_handles) objects.push_back(o);
  }
  for (auto& o : objects) visit(*o);
}

void CloseAllHandles() {
  std::map<uintptr_t, std::shared_ptr<KernelObject>> handles;
  {
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    // The table is emptied before any Close runs, so a Close that uses handle functions neither
    // deadlocks nor disturbs this loop.
    handles.swap(g_handles);
  }
  for (auto& [h, o] : handles) o->Close();
}

void SetError(DWORD code) {
  t_last_error = code;
}

void CloseHandlesIf(const std::function<bool(KernelObject&)>& which) {
  std::vector<std::shared_ptr<KernelObject>> closing;
  {
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    for (auto it = g_handles.begin(); it != g_handles.end();) {
      // The test runs with the table locked, so `which` must not open, look up or close handles;
      // the Close calls wait until after the unlock.
      if (which(*it->second)) {
        closing.push_back(std::move(it->second));
        it = g_handles.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& object : closing) object->Close();
}

}  // namespace kxp

using namespace kxp;

DWORD GetLastError(void) {
  return t_last_error;
}
void SetLastError(DWORD code) {
  t_last_error = code;
}

BOOL CloseHandle(HANDLE h) {
  auto object = TakeHandle(h);
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The object is closed with its last handle, even while a call such as a
  // blocked ReadFile on another thread still holds it.
  bool other_handle = false;
  {
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    // This handle has already left the table, so a match means that another handle still refers to
    // the same object.
    for (auto& [h2, o] : g_handles) other_handle = other_handle || o == object;
  }
  if (!other_handle) object->Close();
  // A failing close (a rule "CloseHandle" on the file's name): the handle
  // is gone all the same.
  DWORD error = 0;
  // Asked after the close, using the object this function still holds, since the table may no
  // longer lead to it.
  if (ShouldFail("CloseHandle", object->Subject().c_str(), &error)) {
    SetError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED) {
  if (read) *read = 0;
  auto object = FromHandle(h);
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD error = 0, done = 0;
  // The table is unlocked by now, so a read that blocks does not stop other threads from using
  // handles, including closing this one.
  BOOL ok = object->Read(buffer, count, &done, &error);
  // Copied on failure too, so a partial count reaches the caller; the last error changes only when
  // the read fails.
  if (read) *read = done;
  if (!ok) SetError(error);
  return ok;
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  auto object = FromHandle(h);
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD error = 0, done = 0;
  // The object gets local variables, so it always has somewhere to put the count even when the
  // caller passed null for `written`.
  BOOL ok = object->Write(buffer, count, &done, &error);
  if (written) *written = done;
  if (!ok) SetError(error);
  return ok;
}
