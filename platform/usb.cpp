// USB devices of the stand-in PC: the device set-up calls over the attached
// simulated devices, and each device's two bulk pipes as kernel objects.
// PIPE00 hands what the program writes to the device at the current time;
// PIPE01 blocks until the device has bytes due. Each attached device is a
// time source of the simulated clock: the clock stops at every time the
// device has something due, and moves on only once the program's reader has
// taken those bytes and is back in its read.
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "platform/clock_control.h"
#include "platform/event_journal.h"
#include "platform/fault_rules.h"
#include "platform/kernel.h"
#include "platform/slow_opens.h"
#include "platform/usb_control.h"

namespace kxp {

namespace {

constexpr DWORD kErrorInvalidUserBuffer = 1784;
constexpr DWORD kErrorInvalidFunction = 1;
constexpr const char* kPipeNames[2] = {"\\PIPE00", "\\PIPE01"};
// How long a blocked read sleeps at most before it looks again (real time);
// changes of the world wake it at once.
constexpr auto kReadPoll = std::chrono::milliseconds(20);

const GUID kDeskClass = {
    0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

bool SameGuid(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// The program's reader of PIPE01 (all fields under WorldMutex).
struct Reader {
  bool in_read = false;  // blocked in ReadFile
  bool busy = false;     // came back from ReadFile with bytes or an error
  bool gone = false;     // its read was cancelled: the thread is being stopped
  bool cancel = false;   // CancelSynchronousIo arrived while it was blocked
  DWORD thread = 0;
};

// The program's writer of PIPE00 while its write waits for the device to
// take the bytes (under WorldMutex).
struct Writer {
  bool in_write = false;
  bool cancel = false;  // CancelSynchronousIo arrived
  DWORD thread = 0;
};

// One end of a device's pipes as the device sees it.
struct End {
  uint64_t generation = 0;  // the open that currently owns the end
  bool open = false;
  std::weak_ptr<KernelObject> object;
};

struct Device : TimeSource {
  UsbAttachment attachment;
  std::string path;
  std::shared_ptr<UsbFunction> function;
  bool attached = true;
  End ends[2];
  Reader reader;
  Writer writer;
  uint64_t blocked_write_ended = 0;
  int reads_begun = 0;

  bool Present(uint64_t now) const {
    return attached && attachment.plug_at <= now && now < attachment.unplug_at;
  }
  bool Broken(uint64_t now) const { return !Present(now) || function->DropTime() <= now; }
  // An end counts as open while its handle exists, and while a read that
  // was blocked when its handle was closed still runs (as on Windows, the
  // close does not end that read).
  bool EndOpen(int which) const {
    const End& e = ends[which];
    return e.open && e.object.use_count() > 0;
  }
  bool AnyOpen() const { return EndOpen(0) || EndOpen(1); }
  bool ReadEndOpen() const { return EndOpen(1); }

  uint64_t NextDue(uint64_t now) override {
    uint64_t next = UINT64_MAX;
    auto consider = [&](uint64_t t) {
      if (t > now) next = std::min(next, t);
    };
    consider(attachment.plug_at);
    if (attachment.unplug_at != UINT64_MAX) consider(attachment.unplug_at);
    if (ReadEndOpen()) {
      consider(function->NextToHost());
      consider(function->DropTime());
    }
    return next;
  }

  bool Quiescent(uint64_t now) override;
};

std::vector<std::shared_ptr<Device>> g_devices;  // under WorldMutex
int g_highest_index = -1;                        // under WorldMutex
std::function<bool()> g_parked_probe;            // under WorldMutex
int g_closes_during_read = 0;                    // under WorldMutex

// The probe looks at the program's state, which changes without telling the
// world: while a probe is installed, a ticker wakes whoever waits for the
// time sources so that they look again.
class ProbeTicker {
 public:
  ~ProbeTicker() { Stop(); }
  void Start() {
    if (thread_.joinable()) return;
    running_ = true;
    thread_ = std::thread([this] {
      while (running_) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        WorldChanged().notify_all();
      }
    });
  }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> running_{false};
  std::thread thread_;
};
ProbeTicker g_ticker;

bool Device::Quiescent(uint64_t now) {
  if (!ReadEndOpen()) return true;
  const bool due = Broken(now) || function->NextToHost() <= now;
  if (reader.in_read) return !due;
  if (reader.busy)
    return (g_parked_probe && g_parked_probe()) || ThreadWaitsForWindow(reader.thread) ||
           ThreadInSlowOpen(reader.thread);
  if (reader.gone) return true;
  // Opened but not read yet: bytes that are due wait for the reader.
  return !due;
}

class PipeEnd : public KernelObject, public std::enable_shared_from_this<PipeEnd> {
 public:
  PipeEnd(std::shared_ptr<Device> device, int which) : device_(std::move(device)), which_(which) {}
  ~PipeEnd() override {
    std::lock_guard<std::mutex> lock(WorldMutex());
    ReleaseLocked();
  }

  // With WorldMutex held.
  void OpenLocked(uint64_t now) {
    const bool fresh = !device_->AnyOpen();
    End& e = device_->ends[which_];
    generation_ = ++e.generation;
    e.open = true;
    e.object = weak_from_this();
    if (which_ == 1) device_->reader = Reader();
    if (fresh) device_->function->Connected(now);
    WorldChanged().notify_all();
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(WorldMutex());
    const Reader& r = device_->reader;
    if (which_ == 1 && Mine() && r.in_read && r.thread != CurrentThreadId()) {
      // Windows does not end a synchronous read blocked in another thread
      // when its handle is closed (a close may even wait for that read): the
      // read goes on, and the end is released when it returns. Programs must
      // stop their reader first; tests check that they never do this.
      ++g_closes_during_read;
      return;
    }
    ReleaseLocked();
  }

  BOOL Read(void* buffer, DWORD count, DWORD* done, DWORD* error) override;
  BOOL Write(const void* buffer, DWORD count, DWORD* done, DWORD* error) override;

 private:
  bool WaitUntilTaken(std::unique_lock<std::mutex>& lock, uint64_t taken_at, DWORD* error);
  bool Mine() const {
    const End& e = device_->ends[which_];
    return e.open && e.generation == generation_;
  }

  void ReleaseLocked() {
    if (!Mine()) return;
    device_->ends[which_].open = false;
    if (which_ == 1) device_->reader = Reader();
    if (!device_->AnyOpen()) device_->function->Disconnected(NowMicrosLocked());
    WorldChanged().notify_all();
  }

  std::shared_ptr<Device> device_;
  int which_;
  uint64_t generation_ = 0;
};

BOOL PipeEnd::Read(void* buffer, DWORD count, DWORD* done, DWORD* error) {
  *done = 0;
  if (which_ != 1) {
    *error = kErrorInvalidFunction;
    return FALSE;
  }
  DWORD injected = 0;
  const bool fail = ShouldFail("ReadFile", device_->path.c_str(), &injected);
  std::unique_lock<std::mutex> lock(WorldMutex());
  Reader& r = device_->reader;
  auto leave = [&](bool busy) {
    r.in_read = false;
    r.busy = busy;
    WorldChanged().notify_all();
  };
  if (!Mine()) {
    *error = ERROR_BROKEN_PIPE;
    return FALSE;
  }
  r.thread = CurrentThreadId();
  r.gone = false;
  r.cancel = false;
  ++device_->reads_begun;
  if (fail) {
    // An injected error of 0 stands for a read that succeeds with no byte.
    leave(true);  // the reader reacts before time moves on
    *error = injected;
    return injected == ERROR_SUCCESS ? TRUE : FALSE;
  }
  r.in_read = true;
  r.busy = false;
  WorldChanged().notify_all();
  auto* out = static_cast<uint8_t*>(buffer);
  for (;;) {
    const uint64_t now = NowMicrosLocked();
    // Another open took the end over.
    if (!Mine()) {
      leave(false);
      *error = ERROR_BROKEN_PIPE;
      return FALSE;
    }
    if (r.cancel) {
      r.cancel = false;
      leave(false);
      r.gone = true;
      *error = ERROR_OPERATION_ABORTED;
      return FALSE;
    }
    if (device_->Broken(now)) {
      leave(true);
      *error = ERROR_BROKEN_PIPE;
      return FALSE;
    }
    if (count == 0) {
      leave(false);
      return TRUE;
    }
    const size_t n = device_->function->ToHost(now, out, count);
    if (n > 0) {
      *done = static_cast<DWORD>(n);
      leave(true);
      return TRUE;
    }
    if (IsProgramThread() && ProgramEnded()) {
      leave(false);
      r.gone = true;
      lock.unlock();
      CheckAlive();  // throws: the program has ended
      lock.lock();
      r.in_read = true;
      continue;
    }
    auto wait = kReadPoll;
    if (!SimulatedTime()) {
      uint64_t next = std::min(device_->function->NextToHost(), device_->function->DropTime());
      next = std::min(next, device_->attachment.unplug_at);
      if (next > now && next - now < 20'000)
        wait = std::chrono::milliseconds((next - now + 999) / 1000);
    }
    WorldChanged().wait_for(lock, wait);
  }
}

BOOL PipeEnd::Write(const void* buffer, DWORD count, DWORD* done, DWORD* error) {
  *done = 0;
  if (which_ != 0) {
    *error = kErrorInvalidFunction;
    return FALSE;
  }
  DWORD injected = 0;
  if (ShouldFail("WriteFile", device_->path.c_str(), &injected)) {
    // An injected error of 0 stands for a driver that reports success
    // without having written anything.
    *error = injected;
    return injected == ERROR_SUCCESS ? TRUE : FALSE;
  }
  std::unique_lock<std::mutex> lock(WorldMutex());
  uint64_t now = NowMicrosLocked();
  if (!Mine() || device_->Broken(now)) {
    *error = ERROR_BROKEN_PIPE;
    return FALSE;
  }
  const uint64_t taken_at = device_->function->TakesDataAt(now);
  if (taken_at > now && !WaitUntilTaken(lock, taken_at, error)) return FALSE;
  now = NowMicrosLocked();
  device_->function->FromHost(static_cast<const uint8_t*>(buffer), count, now);
  JournalUsbWrite(buffer, count);
  *done = count;
  WorldChanged().notify_all();
  return TRUE;
}

// A synchronous write blocks until the device takes the bytes: only the
// device, a broken link or CancelSynchronousIo end it. The program's main
// thread moves simulated time on while it waits, stopping at every event
// (a watchdog's time included).
bool PipeEnd::WaitUntilTaken(std::unique_lock<std::mutex>& lock, uint64_t taken_at, DWORD* error) {
  Writer& w = device_->writer;
  w.in_write = true;
  w.cancel = false;
  w.thread = CurrentThreadId();
  WorldChanged().notify_all();
  const auto leave = [&](DWORD code) {
    w = Writer();
    device_->blocked_write_ended = NowMicrosLocked();
    *error = code;
    WorldChanged().notify_all();
    return code == ERROR_SUCCESS;
  };
  for (;;) {
    const uint64_t now = NowMicrosLocked();
    if (w.cancel) return leave(ERROR_OPERATION_ABORTED);
    if (!Mine() || device_->Broken(now)) return leave(ERROR_BROKEN_PIPE);
    if (now >= taken_at) return leave(ERROR_SUCCESS);
    if (IsProgramThread() && ProgramEnded()) {
      leave(ERROR_OPERATION_ABORTED);
      lock.unlock();
      CheckAlive();  // throws: the program has ended
      lock.lock();
      return false;
    }
    if (SimulatedTime() && AdvancesClockHere()) {
      // A write that never completes costs a second at a time.
      const uint64_t target = std::min(taken_at, now + 1'000'000);
      AdvanceToNextEvent(lock, target, [&] { return w.cancel; });
      continue;
    }
    auto wait = kReadPoll;
    if (!SimulatedTime() && taken_at - now < 20'000)
      wait = std::chrono::milliseconds((taken_at - now + 999) / 1000);
    WorldChanged().wait_for(lock, wait);
  }
}

// The snapshot of interfaces that SetupDiGetClassDevsA returns.
class DeviceInfoSet : public KernelObject {
 public:
  std::vector<std::string> paths;
  // Each interface's device instance id, as Device Manager shows it:
  // "USB\VID_1D2B&PID_0003\5&1A2B3C4D&0&1".
  std::vector<std::string> instance_ids;
};

std::string InstanceIdOf(const UsbAttachment& attachment) {
  char identity[40];
  std::snprintf(identity, sizeof identity, "USB\\VID_%04X&PID_%04X\\", attachment.vendor,
                attachment.product);
  std::string id = identity + attachment.instance;
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO set) {
  return std::dynamic_pointer_cast<DeviceInfoSet>(FromHandle(set));
}

std::shared_ptr<Device> FindDeviceLocked(const std::string& path) {
  for (auto& d : g_devices)
    if (d->path == path) return d;
  return nullptr;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool ThreadBlockedInDeviceIo(DWORD thread_id) {
  for (const auto& d : g_devices) {
    if (d->reader.in_read && d->reader.thread == thread_id) return true;
    if (d->writer.in_write && d->writer.thread == thread_id) return true;
  }
  return false;
}

bool ThreadReadsDevice(DWORD thread_id) {
  for (const auto& d : g_devices)
    if (d->reader.thread == thread_id && (d->reader.in_read || d->reader.busy)) return true;
  return false;
}

std::string DefaultDevicePath(uint16_t vendor, uint16_t product, const std::string& instance) {
  char identity[32];
  std::snprintf(identity, sizeof identity, "vid_%04x&pid_%04x", vendor, product);
  return std::string("\\\\?\\usb#") + identity + "#" + instance + "#" + kDeskClassText;
}

std::string AttachUsbDevice(const UsbAttachment& attachment,
                            std::shared_ptr<UsbFunction> function) {
  auto device = std::make_shared<Device>();
  device->attachment = attachment;
  device->path = attachment.path.empty()
                     ? DefaultDevicePath(attachment.vendor, attachment.product, attachment.instance)
                     : attachment.path;
  device->function = std::move(function);
  std::lock_guard<std::mutex> lock(WorldMutex());
  g_devices.push_back(device);
  AddTimeSource(device.get());
  WorldChanged().notify_all();
  return device->path;
}

void DetachUsbDevice(const std::string& path) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  auto device = FindDeviceLocked(path);
  if (!device) return;
  device->attached = false;
  RemoveTimeSource(device.get());
  g_devices.erase(std::find(g_devices.begin(), g_devices.end(), device));
  WorldChanged().notify_all();
}

void PlugUsbDevice(const std::string& path, uint64_t at) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  if (auto device = FindDeviceLocked(path)) {
    device->attachment.plug_at = at;
    if (device->attachment.unplug_at <= at) device->attachment.unplug_at = UINT64_MAX;
  }
  WorldChanged().notify_all();
}

void UnplugUsbDevice(const std::string& path, uint64_t at) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  if (auto device = FindDeviceLocked(path)) device->attachment.unplug_at = at;
  WorldChanged().notify_all();
}

bool UsbPipesOpen(const std::string& path) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  auto device = FindDeviceLocked(path);
  return device && device->AnyOpen();
}

bool UsbReadBlocked(const std::string& path) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  auto device = FindDeviceLocked(path);
  return device && device->reader.in_read;
}

int HighestInterfaceIndexAsked() {
  std::lock_guard<std::mutex> lock(WorldMutex());
  return g_highest_index;
}

void SetReaderParkedProbe(std::function<bool()> probe) {
  const bool installed = probe != nullptr;
  {
    std::lock_guard<std::mutex> lock(WorldMutex());
    g_parked_probe = std::move(probe);
  }
  if (installed) {
    g_ticker.Start();
  } else {
    g_ticker.Stop();
  }
  WorldChanged().notify_all();
}

int UsbReadsBegun(const std::string& path) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  auto device = FindDeviceLocked(path);
  return device ? device->reads_begun : 0;
}

