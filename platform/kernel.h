// Inside of the stand-in: kernel objects behind HANDLEs and the simulated
// world's clock. Only platform/ and devices/ include this header.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/winapi.h"

namespace kxp {

// Thrown by ExitProcess on the program's main thread, and by blocking calls
// of the program's other threads once the program has ended, so that a test
// sees the exit code and the test runner lives on.
struct ProcessExit {
  unsigned code;
};
struct ThreadExit {};

// Anything a HANDLE can stand for. Read/Write follow ReadFile/WriteFile:
// return FALSE and set *error on failure.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual BOOL Read(void* buffer, DWORD count, DWORD* done, DWORD* error);
  virtual BOOL Write(const void* buffer, DWORD count, DWORD* done, DWORD* error);
  // Called once when the last HANDLE to the object is closed.
  virtual void Close() {}
  // For waitable objects (threads). Returns WAIT_OBJECT_0 or WAIT_TIMEOUT.
  virtual DWORD Wait(DWORD milliseconds);
  // Releases a read that the given thread is blocked in (CancelSynchronousIo).
  virtual bool CancelIoOf(DWORD thread_id);
  // File-like objects: position and size.
  virtual DWORD Seek(LONG distance, DWORD method, DWORD* error);
  virtual DWORD Size();
  // The name it was opened by (files), for the failure rules.
  virtual std::string Subject() const { return std::string(); }
  // Threads: the thread's id (0 for every other object).
  virtual DWORD ThreadId() const { return 0; }
};

HANDLE NewHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FromHandle(HANDLE h);
// Removes the handle; returns the object (nullptr when the handle is unknown).
std::shared_ptr<KernelObject> TakeHandle(HANDLE h);
// Every object that currently has a handle (for CancelSynchronousIo).
void ForEachObject(const std::function<void(KernelObject&)>& visit);

// Cancels the blocked pipe read or write of the thread, whether or not its
// handle is still open; true when there was one.
bool CancelDeviceIoOf(DWORD thread_id);

// Sets the calling thread's last error.
void SetError(DWORD code);
// Closes every handle whose object `which` picks, as if by CloseHandle.
void CloseHandlesIf(const std::function<bool(KernelObject&)>& which);

// --- program threads -------------------------------------------------------
// The program's main thread is the one that runs WinMain (or main). Other
// threads of the program are those started with CreateThread.
bool IsProgramMainThread();
// The calling thread's id (the one CreateThread reported for program threads).
DWORD CurrentThreadId();
bool IsProgramThread();
// Called by blocking stand-in calls on the program's other threads: once the
// program has ended, they throw ThreadExit so that the thread unwinds.
void CheckAlive();
bool ProgramEnded();

// --- the simulated world's clock --------------------------------------------
// One lock guards the clock, the pipes and the devices; one condition
// variable is notified on every change of any of them.
std::mutex& WorldMutex();
std::condition_variable& WorldChanged();

bool SimulatedTime();
// Microseconds since the PC was switched on (simulated or real).
uint64_t NowMicros();
uint64_t NowMicrosLocked();  // with WorldMutex held

// Something that produces events at simulated times (a pipe fed by a device,
// a plug or unplug). All calls are made with WorldMutex held.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // Earliest time after now at which something becomes due; UINT64_MAX: none.
  virtual uint64_t NextDue(uint64_t now) = 0;
  // True when everything due by now has been taken in by its consumer (the
  // receive thread is blocked in its read again). The clock moves on only
  // then, so that every byte sent by time T is in the receive ring before
  // the main thread sees a time past T.
  virtual bool Quiescent(uint64_t now) = 0;
};
// Both with WorldMutex held.
void AddTimeSource(TimeSource* source);
void RemoveTimeSource(TimeSource* source);

