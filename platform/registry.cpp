// The stand-in's registry: key trees under the predefined keys, names
// compared without regard to case and sub-keys kept in creation order (the
// order of RegEnumKeyExA's indices). Keys can be made to resist deletion.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fault_rules.h"
#include "platform/kernel.h"
#include "platform/registry_control.h"
#include "platform/winapi.h"

#ifndef REG_CREATED_NEW_KEY
// Fallbacks for SDK headers that lack these names; the numbers are the disposition codes the
// Windows API defines, so callers can compare against either source.
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

namespace kxp {
namespace {

// The default value of a key is the one with an empty name, because the set and query calls turn a
// null name into "". Within one key, names are unique without regard to case, since RegSetValueExA
// overwrites a match instead of adding a second entry.
struct Value {
  std::string name;
  DWORD type;
  std::vector<BYTE> data;
};

// Ownership runs downwards: a parent holds its children by shared_ptr, while `parent` is a plain
// pointer, so the tree has no reference cycles. The back pointer stays good because a key that
// still has children cannot be deleted.
struct Key {
  std::string name;
  Key* parent = nullptr;  // null for a root and for a deleted key
  std::vector<std::shared_ptr<Key>> children;
  std::vector<Value> values;
  bool undeletable = false;
  // Set when RegDeleteKeyA detaches the key. Handles opened earlier still reach the object, and
  // this flag is how the other calls know to answer ERROR_KEY_DELETED.
  bool deleted = false;
  FILETIME written{};
};

// What an open handle refers to. The shared_ptr keeps a key alive after it has been deleted from
// the tree, until the last handle on it is closed.
struct OpenKey {
  std::shared_ptr<Key> key;
  std::string path;  // for the delete log and failure rules
};

// The size test must come first: std::equal gets no end for `b`, so a shorter `b` would be read
// past its end.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts keep characters above 127 from reaching tolower as negative numbers, which
           // is undefined behaviour.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Empty components are dropped, so "\A\\B\" gives A and B. An empty path gives no parts at all,
// which makes Find and FindOrCreate return the base key itself.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Avoids a stray separator when either side is empty. Paths under HKEY_LOCAL_MACHINE start from an
// empty base, so "" and "SYSTEM" give "SYSTEM", while "HKEY_CURRENT_USER" and "Software" give
// "HKEY_CURRENT_USER\Software".
std::string JoinPath(const std::string& base, const std::string& sub) {
  if (base.empty()) return sub;
  if (sub.empty()) return base;
  return base + "\\" + sub;
}

FILETIME Now() {
  // 100 ns ticks since 1601-01-01.
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  // Microseconds times 10 are 100 ns ticks, and the constant is the distance from 1601 to 1970 in
  // those ticks. One second after the 1970 epoch is 10000000 + 116444736000000000 =
  // 116444736010000000.
  const uint64_t ticks =
      static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(since_1970).count()) *
          10 +
      116444736000000000ull;
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

// Sets the back pointer but does not add the key to the parent's children; the caller must do
// that, as FindOrCreate does. Roots pass null, which is also what protects them from deletion.
std::shared_ptr<Key> NewKey(const std::string& name, Key* parent) {
  auto key = std::make_shared<Key>();
  key->name = name;
  key->parent = parent;
  key->written = Now();
  return key;
}

// Holds the three roots, the handle table and the delete log behind one mutex. Apart from Reset,
// the methods do not lock: the caller takes Mutex() first and keeps it while using the references
// they return.
class Registry {
 public:
  Registry() { Reset(); }

  // Takes the mutex itself, so it must not be called with the mutex held, which is not recursive.
  // `next_handle_` is deliberately left out of the reset: handle numbers from before go on being
  // unknown instead of matching newly opened keys.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    local_machine_ = NewKey("HKEY_LOCAL_MACHINE", nullptr);
    current_user_ = NewKey("HKEY_CURRENT_USER", nullptr);
    classes_root_ = NewKey("HKEY_CLASSES_ROOT", nullptr);
    handles_.clear();
    delete_log_.clear();
  }

  std::mutex& Mutex() { return mutex_; }