bool UsbWriteBlocked(const std::string& path) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  auto device = FindDeviceLocked(path);
  return device && device->writer.in_write;
}

uint64_t UsbBlockedWriteEnded(const std::string& path) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  auto device = FindDeviceLocked(path);
  return device ? device->blocked_write_ended : 0;
}

int ClosesDuringBlockedRead() {
  std::lock_guard<std::mutex> lock(WorldMutex());
  return g_closes_during_read;
}

bool CancelDeviceIoOf(DWORD thread_id) {
  std::lock_guard<std::mutex> lock(WorldMutex());
  bool found = false;
  for (auto& d : g_devices) {
    Writer& w = d->writer;
    if (w.in_write && w.thread == thread_id) {
      found = true;
      w.cancel = true;
    }
    Reader& r = d->reader;
    if (!r.in_read || r.thread != thread_id) continue;
    found = true;
    // A driver whose read ignores cancellation leaves it blocked.
    if (!d->attachment.ignores_cancel) r.cancel = true;
  }
  if (found) WorldChanged().notify_all();
  return found;
}

void ResetDevices() {
  // The parked-reader probe stays: it looks at the program's state, which
  // every PC's program keeps in the same place.
  std::lock_guard<std::mutex> lock(WorldMutex());
  for (auto& d : g_devices) {
    d->attached = false;
    RemoveTimeSource(d.get());
  }
  g_devices.clear();
  g_highest_index = -1;
  g_closes_during_read = 0;
  WorldChanged().notify_all();
}

