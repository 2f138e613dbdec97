// Named mutexes of the stand-in PC. The name space belongs to the PC, so a
// test can hold a name as a second program on the same PC would. Each
// handle remembers whether the program or someone else opened it; when the
// program ends, however it ends, its handles go, as Windows closes a
// process's handles. Ownership (waiting on a mutex) is not modelled: the
// program only asks whether the name is taken.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fault_rules.h"
#include "platform/kernel.h"

namespace kxp {
namespace {

std::mutex g_names_mutex;
std::map<std::string, int> g_open_names;  // name -> handles open on it

class MutexHandle : public KernelObject {
 public:
  MutexHandle(std::string name, bool program) : name_(std::move(name)), program_(program) {}
  ~MutexHandle() override { Close(); }
  void Close() override {
    if (closed_) return;
    closed_ = true;
    if (name_.empty()) return;
    std::lock_guard<std::mutex> lock(g_names_mutex);
    auto it = g_open_names.find(name_);
    if (it != g_open_names.end() && --it->second <= 0) g_open_names.erase(it);
  }
  bool OfProgram() const { return program_; }
  std::string Subject() const override { return name_; }

 private:
  std::string name_;
  bool program_;
  bool closed_ = false;
};

}  // namespace

void CloseProgramMutexes() {
  CloseHandlesIf([](KernelObject& object) {
    auto* mutex = dynamic_cast<MutexHandle*>(&object);
    return mutex != nullptr && mutex->OfProgram();
  });
}

bool NamedMutexExists(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  return g_open_names.count(name) != 0;
}

void ResetMutexes() {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  g_open_names.clear();
}

}  // namespace kxp

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
  const std::string text = name ? name : "";
  if (kxp::ShouldFailAndSet("CreateMutexA", text.c_str())) return NULL;
  bool existed = false;
  if (!text.empty()) {
    std::lock_guard<std::mutex> lock(kxp::g_names_mutex);
    existed = kxp::g_open_names[text]++ > 0;
  }
  const bool program = kxp::IsProgramMainThread() || kxp::IsProgramThread();
  HANDLE handle = kxp::NewHandle(std::make_shared<kxp::MutexHandle>(text, program));
  // A second opening of a name gives a handle to the same mutex and says so.
  kxp::SetError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}