  // The key a handle stands for, and its path text. Locked by the caller.
  bool Resolve(HKEY handle, OpenKey* out) {
    // Predefined handles are recognised by value and have no entry in `handles_`. The local
    // machine root gets an empty path, so failure rules and the delete log see its keys without a
    // prefix.
    if (handle == HKEY_LOCAL_MACHINE) {
      *out = {local_machine_, ""};
    } else if (handle == HKEY_CURRENT_USER) {
      *out = {current_user_, "HKEY_CURRENT_USER"};
    } else if (handle == HKEY_CLASSES_ROOT) {
      *out = {classes_root_, "HKEY_CLASSES_ROOT"};
    } else {
      // The handle is just a number to look up and is never dereferenced, so a closed or made-up
      // one gives false.
      auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
      if (it == handles_.end()) return false;
      *out = it->second;
    }
    return true;
  }

  static std::shared_ptr<Key> Child(const Key& key, const std::string& name) {
    for (const auto& child : key.children) {
      if (SameName(child->name, name)) return child;
    }
    return nullptr;
  }

  // Walks down from `base`; null when a component is missing.
  static std::shared_ptr<Key> Find(std::shared_ptr<Key> base, const std::string& sub) {
    // With an empty `sub` the loop does not run and the base comes back, which lets callers open a
    // key a second time through its own handle.
    for (const auto& part : SplitPath(sub)) {
      base = Child(*base, part);
      if (!base) return nullptr;
    }
    return base;
  }

  // Walks down from `base`, creating what is missing. `created` tells
  // whether the last component was new.
  static std::shared_ptr<Key> FindOrCreate(std::shared_ptr<Key> base, const std::string& sub,
                                           bool* created) {
    *created = false;
    // `created` is rewritten for each component, so it ends up describing the last one. For
    // "A\B\C" with only A present it goes false, true, true; for a path that exists in full, or an
    // empty one, it is false.
    for (const auto& part : SplitPath(sub)) {
      auto child = Child(*base, part);
      if (!child) {
        child = NewKey(part, base.get());
        base->children.push_back(child);
        *created = true;
      } else {
        *created = false;
      }
      base = child;
    }
    return base;
  }

  // Each open gets its own number, even for the same key. The counter is raised before use, so the
  // first handle is 0x10004, and numbers are not handed out again after a close.
  HKEY NewHandle(const OpenKey& open) {
    next_handle_ += 4;
    handles_[next_handle_] = open;
    return reinterpret_cast<HKEY>(next_handle_);
  }

  // Dropping the table entry also drops its reference, which frees the key if it was already
  // deleted and this was the last handle on it.
  bool Close(HKEY handle) { return handles_.erase(reinterpret_cast<uintptr_t>(handle)) != 0; }
  size_t HandleCount() const { return handles_.size(); }

  std::shared_ptr<Key> LocalMachine() const { return local_machine_; }
  std::vector<RegistryDeleteCall>& DeleteLog() { return delete_log_; }

 private:
  std::mutex mutex_;
  std::shared_ptr<Key> local_machine_, current_user_, classes_root_;
  std::map<uintptr_t, OpenKey> handles_;
  uintptr_t next_handle_ = 0x10000;
  std::vector<RegistryDeleteCall> delete_log_;
};

// Built on first use, so it works even when called from another file's static initialiser; the
// language makes the first call thread-safe.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The path text of base + sub for failure rules, taken under the lock.
bool PathOf(HKEY base, LPCSTR sub_key, std::string* path) {
  // The lock ends with this function, so the failure rules are consulted without holding the
  // registry mutex. Callers must therefore resolve the handle again afterwards, since another
  // thread may have closed it in between.
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  OpenKey open;
  if (!reg.Resolve(base, &open)) return false;
  *path = JoinPath(open.path, sub_key ? sub_key : "");
  return true;
}

// Consults the failure rules for a registry call; the functions return
// their error instead of setting the last error.
bool Injected(const char* api, const std::string& path, LSTATUS* status) {
  // `status` is written only when a rule applies; after false it is still unset, and the caller
  // has to fill it.
  DWORD error = 0;
  if (!ShouldFail(api, path.c_str(), &error)) return false;
  *status = static_cast<LSTATUS>(error);
  return true;
}

// Visits depth first and lists each key before its children. With A holding B, and C beside A, the
// result is "A", "A\B", "C"; the starting key itself is not listed.
void CollectPaths(const Key& key, const std::string& path, std::vector<std::string>* out) {
  for (const auto& child : key.children) {
    const std::string child_path = JoinPath(path, child->name);
    out->push_back(child_path);
    CollectPaths(*child, child_path, out);
  }
}

}  // namespace

// Also drops all open handles and empties the delete log, so handles a caller still keeps become
// invalid.
void ResetRegistry() {
  TheRegistry().Reset();
}