std::shared_ptr<KernelObject> OpenDevicePipe(const char* name, DWORD* error) {
  *error = 0;
  std::lock_guard<std::mutex> lock(WorldMutex());
  const uint64_t now = NowMicrosLocked();
  const size_t length = std::strlen(name);
  for (auto& device : g_devices) {
    const size_t base = device->path.size();
    if (length != base + 7 || strncasecmp(name, device->path.c_str(), base) != 0) continue;
    for (int which = 0; which < 2; ++which) {
      if (strcasecmp(name + base, kPipeNames[which]) != 0) continue;
      if (!device->Present(now)) {
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
      }
      if (device->attachment.held_by_another_program) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
      }
      auto pipe = std::make_shared<PipeEnd>(device, which);
      pipe->OpenLocked(now);
      return pipe;
    }
  }
  // Device names are no files: an unknown one is simply not there.
  if (StartsWith(name, "\\\\?\\") || StartsWith(name, "\\\\.\\")) *error = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

}  // namespace kxp

using namespace kxp;

HDEVINFO SetupDiGetClassDevsA(const GUID* class_guid, LPCSTR, HWND, DWORD flags) {
  DWORD error = 0;
  if (ShouldFail("SetupDiGetClassDevsA", "", &error)) {
    SetError(error);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_shared<DeviceInfoSet>();
  {
    std::lock_guard<std::mutex> lock(WorldMutex());
    const uint64_t now = NowMicrosLocked();
    const bool ours = class_guid && SameGuid(*class_guid, kDeskClass);
    if (ours && (flags & DIGCF_DEVICEINTERFACE)) {
      for (auto& d : g_devices) {
        if (!(flags & DIGCF_PRESENT) || d->Present(now)) {
          set->paths.push_back(d->path);
          set->instance_ids.push_back(InstanceIdOf(d->attachment));
        }
      }
    }
  }
  SetError(ERROR_SUCCESS);
  return NewHandle(set);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA, const GUID* guid, DWORD index,
                                 PSP_DEVICE_INTERFACE_DATA data) {
  auto set = SetOf(handle);
  if (!set) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(WorldMutex());
    g_highest_index = std::max(g_highest_index, static_cast<int>(index));
  }
  const char* path = index < set->paths.size() ? set->paths[index].c_str() : "";
  DWORD error = 0;
  if (ShouldFail("SetupDiEnumDeviceInterfaces", path, &error)) {
    SetError(error);
    return FALSE;
  }
  if (data == nullptr || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  if (index >= set->paths.size()) {
    SetError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->InterfaceClassGuid = guid ? *guid : kDeskClass;
  data->Flags = 1;  // active
  data->Reserved = index + 1;
  SetError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size,
                                      PDWORD required, PSP_DEVINFO_DATA info) {
  auto set = SetOf(handle);
  if (!set) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (data == nullptr || data->Reserved == 0 || data->Reserved > set->paths.size()) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string& path = set->paths[data->Reserved - 1];
  DWORD error = 0;
  if (ShouldFail("SetupDiGetDeviceInterfaceDetailA", path.c_str(), &error)) {
    // An injected error of 0 makes the call succeed without doing anything
    // (a size query that unexpectedly succeeds).
    SetError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
  }
  const DWORD need =
      static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
  if (required) *required = need;
  if (detail == nullptr) {
    SetError(size == 0 ? ERROR_INSUFFICIENT_BUFFER : kErrorInvalidUserBuffer);
    return FALSE;
  }
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
    SetError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  if (size < need) {
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (info != nullptr) {
    if (info->cbSize != sizeof(SP_DEVINFO_DATA)) {
      SetError(kErrorInvalidUserBuffer);
      return FALSE;
    }
    info->ClassGuid = kDeskClass;
    info->DevInst = static_cast<DWORD>(data->Reserved);
    info->Reserved = data->Reserved;
  }
  std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
  SetError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO handle, PSP_DEVINFO_DATA info, LPSTR id, DWORD size,
                                 PDWORD required) {
  auto set = SetOf(handle);
  if (!set) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (info == nullptr || info->cbSize != sizeof(SP_DEVINFO_DATA) || info->Reserved == 0 ||
      info->Reserved > set->instance_ids.size()) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string& text = set->instance_ids[info->Reserved - 1];
  DWORD error = 0;
  if (ShouldFail("SetupDiGetDeviceInstanceIdA", text.c_str(), &error)) {
    SetError(error);
    return FALSE;
  }
  const DWORD need = static_cast<DWORD>(text.size() + 1);
  if (required) *required = need;
  if (id == nullptr || size < need) {
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(id, text.c_str(), need);
  SetError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
  if (!SetOf(handle)) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  CloseHandle(handle);
  return TRUE;
}
