// Slow opens in simulated time: each waiting thread is a time source whose
// event is the end of its wait; the clock does not move past that end until
// the thread has gone on.
#include "platform/slow_opens.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "platform/clock_control.h"
#include "platform/kernel.h"

namespace kxp {

namespace {

struct SlowFile {
  std::string host;
  uint64_t micros;
};

// All under WorldMutex.
std::vector<SlowFile> g_slow_files;
std::map<DWORD, uint64_t> g_waits;  // thread -> end of its wait

class SlowOpenWaits : public TimeSource {
 public:
  uint64_t NextDue(uint64_t now) override {
    uint64_t next = UINT64_MAX;
    for (const auto& [thread, end] : g_waits)
      if (end > now) next = std::min(next, end);
    return next;
  }
  bool Quiescent(uint64_t now) override {
    for (const auto& [thread, end] : g_waits)
      if (end <= now) return false;  // its wait is over: it goes on first
    return true;
  }
};
SlowOpenWaits g_slow_open_waits;
bool g_source_added = false;

}  // namespace

void SlowOpens(const std::string& windows_name, uint64_t micros) {
  const std::string host = HostPath(windows_name.c_str());
  std::lock_guard<std::mutex> lock(WorldMutex());
  g_slow_files.push_back(SlowFile{host, micros});
  if (!g_source_added) {
    AddTimeSource(&g_slow_open_waits);
    g_source_added = true;
  }
}

void ResetSlowOpens() {
  std::lock_guard<std::mutex> lock(WorldMutex());
  g_slow_files.clear();
  g_waits.clear();
  if (g_source_added) RemoveTimeSource(&g_slow_open_waits);
  g_source_added = false;
}

void WaitIfSlowOpen(const std::string& host) {
  if (!SimulatedTime() || !IsProgramThread() || AdvancesClockHere()) return;
  std::unique_lock<std::mutex> lock(WorldMutex());
  uint64_t micros = 0;
  for (const SlowFile& f : g_slow_files)
    if (f.host == host) micros = std::max(micros, f.micros);
  if (micros == 0) return;
  const DWORD thread = CurrentThreadId();
  const uint64_t end = NowMicrosLocked() + micros;
  g_waits[thread] = end;
  WorldChanged().notify_all();
  while (NowMicrosLocked() < end) {
    if (ProgramEnded()) break;
    WorldChanged().wait_for(lock, std::chrono::milliseconds(20));
  }
  g_waits.erase(thread);
  lock.unlock();
  WorldChanged().notify_all();
  CheckAlive();  // throws once the program has ended
}

bool ThreadInSlowOpen(DWORD thread_id) {
  return g_waits.count(thread_id) != 0;
}

}  // namespace kxp
