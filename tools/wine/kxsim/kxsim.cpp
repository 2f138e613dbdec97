// kxsim: serves simulated USB devices (devices/) to the Windows programs
// under Wine. Each device becomes visible to SetupDiGetClassDevsA through
// registry entries alone (its instance under Enum\USB and an interface of
// the desk's class whose symbolic link is the device path), and its device
// path "\\.\pipe\usb#vid_XXXX&pid_XXXX#<instance>" makes path + "\PIPE00"
// and "\PIPE01" two named pipes that kxsim serves. A test tool, not part of
// the product.
//
//   kxsim.exe [--run-ms N] <kind>:<vid>:<pid>:<instance>[:<plug ms>[:<unplug ms>]] ...
//
// Kinds: see device_kinds.cpp. A device listed with a plug time stays
// unplugged until then (Linked = 0); an unplug time unplugs it again.
// kxsim prints "ready" once every device is served, and one "received" line
// per write of the PC.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/wine/kxsim/device_kinds.h"
#include "tools/wine/kxsim/registry_entries.h"

namespace {

const auto g_start = std::chrono::steady_clock::now();
std::mutex g_print_mutex;

uint64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               g_start)
      .count();
}

void Print(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_print_mutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

struct Served {
  DeviceEntry entry;
  std::shared_ptr<kxdev::Device> device;
  uint64_t plug_ms = 0;
  uint64_t unplug_ms = 0;  // 0: never
  std::mutex m;
  std::condition_variable changed;
  HANDLE from_pc = INVALID_HANDLE_VALUE;  // PIPE00 of the current connection
  HANDLE to_pc = INVALID_HANDLE_VALUE;    // PIPE01 of the current connection
};

HANDLE ListenOn(const std::string& name) {
  for (;;) {
    HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, NULL);
    if (pipe == INVALID_HANDLE_VALUE) {
      Print("cannot create " + name);
      Sleep(100);
      continue;
    }
    if (ConnectNamedPipe(pipe, NULL) || GetLastError() == ERROR_PIPE_CONNECTED) return pipe;
    CloseHandle(pipe);
  }
}

void Drop(HANDLE& pipe) {
  if (pipe == INVALID_HANDLE_VALUE) return;
  DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
  pipe = INVALID_HANDLE_VALUE;
}

std::string Hex(const uint8_t* bytes, DWORD count) {
  std::string text;
  char two[4];
  for (DWORD i = 0; i < count; ++i) {
    std::snprintf(two, sizeof two, "%02x ", bytes[i]);
    text += two;
  }
  return text;
}

// Reads what the PC writes into PIPE00 and hands it to the device.
void ReadFromPc(Served* s, HANDLE pipe) {
  uint8_t buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &got, NULL)) break;
    if (got == 0) continue;
    {
      std::lock_guard<std::mutex> lock(s->m);
      if (s->from_pc != pipe) break;
      s->device->FromHost(buffer, got, NowMicros());
    }
    s->changed.notify_all();
    Print("received " + s->entry.instance + " " + std::to_string(got) + ": " + Hex(buffer, got));
  }
  std::lock_guard<std::mutex> lock(s->m);
  if (s->from_pc == pipe) {
    Drop(s->from_pc);
    s->device->Disconnected(NowMicros());
  } else {
    CloseHandle(pipe);
  }
}

void AcceptPipe00(Served* s) {
  for (;;) {
    HANDLE pipe = ListenOn(s->entry.path + "\\PIPE00");
    {
      std::lock_guard<std::mutex> lock(s->m);
      // PIPE01 is left alone: the PC opens it right after PIPE00, and its
      // acceptor may have been quicker than this one; a new PIPE01 replaces
      // an old one anyway.
      Drop(s->from_pc);
      s->from_pc = pipe;
      s->device->Connected(NowMicros());
    }
    s->changed.notify_all();
    std::thread(ReadFromPc, s, pipe).detach();
  }
}

void AcceptPipe01(Served* s) {
  for (;;) {
    HANDLE pipe = ListenOn(s->entry.path + "\\PIPE01");
    {
      std::lock_guard<std::mutex> lock(s->m);
      Drop(s->to_pc);
      s->to_pc = pipe;
    }
    s->changed.notify_all();
  }
}

