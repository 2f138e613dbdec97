// Device discovery: one pass of the device set-up functions over the present
// interfaces of the desk's class, and the opening of the two pipes.
#include "usblink/usb_device.h"

#include <cstdlib>
#include <cstring>

#include "usblink/link_clock.h"
#include "usblink/link_reader.h"
#include "usblink/link_state.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"

void* (*g_usb_allocate)(size_t size) = malloc;

namespace {

// Interface class of the desk's USB driver.
const GUID kDeskInterfaceClass = {
    0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

// Interfaces of the class that one pass looks at.
constexpr DWORD kMaxInterfaces = 31;
constexpr size_t kPipePathSize = 512;
constexpr DWORD kInstanceIdSize = 200;  // MAX_DEVICE_ID_LEN and its NUL

// Closes whatever pipe is open, never under the receive thread's read.
void CloseOpenPipes() {
  if (g_write_pipe != INVALID_HANDLE_VALUE || g_read_pipe != INVALID_HANDLE_VALUE) CloseLink();
}

// A failed step: the link closed, and the step's name for the caller.
const char* UsbFailure(const char* step) {
  CloseOpenPipes();
  return step;
}

HANDLE OpenPipe(const char* device_path, const char* pipe) {
  char path[kPipePathSize];
  std::snprintf(path, sizeof path, "%s%s", device_path, pipe);
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                     OPEN_EXISTING, 0, NULL);
}

// Opens PIPE00 and PIPE01 of the device; false when either does not open.
// The pipes are handed to the link only as a pair, so the receive thread
// never starts a read on a pipe that is closed again at once.
bool OpenPipes(const char* device_path) {
  HANDLE write = OpenPipe(device_path, "\\PIPE00");
  // The second open is tried even when the first failed.
  HANDLE read = OpenPipe(device_path, "\\PIPE01");
  if (write == INVALID_HANDLE_VALUE || read == INVALID_HANDLE_VALUE) {
    if (write != INVALID_HANDLE_VALUE) CloseHandle(write);
    if (read != INVALID_HANDLE_VALUE) CloseHandle(read);
    return false;
  }
  g_read_pipe = read;
  g_write_pipe = write;
  return true;
}

// The devices with the identity that the last pass found, in the order of
// their interfaces.
char g_listed_paths[kMaxListedDevices][kPipePathSize];
int g_listed_count = 0;
char g_listed_instances[kMaxListedDevices][kInstanceIdSize];
// The instance id of the device opened last (until ForgetOpenedDesk).
char g_opened_instance[kInstanceIdSize] = "";

// When the device set-up functions cannot tell it, the device instance id
// from the device path: "\\?\usb#vid_1d2b&pid_0003#5&1a2b&0&1#{class}"
// names "USB\VID_1D2B&PID_0003\5&1A2B&0&1", as Device Manager shows it.
void InstanceIdOf(const char* path, char* id, size_t size) {
  if (std::strncmp(path, "\\\\?\\", 4) == 0 || std::strncmp(path, "\\\\.\\", 4) == 0) path += 4;
  const char* end = std::strstr(path, "#{");
  size_t length = end != NULL ? static_cast<size_t>(end - path) : std::strlen(path);
  if (length >= size) length = size - 1;
  for (size_t i = 0; i < length; ++i) {
    const char c = path[i];
    id[i] = c == '#' ? '\\' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  id[length] = '\0';
}

}  // namespace

bool LinkOpen() {
  return g_write_pipe != INVALID_HANDLE_VALUE;
}

const char* UsbOpen(int vendor, int product) {
  char search[32];
  std::snprintf(search, sizeof search, "vid_%04x&pid_%04x", static_cast<unsigned>(vendor) & 0xFFFF,
                static_cast<unsigned>(product) & 0xFFFF);
  HDEVINFO set =
      SetupDiGetClassDevsA(&kDeskInterfaceClass, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return UsbFailure("SetupDiGetClassDevs");
  const char* failed = NULL;
  g_listed_count = 0;
  PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail = NULL;
  for (DWORD index = 0; index < kMaxInterfaces && !LinkOpen(); ++index) {
    SP_DEVICE_INTERFACE_DATA data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, NULL, &kDeskInterfaceClass, index, &data)) {
      CloseOpenPipes();  // no interface left
      break;
    }
    DWORD size = 0;
    if (SetupDiGetDeviceInterfaceDetailA(set, &data, NULL, 0, &size, NULL)) {
      failed = UsbFailure("SetupDiGetDeviceInterfaceDetail");
      break;
    }
    // Never less than the fixed part, whose size field is written below.
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
      size = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    detail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(g_usb_allocate(size));
    if (detail == NULL) {
      failed = UsbFailure("malloc");
      break;
    }
    // The fixed part's size for this build: 8 on 64-bit Windows, 5 on 32-bit.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA device;
    std::memset(&device, 0, sizeof device);
    device.cbSize = sizeof device;
    if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, NULL, &device)) {
      failed = UsbFailure("SetupDiGetDeviceInterfaceDetail");
      break;
    }
    // The path is bounded by the allocation, whatever the driver wrote.
    const size_t room = size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    const size_t length = strnlen(detail->DevicePath, room);
    // A path too long for the pipe-path buffer cannot be opened: no match.
    const bool fits = length < room && length + 7 < kPipePathSize;
    // Every device with the identity is listed; none is opened yet.
    if (fits && std::strstr(detail->DevicePath, search) != NULL &&
        g_listed_count < kMaxListedDevices) {
      std::memcpy(g_listed_paths[g_listed_count], detail->DevicePath, length + 1);
      char* id = g_listed_instances[g_listed_count];
      if (!SetupDiGetDeviceInstanceIdA(set, &device, id, kInstanceIdSize, NULL))
        InstanceIdOf(detail->DevicePath, id, kInstanceIdSize);
      ++g_listed_count;
    }
    free(detail);
    detail = NULL;
  }
  free(detail);
  SetupDiDestroyDeviceInfoList(set);
  if (failed != NULL) {
    g_listed_count = 0;
    return failed;
  }
  // One device: opened at once, as it always was. Several: the caller chooses.
  if (g_listed_count == 1 && !UsbOpenListed(0)) return UsbFailure("CreateFile");
  return NULL;
}

int UsbListedCount() {
  return g_listed_count;
}

const char* UsbListedInstance(int index) {
  if (index < 0 || index >= g_listed_count) return "";
  return g_listed_instances[index];
}

bool UsbOpenListed(int index) {
  if (index < 0 || index >= g_listed_count) return false;
  if (OpenPipes(g_listed_paths[index])) {
    std::memcpy(g_opened_instance, g_listed_instances[index], kInstanceIdSize);
    return true;
  }
  CloseOpenPipes();
  return false;
}

const char* OpenedDeskInstance() {
  return g_opened_instance;
}

void ForgetOpenedDesk() {
  g_opened_instance[0] = '\0';
}

void ResetUsbState() {
  g_opened_instance[0] = '\0';
  g_usb_allocate = malloc;
  ResetLinkState();
  ResetDiscardState();
  ResetLinkClock();
  ResetTrafficLogState();
  ResetTrafficLogPath();
  g_listed_count = 0;
}