// Keys that already exist are left as they are, including their values and protection, and an
// empty path changes nothing.
void CreateRegistryKey(const std::string& path) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  bool created;
  Registry::FindOrCreate(reg.LocalMachine(), path, &created);
}

bool SetRegistryKeyUndeletable(const std::string& path, bool undeletable) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  auto key = Registry::Find(reg.LocalMachine(), path);
  // An empty path would make Find return the root, so it is refused separately.
  if (!key || SplitPath(path).empty()) return false;
  key->undeletable = undeletable;
  return true;
}

bool RegistryKeyExists(const std::string& path) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  return Registry::Find(reg.LocalMachine(), path) != nullptr;
}

std::vector<std::string> RegistryKeyPaths() {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  std::vector<std::string> paths;
  CollectPaths(*reg.LocalMachine(), "", &paths);
  return paths;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// deleting.
std::vector<RegistryDeleteCall> RegistryDeleteLog() {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  return reg.DeleteLog();
}

size_t OpenRegistryHandles() {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  return reg.HandleCount();
}

}  // namespace kxp

using kxp::OpenKey;
using kxp::Registry;

// Runs in the order the registry calls here share: check arguments, take the path text, consult
// the failure rules without the lock, then lock and resolve the handle anew. An injected error
// thus comes before checks on the key itself, such as a missing or deleted one.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD /*options*/, REGSAM /*sam*/, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string path;
  if (!kxp::PathOf(key, sub_key, &path)) return ERROR_INVALID_HANDLE;
  LSTATUS status;
  if (kxp::Injected("RegOpenKeyExA", path, &status)) return status;

  Registry& reg = kxp::TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  OpenKey base;
  if (!reg.Resolve(key, &base)) return ERROR_INVALID_HANDLE;
  // A handle may outlive its key. Without this test the detached key would still resolve and yield
  // fresh handles.
  if (base.key->deleted) return ERROR_KEY_DELETED;
  auto found = Registry::Find(base.key, sub_key ? sub_key : "");
  if (!found) return ERROR_FILE_NOT_FOUND;
  *result = reg.NewHandle({found, path});
  return ERROR_SUCCESS;
}

// Differs from RegOpenKeyExA in that missing components are built on the way down; an existing key
// is simply opened, with its contents kept.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD /*reserved*/, LPSTR /*class_name*/,
                        DWORD /*options*/, REGSAM /*sam*/, LPSECURITY_ATTRIBUTES /*security*/,
                        PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string path;
  if (!kxp::PathOf(key, sub_key, &path)) return ERROR_INVALID_HANDLE;
  LSTATUS status;
  if (kxp::Injected("RegCreateKeyExA", path, &status)) return status;

  Registry& reg = kxp::TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  OpenKey base;
  if (!reg.Resolve(key, &base)) return ERROR_INVALID_HANDLE;
  if (base.key->deleted) return ERROR_KEY_DELETED;
  bool created;
  // Lookup and creation happen under one lock, so two threads creating the same path end up with
  // one key, and just one of them is told it was new.
  auto found = Registry::FindOrCreate(base.key, sub_key ? sub_key : "", &created);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = reg.NewHandle({found, path});
  return ERROR_SUCCESS;
}

// Both injected failures and real outcomes end in the delete log. A handle that does not resolve
// at the start returns before that, as there is no path to record.
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  std::string path;
  if (!kxp::PathOf(key, sub_key, &path)) return ERROR_INVALID_HANDLE;
  LSTATUS status;
  if (!kxp::Injected("RegDeleteKeyA", path, &status)) {
    Registry& reg = kxp::TheRegistry();
    std::lock_guard<std::mutex> lock(reg.Mutex());
    OpenKey base;
    // A base key that is already deleted is treated like a missing sub-key, so the result is
    // ERROR_FILE_NOT_FOUND. An empty sub-key names the base itself.
    auto found = reg.Resolve(key, &base) && !base.key->deleted
                     ? Registry::Find(base.key, sub_key ? sub_key : "")
                     : nullptr;
    if (!found) {
      status = ERROR_FILE_NOT_FOUND;
    } else if (found->parent == nullptr || found->undeletable || !found->children.empty()) {
      // A predefined key, a protected key, or one that still has sub-keys.
      status = ERROR_ACCESS_DENIED;
    } else {
      // `found` holds its own reference, so the key survives the erase and can still be marked.
      // Its parent pointer is cleared because the parent may be freed while handles to this key
      // remain open.
      auto& siblings = found->parent->children;
      siblings.erase(std::find(siblings.begin(), siblings.end(), found));
      found->parent = nullptr;
      found->deleted = true;
      status = ERROR_SUCCESS;
    }
  }
  // The lock taken for the deletion ended with its block; it is taken again here so that the
  // injected path, which never locked, shares the same logging code.
  Registry& reg = kxp::TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  reg.DeleteLog().push_back({path, status});
  return status;
}