// Moves simulated time forward to `target`, stopping at every due event and
// waiting there until the sources are quiescent. WorldMutex must be held.
void AdvanceTo(std::unique_lock<std::mutex>& lock, uint64_t target);
// A thread waiting for messages (a modal loop with nothing queued): moves
// simulated time to `target` or to the first event before it, whichever
// comes first, and waits there until the sources are quiescent. Time stays
// where it is while `hold` is true once the sources are quiescent (a call
// sent to the waiting thread's windows that it must serve first).
// WorldMutex must be held.
// A timed wait's length as the PC's timer serves it: rounded up to a whole
// Sleep tick when the PC has one.
uint64_t TimerTickRounded(uint64_t micros);
// Simulated time that passed only because the main thread waited for input
// with nothing else due (MsgWaitForMultipleObjects running out): the
// operator does not count it as something new.
void NoteIdleMicrosLocked(uint64_t micros);
uint64_t IdleMicros();
// The clock's next reading moves it a single step again, as after an event:
// a thread woken by what happened sees little time pass (with WorldMutex
// held).
void RestartReadStepLocked();
void AdvanceToNextEvent(std::unique_lock<std::mutex>& lock, uint64_t target,
                        const std::function<bool()>& hold);

// A program thread blocked in a call that a window's thread must serve
// (SendMessageA, SetDlgItemTextA from another thread). The clock does not
// wait for such a thread: its window's thread serves it while it waits for
// messages. With WorldMutex held.
bool ThreadWaitsForWindow(DWORD thread_id);

// A program thread blocked in ReadFile or WriteFile on a device's pipe,
// where only the device, an unplug or CancelSynchronousIo move it on. With
// WorldMutex held.
bool ThreadBlockedInDeviceIo(DWORD thread_id);
// True while the thread reads a device, or came back from its read with
// bytes or an error and has not read again: the device's time source
// already waits for it (under WorldMutex).
bool ThreadReadsDevice(DWORD thread_id);

// A program thread that ends no longer counts among the users of events.
void ForgetEventUser(DWORD thread_id);

// Path of a Windows name on this host ("C:\Windows\Inf\x.inf" -> the folder
// mapped to drive C plus "Windows/Inf/x.inf", matched without regard to case
// where the file exists). Relative names start from the current directory.
std::string HostPath(const char* windows_name);

// Files: a PC's drives live below its root folder (drive C: is <root>/C);
// the current directory starts as C:\Work. Called when a PC is made.
void ResetFileSystem(const std::string& root);
// Host folder of a drive letter, created on first use.
std::string DriveFolder(char letter);
struct DriveOptions;
// The medium behind a mapped drive (drive_options.h); from now on.
void SetDriveOptions(char letter, const DriveOptions& options);

// The program runs as administrator: the Windows folder takes changes.
void SetElevated(bool elevated);
// True when a change of the named file or folder is refused (a Windows name
// below C:\Windows while the program is not elevated).
bool RefusesChanges(const char* windows_name);
// The SDDL text a folder was created with ("" for none).
std::string FolderSecurityOf(const std::string& windows_name);
// The SDDL text behind a security descriptor made by
// ConvertStringSecurityDescriptorToSecurityDescriptorA; false for anything else.
bool SecurityDescriptorText(const void* descriptor, std::string* sddl);

// Named mutexes: every handle the program holds is closed when it ends, as
// Windows closes a process's handles.
void CloseProgramMutexes();
bool NamedMutexExists(const std::string& name);
void ResetMutexes();

// Local time at power-on, for GetLocalTime.
void SetLocalTimeOrigin(int year, int month, int day, int hour, int minute, int second = 0);

// Registry: an empty tree under HKEY_LOCAL_MACHINE. Called when a PC is made.
void ResetRegistry();

// Called when a PC is switched off: detach every simulated device.
void ResetDevices();

// Opens "<device path>\PIPE00" or "\PIPE01" of an attached simulated device.
// Returns nullptr with *error = 0 when the name is no device path at all.
std::shared_ptr<KernelObject> OpenDevicePipe(const char* name, DWORD* error);

}  // namespace kxp