// Sends the device's bytes into PIPE01 when they are due.
void SendToPc(Served* s) {
  uint8_t buffer[4096];
  std::unique_lock<std::mutex> lock(s->m);
  for (;;) {
    const uint64_t now = NowMicros();
    if (s->to_pc != INVALID_HANDLE_VALUE && s->device->DropTime() <= now) {
      Drop(s->from_pc);
      Drop(s->to_pc);
      continue;
    }
    const uint64_t next = s->device->NextToHost();
    if (s->to_pc == INVALID_HANDLE_VALUE || next > now) {
      uint64_t wait = 1000;
      if (s->to_pc != INVALID_HANDLE_VALUE && next - now < wait) wait = next - now;
      s->changed.wait_for(lock, std::chrono::microseconds(wait));
      continue;
    }
    const size_t n = s->device->ToHost(now, buffer, sizeof buffer);
    HANDLE pipe = s->to_pc;
    lock.unlock();
    DWORD written = 0;
    const bool ok = WriteFile(pipe, buffer, static_cast<DWORD>(n), &written, NULL);
    lock.lock();
    if (!ok && s->to_pc == pipe) Drop(s->to_pc);
  }
}

void PlugSchedule(Served* s) {
  if (s->plug_ms > 0) {
    Sleep(static_cast<DWORD>(s->plug_ms));
    SetLinked(s->entry, true);
    Print("plugged " + s->entry.instance);
  }
  if (s->unplug_ms > 0) {
    const uint64_t elapsed = NowMicros() / 1000;
    if (s->unplug_ms > elapsed) Sleep(static_cast<DWORD>(s->unplug_ms - elapsed));
    SetLinked(s->entry, false);
    std::lock_guard<std::mutex> lock(s->m);
    Drop(s->from_pc);
    Drop(s->to_pc);
    Print("unplugged " + s->entry.instance);
  }
}

bool ParseDevice(const std::string& text, Served* s, std::string* kind) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 4 || parts.size() > 6) return false;
  *kind = parts[0];
  s->entry.vendor = static_cast<uint16_t>(std::strtoul(parts[1].c_str(), NULL, 16));
  s->entry.product = static_cast<uint16_t>(std::strtoul(parts[2].c_str(), NULL, 16));
  s->entry.instance = parts[3];
  if (parts.size() > 4) s->plug_ms = std::strtoull(parts[4].c_str(), NULL, 10);
  if (parts.size() > 5) s->unplug_ms = std::strtoull(parts[5].c_str(), NULL, 10);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t run_ms = 0;
  std::vector<std::unique_ptr<Served>> served;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--run-ms" && i + 1 < argc) {
      run_ms = std::strtoull(argv[++i], NULL, 10);
      continue;
    }
    auto s = std::make_unique<Served>();
    std::string kind;
    if (!ParseDevice(arg, s.get(), &kind)) {
      std::fprintf(stderr, "kxsim: bad device \"%s\"\n", arg.c_str());
      return 2;
    }
    s->device = MakeDevice(kind, s->entry.instance);
    if (!s->device) {
      std::fprintf(stderr, "kxsim: unknown kind \"%s\" (%s)\n", kind.c_str(), DeviceKinds());
      return 2;
    }
    served.push_back(std::move(s));
  }
  if (served.empty()) {
    std::fprintf(stderr,
                 "usage: kxsim [--run-ms N] <kind>:<vid>:<pid>:<instance>[:<plug ms>[:<unplug "
                 "ms>]] ...\nkinds: %s\n",
                 DeviceKinds());
    return 2;
  }
  for (size_t i = 0; i < served.size(); ++i) {
    Served* s = served[i].get();
    s->entry.key = "kxsim" + std::to_string(i);
    if (!WriteDeviceEntries(&s->entry, s->plug_ms == 0)) {
      std::fprintf(stderr, "kxsim: cannot write the registry entries of %s\n",
                   s->entry.instance.c_str());
      return 1;
    }
    std::thread(AcceptPipe00, s).detach();
    std::thread(AcceptPipe01, s).detach();
    std::thread(SendToPc, s).detach();
    std::thread(PlugSchedule, s).detach();
    Print("device " + s->entry.path);
  }
  Print("ready");
  if (run_ms == 0) {
    for (;;) Sleep(INFINITE);
  }
  Sleep(static_cast<DWORD>(run_ms));
  for (auto& s : served) RemoveDeviceEntries(s->entry);
  std::fflush(stdout);
  // Threads still wait in their pipes: end the process without unwinding.
  ExitProcess(0);
}