// Indices are positions in the current child list. After deleting child 0, the former child 1
// becomes 0, so a loop that deletes as it enumerates should keep asking for index 0 or walk
// backwards.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD /*reserved*/,
                      LPSTR class_name, LPDWORD class_size, PFILETIME last_write) {
  if (name == nullptr || name_size == nullptr) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (!kxp::PathOf(key, "", &path)) return ERROR_INVALID_HANDLE;
  LSTATUS status;
  if (kxp::Injected("RegEnumKeyExA", path, &status)) return status;

  Registry& reg = kxp::TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  OpenKey open;
  if (!reg.Resolve(key, &open)) return ERROR_INVALID_HANDLE;
  if (open.key->deleted) return ERROR_KEY_DELETED;
  if (index >= open.key->children.size()) return ERROR_NO_MORE_ITEMS;
  const kxp::Key& child = *open.key->children[index];
  // The size passed in counts the terminating null, the one passed back does not. "USB" needs a
  // size of at least 4 and returns 3; with 3 the call gives ERROR_MORE_DATA and leaves the buffer
  // untouched.
  if (child.name.size() + 1 > *name_size) return ERROR_MORE_DATA;
  memcpy(name, child.name.c_str(), child.name.size() + 1);
  *name_size = static_cast<DWORD>(child.name.size());
  // Keys store no class, so a caller that asks for one gets an empty string of length 0.
  if (class_name != nullptr && class_size != nullptr && *class_size > 0) class_name[0] = '\0';
  if (class_size != nullptr) *class_size = 0;
  if (last_write != nullptr) *last_write = child.written;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD /*reserved*/, DWORD type, const BYTE* data,
                       DWORD size) {
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (!kxp::PathOf(key, "", &path)) return ERROR_INVALID_HANDLE;
  LSTATUS status;
  if (kxp::Injected("RegSetValueExA", path, &status)) return status;

  Registry& reg = kxp::TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  OpenKey open;
  if (!reg.Resolve(key, &open)) return ERROR_INVALID_HANDLE;
  if (open.key->deleted) return ERROR_KEY_DELETED;
  const std::string value_name = name ? name : "";
  std::vector<BYTE> bytes(data, data + size);
  // A match is overwritten in place, keeping its position and the spelling of the name it was
  // first given.
  for (auto& value : open.key->values) {
    if (kxp::SameName(value.name, value_name)) {
      value.type = type;
      value.data = std::move(bytes);
      return ERROR_SUCCESS;
    }
  }
  open.key->values.push_back({value_name, type, std::move(bytes)});
  return ERROR_SUCCESS;
}

// Supports the usual two-step use: call with null data to learn the size, then again with a
// buffer.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (!kxp::PathOf(key, "", &path)) return ERROR_INVALID_HANDLE;
  LSTATUS status;
  if (kxp::Injected("RegQueryValueExA", path, &status)) return status;

  Registry& reg = kxp::TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  OpenKey open;
  if (!reg.Resolve(key, &open)) return ERROR_INVALID_HANDLE;
  if (open.key->deleted) return ERROR_KEY_DELETED;
  const std::string value_name = name ? name : "";
  for (const auto& value : open.key->values) {
    if (!kxp::SameName(value.name, value_name)) continue;
    // Written before the size check, so the type is known even when the buffer turns out too
    // small.
    if (type != nullptr) *type = value.type;
    const DWORD needed = static_cast<DWORD>(value.data.size());
    if (data != nullptr) {
      // For an 8-byte value and a size of 4, the size becomes 8, nothing is copied and the caller
      // can retry with a larger buffer.
      if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
      }
      // An empty vector may give a null data pointer, which memcpy must not receive even for zero
      // bytes.
      if (needed != 0) memcpy(data, value.data.data(), needed);
    }
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegCloseKey(HKEY key) {
  // Predefined keys are not in the handle table, so closing one succeeds and it remains usable.
  // For other handles a second close gives ERROR_INVALID_HANDLE.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT) {
    return ERROR_SUCCESS;
  }
  Registry& reg = kxp::TheRegistry();
  std::lock_guard<std::mutex> lock(reg.Mutex());
  return reg.Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
